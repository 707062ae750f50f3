// The window front end: the emulated PC's screen as the VGA drew it, in a window of its own
// (SDL2), the keyboard as BIOS keystrokes and the mouse as the cells it points at, on the
// real-time host (frontends/host). Draws into the window's own surface and sends the display only
// the rectangles that changed: a blink or a cursor toggle redraws a few cells, a palette step all
// of them. Sleeps between frames and keys in a wait on the X connection (elsewhere in SDL's event
// wait). Closing the window ends the program as a hang-up does; a window destroyed by another
// program or a lost display connection ends it with exit code 1.
//
// The picture fills any size the window gets (vga::Fit): the largest whole scale up to the one
// asked, centred, or shrunk when the window is smaller than the VGA's 720x400. The mouse's pixels
// map back to cells through the same layout (vga::CellAt).
//
// Host keys: Alt+Enter toggles full screen, Ctrl+F5 saves a picture of the screen
// (screenshot.h); nothing else is taken from the magazine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontends/host/realtime.h"
#include "frontends/host/signals.h"
#include "frontends/vga/scale.h"
#include "frontends/vga/vga.h"
#include "frontends/window/screenshot.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;
union SDL_Event;

namespace window {

struct Options {
    // Pixels 1.35 times taller than wide, as a 4:3 CRT showed 720x400 (the frame is 720x540 at
    // scale 1), each row drawn whole once or more, never blended. Off: square pixels.
    bool crtAspect = false;
    // The CRT look: dark scanlines between the VGA's rows at scale 2 and above (vga/scale.h).
    bool crt = false;
    // The picture's scale, and the window's at the start: this one at most (less in a window
    // made smaller); 0: the largest whole scale that fits the screen, also when the window grows.
    int scale = 0;
    // Starts in full screen (Alt+Enter leaves it).
    bool fullScreen = false;
};

// What the front end did, for the benchmark.
struct Stats {
    std::uint64_t framesPresented = 0;  // frames drawn and shown
    std::uint64_t renderNanos = 0;      // host time spent drawing and showing them
};

class WindowFrontEnd final : public host::RealTimeFrontEnd {
  public:
    // Opens the window (at the scale asked, or the largest whole scale that fits the screen) and
    // installs the handlers of the terminating signals. Check ok(): without a display, or with a
    // scale larger than the screen holds, it fails with error() and failureCode().
    explicit WindowFrontEnd(const Options& options);
    // Closes the window and puts the previous signal handlers back.
    ~WindowFrontEnd() override;

    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    bool ok() const { return window_ != nullptr; }
    const std::string& error() const { return error_; }
    // The exit code of a failure to open: 1, or EX_USAGE for a scale the screen does not hold.
    int failureCode() const { return failureCode_; }
    // Why the window is gone, when another program destroyed it or the display connection was
    // lost (the program then ends with exit code 1); empty while it is there.
    const std::string& gone() const { return gone_; }

    // Called once the program has ended with `code` on its own (not by a signal or the close
    // button): the window keeps the last screen, its title saying so, until a key, a click or the
    // close button. Returns the terminating signal that arrived meanwhile, or 0.
    int Linger(int code);

    const Stats& stats() const { return stats_; }

  private:
    void TakeInput(std::int64_t host) override;
    void Present(std::int64_t host, Nanos emulated, bool beforeBlocking,
                 std::int64_t& wake) override;
    void Sleep(std::int64_t host, std::int64_t wake, bool idle) override;

    std::vector<int> TakeSignals();
    void Handle(const SDL_Event& event);
    void HandleMouse(const SDL_Event& event);
    vga::Cell CellAt(int x, int y) const;
    void OnWindowEvent(const SDL_Event& event);
    bool IsLost(const SDL_Event& event);
    vga::Look LookAt(int scale) const;
    bool Layout();
    std::vector<SDL_Rect> Draw(const std::vector<platform::CellRect>& cells);
    void Show(const std::vector<platform::CellRect>& cells);
    void Redraw();
    void ToggleFullScreen();

    Options options_;
    std::string error_;
    int failureCode_ = 1;
    std::string gone_;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // the window's, valid until its size changes
    SDL_Surface* output_ = nullptr;   // the picture at the window's scale, to blit from
    int largestScale_ = 1;            // the scale asked, or no limit
    vga::Layout layout_{};            // how and where the window shows the frame
    bool relayout_ = false;           // the window's size changed: draw it all again
    bool toldCrtAtScaleOne_ = false;
    std::uint32_t signalEvent_ = 0;  // SDL event type of a terminating signal
    std::uint32_t lostEvent_ = 0;    // and of the window lost (x11.h)
    int xConnection_ = -1;           // the X connection's file descriptor, where SDL uses X11
    std::unique_ptr<host::SignalPipe> signals_;
    std::thread forwarder_;
    bool fullScreen_ = false;
    vga::Cell pointer_{-1, -1};  // the cell the pointer was last seen on

    std::vector<std::uint8_t> pixels_;  // the 720x400 RGBA frame on display
    ScreenshotKey screenshot_;
    Stats stats_{};
};

// True when there is a display to open a window on ($DISPLAY or $WAYLAND_DISPLAY set).
bool DisplayAvailable();

// zuk3's run in a window from start to end: opens the window (failing that, or when the display
// does not answer within 2 seconds: a one-line message on stderr and exit code 1, EX_USAGE for a
// scale the screen does not hold), starts the machine with standard output as the console, runs
// `entry`, keeps the last screen until a key or the close button, closes the window; dies of a
// signal that ended the program (closing the window ends it as SIGHUP does). A window lost while
// the program runs ends it with one line on stderr and exit code 1. Returns the exit code.
int RunInWindow(void (*entry)(), const char* programName, const Options& options);

}  // namespace window
