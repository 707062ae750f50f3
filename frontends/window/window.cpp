// The window front end: SDL2 window and renderer, the real-time wait loop, keys, signals.
// Every SDL call of the program is made here.
#include "frontends/window/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "frontends/vga/keymap.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace window {

namespace {

using platform::Nanos;

constexpr std::int64_t kNanosPerMs = 1'000'000;
// A timed wait ending within this of the host time returns at once instead of sleeping.
constexpr std::int64_t kSleepThreshold = 3 * kNanosPerMs / 2;
// A program this far behind the host clock is re-anchored rather than hurried.
constexpr std::int64_t kMaxLag = 30 * kNanosPerMs;
// How often the fast path of short waits looks for events and screen changes.
constexpr std::int64_t kCheckInterval = kNanosPerMs;
// The 4:3 option: each pixel 1.35 times taller (400 * 1.35 = 540).
constexpr int kCrtFrameHeight = 540;

constexpr int kTerminatingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr char kTitle[] = "ZUK #3";

std::int64_t HostNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Terminating signals reach the event loop through a pipe and a thread that turns each into an
// SDL event, so that a wait in SDL_WaitEvent wakes for them.
int gSignalPipe[2] = {-1, -1};
struct sigaction gPrevious[std::size(kTerminatingSignals)] = {};

extern "C" void QueueWindowSignal(int sig) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    // A program busy between waits (a long read, a picture streaming) notices this in its loop.
    platform::RequestTermination(sig);
    errno = savedErrno;
}

// Runs until it reads the byte 0: posts every signal number it reads as an event of `type`.
void ForwardSignals(std::uint32_t type) {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(gSignalPipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == 0) return;
        SDL_Event event{};
        event.type = type;
        event.user.code = byte;
        SDL_PushEvent(&event);
    }
}

std::thread gForwarder;

int FrameHeight(const Options& options) {
    return options.crtAspect ? kCrtFrameHeight : vga::kFrameHeight;
}

// The largest integer scale at which a frame of width x height fits in `w` x `h`, at least 1.
int ScaleToFit(int w, int h, int width, int height) {
    return std::max(1, std::min(w / width, h / height));
}

}  // namespace

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

WindowFrontEnd::WindowFrontEnd(const Options& options)
    : options_(options), pixels_(vga::kFrameBytes) {
    // The signals are ours; the screen saver may run; full screen stays when focus goes.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error_ = SDL_GetError();
        return;
    }
    const int height = FrameHeight(options_);
    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = ScaleToFit(usable.w, usable.h, vga::kFrameWidth, height);
    }
    // Hidden until the renderer is made: an accelerated renderer may recreate the window.
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               vga::kFrameWidth * scale, height * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                     vga::kFrameWidth, vga::kFrameHeight);
    }
    if (texture_ == nullptr) {
        error_ = SDL_GetError();
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        SDL_Quit();
        return;
    }
    // Whole pixels at integer scales; the 4:3 stretch is not a whole multiple, so it is smoothed
    // as the CRT's beam did.
    SDL_SetTextureScaleMode(texture_,
                            options_.crtAspect ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_SetWindowMinimumSize(window_, vga::kFrameWidth, height);
    SDL_StopTextInput();  // keys only: no input method between the keyboard and the program
    SDL_ShowWindow(window_);
    Redraw();

    signalEvent_ = SDL_RegisterEvents(1);
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC) != 0) {
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
    if (gSignalPipe[0] >= 0 && signalEvent_ != static_cast<std::uint32_t>(-1)) {
        gForwarder = std::thread(ForwardSignals, signalEvent_);
        int slot = 0;
        for (int sig : kTerminatingSignals) {
            struct sigaction action {};
            action.sa_handler = QueueWindowSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(sig, &action, &gPrevious[slot++]);
        }
    }
}

