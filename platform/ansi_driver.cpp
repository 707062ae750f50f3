// The console's ANSI driver: DOS's cooked write path (Ctrl-Z dropped, tabs expanded by DOS's
// column count) in front of an ANSI.SYS-style parser drawing into the 80x25 text page.
//
// Reference, the behaviour kept here:
// - DOS counts a column of its own (CARPOS, a byte): +1 for every byte from 20h up except 7Fh
//   (the printable bytes of escape sequences included), 0 on CR, -1 on BS. TAB becomes
//   8 - CARPOS mod 8 spaces, which go through the same count. Ctrl-Z is dropped before all this.
// - Parser: text; ESC; ESC [ parameters (bytes, mod 256; ';' starts the next one, '=' and '?'
//   are ignored, a quoted string is consumed); any other byte ends the sequence: a command
//   letter runs, anything else (a control byte, an ESC, an unknown letter) goes to the character
//   output and is drawn or executed. ESC followed by anything but '[' drops the ESC only.
// - Character output: CR, LF (column kept), BEL (nothing drawn), BS (non-destructive); every
//   other byte is a glyph in the current attribute, with an immediate wrap after column 80 and a
//   scroll at the bottom that fills the new row with spaces in the current attribute.
#include "platform/ansi_driver.h"

#include <array>
#include <cstring>

namespace platform::ansi {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kRowBytes = kColumns * 2;
constexpr int kPageBytes = kRows * kRowBytes;
constexpr int kParamSlots = static_cast<int>(sizeof(Driver::params));

enum State : std::uint8_t { kText = 0, kEscape, kParams, kQuoted };

constexpr std::uint8_t kBel = 0x07, kBs = 0x08, kTab = 0x09, kLf = 0x0A, kCr = 0x0D;
constexpr std::uint8_t kCtrlZ = 0x1A, kEsc = 0x1B, kDel = 0x7F;

// Select Graphic Rendition: attr = (attr AND mask) OR value, per parameter.
struct SgrRule {
    std::uint8_t param;
    std::uint8_t andMask;
    std::uint8_t orValue;
};
// clang-format off
constexpr std::array<SgrRule, 22> kSgrRules = {{
    // param  AND    OR
    {0,       0x00,  0x07},  // reset: light grey on black
    {1,       0xFF,  0x08},  // bold: bright foreground
    {4,       0xF8,  0x01},  // underline: blue foreground (what underlines on a mono adapter)
    {5,       0xFF,  0x80},  // blink
    {7,       0xF8,  0x70},  // reverse: black on light grey, intensity and blink kept
    {8,       0x88,  0x00},  // concealed: black on black, intensity and blink kept
    {30,      0xF8,  0x00},  // foregrounds in ANSI order: black
    {31,      0xF8,  0x04},  // red
    {32,      0xF8,  0x02},  // green
    {33,      0xF8,  0x06},  // yellow (brown)
    {34,      0xF8,  0x01},  // blue
    {35,      0xF8,  0x05},  // magenta
    {36,      0xF8,  0x03},  // cyan
    {37,      0xF8,  0x07},  // white
    {40,      0x8F,  0x00},  // backgrounds, blink bit kept: black
    {41,      0x8F,  0x40},  // red
    {42,      0x8F,  0x20},  // green
    {43,      0x8F,  0x60},  // yellow (brown)
    {44,      0x8F,  0x10},  // blue
    {45,      0x8F,  0x50},  // magenta
    {46,      0x8F,  0x30},  // cyan
    {47,      0x8F,  0x70},  // white
}};
// clang-format on

struct SgrEffect {
    std::uint8_t andMask = 0xFF;  // unknown parameters change nothing
    std::uint8_t orValue = 0x00;
};
constexpr std::array<SgrEffect, 256> kSgr = [] {
    std::array<SgrEffect, 256> table{};
    for (const SgrRule& rule : kSgrRules) table[rule.param] = {rule.andMask, rule.orValue};
    return table;
}();

// What the cooked write and the driver's text state do with each byte, for the fast path: every
// byte but BEL, BS, TAB, LF, CR, Ctrl-Z and ESC is simply drawn; DOS counts a column for those
// from 20h up except 7Fh.
struct PlainByte {
    bool glyph = false;
    std::uint8_t counted = 0;
};
constexpr std::array<PlainByte, 256> kPlain = [] {
    std::array<PlainByte, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const bool acts =
            b == kBel || b == kBs || b == kTab || b == kLf || b == kCr || b == kCtrlZ || b == kEsc;
        table[b] = {!acts, static_cast<std::uint8_t>(b >= 0x20 && b != kDel)};
    }
    return table;
}();

