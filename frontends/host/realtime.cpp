// The real-time host's wait loop.
#include "frontends/host/realtime.h"

#include <algorithm>

#include "frontends/host/signals.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace host {

namespace {
// How often the fast path of short waits takes input and looks for screen changes.
constexpr std::int64_t kCheckInterval = platform::kNanosPerMs;
// How often the program's work between waits (a long read, a picture streaming) takes input.
constexpr std::int64_t kBusyInterval = 5 * platform::kNanosPerMs;
}  // namespace

platform::Nanos RealTimeFrontEnd::Wait(const platform::WaitRequest& request) {
    std::int64_t host = HostTime();
    WaitStarts(host);
    if (ending_) {
        // The program's exit path runs after a signal or a lost screen: no sleeping, and nobody
        // presses a key.
        if (request.until == platform::kForever) throw end_;
        return request.until;
    }
    clock_.Follow(request.now, host);
    if (timing_.maxRun > 0 && host - lastSleepHost_ >= timing_.maxRun) {
        // The host must have its turn now.
        std::int64_t wake = host;
        Present(host, request.now, false, wake);
        Sleep(host, host, false);
        lastSleepHost_ = host = HostTime();
        TakeInput(host);
    }
    if (Feed(host) && request.forKey) return request.now;
    if (request.until == platform::kForever) return Block(request, -1);

    if (request.keyPoll) {
        TakeInput(host);
        std::int64_t wake = -1;
        Present(host, request.now, false, wake);
        if (Feed(host)) return request.now;
    }
    const std::int64_t target = clock_.HostOf(request.until);
    if (target - host <= timing_.sleepThreshold) {
        if (host >= nextCheckHost_) {
            nextCheckHost_ = host + kCheckInterval;
            TakeInput(host);
            Feed(host);
            std::int64_t wake = -1;
            Present(host, request.now, false, wake);
        }
        return request.until;
    }
    return Block(request, target);
}

// Sleeps until `hostTarget` (-1: until a key), taking input and presenting as things come.
// Returns the emulated time at which the program goes on.
platform::Nanos RealTimeFrontEnd::Block(const platform::WaitRequest& request,
                                        std::int64_t hostTarget) {
    const bool keyOnly = request.until == platform::kForever;
    for (;;) {
        const std::int64_t host = HostTime();
        if (hostTarget >= 0 && host >= hostTarget) return request.until;
        std::int64_t wake = hostTarget;
        Present(host, std::max(request.now, clock_.EmulatedOf(host)), keyOnly, wake);
        // A typed-ahead key goes in when its repeat time comes; a full ring empties only when the
        // program reads, after this wait.
        if (feed_.Ready() && !blind_) WakeAt(wake, feed_.NextFeed());
        Sleep(host, wake, keyOnly && feed_.size() == 0);
        const std::int64_t after = HostTime();
        lastSleepHost_ = after;
        TakeInput(after);
        if (Feed(after) && request.forKey) {
            const Nanos at = std::max(request.now, clock_.EmulatedOf(after));
            return std::min(at, request.until);
        }
    }
}

void RealTimeFrontEnd::Busy(bool interrupted) {
    if (ending_) return;
    const std::int64_t host = HostTime();
    if (!interrupted && host < nextBusyHost_) return;
    nextBusyHost_ = host + kBusyInterval;
    TakeInput(host);
}

bool RealTimeFrontEnd::Feed(std::int64_t host) {
    return !blind_ && feed_.Feed(host);
}

void RealTimeFrontEnd::UseMouse(platform::MouseEvent::Kind kind, int column, int row,
                                platform::MouseButton button, int notches) {
    using Kind = platform::MouseEvent::Kind;
    const bool onScreen =
        column >= 0 && column < platform::kTextColumns && row >= 0 && row < platform::kTextRows;
    if (blind_ || (!onScreen && (kind == Kind::Press || kind == Kind::Wheel))) return;
    platform::MouseEvent event{kind, button, static_cast<std::int16_t>(notches)};
    event.column = static_cast<std::uint8_t>(std::clamp(column, 0, platform::kTextColumns - 1) + 1);
    event.row = static_cast<std::uint8_t>(std::clamp(row, 0, platform::kTextRows - 1) + 1);
    feed_.PushMouse(event);
}

void RealTimeFrontEnd::PressBreak() {
    platform::RaiseBreak();
    // Ctrl-Break acts at once, wherever the program waits (a delay, a retrace, a key test), not
    // only at its next key read or console output.
    platform::console::CheckBreak();
}

void RealTimeFrontEnd::Signal(int sig) {
    if (!IsTerminating(sig)) {
        OnSignal(sig);
        return;
    }
    if (ending_) {
        if (unhandledSignal_ == 0) unhandledSignal_ = sig;
        return;
    }
    EndBySignal(sig);
}

void RealTimeFrontEnd::EndBySignal(int sig) {
    End(platform::ProgramExit{platform::SignalExitCode(sig), 0, sig});
}

void RealTimeFrontEnd::EndWithCode(int code) {
    End(platform::ProgramExit{code, 0, 0});
}

// The first end asked for stands: the program's exit path may meet another.
void RealTimeFrontEnd::End(const platform::ProgramExit& end) {
    if (!ending_) {
        ending_ = true;
        end_ = end;
    }
    throw end_;
}

bool RealTimeFrontEnd::FrameDue(Nanos emulated, bool beforeBlocking, std::int64_t& wake) const {
    const std::uint64_t frame = platform::FrameAt(emulated);
    if (beforeBlocking || !presentedAny_ || frame != presentedFrame_) return true;
    WakeAt(wake, clock_.HostOf(platform::FrameStart(frame + 1)));
    return false;
}

bool RealTimeFrontEnd::NextPicture(Nanos emulated, bool beforeBlocking, std::int64_t& wake,
                                   FrameChanges& changes) {
    platform::ReadDisplay(display_);
    if (timing_.drawsPhases) {
        phase_ = platform::PhaseAt(emulated);
        if (platform::PhaseMatters(display_))
            WakeAt(wake, clock_.HostOf(platform::NextPhaseChange(emulated)));
    }
    if (!tracker_.Changed(display_, phase_)) return false;
    if (!FrameDue(emulated, beforeBlocking, wake)) return false;
    changes = tracker_.Compare(display_, phase_);
    return true;
}

void RealTimeFrontEnd::PicturePresented(Nanos emulated) {
    tracker_.Presented(display_, phase_);
    presentedAny_ = true;
    presentedFrame_ = platform::FrameAt(emulated);
}

}  // namespace host