WindowFrontEnd::~WindowFrontEnd() {
    if (gForwarder.joinable()) {
        int slot = 0;
        for (int sig : kTerminatingSignals) ::sigaction(sig, &gPrevious[slot++], nullptr);
        const unsigned char stop = 0;
        [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &stop, 1);
        gForwarder.join();
    }
    if (window_ == nullptr) return;
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

// ---- Time ----

std::int64_t WindowFrontEnd::HostOf(Nanos emulated) const {
    return anchorHost_ + static_cast<std::int64_t>(emulated - anchorEmulated_);
}

Nanos WindowFrontEnd::EmulatedOf(std::int64_t host) const {
    return anchorEmulated_ + static_cast<Nanos>(host - anchorHost_);
}

// ---- The wait ----

Nanos WindowFrontEnd::Wait(const platform::WaitRequest& request) {
    const std::int64_t host = HostNow();
    if (!anchored_) {
        anchored_ = true;
        anchorEmulated_ = request.now;
        anchorHost_ = host;
    }
    if (ending_) {
        // The program's exit path runs after a signal or the close button: no sleeping, and
        // nobody presses a key.
        if (request.until == platform::kForever) EndBySignal(endSignal_);
        return request.until;
    }
    // A program that fell far behind the host clock (it was slow, or stopped) goes on from now.
    if (host - HostOf(request.now) > kMaxLag) {
        anchorEmulated_ = request.now;
        anchorHost_ = host;
    }
    if (request.until == platform::kForever) return Block(request, -1);

    if (request.keyPoll && Pump()) return request.now;
    const std::int64_t target = HostOf(request.until);
    if (target - host <= kSleepThreshold) {
        if (host >= nextCheckHost_) {
            nextCheckHost_ = host + kCheckInterval;
            Pump();
            std::int64_t wake = -1;
            ServiceOutput(request.now, wake);
        }
        return request.until;
    }
    return Block(request, target);
}

// Sleeps in SDL_WaitEventTimeout until `hostTarget` (-1: until a key), taking keys and window
// events as they come and presenting changed frames. Returns the emulated time at which the
// program goes on.
Nanos WindowFrontEnd::Block(const platform::WaitRequest& request, std::int64_t hostTarget) {
    for (;;) {
        const std::int64_t host = HostNow();
        if (hostTarget >= 0 && host >= hostTarget) return request.until;
        std::int64_t wake = hostTarget;
        ServiceOutput(std::max(request.now, EmulatedOf(host)), wake);
        SDL_Event event;
        int got = 0;
        if (wake < 0) {
            got = SDL_WaitEvent(&event);
        } else {
            const std::int64_t left = std::max<std::int64_t>(wake - host, 0);
            got = SDL_WaitEventTimeout(&event,
                                       static_cast<int>((left + kNanosPerMs - 1) / kNanosPerMs));
        }
        bool keys = got != 0 && Handle(event);
        keys |= Pump();
        if (request.forKey && keys) {
            const Nanos at = std::max(request.now, EmulatedOf(HostNow()));
            return std::min(at, request.until);
        }
    }
}

// Takes every event waiting. True when a key or Ctrl-Break reached the program.
bool WindowFrontEnd::Pump() {
    bool keys = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) keys |= Handle(event);
    return keys;
}

bool WindowFrontEnd::Handle(const SDL_Event& event) {
    if (event.type == signalEvent_) EndBySignal(event.user.code);
    switch (event.type) {
        case SDL_QUIT:
            EndBySignal(SIGHUP);
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) EndBySignal(SIGHUP);
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                Redraw();
            }
            return false;
        case SDL_KEYDOWN: {
            const SDL_Keysym& key = event.key.keysym;
            const bool shift = (key.mod & KMOD_SHIFT) != 0;
            const bool ctrl = (key.mod & KMOD_CTRL) != 0;
            const bool alt = (key.mod & KMOD_ALT) != 0;
            if (alt &&
                (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER)) {
                if (event.key.repeat == 0) ToggleFullScreen();
                return false;
            }
            if (vga::IsCtrlBreakSdlScancode(key.scancode, ctrl, alt)) {
                platform::RaiseBreak();
                return true;
            }
            // Caps Lock shifts the letters, as on the PC.
            const bool letter = key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z;
            const bool caps = letter && (key.mod & KMOD_CAPS) != 0;
            const std::uint16_t keystroke =
                vga::KeystrokeForSdlScancode(key.scancode, shift != caps, ctrl, alt);
            if (keystroke == 0) return false;
            platform::PushKeystroke(keystroke);  // repeats too: the typematic
            return true;
        }
        default:
            return false;
    }
}

