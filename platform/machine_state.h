// The emulated PC's state, shared by the platform's service files. Not for the magazine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ansi_driver.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace platform::detail {

// The last service the program called: a repeated retrace poll or key poll with nothing else in
// between is a busy-wait, which the platform turns into a wait instead of spinning.
enum class LastEvent : std::uint8_t { Other, StatusRead, EmptyKeyPoll };

// DOS file handles: the host descriptor behind each, -1 for a free handle.
using HostFiles = std::array<int, dos::kMaxOpenFiles>;
constexpr HostFiles NoOpenFiles() {
    HostFiles files{};
    files.fill(-1);
    return files;
}

// The one text cursor the BIOS, the console and the ANSI driver share, 0-based. Its row is 0-24,
// or 25 after the ANSI driver's cursor-down at the bottom row: one row below the screen, which
// only the driver's next byte sees (to the BIOS and the console the cursor is on row 24). Every
// move goes through MoveTo or MovedByDriver, so a move by anyone else ends row 25.
class TextCursor {
  public:
    int column() const { return column_; }
    // The row as the BIOS reports it, 0-24.
    int row() const { return row_ < kTextRows ? row_ : kTextRows - 1; }

    // A move by the BIOS or the console, to a cell of the screen.
    void MoveTo(int column, int row) {
        column_ = static_cast<std::uint8_t>(column);
        row_ = static_cast<std::uint8_t>(row);
    }

    // The cursor as the ANSI driver left it, row 25 included, and the driver's own move.
    ansi::Cursor ForDriver() const { return {column_, row_}; }
    void MovedByDriver(const ansi::Cursor& cursor) {
        column_ = static_cast<std::uint8_t>(cursor.column);
        row_ = static_cast<std::uint8_t>(cursor.row);
    }

  private:
    std::uint8_t column_ = 0;
    std::uint8_t row_ = 0;  // 0-25
};

// The VGA's DAC: its entries (low 6 bits of each component kept) and the read and write
// positions of ports 0x3C7-0x3C9: an entry and a component (0 red, 1 green, 2 blue) within it.
struct Dac {
    std::array<Rgb, kDacEntries> entries{};
    std::uint8_t readIndex = 0, writeIndex = 0;
    std::uint8_t readComponent = 0, writeComponent = 0;

    static std::uint8_t& Component(Rgb& rgb, int component) {
        return component == 0 ? rgb.r : component == 1 ? rgb.g : rgb.b;
    }
};

// A mouse event in the driver's queue, with the count of keys typed before it came: it reaches
// the program once that many keys have been read.
struct QueuedMouseEvent {
    MouseEvent event{};
    std::uint64_t keysBefore = 0;
};

// The mouse driver: where the pointer is (1-based, the screen's centre after a reset, as INT 33h
// function 00h put it), the buttons held (bit 0 left, bit 1 right) and the events for the program.
struct MouseDriver {
    std::uint8_t column = kTextColumns / 2 + 1, row = kTextRows / 2 + 1;
    std::uint8_t buttons = 0;
    std::array<QueuedMouseEvent, kMouseQueueEvents> queue{};
    int head = 0, count = 0;
};

struct Machine {
    MachineConfig config{};
    FrontEnd* frontEnd = nullptr;
    Nanos now = 0;
    LastEvent lastEvent = LastEvent::Other;

    // Video.
    std::array<std::uint8_t, 64 * 1024> videoRam{};  // 0xB000:0000 - 0xBFFF:FFFF
    std::uint8_t videoMode = 3;
    Dac dac{};
    TextCursor cursor{};
    std::uint8_t cursorStart = 6, cursorEnd = 7;
    std::uint64_t displayGeneration = 1;

    // BIOS data area 0040:0000-00FF (keyboard ring and its head/tail words).
    std::array<std::uint8_t, 256> biosData{};
    bool breakPending = false;
    // Keys that entered the ring, and keys read from it (a flush reads them all): the order of
    // keys and mouse events.
    std::uint64_t keysTyped = 0, keysRead = 0;

    MouseDriver mouse{};

    // Console (Crt).
    std::uint8_t textAttr = 0x07;
    bool directVideo = true;
    std::uint8_t heldScanCode = 0;  // the second byte of an extended key, held back by ReadKey

    // Standard output's ANSI driver.
    ansi::Driver ansi{};

    // Heap: the bytes free, and which run of the machine this is (counted up by every reset), so
    // that a block left over from an earlier run does not add to this run's budget.
    std::size_t heapFree = 0;
    std::uint64_t heapRun = 0;

    // DOS files.
    HostFiles hostFds = NoOpenFiles();

    // The run time: the program's termination procedure (ExitHook), and the lines for the user
    // that RunProgram hands to the front end (LeaveHostMessage).
    ExitProcedure exitHook = nullptr;
    std::vector<std::string> hostMessages;
};

extern Machine M;

// Records a service call that is not a poll.
inline void Touch() {
    M.lastEvent = LastEvent::Other;
}

// Marks the display as changed.
inline void DisplayChanged() {
    ++M.displayGeneration;
}

// Scrolls rows `top`..`bottom` (0-based) of the displayed page up one row, filling the bottom row
// with blanks in `attr`.
void ScrollUp(int top, int bottom, std::uint8_t attr);

// What the platform's long loops do at every piece of work between waits: a pending termination
// ends the program, and the front end takes input (FrontEnd::Busy), so that Ctrl-Break acts
// there too. `interrupted`: a signal interrupted a call that blocked.
void BetweenWaits(bool interrupted = false);

// Closes every file the program left open (machine reset).
void CloseAllFiles();

// Drops a pending termination request (machine reset: a new program starts).
void ForgetTerminationRequest();

// Stops the music engine's playback thread, frees its module, closes its output and finishes its
// recording (machine reset): what the program loaded is given back. The engine keeps its own state
// (music_state.h) apart from the machine's; its statistics are not touched.
void ReleaseMusicEngine();

// The 4000-byte visible page of the displayed text memory.
std::uint8_t* VisiblePage();

}  // namespace platform::detail
