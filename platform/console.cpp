// The Crt-style console: text output into the displayed page at the BIOS cursor, the keyboard
// reader with its held-back second byte, delays, and Ctrl-Break.
#include "platform/console.h"

#include <string>

#include "platform/keyboard.h"
#include "platform/machine_state.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace platform::console {

using detail::M;

void CheckBreak() {
    if (!M.breakPending) return;
    M.breakPending = false;
    FlushKeyboard();
    M.heldScanCode = 0;
    Write("^C");
    WriteLine();
    EndProgram(kCtrlBreakExitCode);
}

WriteStep StepCursor(std::uint8_t byte, int& column, int& row) {
    WriteStep step;
    switch (byte) {
        case 7:  // bell: nothing to draw
            return step;
        case 8:
            if (column > 0) --column;
            return step;
        case 10:
            break;
        case 13:
            column = 0;
            return step;
        default:
            step.draws = true;
            if (++column < kTextColumns) return step;
            column = 0;  // past the last column: a line feed to the next row's start
            break;
    }
    // A line feed: the next row, or on the bottom row a scroll.
    if (row >= kTextRows - 1) {
        step.scrolls = true;
    } else {
        ++row;
    }
    return step;
}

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
    int column = M.cursor.column();
    int row = M.cursor.row();
    for (char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        std::uint8_t* cell = detail::VisiblePage() + (row * kTextColumns + column) * kCellBytes;
        const WriteStep step = StepCursor(c, column, row);
        if (step.draws) {
            cell[0] = c;
            cell[1] = M.textAttr;
        }
        if (step.scrolls) detail::ScrollUp(0, kTextRows - 1, M.textAttr);
    }
    M.cursor.MoveTo(column, row);
    detail::DisplayChanged();
}

void Write(char c) {
    Write(std::string_view(&c, 1));
}

void WriteGlyphs(std::string_view text) {
    CheckBreak();
    detail::Touch();
    int column = M.cursor.column();
    int row = M.cursor.row();
    for (char ch : text) {
        std::uint8_t* cell = detail::VisiblePage() + (row * kTextColumns + column) * kCellBytes;
        cell[0] = static_cast<std::uint8_t>(ch);
        cell[1] = M.textAttr;
        // The cursor moves on as after any drawn character: wrapping, and scrolling at the bottom.
        if (StepCursor(' ', column, row).scrolls) detail::ScrollUp(0, kTextRows - 1, M.textAttr);
    }
    M.cursor.MoveTo(column, row);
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
    M.cursor.MoveTo(column - 1, row - 1);
    detail::DisplayChanged();
}

int WhereX() {
    detail::Touch();
    return M.cursor.column() + 1;
}

int WhereY() {
    detail::Touch();
    return M.cursor.row() + 1;
}

void ClrScr() {
    detail::Touch();
    std::uint8_t* page = detail::VisiblePage();
    for (int i = 0; i < kPageCells; ++i) {
        page[i * 2] = ' ';
        page[i * 2 + 1] = M.textAttr;
    }
    M.cursor.MoveTo(0, 0);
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
    // in between is a poll loop, which only a key or a mouse event can end: wait for one instead
    // of spinning. A mouse event already waiting is the loop's to take.
    const bool repeated = M.lastEvent == detail::LastEvent::EmptyKeyPoll && !MouseEventWaiting();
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
