// The window front end: the SDL2 window and its surface, the keys and window events, and the
// program's run from start to end. Every SDL call of the program is made here, but for the few
// of x11.cpp, which works beneath SDL.
#include "frontends/window/window.h"

#include <SDL.h>
#include <poll.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "frontends/vga/keymap.h"
#include "frontends/window/x11.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

namespace window {

namespace {

using platform::kNanosPerMs;

constexpr char kTitle[] = "ZUK #3";
// How long opening the window may take before the display counts as one that does not answer.
constexpr auto kOpenDeadline = std::chrono::milliseconds(1500);

// The scale limit that is none: the largest whole scale that fits.
constexpr int kAnyScale = std::numeric_limits<int>::max();

const char* EnvValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// SDL's video drivers that show nothing on a screen.
bool ShowsNothing(const std::string& driver) {
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

// Starts the video subsystem on a real display: the driver SDL_VIDEODRIVER names, or SDL's
// drivers in SDL's order, X11 only where DISPLAY names a display and Wayland only where
// WAYLAND_DISPLAY does; never the offscreen or dummy drivers, which open a window nobody sees.
bool StartVideo(std::string& error) {
    if (SDL_Init(0) != 0) {
        error = SDL_GetError();
        return false;
    }
    if (const char* asked = EnvValue("SDL_VIDEODRIVER")) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL_VIDEODRIVER=") + asked + ": " + SDL_GetError();
            return false;
        }
        if (!ShowsNothing(SDL_GetCurrentVideoDriver())) return true;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = std::string("there is no display (SDL_VIDEODRIVER=") + asked + " shows none)";
        return false;
    }
    const char* x11 = EnvValue("DISPLAY");
    const char* wayland = EnvValue("WAYLAND_DISPLAY");
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (ShowsNothing(name)) continue;
        if ((name == "x11" && x11 == nullptr) || (name == "wayland" && wayland == nullptr))
            continue;
        if (SDL_VideoInit(name.c_str()) == 0) return true;
    }
    if (x11 == nullptr && wayland == nullptr) {
        error = "there is no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    } else {
        error = "no display answers at";
        if (x11 != nullptr) error += std::string(" DISPLAY=") + x11;
        if (wayland != nullptr) error += std::string(" WAYLAND_DISPLAY=") + wayland;
    }
    return false;
}

// Where the window does not wait on the X connection itself, terminating signals reach the event
// loop through the host's signal pipe and a thread that turns each into an SDL event, so that a
// wait in SDL_WaitEventTimeout wakes for them. The byte 0 stops the thread.
void ForwardSignals(int fd, std::uint32_t type) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
        unsigned char bytes[16];
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == 0) return;
            SDL_Event event{};
            event.type = type;
            event.user.code = bytes[i];
            SDL_PushEvent(&event);
        }
    }
}

}  // namespace

bool DisplayAvailable() {
    return EnvValue("DISPLAY") != nullptr || EnvValue("WAYLAND_DISPLAY") != nullptr;
}

