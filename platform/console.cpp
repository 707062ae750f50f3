// The Crt-style console: text output into the displayed page at the BIOS cursor, the keyboard
// reader with its held-back second byte, delays, and Ctrl-Break.
#include "platform/console.h"

#include <string>

#include "platform/keyboard.h"
#include "platform/machine_state.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace platform::console {

using detail::M;

namespace {

// Acts on a pending Ctrl-Break: drops the typed-ahead keys, writes "^C" and a line end, and ends
// the program with the Ctrl-Break exit code.
void CheckBreak() {
    if (!M.breakPending) return;
    M.breakPending = false;
    WriteBiosWord(kKeyboardHead, ReadBiosWord(kKeyboardTail));
    M.heldScanCode = 0;
    Write("^C");
    WriteLine();
    EndProgram(kCtrlBreakExitCode);
}

void LineFeed() {
    if (M.cursorRow >= kTextRows - 1) {
        detail::ScrollUp(0, kTextRows - 1, M.textAttr);
    } else {
        ++M.cursorRow;
    }
}

// Draws `c` at the cursor in the current colours and moves the cursor on, wrapping at column 80.
void PutGlyph(std::uint8_t c) {
    std::uint8_t* cell =
        detail::VisiblePage() + (M.cursorRow * kTextColumns + M.cursorColumn) * kCellBytes;
    cell[0] = c;
    cell[1] = M.textAttr;
    if (++M.cursorColumn >= kTextColumns) {
        M.cursorColumn = 0;
        LineFeed();
    }
}

void PutChar(std::uint8_t c) {
    switch (c) {
        case 7:  // bell: nothing to draw
            return;
        case 8:
            if (M.cursorColumn > 0) --M.cursorColumn;
            return;
        case 10:
            LineFeed();
            return;
        case 13:
            M.cursorColumn = 0;
            return;
        default:
            PutGlyph(c);
            return;
    }
}

}  // namespace

void TextColor(int foreground) {
    detail::Touch();
    M.textAttr = static_cast<std::uint8_t>((M.textAttr & 0x70) | (foreground & 0x8F));
}

void TextBackground(int background) {
    detail::Touch();
    M.textAttr = static_cast<std::uint8_t>((M.textAttr & 0x8F) | ((background & 7) << 4));
}

std::uint8_t TextAttr() {
    return M.textAttr;
}

void Write(std::string_view text) {
    CheckBreak();
    detail::Touch();
    if (M.frontEnd != nullptr) M.frontEnd->ConsoleOutput(text);
    M.ansiCursorBelow = false;
    for (char c : text) PutChar(static_cast<std::uint8_t>(c));
    detail::DisplayChanged();
}

void Write(char c) {
    Write(std::string_view(&c, 1));
}

void WriteGlyphs(std::string_view text) {
    CheckBreak();
    detail::Touch();
    M.ansiCursorBelow = false;
    for (char c : text) PutGlyph(static_cast<std::uint8_t>(c));
    detail::DisplayChanged();
}

void WriteNumber(long value) {
    Write(std::to_string(value));
}

void WriteLine(std::string_view text) {
    if (!text.empty()) Write(text);
    Write("\r\n");
}

void GotoXY(int column, int row) {
    detail::Touch();
    if (column < 1 || column > kTextColumns || row < 1 || row > kTextRows) return;
    M.cursorColumn = static_cast<std::uint8_t>(column - 1);
    M.cursorRow = static_cast<std::uint8_t>(row - 1);
    M.ansiCursorBelow = false;
    detail::DisplayChanged();
}

int WhereX() {
    detail::Touch();
    return M.cursorColumn + 1;
}

int WhereY() {
    detail::Touch();
    return M.cursorRow + 1;
}

void ClrScr() {
    detail::Touch();
    std::uint8_t* page = detail::VisiblePage();
    for (int i = 0; i < kPageCells; ++i) {
        page[i * 2] = ' ';
        page[i * 2 + 1] = M.textAttr;
    }
    M.cursorColumn = 0;
    M.cursorRow = 0;
    M.ansiCursorBelow = false;
    detail::DisplayChanged();
}

void Delay(unsigned ms) {
    detail::Touch();
    WaitUntil(M.now + static_cast<Nanos>(ms) * kNanosPerMs, false);
}

bool KeyPressed() {
    CheckBreak();
    if (M.heldScanCode != 0 || KeystrokesWaiting() > 0) {
        detail::Touch();
        return true;
    }
    // The first empty test gives the front end a moment; a test repeated with nothing else done
    // in between is a poll loop, which only a key can end: wait for one instead of spinning.
    const bool repeated = M.lastEvent == detail::LastEvent::EmptyKeyPoll;
    WaitUntil(repeated ? kForever : M.now, true, true);
    CheckBreak();
    const bool waiting = M.heldScanCode != 0 || KeystrokesWaiting() > 0;
    M.lastEvent = waiting ? detail::LastEvent::Other : detail::LastEvent::EmptyKeyPoll;
    return waiting;
}

std::uint8_t ReadKey() {
    CheckBreak();
    detail::Touch();
    if (M.heldScanCode != 0) {
        const std::uint8_t scan = M.heldScanCode;
        M.heldScanCode = 0;
        return scan;
    }
    while (KeystrokesWaiting() == 0) {
        WaitUntil(kForever, true);
        CheckBreak();
    }
    detail::Touch();
    const std::uint16_t keystroke = TakeKeystroke();
    const auto ascii = static_cast<std::uint8_t>(keystroke & 0xFF);
    if (ascii == 0) M.heldScanCode = static_cast<std::uint8_t>(keystroke >> 8);
    return ascii;
}

std::uint8_t UpCase(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : c;
}

void SetDirectVideo(bool direct) {
    detail::Touch();
    M.directVideo = direct;
}

bool DirectVideo() {
    return M.directVideo;
}

int ScreenRows() {
    return kTextRows;
}

}  // namespace platform::console
