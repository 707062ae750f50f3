// Lookups in the key table.
#include "frontends/vga/keymap.h"

namespace vga {

namespace {

constexpr int kSdlScancodeC = 6;
// The SDL scancodes of C and Pause. C is 6, the same number as the KeyC row in kKeyTable. Pause
// has no row, so Ctrl+Pause is recognised only by IsCtrlBreakSdlScancode.
constexpr int kSdlScancodePause = 72;

// Chooses a column by priority: Alt first, then Ctrl, then Shift. For example, Ctrl+Shift+A on the
// KeyA row gives row.ctrl, which is K(0x1E, 1) = 0x1E01.
std::uint16_t Pick(const KeyRow& row, bool shift, bool ctrl, bool alt) {
    if (alt) return row.alt;
    if (ctrl) return row.ctrl;
    return shift ? row.shift : row.plain;
}

}  // namespace

// A linear search over kKeyTable, where the first row whose domCode equals `code` exactly decides.
// A code with no row, such as a modifier key or Pause, gives 0, just as a combination whose column
// in the row is 0 does.
std::uint16_t KeystrokeForDomCode(std::string_view code, bool shift, bool ctrl, bool alt) {
    for (const KeyRow& row : kKeyTable) {
        if (code == row.domCode) return Pick(row, shift, ctrl, alt);
    }
    return 0;
}

// The same search, keyed by the SDL scancode. NumpadEnter (88) and Enter (40) are separate rows
// with identical words, so both give keys::Enter. An unknown scancode gives 0.
std::uint16_t KeystrokeForSdlScancode(int scancode, bool shift, bool ctrl, bool alt) {
    for (const KeyRow& row : kKeyTable) {
        if (scancode == row.sdlScancode) return Pick(row, shift, ctrl, alt);
    }
    return 0;
}

// This test is kept apart from the table lookup. Ctrl+C also has a keystroke in the KeyC row
// (K(0x2E, 3)). Alt held with Ctrl rules this out, and Shift is not looked at.
bool IsCtrlBreakDomCode(std::string_view code, bool ctrl, bool alt) {
    return ctrl && !alt && (code == "KeyC" || code == "Pause");
}

bool IsCtrlBreakSdlScancode(int scancode, bool ctrl, bool alt) {
    return ctrl && !alt && (scancode == kSdlScancodeC || scancode == kSdlScancodePause);
}

}  // namespace vga