WindowFrontEnd::WindowFrontEnd(const Options& options)
    : options_(options), pixels_(vga::kFrameBytes) {
    // The signals are ours; the screen saver may run; full screen stays when focus goes. The
    // picture is drawn into the window's own surface, which X11 shows through shared memory, a
    // rectangle at a time; without this SDL may open an OpenGL context just to decide that.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!StartVideo(error_)) {
        SDL_Quit();
        return;
    }
    // The largest scale the screen holds, beside its panels, or whole for a full screen.
    const auto holds = [this](bool whole) {
        SDL_Rect bounds{};
        const int got =
            whole ? SDL_GetDisplayBounds(0, &bounds) : SDL_GetDisplayUsableBounds(0, &bounds);
        return got == 0 ? vga::Fit(LookAt(kAnyScale), bounds.w, bounds.h).look.scale : 1;
    };
    const int windowed = holds(false);
    const int most = options.fullScreen ? holds(true) : windowed;
    if (options.scale > most) {
        error_ = "--scale " + std::to_string(options.scale) + " is more than this screen holds (" +
                 std::to_string(most) + " at most)";
        failureCode_ = EX_USAGE;
        SDL_Quit();
        return;
    }
    largestScale_ = options.scale > 0 ? options.scale : kAnyScale;
    const vga::Look look = LookAt(std::min(largestScale_, windowed));
    signalEvent_ = SDL_RegisterEvents(2);
    if (signalEvent_ != static_cast<std::uint32_t>(-1)) lostEvent_ = signalEvent_ + 1;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // the window's X events, for x11::Take
    window_ = SDL_CreateWindow(
        kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, vga::OutputWidth(look),
        vga::OutputHeight(look),
        SDL_WINDOW_RESIZABLE | (options.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    fullScreen_ = options.fullScreen;
    if (window_ != nullptr && lostEvent_ != 0) xConnection_ = x11::Watch(window_, lostEvent_);
    if (window_ == nullptr || !Layout()) {
        error_ = SDL_GetError();
        if (output_ != nullptr) SDL_FreeSurface(output_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        output_ = nullptr;
        window_ = nullptr;
        SDL_Quit();
        x11::Unwatch();
        return;
    }
    // Smaller still is drawn shrunk, but a window manager that keeps to this spares the reader.
    SDL_SetWindowMinimumSize(window_, vga::OutputWidth(LookAt(1)), vga::OutputHeight(LookAt(1)));
    SDL_StopTextInput();  // keys only: no input method between the keyboard and the program
    Redraw();

    signals_ = std::make_unique<host::SignalPipe>();
    if (xConnection_ < 0 && signalEvent_ != static_cast<std::uint32_t>(-1)) {
        forwarder_ = std::thread(ForwardSignals, signals_->fd(), signalEvent_);
    }
}

WindowFrontEnd::~WindowFrontEnd() {
    if (forwarder_.joinable()) {
        host::SignalPipe::Post(0);
        forwarder_.join();
    }
    signals_.reset();
    // A display connection that is lost answers nothing, and SDL would wait for its answers for
    // ever: the process's end frees what is left.
    if (window_ == nullptr || x11::Lost() == x11::Loss::kDisconnected) return;
    SDL_FreeSurface(output_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
    x11::Unwatch();
}

// ---- The host's wait ----

void WindowFrontEnd::TakeInput(std::int64_t /*host*/) {
    for (const int sig : TakeSignals()) Signal(sig);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) Handle(event);
    if (relayout_) Redraw();
}

// Leaves what arrived to be taken (TakeInput, Linger). On X11 it waits on the X connection and the
// signal pipe itself, not in SDL: SDL wakes its own wait through a second connection to the
// display, and the loss of that one would end the process in Xlib.
void WindowFrontEnd::Sleep(std::int64_t host, std::int64_t wake, bool /*idle*/) {
    const int timeout =
        wake < 0 ? -1
                 : static_cast<int>((std::max<std::int64_t>(wake - host, 0) + kNanosPerMs - 1) /
                                    kNanosPerMs);
    if (xConnection_ < 0) {
        SDL_WaitEventTimeout(nullptr, timeout);
        return;
    }
    SDL_PumpEvents();  // all that the connection holds, into SDL's queue
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return;
    pollfd fds[2] = {{xConnection_, POLLIN, 0}, {signals_->fd(), POLLIN, 0}};
    ::poll(fds, 2, timeout);
}

// The signals that arrived, where the window waits on the signal pipe itself; elsewhere the
// forwarding thread hands them over as events.
std::vector<int> WindowFrontEnd::TakeSignals() {
    std::vector<int> signals;
    if (forwarder_.joinable() || !host::SignalPipe::Queued()) return signals;
    signals_->Take(signals);
    return signals;
}

void WindowFrontEnd::Handle(const SDL_Event& event) {
    if (event.type == signalEvent_) Signal(event.user.code);
    if (IsLost(event)) EndWithCode(1);
    switch (event.type) {
        case SDL_QUIT:
            EndBySignal(SIGHUP);
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) EndBySignal(SIGHUP);
            OnWindowEvent(event);
            return;
        case SDL_SYSWMEVENT:
            OnWindowEvent(event);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
            HandleMouse(event);
            return;
        case SDL_KEYDOWN: {
            const SDL_Keysym& key = event.key.keysym;
            if (ScreenshotKey::Is(key)) {
                if (event.key.repeat == 0) screenshot_.Take(window_, LookAt(1), HostTime());
                return;
            }
            const bool shift = (key.mod & KMOD_SHIFT) != 0;
            const bool ctrl = (key.mod & KMOD_CTRL) != 0;
            const bool alt = (key.mod & KMOD_ALT) != 0;
            if (alt &&
                (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER)) {
                if (event.key.repeat == 0) ToggleFullScreen();
                return;
            }
            if (vga::IsCtrlBreakSdlScancode(key.scancode, ctrl, alt)) {
                PressBreak();
                return;
            }
            // Caps Lock shifts the letters, as on the PC.
            const bool letter = key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z;
            const bool caps = letter && (key.mod & KMOD_CAPS) != 0;
            const std::uint16_t keystroke =
                vga::KeystrokeForSdlScancode(key.scancode, shift != caps, ctrl, alt);
            if (keystroke != 0) TypeKey(keystroke);  // repeats too: the typematic
            return;
        }
        default:
            return;
    }
}

// The mouse over the window (a touch screen's tap arrives as a click, SDL makes one of it): the
// left and right buttons, a move to another cell, the wheel's turns up and down, each at the
// cell the pixel under the pointer shows.
void WindowFrontEnd::HandleMouse(const SDL_Event& event) {
    using Kind = platform::MouseEvent::Kind;
    if (event.type == SDL_MOUSEWHEEL) {
        int notches =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? event.wheel.y : -event.wheel.y;
        if (notches == 0) return;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        const vga::Cell cell = CellAt(x, y);
        UseMouse(Kind::Wheel, cell.column, cell.row, platform::MouseButton::Left, notches);
        return;
    }
    if (event.type == SDL_MOUSEMOTION) {
        const vga::Cell cell = CellAt(event.motion.x, event.motion.y);
        if (cell == pointer_) return;  // still on the same cell
        pointer_ = cell;
        UseMouse(Kind::Move, cell.column, cell.row);
        return;
    }
    const std::uint8_t button = event.button.button;
    if (button != SDL_BUTTON_LEFT && button != SDL_BUTTON_RIGHT) return;
    pointer_ = CellAt(event.button.x, event.button.y);
    UseMouse(
        event.type == SDL_MOUSEBUTTONDOWN ? Kind::Press : Kind::Release, pointer_.column,
        pointer_.row,
        button == SDL_BUTTON_RIGHT ? platform::MouseButton::Right : platform::MouseButton::Left);
}

vga::Cell WindowFrontEnd::CellAt(int x, int y) const {
    return vga::CellAt(layout_, x, y);
}

// A new size (SDL's, or the X server's) has the window drawn again at the next TakeInput's end,
// after the events that came with it; an exposed window is shown again. The same while the
// program runs and after.
void WindowFrontEnd::OnWindowEvent(const SDL_Event& event) {
    if (event.type == SDL_SYSWMEVENT) {
        if (x11::Take(event)) relayout_ = true;
    } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        surface_ = nullptr;  // the window has a new one
        relayout_ = true;
    } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED && surface_ != nullptr) {
        SDL_UpdateWindowSurface(window_);
    }
}