// Fills `cells` cells from `cell` with spaces in `attr`.
void FillBlank(std::uint8_t* cell, int cells, std::uint8_t attr) {
    for (int i = 0; i < cells; ++i) {
        cell[2 * i] = ' ';
        cell[2 * i + 1] = attr;
    }
}

// Moves rows 1-24 up to rows 0-23 and blanks row 24 in `attr`.
void ScrollUp(std::uint8_t* text, std::uint8_t attr) {
    // Row by row: fixed-size copies of disjoint rows, which compilers inline.
    for (int row = 0; row < kRows - 1; ++row) {
        std::memcpy(text + row * kRowBytes, text + (row + 1) * kRowBytes, kRowBytes);
    }
    FillBlank(text + kPageBytes - kRowBytes, kColumns, attr);
}

// Line feed: one row down, column kept; at (or below) the bottom row the page scrolls instead.
void LineFeed(const Driver& driver, std::uint8_t* text, Cursor& cursor) {
    if (cursor.row >= kRows - 1) {
        cursor.row = kRows - 1;
        ScrollUp(text, driver.attr);
    } else {
        ++cursor.row;
    }
}

// The cursor after a glyph went into the last column: wrap to the next row, or stay there.
void EndOfRow(const Driver& driver, std::uint8_t* text, Cursor& cursor) {
    if (driver.wrap) {
        cursor.column = 0;
        LineFeed(driver, text, cursor);
    } else {
        cursor.column = kColumns - 1;
    }
}

// Draws one glyph at the cursor and advances it. A cursor-down at the bottom row leaves the
// cursor one row below the page (row 25), as the DOS 4.0 driver did; a glyph there first scrolls
// the page and comes back to the bottom row, so it is drawn where it can be seen.
void PutGlyph(const Driver& driver, std::uint8_t glyph, std::uint8_t* text, Cursor& cursor) {
    if (cursor.row >= kRows) {
        cursor.row = kRows - 1;
        ScrollUp(text, driver.attr);
    }
    std::uint8_t* cell = text + cursor.row * kRowBytes + cursor.column * 2;
    cell[0] = glyph;
    cell[1] = driver.attr;
    if (++cursor.column >= kColumns) EndOfRow(driver, text, cursor);
}

// The driver's character output: the few control bytes it executes, a glyph for every other.
void CharOut(const Driver& driver, std::uint8_t byte, std::uint8_t* text, Cursor& cursor) {
    switch (byte) {
        case kCr:
            cursor.column = 0;
            break;
        case kLf:
            LineFeed(driver, text, cursor);
            break;
        case kBel:  // the BIOS beeps; nothing is drawn and the cursor stays
            break;
        case kBs:
            if (cursor.column > 0) --cursor.column;
            break;
        default:
            PutGlyph(driver, byte, text, cursor);
            break;
    }
}

// Moves `value` by `count` single steps toward `limit` (inclusive), stopping there.
int StepToward(int value, int count, int limit) {
    if (value < limit) return value + count < limit ? value + count : limit;
    if (value > limit) return value - count > limit ? value - count : limit;
    return value;
}

