// The real-time host under the terminal, the window and the page: one wait loop on the host's
// clock for all three. At every wait of the program it lays emulated time on the host clock,
// takes what the person did (keys into the key feed, Ctrl-Break acted on at once, the signals
// that end the program), presents the screen when it changed — at most once a frame, at once
// before the program blocks — and sleeps instead of spinning. A front end adds only its own
// input and output: bytes from and to a tty, events and pixels of a window, of a canvas.
#pragma once

#include <cstdint>

#include "frontends/host/clock.h"
#include "frontends/host/frame_tracker.h"
#include "frontends/host/key_feed.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace host {

// How a front end's waits are timed.
struct WaitTiming {
    // A timed wait ending within this of the host time returns at once instead of sleeping: the
    // host's sleeps are not finer than that.
    std::int64_t sleepThreshold = 3 * platform::kNanosPerMs / 2;
    // The longest the program runs without the front end sleeping (a page must give the browser
    // a turn to paint, take keys and play); 0: no limit.
    std::int64_t maxRun = 0;
    // The front end draws blinking text and the cursor into its picture (the window, the page),
    // so a phase change is a new picture and the host wakes for it. False: the front end's
    // display blinks and shows the cursor itself (a terminal).
    bool drawsPhases = true;
};

class RealTimeFrontEnd : public platform::FrontEnd {
  public:
    platform::Nanos Wait(const platform::WaitRequest& request) final;
    void KeyboardFlushed() override { feed_.Flush(); }
    void MouseFlushed() override { feed_.FlushMouse(); }
    // Between waits the front end takes input every few milliseconds of the program's work, and
    // at once after a signal interrupted it: Ctrl-Break and the ending signals act there too.
    void Busy(bool interrupted) final;

    // A terminating signal that arrived while the program was already ending, or 0: the entry
    // point passes it on once the program is over.
    int UnhandledSignal() const { return unhandledSignal_; }

  protected:
    using Nanos = platform::Nanos;

    explicit RealTimeFrontEnd(WaitTiming timing = {}) : timing_(timing) {}

    // ---- The front end's own part ----

    // The host's monotonic clock (a test gives a virtual one).
    virtual std::int64_t HostTime() { return HostNow(); }
    // Called first at every wait.
    virtual void WaitStarts(std::int64_t /*host*/) {}
    // Takes what arrived since the last call, without waiting: keys through TypeKey and
    // PressBreak, signals through Signal. May end the program.
    virtual void TakeInput(std::int64_t host) = 0;
    // Presents the screen when it changed and a frame is due (NextPicture); may lower `wake` (a host
    // time, -1 for none) to when it wants to be called again. `emulated`: the emulated time the
    // picture stands for; `beforeBlocking`: the program is about to wait for a key only.
    virtual void Present(std::int64_t host, Nanos emulated, bool beforeBlocking,
                         std::int64_t& wake) = 0;
    // Sleeps until host time `wake` (-1: no limit), or until input or a signal arrives.
    // `idle`: the program waits for nothing but a key, none is typed ahead, and the screen shows
    // all it has drawn: nothing changes until the person acts (but a blink).
    virtual void Sleep(std::int64_t host, std::int64_t wake, bool idle) = 0;
    // A signal the front end asked for that does not end the program (a resize, a suspension).
    virtual void OnSignal(int /*sig*/) {}

    // ---- What the host does for the front end ----

    // A key the person typed (a BIOS keystroke): it waits in the feed for the BIOS ring.
    void TypeKey(std::uint16_t keystroke) {
        if (!blind_) feed_.Push(keystroke);
    }
    // What the person did with the mouse, on the screen's text cell (column, row) counted from 0,
    // which may lie outside the screen (a window's black border, a terminal's margin): a press or
    // a wheel turn there is no event on the screen and is dropped; a move or a release is taken
    // to the screen's nearest cell (a drag may leave the screen). It waits in the feed behind the
    // keys typed before it.
    void UseMouse(platform::MouseEvent::Kind kind, int column, int row,
                  platform::MouseButton button = platform::MouseButton::Left, int notches = 0);
    // While the person cannot see the screen (the terminal is too small for it), no key enters
    // the ring: keys typed before wait in the feed, keys (and mouse events) typed meanwhile are
    // dropped, since nobody typed them at what the program showed. Ctrl-Break still acts.
    void SetBlind(bool blind) { blind_ = blind; }
    // Ctrl-Break: the program acts on it at once. Only inside a wait (TakeInput).
    void PressBreak();
    // A signal arrived: an ending one ends the program (unless it is ending already).
    void Signal(int sig);
    // Ends the program as `sig` does: exit code 128 + sig, the exit hook run, the signal passed
    // on. The program's exit path then runs without sleeping.
    [[noreturn]] void EndBySignal(int sig);
    // Ends the program with exit code `code` and no signal, as when the front end has lost its
    // screen (a window destroyed from outside); otherwise as EndBySignal.
    [[noreturn]] void EndWithCode(int code);
    bool ending() const { return ending_; }
    // The program is over: an ending signal from now on is only passed on (UnhandledSignal).
    void ProgramOver() { ending_ = true; }

    // The one frame path of every front end: takes the display now and tells what changed since
    // the picture last presented, when a frame is due (false otherwise: nothing changed, or not
    // yet due). Lowers `wake` to the next blink or cursor phase change when the picture depends
    // on it (WaitTiming::drawsPhases). After drawing, the front end calls PicturePresented.
    bool NextPicture(Nanos emulated, bool beforeBlocking, std::int64_t& wake,
                     FrameChanges& changes);
    void PicturePresented(Nanos emulated);
    // What the front end showed is gone (a terminal reset, resized or continued): the next
    // NextPicture reports every cell changed.
    void PictureLost() { tracker_ = {}; }
    // The display NextPicture took, in the phase of its time.
    const platform::DisplayState& picture() const { return display_; }
    platform::Phase picturePhase() const { return phase_; }

    const PacingClock& clock() const { return clock_; }
    static void WakeAt(std::int64_t& wake, std::int64_t at) {
        if (wake < 0 || at < wake) wake = at;
    }

  private:
    Nanos Block(const platform::WaitRequest& request, std::int64_t hostTarget);
    // True when a frame may be presented for emulated time `emulated`: one frame per vertical
    // retrace of the emulated VGA at most (so a fade shows every step, and nothing more often),
    // and at once before blocking. Otherwise lowers `wake` to the next retrace.
    bool FrameDue(Nanos emulated, bool beforeBlocking, std::int64_t& wake) const;
    bool Feed(std::int64_t host);
    [[noreturn]] void End(const platform::ProgramExit& end);

    WaitTiming timing_;
    PacingClock clock_;
    KeyFeed feed_;
    bool blind_ = false;
    bool ending_ = false;
    platform::ProgramExit end_{};  // how the program ends, once ending_
    int unhandledSignal_ = 0;
    std::int64_t nextCheckHost_ = 0;  // the fast path takes input and presents at most this often
    std::int64_t nextBusyHost_ = 0;   // the program's work between waits: input at most this often
    std::int64_t lastSleepHost_ = 0;
    bool presentedAny_ = false;
    std::uint64_t presentedFrame_ = 0;  // the emulated retrace of the last frame presented
    FrameTracker tracker_;
    platform::DisplayState display_{};
    platform::Phase phase_{};
};

}  // namespace host