// True when `event` says the window is lost (x11.h); gone() then says why.
bool WindowFrontEnd::IsLost(const SDL_Event& event) {
    if (lostEvent_ == 0 || event.type != lostEvent_) return false;
    if (x11::Lost() == x11::Loss::kDestroyed) {
        gone_ = "another program destroyed it";
    } else {
        const char* display = EnvValue("DISPLAY");
        gone_ =
            std::string("the connection to the display ") + (display ? display : "") + " was lost";
    }
    return true;
}

// ---- Output ----

void WindowFrontEnd::Present(std::int64_t host, Nanos emulated, bool beforeBlocking,
                             std::int64_t& wake) {
    screenshot_.Tick(window_, host, wake);
    host::FrameChanges changes;
    if (!NextPicture(emulated, beforeBlocking, wake, changes)) return;
    const std::int64_t start = host::HostNow();
    const std::vector<platform::CellRect> rects = changes.Rects();
    for (const platform::CellRect& rect : rects) {
        vga::RenderCells(picture(), picturePhase(), rect, pixels_.data());
    }
    Show(rects);
    stats_.renderNanos += static_cast<std::uint64_t>(host::HostNow() - start);
    ++stats_.framesPresented;
    PicturePresented(emulated);
}

vga::Look WindowFrontEnd::LookAt(int scale) const {
    return vga::Look{scale, options_.crtAspect, options_.crt};
}