// Runs the command letter `final` with the parameters read. Returns false when the letter is no
// command (the caller draws it).
bool Command(Driver& driver, std::uint8_t final, std::uint8_t* text, Cursor& cursor) {
    const int first = driver.params[0];
    const int count = first == 0 ? 1 : first;  // moves: 0 or missing means 1
    switch (final) {
        case 'A':
            cursor.row = StepToward(cursor.row, count, 0);
            break;
        case 'B':
            // Stops one row below the page, as the DOS 4.0 driver did; the next glyph or line
            // feed brings the cursor back to the bottom row and scrolls (see PutGlyph).
            cursor.row = StepToward(cursor.row, count, kRows);
            break;
        case 'C':
            cursor.column = StepToward(cursor.column, count, kColumns - 1);
            break;
        case 'D':
            cursor.column = StepToward(cursor.column, count, 0);
            break;
        case 'H':
        case 'f': {
            const int row = first == 0 ? 1 : first;
            int column = driver.params[1] == 0 ? 1 : driver.params[1];
            if (row > kRows) break;  // the whole sequence is ignored
            if (column > kColumns) column = kColumns;
            cursor.row = row - 1;
            cursor.column = column - 1;
            break;
        }
        case 'J':  // any parameter: the whole page, current attribute, cursor home
            FillBlank(text, kRows * kColumns, driver.attr);
            cursor = {};
            break;
        case 'K':  // any parameter: cursor to the end of its row (none below the page)
            if (cursor.row < kRows) {
                FillBlank(text + cursor.row * kRowBytes + cursor.column * 2,
                          kColumns - cursor.column, driver.attr);
            }
            break;
        case 'm': {
            const int params = driver.paramIndex + 1;
            std::uint8_t attr = driver.attr;
            for (int i = 0; i < params; ++i) {
                const SgrEffect& effect = kSgr[driver.params[i]];
                attr = static_cast<std::uint8_t>((attr & effect.andMask) | effect.orValue);
            }
            driver.attr = attr;
            break;
        }
        case 's':
            driver.saved = cursor;
            break;
        case 'u':
            cursor = driver.saved;
            break;
        case 'h':
        case 'l':
            if (first == 2 || first == 3) {  // 80x25 text: setting the mode clears the page
                FillBlank(text, kRows * kColumns, 0x07);
                cursor = {};
            } else if (first == 7) {
                driver.wrap = final == 'h';
            }  // other video modes are not emulated
            break;
        case 'n':  // status report: its reply would go to console input, which nobody reads
        case 'p':  // key reassignment
        case 'q':  // extended-key option
        case 'R':  // cursor position report
            break;
        default:
            return false;
    }
    return true;
}

// Clears parameter slot `index` and the one after it, as the driver does on '[' and ';'.
void StartParam(Driver& driver, int index) {
    driver.paramIndex = static_cast<std::uint8_t>(index);
    driver.params[index] = 0;
    if (index + 1 < kParamSlots) driver.params[index + 1] = 0;
}

// The ANSI parser: one byte as the driver receives it from DOS.
void DriverByte(Driver& driver, std::uint8_t byte, std::uint8_t* text, Cursor& cursor) {
    switch (driver.state) {
        case kText:
            if (byte == kEsc) {
                driver.state = kEscape;
            } else {
                CharOut(driver, byte, text, cursor);
            }
            return;
        case kEscape:
            if (byte == '[') {
                driver.state = kParams;
                StartParam(driver, 0);
            } else {  // the ESC is swallowed; the byte counts as text (a second ESC restarts)
                driver.state = kText;
                DriverByte(driver, byte, text, cursor);
            }
            return;
        case kParams:
            if (byte >= '0' && byte <= '9') {
                std::uint8_t& param = driver.params[driver.paramIndex];
                param = static_cast<std::uint8_t>(param * 10 + (byte - '0'));
            } else if (byte == ';') {
                const int next = driver.paramIndex + 1;
                StartParam(driver, next < kParamSlots ? next : kParamSlots - 1);
            } else if (byte == '=' || byte == '?') {
                // ignored wherever they stand
            } else if (byte == '"' || byte == '\'') {
                driver.state = kQuoted;
                driver.quote = byte;
            } else {
                driver.state = kText;
                if (!Command(driver, byte, text, cursor)) CharOut(driver, byte, text, cursor);
            }
            return;
        case kQuoted:  // key-reassignment text: each byte is a parameter, none is drawn
            if (byte == driver.quote) {
                driver.state = kParams;
            } else {
                driver.params[driver.paramIndex] = byte;
                if (driver.paramIndex + 1 < kParamSlots) StartParam(driver, driver.paramIndex + 1);
            }
            return;
        default:  // a state no byte leads to; start over as text
            driver.state = kText;
            DriverByte(driver, byte, text, cursor);
            return;
    }
}

