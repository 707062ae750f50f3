// The window front end: the SDL2 window and its surface, the keys and window events, and the
// program's run from start to end. Every SDL call of the program is made here.
#include "frontends/window/window.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "frontends/vga/keymap.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

namespace window {

namespace {

using platform::kNanosPerMs;

constexpr char kTitle[] = "ZUK #3";
// How long opening the window may take before the display counts as one that does not answer.
constexpr auto kOpenDeadline = std::chrono::milliseconds(1500);

// The largest integer scale at which `look`'s picture fits in `w` x `h`, at least 1.
int ScaleToFit(int w, int h, vga::Look look) {
    look.scale = 1;
    return std::max(1, std::min(w / vga::OutputWidth(look), h / vga::OutputHeight(look)));
}

const char* EnvValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Starts the video subsystem on a real display: SDL's drivers in SDL's order, X11 only where
// DISPLAY names a display and Wayland only where WAYLAND_DISPLAY does, and never the offscreen or
// dummy drivers SDL falls back to without a display (unless SDL_VIDEODRIVER asks for them).
bool StartVideo(std::string& error) {
    if (SDL_Init(0) != 0) {
        error = SDL_GetError();
        return false;
    }
    if (EnvValue("SDL_VIDEODRIVER") != nullptr) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        error = SDL_GetError();
        return false;
    }
    const char* x11 = EnvValue("DISPLAY");
    const char* wayland = EnvValue("WAYLAND_DISPLAY");
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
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

// Terminating signals reach the event loop through the host's signal pipe and a thread that turns
// each into an SDL event, so that a wait in SDL_WaitEventTimeout wakes for them. The byte 0 stops
// the thread.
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
    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = ScaleToFit(usable.w, usable.h, LookAt(1));
    }
    const vga::Look look = LookAt(scale);
    window_ =
        SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         vga::OutputWidth(look), vga::OutputHeight(look), SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr || !Layout()) {
        error_ = SDL_GetError();
        if (output_ != nullptr) SDL_FreeSurface(output_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        output_ = nullptr;
        window_ = nullptr;
        SDL_Quit();
        return;
    }
    SDL_SetWindowMinimumSize(window_, vga::OutputWidth(LookAt(1)), vga::OutputHeight(LookAt(1)));
    SDL_StopTextInput();  // keys only: no input method between the keyboard and the program
    Redraw();

    signalEvent_ = SDL_RegisterEvents(1);
    if (signalEvent_ != static_cast<std::uint32_t>(-1)) {
        signals_ = std::make_unique<host::SignalPipe>();
        forwarder_ = std::thread(ForwardSignals, signals_->fd(), signalEvent_);
    }
}

WindowFrontEnd::~WindowFrontEnd() {
    if (forwarder_.joinable()) {
        host::SignalPipe::Post(0);
        forwarder_.join();
    }
    signals_.reset();
    if (window_ == nullptr) return;
    SDL_FreeSurface(output_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

// ---- The host's wait ----

void WindowFrontEnd::TakeInput(std::int64_t /*host*/) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) Handle(event);
}

void WindowFrontEnd::Sleep(std::int64_t host, std::int64_t wake, bool /*idle*/) {
    SDL_Event event;
    int got = 0;
    if (wake < 0) {
        got = SDL_WaitEvent(&event);
    } else {
        const std::int64_t left = std::max<std::int64_t>(wake - host, 0);
        got =
            SDL_WaitEventTimeout(&event, static_cast<int>((left + kNanosPerMs - 1) / kNanosPerMs));
    }
    if (got != 0) Handle(event);
}

void WindowFrontEnd::Handle(const SDL_Event& event) {
    if (event.type == signalEvent_) Signal(event.user.code);
    switch (event.type) {
        case SDL_QUIT:
            EndBySignal(SIGHUP);
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) EndBySignal(SIGHUP);
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                surface_ = nullptr;  // the window has a new one
                Redraw();
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                SDL_UpdateWindowSurface(window_);
            }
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