// Takes the window's surface and lays the picture out in what the window shows of it (all of it,
// but after a refused full screen): vga::Fit, black around it. False when the window has no
// surface or no memory for the picture.
bool WindowFrontEnd::Layout() {
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) return false;
    int width = surface_->w, height = surface_->h;
    x11::ClipToServerSize(width, height);
    const vga::Layout layout = vga::Fit(LookAt(largestScale_), width, height);
    if (output_ == nullptr || layout.look != layout_.look) {
        if (output_ != nullptr) SDL_FreeSurface(output_);
        output_ = SDL_CreateRGBSurfaceWithFormat(0, vga::OutputWidth(layout.look),
                                                 vga::OutputHeight(layout.look), 32,
                                                 SDL_PIXELFORMAT_RGBA32);
        if (output_ == nullptr) return false;
        SDL_SetSurfaceBlendMode(output_, SDL_BLENDMODE_NONE);
        vga::ScaleFrame(layout.look, pixels_.data(), static_cast<std::uint8_t*>(output_->pixels));
    }
    layout_ = layout;
    if (options_.crt && !vga::ShowsScanlines(layout_.look) && !toldCrtAtScaleOne_) {
        toldCrtAtScaleOne_ = true;
        std::fprintf(stderr,
                     "zuk3: the CRT look needs the picture at twice its size or more: it shows "
                     "once the window is large enough\n");
    }
    return true;
}

// Draws the cells of `cells` from the frame into the picture at the window's scale and copies
// that part into the window's surface; returns the window's rectangles it drew.
std::vector<SDL_Rect> WindowFrontEnd::Draw(const std::vector<platform::CellRect>& cells) {
    std::vector<SDL_Rect> drawn;
    if (surface_ == nullptr && !Layout()) return drawn;
    drawn.reserve(cells.size());
    auto* out = static_cast<std::uint8_t*>(output_->pixels);
    for (const platform::CellRect& rect : cells) {
        const vga::Rect from{rect.column * vga::kCellWidth, rect.row * vga::kCellHeight,
                             rect.columns * vga::kCellWidth, rect.rows * vga::kCellHeight};
        const vga::Rect to = vga::OutputRect(layout_.look, from);
        if (to.width == 0 || to.height == 0) continue;  // all dropped from a shrunk picture
        vga::ScaleRect(layout_.look, pixels_.data(), from,
                       out + static_cast<std::ptrdiff_t>(to.y) * output_->pitch + to.x * 4,
                       output_->pitch);
        SDL_Rect source{to.x, to.y, to.width, to.height};
        SDL_Rect target{layout_.left + to.x, layout_.top + to.y, to.width, to.height};
        SDL_BlitSurface(output_, &source, surface_, &target);
        drawn.push_back(SDL_Rect{layout_.left + to.x, layout_.top + to.y, to.width, to.height});
    }
    return drawn;
}

// Draws `cells` and has the display show them.
void WindowFrontEnd::Show(const std::vector<platform::CellRect>& cells) {
    const std::vector<SDL_Rect> drawn = Draw(cells);
    if (!drawn.empty())
        SDL_UpdateWindowSurfaceRects(window_, drawn.data(), static_cast<int>(drawn.size()));
}