// Keeps a cursor handed in from outside on the page (row 25 is the one row below it).
void ClampCursor(Cursor& cursor) {
    if (cursor.column < 0) cursor.column = 0;
    if (cursor.column > kColumns - 1) cursor.column = kColumns - 1;
    if (cursor.row < 0) cursor.row = 0;
    if (cursor.row > kRows) cursor.row = kRows;
}

// DOS's cooked write of one byte: Ctrl-Z dropped, CARPOS kept, TAB expanded to spaces.
void DosByte(Driver& driver, std::uint8_t byte, std::uint8_t* text, Cursor& cursor) {
    if (byte >= 0x20) {
        if (byte != kDel) ++driver.carpos;
    } else if (byte == kCtrlZ) {
        return;
    } else if (byte == kTab) {
        for (int spaces = 8 - (driver.carpos & 7); spaces > 0; --spaces) {
            ++driver.carpos;
            DriverByte(driver, ' ', text, cursor);
        }
        return;
    } else if (byte == kCr) {
        driver.carpos = 0;
    } else if (byte == kBs) {
        --driver.carpos;
    }
    DriverByte(driver, byte, text, cursor);
}

}  // namespace

void Feed(Driver& driver, std::uint8_t byte, std::uint8_t* text, Cursor& cursor) {
    ClampCursor(cursor);
    DosByte(driver, byte, text, cursor);
}

void FeedBytes(Driver& driver, const std::uint8_t* bytes, std::size_t count, std::uint8_t* text,
               Cursor& cursor) {
    ClampCursor(cursor);
    std::size_t i = 0;
    while (i < count) {
        // Fast path: a run of plain glyphs in text state, drawn up to the end of the row.
        if (driver.state == kText && kPlain[bytes[i]].glyph && cursor.row < kRows) {
            const std::size_t room = static_cast<std::size_t>(kColumns - cursor.column);
            const std::size_t limit = count - i < room ? count - i : room;
            const std::uint8_t attr = driver.attr;
            std::uint8_t* cell = text + cursor.row * kRowBytes + cursor.column * 2;
            const std::uint8_t* run = bytes + i;
            std::uint8_t carpos = driver.carpos;
            std::size_t n = 0;
            for (; n < limit; ++n) {
                const std::uint8_t glyph = run[n];
                if (!kPlain[glyph].glyph) break;
                carpos = static_cast<std::uint8_t>(carpos + kPlain[glyph].counted);
                cell[2 * n] = glyph;
                cell[2 * n + 1] = attr;
            }
            driver.carpos = carpos;
            cursor.column += static_cast<int>(n);
            i += n;
            if (cursor.column >= kColumns) EndOfRow(driver, text, cursor);
            continue;
        }
        // Fast path: the bytes of an escape sequence up to its final byte (the same steps as
        // DosByte and DriverByte take for them).
        const std::uint8_t byte = bytes[i++];
        if (driver.state == kParams) {
            const unsigned digit = byte - static_cast<unsigned>('0');
            if (digit < 10) {
                std::uint8_t& param = driver.params[driver.paramIndex];
                param = static_cast<std::uint8_t>(param * 10 + digit);
                ++driver.carpos;
                continue;
            }
            if (byte == ';') {
                const int next = driver.paramIndex + 1;
                StartParam(driver, next < kParamSlots ? next : kParamSlots - 1);
                ++driver.carpos;
                continue;
            }
        } else if (driver.state == kText) {
            if (byte == kEsc) {  // DOS does not count it
                driver.state = kEscape;
                continue;
            }
        } else if (driver.state == kEscape && byte == '[') {
            driver.state = kParams;
            StartParam(driver, 0);
            ++driver.carpos;
            continue;
        }
        DosByte(driver, byte, text, cursor);
    }
}

}  // namespace platform::ansi
