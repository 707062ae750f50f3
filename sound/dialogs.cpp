// Owns the sound settings and the four setup dialogs that fill them: their tables, drawing and
// key loop.
#include "sound/dialogs.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "screen/mouse.h"
#include "screen/shared.h"

namespace sound {

SoundSettingsState SoundSettings;

namespace {

namespace console = platform::console;

constexpr std::int16_t kFirstListRow = 15;
constexpr int kListColumn = 6;
constexpr std::uint16_t kNoSound = 0xFFFF;                // the device row that plays nothing

// One row of a dialog's list. An empty highlight label marks a row that is never highlighted.
struct DialogRow {
    std::int16_t row;
    std::string_view listLabel;
    std::string_view highlightLabel;
    std::uint16_t value;
};

struct Dialog {
    std::string_view heading;    // written at (6,13); empty: the picture's own title stands
    std::string_view stepDigit;  // written at (25,13)
    std::int16_t firstRow;       // highlighted when the dialog opens
    std::int16_t lastRow;        // the lowest row the highlight reaches
    std::array<DialogRow, 7> rows;
};

// The device dialog's values index this table.
constexpr std::array<std::string_view, 6> kDriverFiles = {"GUS.MSE",   "SB1X.MSE", "SB2X.MSE",
                                                          "SBPRO.MSE", "SB16.MSE", "PAS.MSE"};

// clang-format off
// Each dialog: heading, step digit, first highlighted row, last row; then one line per list row:
// screen row, list label, highlighted label, value stored on Enter.
constexpr Dialog kDeviceDialog = {"",                     "",  15, 21, {{
    {15, "   Gravis Ultrasound   ", "   Gravis Ultrasound   ", 0},
    {16, "   SoundBlaster 1.0    ", "   SoundBlaster 1.0    ", 1},
    {17, "   SoundBlaster 2.0    ", "   SoundBlaster 2.0    ", 2},
    {18, "   SoundBlaster Pro    ", "   SoundBlaster Pro    ", 3},
    {19, "   SoundBlaster 16     ", "   SoundBlaster 16     ", 4},
    {20, "   Pro Audio Spectrum  ", "   Pro Audio Spectrum  ", 5},
    {21, "   No Sound            ", "   No Sound            ", kNoSound},
}}};

constexpr Dialog kIrqDialog = {"IRQ Setting       ",      "2", 21, 21, {{
    {15, "   IRQ 2               ", "   IRQ 2        ", 2},
    {16, "   IRQ 3               ", "   IRQ 3        ", 3},
    {17, "   IRQ 5               ", "   IRQ 5        ", 5},
    {18, "   IRQ 7               ", "   IRQ 7        ", 7},
    {19, "   IRQ 11              ", "   IRQ 11       ", 11},
    {20, "   IRQ 12              ", "   IRQ 12       ", 12},
    {21, "   Autodetect          ", "   Autodetect   ", 255},
}}};

constexpr Dialog kDmaDialog = {"DMA Channel       ",      "3", 19, 19, {{
    {15, "   DMA Channel 1       ", "   DMA Channel 1", 1},
    {16, "   DMA Channel 2       ", "   DMA Channel 2", 2},
    {17, "   DMA Channel 3       ", "   DMA Channel 3", 3},
    {18, "   DMA Channel 5       ", "   DMA Channel 5", 5},
    {19, "   Autodetect          ", "   Autodetect   ", 255},
    {20, "                       ", "",                 0},
    {21, "                       ", "",                 0},
}}};

constexpr Dialog kPortDialog = {"Base IO Address",        "4", 21, 21, {{
    {15, "   210h                ", "   210h         ", 0x210},
    {16, "   220h                ", "   220h         ", 0x220},
    {17, "   230h                ", "   230h         ", 0x230},
    {18, "   240h                ", "   240h         ", 0x240},
    {19, "   250h                ", "   250h         ", 0x250},
    {20, "   260h                ", "   260h         ", 0x260},
    {21, "   Autodetect          ", "   Autodetect   ", 0xFFFF},
}}};
// clang-format on

static_assert(kDeviceDialog.rows[6].row == 21 && kPortDialog.rows[0].row == kFirstListRow);

[[noreturn]] void AbortSetup() {
    console::GotoXY(1, 24);
    console::TextColor(15);
    console::TextBackground(0);
    console::WriteLine("ZUK Issue 3 Sound Card Detection Aborted");
    platform::EndProgram(0);
}

const DialogRow& RowAt(const Dialog& dialog, std::int16_t row) {
    return dialog.rows[static_cast<std::size_t>(row - kFirstListRow)];
}

// The list, then the highlight on SelectedRow.
void DrawDialog(const Dialog& dialog) {
    console::TextColor(7);
    console::TextBackground(0);
    for (const DialogRow& row : dialog.rows) {
        console::GotoXY(kListColumn, row.row);
        console::Write(row.listLabel);
    }
    console::TextColor(15);
    console::TextBackground(1);
    console::GotoXY(kListColumn, screen::Shared.SelectedRow);
    console::Write(RowAt(dialog, screen::Shared.SelectedRow).highlightLabel);
    console::TextBackground(0);
}

// A mouse event in a dialog, as the keys it stands for (LastKey, and ExtendedKey for a wheel
// notch, hold that key after it): a click on a row the highlight reaches moves the highlight
// there and chooses the row as Enter does, a right click is Esc, a wheel notch is Up or Down. A
// click elsewhere, a release or a drag does nothing.
void AnswerMouse(const Dialog& dialog, void (*store)(std::uint16_t value),
                 const platform::MouseEvent& event) {
    if (event.kind == platform::MouseEvent::Kind::Wheel) {
        screen::Shared.LastKey = 0;
        SoundSettings.ExtendedKey = event.notches > 0 ? platform::scan::Down : platform::scan::Up;
        for (int notch = 0; notch < std::abs(event.notches); ++notch) {
            screen::Shared.SelectedRow = NextDialogRow(screen::Shared.SelectedRow,
                                                       SoundSettings.ExtendedKey, dialog.lastRow);
        }
    }
    if (event.kind != platform::MouseEvent::Kind::Press) return;
    if (event.button == platform::MouseButton::Right) {
        screen::Shared.LastKey = platform::ascii::Esc;
        AbortSetup();
    }
    if (event.row < kFirstListRow || event.row > dialog.lastRow || event.column < kListColumn ||
        event.column >= kListColumn + static_cast<int>(RowAt(dialog, event.row).listLabel.size()))
        return;
    screen::Shared.SelectedRow = event.row;
    DrawDialog(dialog);
    screen::Shared.LastKey = platform::ascii::Enter;
    store(RowAt(dialog, screen::Shared.SelectedRow).value);
    screen::Shared.QuitFlag = true;
}

// Runs one dialog until Enter and calls `store` with the value of the row chosen.
void RunDialog(const Dialog& dialog, void (*store)(std::uint16_t value)) {
    if (!dialog.heading.empty()) {
        console::TextColor(15);
        console::TextBackground(0);
        console::GotoXY(6, 13);
        console::Write(dialog.heading);
        console::GotoXY(25, 13);
        console::Write(dialog.stepDigit);
    }
    screen::Shared.SelectedRow = dialog.firstRow;
    screen::Shared.QuitFlag = false;
    do {
        DrawDialog(dialog);

        // A mouse event that came before every key waiting is answered instead of a key.
        screen::WaitForKeyOrMouse();
        if (platform::MouseEvent event; platform::TakeMouseEvent(event)) {
            AnswerMouse(dialog, store, event);
            continue;
        }
        screen::Shared.LastKey = console::UpCase(console::ReadKey());
        if (screen::Shared.LastKey == platform::ascii::Enter) {
            store(RowAt(dialog, screen::Shared.SelectedRow).value);
            screen::Shared.QuitFlag = true;
        }
        if (screen::Shared.LastKey == 0) {
            SoundSettings.ExtendedKey = console::UpCase(console::ReadKey());
            screen::Shared.SelectedRow = NextDialogRow(screen::Shared.SelectedRow,
                                                       SoundSettings.ExtendedKey, dialog.lastRow);
        }
        if (screen::Shared.LastKey == platform::ascii::Esc) AbortSetup();
    } while (!screen::Shared.QuitFlag);
}

}  // namespace

std::int16_t NextDialogRow(std::int16_t row, std::uint8_t extendedKey, std::int16_t lastRow) {
    // The scan code arrives upper-cased, which leaves these two ('P' and 'H') as they are.
    if (extendedKey == platform::scan::Down && row < lastRow) ++row;
    if (extendedKey == platform::scan::Up && row > kFirstListRow) --row;
    return row;
}

void ChooseSoundDevice() {
    RunDialog(kDeviceDialog, [](std::uint16_t value) {
        if (value == kNoSound) {
            SoundSettings.SoundEnabled = false;
        } else {
            SoundSettings.DriverFileName = std::string(kDriverFiles[value]);
        }
    });
}

void ChooseIrq() {
    RunDialog(kIrqDialog, [](std::uint16_t value) {
        SoundSettings.SoundIrq = static_cast<std::uint8_t>(value);
    });
}

void ChooseDma() {
    RunDialog(kDmaDialog, [](std::uint16_t value) {
        SoundSettings.SoundDma = static_cast<std::uint8_t>(value);
    });
}

void ChoosePort() {
    RunDialog(kPortDialog, [](std::uint16_t value) { SoundSettings.SoundPort = value; });
}

}  // namespace sound
