// The machine's start, its clock and the one wait loop every delay, retrace poll and key wait ends
// in.
#include "platform/machine.h"

#include <csignal>

#include "platform/keyboard.h"
#include "platform/machine_state.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/showing.h"

namespace platform {
namespace detail {
Machine M;
}  // namespace detail

using detail::M;

namespace {

// The standard text-mode palette: DAC entries 0-63 hold the 64 EGA colours (bits rgbRGB), the rest
// are black.
void LoadStandardPalette() {
    M.dac.entries.fill(Rgb{});
    for (int i = 0; i < 64; ++i) {
        M.dac.entries[i] = Rgb{static_cast<std::uint8_t>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21),
                               static_cast<std::uint8_t>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21),
                               static_cast<std::uint8_t>((i & 1) * 42 + ((i >> 3) & 1) * 21)};
    }
}

void BlankTextMemory() {
    for (std::size_t i = 0; i < M.videoRam.size(); i += 2) {
        M.videoRam[i] = ' ';
        M.videoRam[i + 1] = 0x07;
    }
}

}  // namespace

void ResetMachine(const MachineConfig& config) {
    // What holds host resources is released before the state is dropped.
    detail::ReleaseMusicEngine();
    detail::CloseAllFiles();
    detail::ForgetTerminationRequest();
    const std::uint64_t lastRun = M.heapRun;
    M = detail::Machine{};
    M.heapRun = lastRun + 1;
    M.config = config;
    // The console keeps a text mode it finds (0-3, 7) and sets mode 3 otherwise.
    const std::uint8_t mode = config.videoMode;
    M.videoMode = (mode <= 3 || mode == 7) ? mode : 3;
    if (M.videoMode == 7) {
        M.cursorStart = 12;
        M.cursorEnd = 13;
    }
    BlankTextMemory();
    LoadStandardPalette();
    WriteBiosWord(kKeyboardHead, kKeyboardBufferStart);
    WriteBiosWord(kKeyboardTail, kKeyboardBufferStart);
    M.heapFree = config.heapBytes;
}

void AttachFrontEnd(FrontEnd* frontEnd) {
    M.frontEnd = frontEnd;
}

Nanos Now() {
    return M.now;
}

void ShowingSection(std::string_view section) {
    if (M.frontEnd != nullptr) M.frontEnd->SectionShown(section);
}

namespace {
bool KeyOrBreakWaiting() {
    return M.heldScanCode != 0 || KeystrokesWaiting() > 0 || BreakPending();
}
}  // namespace

void WaitUntil(Nanos until, bool forKey, bool keyPoll) {
    for (;;) {
        CheckTermination();
        Nanos t = until;
        if (M.frontEnd != nullptr) {
            t = M.frontEnd->Wait(WaitRequest{M.now, until, forKey, keyPoll});
        } else if (until == kForever) {
            // Nobody can ever press a key: end as a hang-up would.
            throw ProgramExit{SignalExitCode(SIGHUP), 0, SIGHUP};
        }
        if (t > M.now) M.now = t;
        if (forKey && (KeyOrBreakWaiting() || (keyPoll && MouseEventWaiting()))) return;
        if (M.now >= until) return;
    }
}

}  // namespace platform