void WindowFrontEnd::EndBySignal(int sig) {
    if (!ending_) {
        ending_ = true;
        endSignal_ = sig;
    }
    throw platform::ProgramExit{platform::SignalExitCode(endSignal_), 0, endSignal_};
}

// ---- Output ----

// Presents the screen at emulated time `emulated` when it changed, once per retrace at most
// (setting `wake` to the next retrace when this one has had its frame), and sets `wake` to the
// next blink or cursor phase change when the picture depends on it.
void WindowFrontEnd::ServiceOutput(Nanos emulated, std::int64_t& wake) {
    auto wakeAt = [&](Nanos at) {
        const std::int64_t host = HostOf(at);
        wake = wake < 0 ? host : std::min(wake, host);
    };
    const vga::Screen screen = vga::MachineScreen();
    const vga::Phase phase = vga::EffectivePhase(screen, vga::PhaseAt(emulated));
    const bool changed = !shownAny_ || platform::DisplayGeneration() != shownGeneration_ ||
                         phase != shownPhase_ ||
                         std::memcmp(screen.page, shownPage_.data(), shownPage_.size()) != 0;
    if (changed) {
        const std::uint64_t retrace = vga::FrameAt(emulated);
        if (shownAny_ && retrace == shownRetrace_) {
            wakeAt(vga::FrameStart(retrace + 1));
            return;
        }
        Present(emulated);
    }
    if (vga::EffectivePhase(screen, vga::Phase{false, false}) != vga::Phase{}) {
        wakeAt(vga::NextPhaseChange(emulated));
    }
}

void WindowFrontEnd::Present(Nanos emulated) {
    const vga::Screen screen = vga::MachineScreen();
    const vga::Phase phase = vga::PhaseAt(emulated);
    const std::int64_t start = HostNow();
    vga::Render(screen, phase, pixels_.data());
    stats_.renderNanos += static_cast<std::uint64_t>(HostNow() - start);
    ++stats_.framesPresented;
    shownAny_ = true;
    shownGeneration_ = platform::DisplayGeneration();
    shownPhase_ = vga::EffectivePhase(screen, phase);
    shownRetrace_ = vga::FrameAt(emulated);
    std::memcpy(shownPage_.data(), screen.page, shownPage_.size());
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), vga::kFrameWidth * 4);
    Redraw();
}

// Shows the current frame centred at the largest integer scale that fits, black around it.
void WindowFrontEnd::Redraw() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const int height = FrameHeight(options_);
    const int scale = ScaleToFit(w, h, vga::kFrameWidth, height);
    const SDL_Rect target{(w - vga::kFrameWidth * scale) / 2, (h - height * scale) / 2,
                          vga::kFrameWidth * scale, height * scale};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void WindowFrontEnd::ToggleFullScreen() {
    fullScreen_ = !fullScreen_;
    SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    Redraw();
}

// ---- After the program ----

int WindowFrontEnd::Linger(int code) {
    const std::string title = std::string(kTitle) + " - ended (exit code " + std::to_string(code) +
                              "): press a key or close the window";
    SDL_SetWindowTitle(window_, title.c_str());
    for (;;) {
        const std::int64_t host = HostNow();
        std::int64_t wake = -1;
        ServiceOutput(EmulatedOf(host), wake);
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
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                Redraw();
            }
        }
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            const SDL_Keysym& key = event.key.keysym;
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

int RunInWindow(void (*entry)(), const char* programName, const Options& options) {
    platform::ProgramResult result;
    int sig = 0;
    {
        WindowFrontEnd frontEnd(options);
        if (!frontEnd.ok()) {
            std::fprintf(stderr, "%s: cannot open a window: %s\n", programName,
                         frontEnd.error().c_str());
            return 1;
        }
        platform::MachineConfig config;  // standard output is the console: the window
        platform::ResetMachine(config);
        platform::AttachFrontEnd(&frontEnd);
        result = platform::RunProgram(entry);
        platform::AttachFrontEnd(nullptr);
        sig = result.signal != 0 ? result.signal : frontEnd.Linger(result.code);
    }
    return platform::EndHostProcess(result, sig, programName);
}

}  // namespace window
