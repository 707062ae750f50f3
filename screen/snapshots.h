// Screen snapshots and the hardware cursor. A menu saves the screen in slot 1 before a view; the
// view slides it back in and frees the slot. Every failure is a silent no-op.
#pragma once

#include <array>
#include <cstdint>

#include "platform/video.h"

namespace screen {

struct ScreenSnapshot {
    std::uint8_t cursorColumn = 1;  // 1-based
    std::uint8_t cursorRow = 1;
    std::uint8_t cursorStartLine = 0;  // low 4 bits only
    std::uint8_t cursorEndLine = 0;
    std::uint8_t rowCount = 0;
    std::uint8_t* cells = nullptr;  // rowCount * 160 bytes, text-memory layout
};

inline constexpr int kSnapshotSlots = 10;
inline constexpr std::uint8_t kSlideUp = 0;

struct ScreenServiceState {
    std::uint16_t VideoSegment = platform::kColorTextSegment;  // 0xB000 in mode 7, else 0xB800
    bool RetraceSafeCopy = false;  // a CGA-class colour adapter: copy one cell per retrace
    std::uint8_t ScreenRows = platform::kTextRows;  // rows saved and restored: the console's row count
    // Slot n in SnapshotSlots[n - 1]; a saved slot holds two blocks of the program's heap.
    std::array<ScreenSnapshot*, kSnapshotSlots> SnapshotSlots{};
};
extern ScreenServiceState ScreenService;

// Start-up, before the main sequence: empties the slots, then finds the text memory and whether
// copies must wait for the retrace.
void InitScreenService();

void SaveScreen(std::uint8_t slot);                              // slots 1-10
void RestoreScreen(std::uint8_t slot, std::uint8_t transition);  // transition 0: SlideUp
void DisposeScreen(std::uint8_t slot);

void HideCursor();  // shape 14, 0
void ShowCursor();  // 12-13 in mode 7, else 6-7

// True when the display answers one of the EGA/VGA BIOS probes.
bool HasEgaOrVga();

// The program reset: hands every saved slot's blocks back to the heap (as DisposeScreen does),
// then `ScreenService = {}`. The slots hold heap memory, so a plain `ScreenService = {}` would
// lose it.
void ResetScreenService();

}  // namespace screen
