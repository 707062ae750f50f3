// Owns the screen service: the snapshot slots and their heap blocks, the text memory in use and
// the hardware cursor's position and shape.
#include "screen/snapshots.h"

#include <cstring>

#include "platform/console.h"
#include "platform/heap.h"
#include "platform/video.h"

namespace screen {

ScreenServiceState ScreenService;

namespace {

// Slots are 1-based, so 0 and anything above 10 are rejected; every public call quietly ignores
// them.
bool ValidSlot(std::uint8_t slot) {
    return slot >= 1 && slot <= kSnapshotSlots;
}

// Waits for a moment when text memory can be touched without snow: at once during a vertical
// retrace, else at the start of the next horizontal retrace.
void WaitForSafeMoment() {
    // Status is read once first: during a vertical retrace text memory can be touched at once.
    std::uint8_t status = platform::InPort(platform::kInputStatusPort);
    if (status & platform::kStatusVerticalRetrace) return;
    // While the disabled bit is set, keep polling; a vertical retrace starting meanwhile also ends
    // the wait.
    while (status & platform::kStatusDisplayDisabled) {
        status = platform::InPort(platform::kInputStatusPort);
        if (status & platform::kStatusVerticalRetrace) return;
    }
    // Then wait for the bit to come back, the start of the next horizontal retrace.
    while ((platform::InPort(platform::kInputStatusPort) & platform::kStatusDisplayDisabled) == 0) {
    }
}

enum class Direction { Read, Write };

// Copies `cells` 16-bit cells between text memory and a snapshot buffer.
void CopyCells(std::uint8_t* screen, std::uint8_t* buffer, int cells, Direction direction) {
    // Without the retrace wait the copy is one block of cells * 2 bytes, e.g. 2000 cells give 4000
    // bytes.
    if (!ScreenService.RetraceSafeCopy) {
        if (direction == Direction::Read) {
            std::memcpy(buffer, screen, static_cast<std::size_t>(cells) * 2);
        } else {
            std::memcpy(screen, buffer, static_cast<std::size_t>(cells) * 2);
        }
        return;
    }
    // Cell by cell with interrupts off, so no interrupt falls between the wait and the two-byte
    // access; they come back as soon as text memory has been touched.
    for (int i = 0; i < cells; ++i) {
        std::uint8_t cell[2];
        if (direction == Direction::Write) std::memcpy(cell, buffer + i * 2, 2);
        platform::DisableInterrupts();
        WaitForSafeMoment();
        if (direction == Direction::Read) {
            std::memcpy(cell, screen + i * 2, 2);
            platform::EnableInterrupts();
            std::memcpy(buffer + i * 2, cell, 2);
        } else {
            std::memcpy(screen + i * 2, cell, 2);
            platform::EnableInterrupts();
        }
    }
}

// Video BIOS function 0Fh gives the active display page in BH.
std::uint8_t ActivePage() {
    platform::Registers r;
    r.ax = 0x0F00;
    platform::VideoBios(r);
    return r.bh();
}

// Function 03h for the active page: DH and DL are 0-based and stored 1-based; only the low 4 bits
// of the start and end lines are kept.
void ReadCursorState(ScreenSnapshot& snapshot) {
    platform::Registers r;
    r.ax = 0x0300;
    r.bx = static_cast<std::uint16_t>(ActivePage() << 8);
    platform::VideoBios(r);
    snapshot.cursorColumn = static_cast<std::uint8_t>(r.dl() + 1);
    snapshot.cursorRow = static_cast<std::uint8_t>(r.dh() + 1);
    snapshot.cursorStartLine = r.ch() & 0x0F;
    snapshot.cursorEndLine = r.cl() & 0x0F;
}

void SetCursorPosition(std::uint8_t column, std::uint8_t row) {
    platform::Registers r;
    r.ax = 0x0200;
    r.bx = static_cast<std::uint16_t>(ActivePage() << 8);
    // Back to 0-based: column 1, row 1 gives DX 0.
    r.dx = static_cast<std::uint16_t>((row - 1) << 8 | (column - 1));
    platform::VideoBios(r);
}

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
    platform::Registers r;
    r.ax = 0x0100;
    r.cx = static_cast<std::uint16_t>(start << 8 | end);
    platform::VideoBios(r);
}

void DetectVideoAdapter() {
    platform::Registers r;
    r.ax = 0x0F00;
    platform::VideoBios(r);
    // Mode 7 uses text memory at 0xB000 with no retrace wait; every other mode uses 0xB800 and
    // waits only when no EGA/VGA probe answers.
    if (r.al() == 7) {
        ScreenService.VideoSegment = platform::kMonoTextSegment;
        ScreenService.RetraceSafeCopy = false;
    } else {
        ScreenService.VideoSegment = platform::kColorTextSegment;
        ScreenService.RetraceSafeCopy = !HasEgaOrVga();
    }
}

}  // namespace

