// The BIOS keyboard buffer in the BIOS data area, and Ctrl-Break.
#include "platform/keyboard.h"

#include "platform/machine_state.h"

namespace platform {

using detail::M;

// Little-endian word from the BIOS data area; both indices are masked to 0..255, so a word at
// offset 0xFF takes its high byte from offset 0x00.
std::uint16_t ReadBiosWord(std::uint16_t offset) {
    return static_cast<std::uint16_t>(M.biosData[offset & 0xFF] | M.biosData[(offset + 1) & 0xFF]
                                                                      << 8);
}

void WriteBiosWord(std::uint16_t offset, std::uint16_t value) {
    M.biosData[offset & 0xFF] = static_cast<std::uint8_t>(value & 0xFF);
    M.biosData[(offset + 1) & 0xFF] = static_cast<std::uint8_t>(value >> 8);
}

namespace {
// Steps one word along the ring, wrapping from the last slot 0x3C back to 0x1E.
std::uint16_t NextSlot(std::uint16_t slot) {
    slot = static_cast<std::uint16_t>(slot + 2);
    return slot >= kKeyboardBufferEnd ? kKeyboardBufferStart : slot;
}

// Head and tail as the program may have left them, kept inside the ring.
std::uint16_t Clamp(std::uint16_t slot) {
    // An odd or out-of-ring value falls back to the ring's start; for example, a head of 0x1F
    // reads as 0x1E.
    return (slot < kKeyboardBufferStart || slot >= kKeyboardBufferEnd || (slot & 1) != 0)
               ? kKeyboardBufferStart
               : slot;
}
}  // namespace

// Writes the key at the tail and then advances the tail. The ring counts as full when the advanced
// tail would meet the head, so its 16 slots hold 15 keys.
bool PushKeystroke(std::uint16_t keystroke) {
    const std::uint16_t tail = Clamp(ReadBiosWord(kKeyboardTail));
    const std::uint16_t next = NextSlot(tail);
    if (next == Clamp(ReadBiosWord(kKeyboardHead)))
        return false;  // full: the BIOS beeps and drops it
    WriteBiosWord(tail, keystroke);
    WriteBiosWord(kKeyboardTail, next);
    ++M.keysTyped;
    return true;
}

int KeystrokesWaiting() {
    const int head = Clamp(ReadBiosWord(kKeyboardHead));
    const int tail = Clamp(ReadBiosWord(kKeyboardTail));
    const int size = kKeyboardBufferEnd - kKeyboardBufferStart;
    // The distance in bytes, wrapped by the ring size, halved into words. With head 0x3C and tail
    // 0x20: (32 - 60 + 32) % 32 = 4 bytes, so 2 keys wait.
    return ((tail - head + size) % size) / 2;
}

// Reads the word at the head and moves the head one slot on; it does not check for an empty ring,
// so callers test KeystrokesWaiting first.
std::uint16_t TakeKeystroke() {
    const std::uint16_t head = Clamp(ReadBiosWord(kKeyboardHead));
    const std::uint16_t keystroke = ReadBiosWord(head);
    WriteBiosWord(kKeyboardHead, NextSlot(head));
    ++M.keysRead;
    return keystroke;
}

void RaiseBreak() {
    M.breakPending = true;
}

bool BreakPending() {
    return M.breakPending;
}

namespace keys {

// The table is indexed by u - 32, so space takes entry 0; anything outside 32..126 gives 0.
std::uint16_t ForChar(char c) {
    // Scan codes of the US keyboard for the printable characters 32-126.
    // clang-format off
    static constexpr std::uint8_t kScan[95] = {
        0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
        0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
        0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
        0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
        0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
        0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-z{|}~
    };
    // clang-format on
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126) return 0;
    return static_cast<std::uint16_t>(kScan[u - 32] << 8 | u);
}

}  // namespace keys

// Making head equal tail empties the ring without clearing its words. keysRead catches up with
// keysTyped so both counters agree again.
void FlushKeyboard() {
    WriteBiosWord(kKeyboardHead, ReadBiosWord(kKeyboardTail));
    M.keysRead = M.keysTyped;
    if (M.frontEnd != nullptr) M.frontEnd->KeyboardFlushed();
}

}  // namespace platform
