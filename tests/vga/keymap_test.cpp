// The key table: what the BIOS gives for each key and modifier, the same through the DOM and SDL
// columns, and the printable keys in agreement with the platform's US keyboard.
#include "frontends/vga/keymap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/keyboard.h"

namespace {

namespace keys = platform::keys;

// One row of expectations: a key named by its DOM code and its SDL scancode, the three modifiers
// held, and the 16-bit keystroke wanted, scan code in the high byte and character in the low, as
// 0x1E61 is scan 0x1E with 'a'; 0 means the combination gives no keystroke.
struct Case {
    const char* dom;
    int sdl;
    bool shift, ctrl, alt;
    std::uint16_t want;
};

// Each case goes through both lookups, so a row here also checks that the two columns name the
// same key; a wrong SDL number fails the second expectation only.
TEST(KeyTable, KeysAndModifiersGiveTheBiosKeystrokes) {
    // clang-format off
    const Case cases[] = {
        // DOM code      SDL  shift  ctrl   alt    keystroke
        {"ArrowUp",      82,  false, false, false, keys::Up},
        {"ArrowDown",    81,  true,  false, false, keys::Down},
        {"PageUp",       75,  false, false, false, keys::PgUp},
        {"PageDown",     78,  false, false, false, keys::PgDn},
        {"Home",         74,  false, false, false, keys::Home},
        {"End",          77,  false, false, false, keys::End},
        {"Enter",        40,  false, false, false, keys::Enter},
        {"NumpadEnter",  88,  false, false, false, keys::Enter},
        {"Escape",       41,  false, false, false, keys::Esc},
        {"KeyA",          4,  false, false, false, 0x1E61},
        {"KeyA",          4,  true,  false, false, 0x1E41},
        {"KeyZ",         29,  false, true,  false, 0x2C1A},   // Ctrl+letter: 1-26
        {"KeyQ",         20,  false, false, true,  0x1000},   // Alt+letter: 0 + scan code
        {"KeyQ",         20,  true,  true,  true,  0x1000},   // Alt wins
        {"Digit2",       31,  true,  false, false, 0x0340},
        {"Digit3",       32,  false, false, true,  0x7A00},
        {"F1",           58,  false, false, false, keys::Function(1)},
        {"F10",          67,  false, false, false, keys::Function(10)},
        {"F1",           58,  false, false, true,  keys::AltFunction(1)},
        {"F10",          67,  false, false, true,  keys::AltFunction(10)},
        {"F5",           62,  true,  false, false, 0x5800},
        {"F5",           62,  false, true,  false, 0x6200},
        {"ArrowLeft",    80,  false, true,  false, 0x7300},
        {"ArrowUp",      82,  false, true,  false, 0},        // not from the standard BIOS call
        {"Escape",       41,  false, false, true,  0},
        {"Tab",          43,  true,  false, false, 0x0F00},
        {"Space",        44,  false, true,  false, keys::Space},
        {"ShiftLeft",   225,  false, false, false, 0},        // a modifier alone
        {"F11",          68,  false, false, false, 0},        // not on the keyboard the BIOS call reads
    };
    // clang-format on
    for (const Case& c : cases) {
        // The trace names the key and the modifiers, because the same DOM code appears several
        // times with different modifiers.
        SCOPED_TRACE(testing::Message()
                     << c.dom << " shift=" << c.shift << " ctrl=" << c.ctrl << " alt=" << c.alt);
        EXPECT_EQ(vga::KeystrokeForDomCode(c.dom, c.shift, c.ctrl, c.alt), c.want);
        EXPECT_EQ(vga::KeystrokeForSdlScancode(c.sdl, c.shift, c.ctrl, c.alt), c.want);
    }
}

// A std::set insert returns false in .second when the value is already there, so a duplicate DOM
// code or scancode fails at its second row.
TEST(KeyTable, EveryKeyIsNamedOnceInEachColumnAndBothColumnsAgree) {
    std::set<std::string> dom;
    std::set<int> sdl;
    for (const vga::KeyRow& row : vga::kKeyTable) {
        EXPECT_TRUE(dom.insert(row.domCode).second) << row.domCode;
        EXPECT_TRUE(sdl.insert(row.sdlScancode).second) << row.domCode;
        // The three low bits of m are shift, ctrl and alt, so m from 0 to 7 tries all eight
        // combinations; m = 5, for instance, is shift with alt.
        for (int m = 0; m < 8; ++m) {
            const bool shift = m & 1, ctrl = m & 2, alt = m & 4;
            EXPECT_EQ(vga::KeystrokeForDomCode(row.domCode, shift, ctrl, alt),
                      vga::KeystrokeForSdlScancode(row.sdlScancode, shift, ctrl, alt))
                << row.domCode << " modifiers " << m;
        }
    }
}

// Only keystrokes whose low byte is printable ASCII (32 to 126) are compared, and the whole 16-bit
// value must match, scan code included; Alt and function keys carry 0 there and are skipped.
TEST(KeyTable, PrintableKeysMatchThePlatformsUsKeyboard) {
    for (const vga::KeyRow& row : vga::kKeyTable) {
        for (std::uint16_t k : {row.plain, row.shift}) {
            const char ascii = static_cast<char>(k & 0xFF);
            if (ascii >= 32 && ascii <= 126) {
                EXPECT_EQ(k, keys::ForChar(ascii)) << row.domCode;
            }
        }
    }
}

// The same two keys, C and Pause, in both columns (SDL 6 and 72): true only with the second flag
// set and the third clear, as the KeyC cases show.
TEST(KeyTable, CtrlCAndCtrlBreakActAsCtrlBreak) {
    EXPECT_TRUE(vga::IsCtrlBreakDomCode("KeyC", true, false));
    EXPECT_TRUE(vga::IsCtrlBreakDomCode("Pause", true, false));
    EXPECT_FALSE(vga::IsCtrlBreakDomCode("KeyC", false, false));
    EXPECT_FALSE(vga::IsCtrlBreakDomCode("KeyC", true, true));
    EXPECT_TRUE(vga::IsCtrlBreakSdlScancode(6, true, false));
    EXPECT_TRUE(vga::IsCtrlBreakSdlScancode(72, true, false));
    EXPECT_FALSE(vga::IsCtrlBreakSdlScancode(6, false, false));
}

}  // namespace