// Draws the whole window again, black around the frame and the frame as it is, and has the
// display show it at once: never the frame in its new place over the old picture.
void WindowFrontEnd::Redraw() {
    relayout_ = false;
    if (!Layout()) return;
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    Draw({platform::kWholeScreen});
    SDL_UpdateWindowSurface(window_);
}

void WindowFrontEnd::ToggleFullScreen() {
    fullScreen_ = !fullScreen_;
    SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    surface_ = nullptr;
    Redraw();
}

// ---- After the program ----

int WindowFrontEnd::Linger(int code) {
    ProgramOver();
    const std::string title = std::string(kTitle) + " - ended (exit code " + std::to_string(code) +
                              "): press a key or close the window";
    SDL_SetWindowTitle(window_, title.c_str());
    for (;;) {
        if (relayout_) Redraw();
        const std::int64_t host = HostTime();
        std::int64_t wake = -1;
        Present(host, clock().EmulatedOf(host), false, wake);
        SDL_Event event;
        if (SDL_PollEvent(&event) == 0) {
            Sleep(host, wake, false);
            if (const std::vector<int> signals = TakeSignals(); !signals.empty()) return signals[0];
            continue;
        }
        if (event.type == signalEvent_) return event.user.code;
        if (event.type == SDL_QUIT || IsLost(event)) return 0;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) return 0;
        if (event.type == SDL_WINDOWEVENT || event.type == SDL_SYSWMEVENT) OnWindowEvent(event);
        // A click, as a key, closes it; the closing screen is one of the magazine's "press a key".
        if (event.type == SDL_MOUSEBUTTONDOWN &&
            (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT)) {
            return 0;
        }
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            const SDL_Keysym& key = event.key.keysym;
            if (ScreenshotKey::Is(key)) {
                screenshot_.Take(window_, LookAt(1), host);
                continue;
            }
            if ((key.mod & KMOD_ALT) != 0 &&
                (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER)) {
                ToggleFullScreen();
                continue;
            }
            return 0;
        }
    }
}

// ---- The program's run ----

namespace {

// Ends the process with a message when opening the window takes longer than kOpenDeadline (a
// display that accepts the connection but does not answer, a stopped X server): SDL would wait
// for it for ever.
class OpenWatchdog {
  public:
    explicit OpenWatchdog(const char* programName)
        : thread_([this, programName] {
              std::unique_lock lock(mutex_);
              if (done_.wait_for(lock, kOpenDeadline, [this] { return opened_; })) return;
              const char* display = EnvValue("DISPLAY");
              std::fprintf(stderr, "%s: cannot open a window: the display %s does not answer\n",
                           programName, display != nullptr ? display : "");
              std::_Exit(1);
          }) {}
    ~OpenWatchdog() {
        {
            std::lock_guard lock(mutex_);
            opened_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool opened_ = false;
    std::thread thread_;
};

}  // namespace

int RunInWindow(void (*entry)(), const char* programName, const Options& options) {
    platform::ProgramResult result;
    int sig = 0;
    std::string gone;
    {
        std::unique_ptr<WindowFrontEnd> frontEnd;
        {
            OpenWatchdog watchdog(programName);
            frontEnd = std::make_unique<WindowFrontEnd>(options);
        }
        if (!frontEnd->ok()) {
            std::fprintf(stderr, "%s: cannot open a window: %s\n", programName,
                         frontEnd->error().c_str());
            return frontEnd->failureCode();
        }
        platform::MachineConfig config;  // standard output is the console: the window
        platform::ResetMachine(config);
        platform::AttachFrontEnd(frontEnd.get());
        result = platform::RunProgram(entry);
        platform::AttachFrontEnd(nullptr);
        sig = result.signal;
        if (sig == 0 && frontEnd->gone().empty()) sig = frontEnd->Linger(result.code);
        if (sig == 0) sig = frontEnd->UnhandledSignal();
        gone = frontEnd->gone();
    }
    if (!gone.empty())
        std::fprintf(stderr, "%s: the window is gone: %s\n", programName, gone.c_str());
    return platform::EndHostProcess(result, sig, programName);
}

}  // namespace window