// Takes the window's surface and places the picture in it: centred at the largest integer scale
// that fits, black around it. False when the window has no surface or no memory for the picture.
bool WindowFrontEnd::Layout() {
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) return false;
    const vga::Look look = LookAt(ScaleToFit(surface_->w, surface_->h, LookAt(1)));
    const int width = vga::OutputWidth(look), height = vga::OutputHeight(look);
    if (output_ == nullptr || look != look_) {
        if (output_ != nullptr) SDL_FreeSurface(output_);
        output_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        if (output_ == nullptr) return false;
        SDL_SetSurfaceBlendMode(output_, SDL_BLENDMODE_NONE);
        look_ = look;
        vga::ScaleFrame(look_, pixels_.data(), static_cast<std::uint8_t*>(output_->pixels));
    }
    if (options_.crt && !vga::ShowsScanlines(look_) && !toldCrtAtScaleOne_) {
        toldCrtAtScaleOne_ = true;
        std::fprintf(stderr,
                     "zuk3: the CRT look needs the picture at twice its size or more: it shows "
                     "once the window is large enough\n");
    }
    left_ = (surface_->w - width) / 2;
    top_ = (surface_->h - height) / 2;
    return true;
}

// Draws the cells of `cells` from the frame into the picture at the window's scale, copies that
// part into the window's surface and has the display show it.
void WindowFrontEnd::Show(const std::vector<platform::CellRect>& cells) {
    if (surface_ == nullptr && !Layout()) return;
    std::vector<SDL_Rect> shown;
    shown.reserve(cells.size());
    auto* out = static_cast<std::uint8_t*>(output_->pixels);
    for (const platform::CellRect& rect : cells) {
        const vga::Rect from{rect.column * vga::kCellWidth, rect.row * vga::kCellHeight,
                             rect.columns * vga::kCellWidth, rect.rows * vga::kCellHeight};
        const vga::Rect to = vga::OutputRect(look_, from);
        vga::ScaleRect(look_, pixels_.data(), from,
                       out + static_cast<std::ptrdiff_t>(to.y) * output_->pitch + to.x * 4,
                       output_->pitch);
        SDL_Rect source{to.x, to.y, to.width, to.height};
        SDL_Rect target{left_ + to.x, top_ + to.y, to.width, to.height};
        SDL_BlitSurface(output_, &source, surface_, &target);
        shown.push_back(SDL_Rect{left_ + to.x, top_ + to.y, to.width, to.height});
    }
    SDL_UpdateWindowSurfaceRects(window_, shown.data(), static_cast<int>(shown.size()));
}

// Draws the whole window again: black around the frame, the frame as it is.
void WindowFrontEnd::Redraw() {
    if (!Layout()) return;
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    Show({platform::kWholeScreen});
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
        const std::int64_t host = HostTime();
        std::int64_t wake = -1;
        Present(host, clock().EmulatedOf(host), false, wake);
        SDL_Event event;
        const int got =
            wake < 0
                ? SDL_WaitEvent(&event)
                : SDL_WaitEventTimeout(
                      &event,
                      static_cast<int>(std::max<std::int64_t>(wake - host, 0) / kNanosPerMs + 1));
        if (got == 0) continue;
        if (event.type == signalEvent_) return event.user.code;
        if (event.type == SDL_QUIT) return 0;
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return 0;
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                surface_ = nullptr;
                Redraw();
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                SDL_UpdateWindowSurface(window_);
            }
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
    {
        std::unique_ptr<WindowFrontEnd> frontEnd;
        {
            OpenWatchdog watchdog(programName);
            frontEnd = std::make_unique<WindowFrontEnd>(options);
        }
        if (!frontEnd->ok()) {
            std::fprintf(stderr, "%s: cannot open a window: %s\n", programName,
                         frontEnd->error().c_str());
            return 1;
        }
        platform::MachineConfig config;  // standard output is the console: the window
        platform::ResetMachine(config);
        platform::AttachFrontEnd(frontEnd.get());
        result = platform::RunProgram(entry);
        platform::AttachFrontEnd(nullptr);
        sig = result.signal != 0 ? result.signal : frontEnd->Linger(result.code);
        if (sig == 0) sig = frontEnd->UnhandledSignal();
    }
    return platform::EndHostProcess(result, sig, programName);
}

}  // namespace window
