// The window front end: the emulated PC's screen as the VGA drew it, in a window of its own (SDL2),
// and the keyboard as BIOS keystrokes. Presents a frame only when text memory, the DAC or the
// cursor/blink phase changed, at most once per emulated vertical retrace; sleeps in SDL's event
// wait between frames and keys. Closing the window ends the program as a hang-up does.
//
// Host keys: Alt+Enter toggles full screen; nothing else is taken from the magazine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/vga/vga.h"
#include "platform/machine.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace window {

struct Options {
    // Pixels 1.35 times taller than wide, as a 4:3 CRT showed 720x400 (the frame is 720x540 at
    // scale 1). Off: square pixels.
    bool crtAspect = false;
};

// What the front end did, for the benchmark.
struct Stats {
    std::uint64_t framesPresented = 0;  // frames rendered and shown
    std::uint64_t renderNanos = 0;      // host time spent rendering them
};

class WindowFrontEnd final : public platform::FrontEnd {
  public:
    // Opens the window (at the largest integer scale that fits the display) and installs the
    // handlers of the terminating signals. Check ok(): without a display it fails with error().
    explicit WindowFrontEnd(const Options& options);
    // Closes the window and puts the previous signal handlers back.
    ~WindowFrontEnd() override;

    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    bool ok() const { return window_ != nullptr; }
    const std::string& error() const { return error_; }

    platform::Nanos Wait(const platform::WaitRequest& request) override;

    // Called once the program has ended with `code` on its own (not by a signal or the close
    // button): the window keeps the last screen, its title saying so, until a key or the close
    // button. Returns the terminating signal that arrived meanwhile, or 0.
    int Linger(int code);

    const Stats& stats() const { return stats_; }

  private:
    using Nanos = platform::Nanos;

    Nanos Block(const platform::WaitRequest& request, std::int64_t hostTarget);
    bool Pump();
    bool Handle(const SDL_Event& event);
    void ServiceOutput(Nanos emulated, std::int64_t& wake);
    void Present(Nanos emulated);
    void Redraw();
    void ToggleFullScreen();
    [[noreturn]] void EndBySignal(int sig);
    std::int64_t HostOf(Nanos emulated) const;
    Nanos EmulatedOf(std::int64_t host) const;

    Options options_;
    std::string error_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::uint32_t signalEvent_ = 0;  // SDL event type of a terminating signal
    bool fullScreen_ = false;
    bool ending_ = false;  // a signal or the close button is ending the program
    int endSignal_ = 0;

    // Emulated time <-> host monotonic time.
    bool anchored_ = false;
    Nanos anchorEmulated_ = 0;
    std::int64_t anchorHost_ = 0;
    std::int64_t nextCheckHost_ = 0;  // no change check on the fast path before this host time

    // The frame on display.
    std::vector<std::uint8_t> pixels_;
    bool shownAny_ = false;
    std::uint64_t shownGeneration_ = 0;
    std::array<std::uint8_t, platform::kPageBytes> shownPage_{};
    vga::Phase shownPhase_{};
    std::uint64_t shownRetrace_ = 0;  // the emulated retrace of the last present

    Stats stats_{};
};

// True when there is a display to open a window on ($DISPLAY or $WAYLAND_DISPLAY set).
bool DisplayAvailable();

// zuk3's run in a window from start to end: opens the window (failing that: a one-line message on
// stderr and exit code 1), starts the machine with standard output as the console, runs `entry`,
// keeps the last screen until a key or the close button, closes the window; dies of a signal that
// ended the program (closing the window ends it as SIGHUP does). Returns the exit code.
int RunInWindow(void (*entry)(), const char* programName, const Options& options);

}  // namespace window