// The first two probes count as answered when AL comes back as the function number, the third when
// CX no longer holds FFFF; the registers are cleared between probes so an earlier result cannot
// pass for an answer.
bool HasEgaOrVga() {
    platform::Registers r;
    r.ax = 0x1C00;
    r.cx = 7;
    platform::VideoBios(r);
    if (r.al() == 0x1C) return true;
    r = {};
    r.ax = 0x1200;
    r.bx = 0x32;
    platform::VideoBios(r);
    if (r.al() == 0x12) return true;
    r = {};
    r.ax = 0x1200;
    r.bx = 0x10;
    r.cx = 0xFFFF;
    platform::VideoBios(r);
    return r.cx != 0xFFFF;
}

void InitScreenService() {
    // Reset comes first because it ends with `ScreenService = {}`, which would wipe the adapter
    // found below.
    ResetScreenService();
    DetectVideoAdapter();
    ScreenService.ScreenRows = static_cast<std::uint8_t>(platform::console::ScreenRows());
}

void SaveScreen(std::uint8_t slot) {
    if (!ValidSlot(slot)) return;
    ScreenSnapshot*& entry = ScreenService.SnapshotSlots[slot - 1];
    // A snapshot of a different row count has a cells block of the wrong size, so it is freed and
    // allocated again.
    if (entry != nullptr && entry->rowCount != ScreenService.ScreenRows) DisposeScreen(slot);
    if (entry == nullptr) {
        auto* record = static_cast<ScreenSnapshot*>(platform::GetMem(sizeof(ScreenSnapshot)));
        if (record == nullptr) return;
        auto* cells = static_cast<std::uint8_t*>(
            platform::GetMem(std::size_t{ScreenService.ScreenRows} * platform::kRowBytes));
        if (cells == nullptr) {
            // When the second block fails, the first goes back, so a slot is either whole or
            // empty.
            platform::FreeMem(record, sizeof(ScreenSnapshot));
            return;
        }
        // The record is built in place on heap memory, so its fields hold defaults before cells is
        // attached.
        entry = new (record) ScreenSnapshot{};
        entry->cells = cells;
    }
    ReadCursorState(*entry);
    entry->rowCount = ScreenService.ScreenRows;
    CopyCells(platform::TextMemory(ScreenService.VideoSegment), entry->cells,
              ScreenService.ScreenRows * 80, Direction::Read);
}

void RestoreScreen(std::uint8_t slot, std::uint8_t transition) {
    if (!ValidSlot(slot) || ScreenService.SnapshotSlots[slot - 1] == nullptr) return;
    const ScreenSnapshot& snapshot = *ScreenService.SnapshotSlots[slot - 1];
    // Only kSlideUp copies cells; any other transition restores just the cursor. With 25 rows,
    // step 1 puts saved row 1 in screen row 25, step 2 saved rows 1 and 2 in rows 24 and 25, and
    // step 25 the whole screen, 50 ms apart.
    if (transition == kSlideUp) {
        const int rows = ScreenService.ScreenRows;
        std::uint8_t* text = platform::TextMemory(ScreenService.VideoSegment);
        for (int step = 1; step <= rows; ++step) {
            // Saved rows 1..step rise into screen rows rows-step+1..rows, top row leading.
            for (int n = 1; n <= step; ++n) {
                CopyCells(text + (rows - step + n - 1) * platform::kRowBytes,
                          snapshot.cells + (n - 1) * platform::kRowBytes, platform::kTextColumns,
                          Direction::Write);
            }
            platform::console::Delay(50);
        }
    }
    // The slot stays saved; the caller frees it with DisposeScreen.
    SetCursorPosition(snapshot.cursorColumn, snapshot.cursorRow);
    SetCursorShape(snapshot.cursorStartLine, snapshot.cursorEndLine);
}

void DisposeScreen(std::uint8_t slot) {
    if (!ValidSlot(slot) || ScreenService.SnapshotSlots[slot - 1] == nullptr) return;
    ScreenSnapshot* snapshot = ScreenService.SnapshotSlots[slot - 1];
    // The cells block is freed with the size it was allocated for, from the record's own rowCount.
    platform::FreeMem(snapshot->cells, std::size_t{snapshot->rowCount} * platform::kRowBytes);
    platform::FreeMem(snapshot, sizeof(ScreenSnapshot));
    // Clearing the slot makes a second dispose of it a no-op.
    ScreenService.SnapshotSlots[slot - 1] = nullptr;
}

void HideCursor() {
    // A start line below the end line.
    SetCursorShape(14, 0);
}

void ShowCursor() {
    if (ScreenService.VideoSegment == platform::kMonoTextSegment) {
        SetCursorShape(12, 13);
    } else {
        SetCursorShape(6, 7);
    }
}

void ResetScreenService() {
    // Each slot's blocks are handed back first; zeroing the state alone would drop the only
    // pointers to them.
    for (std::uint8_t slot = 1; slot <= kSnapshotSlots; ++slot) DisposeScreen(slot);
    ScreenService = {};
}

}  // namespace screen
