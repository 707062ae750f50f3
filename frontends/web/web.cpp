// The browser front end: the real-time wait, the canvas and the keyboard events. Every call into
// the page's JavaScript is in this file.
#include "frontends/web/web.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "frontends/vga/keymap.h"
#include "platform/keyboard.h"
#include "platform/video.h"

// clang-format off

// Sleeps `ms` milliseconds (forever when negative) or until zuk_web_wake, letting the browser run.
EM_ASYNC_JS(void, zuk_web_sleep, (double ms), {
    await new Promise(function(resolve) {
        var timer = 0;
        var done = function() {
            clearTimeout(timer);
            Module["zukWake"] = null;
            resolve();
        };
        Module["zukWake"] = done;
        if (ms >= 0) timer = setTimeout(done, ms);
    });
});

EM_JS(void, zuk_web_wake, (), {
    if (Module["zukWake"]) Module["zukWake"]();
});

// Shows `rgba` (width x height, R, G, B, A) in the canvas, unscaled: the page scales the canvas.
EM_JS(void, zuk_web_present, (const unsigned char* rgba, int width, int height), {
    if (!Module["zukContext"]) {
        Module["zukContext"] = document.getElementById("screen").getContext("2d");
    }
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module["zukContext"].putImageData(new ImageData(pixels, width, height), 0, 0);
    if (!Module["zukFirstPicture"]) {
        Module["zukFirstPicture"] = performance.now();
        if (Module["zukPictured"]) Module["zukPictured"]();
    }
});

// Tells the page whether the program waits for a key with none pending (the screen then shows
// all it has drawn), counting such waits: the test presses its next key only then.
EM_JS(void, zuk_web_idle, (int idle), {
    if (idle && !Module["zukIdle"]) Module["zukIdleCount"] = (Module["zukIdleCount"] || 0) + 1;
    Module["zukIdle"] = !!idle;
});

EM_JS(void, zuk_web_ended, (int code, const char* report), {
    var text = UTF8ToString(report);
    console.log("The issue has ended: exit code " + code + (text ? "; " + text : ""));
    if (Module["zukEnded"]) Module["zukEnded"](code, text);
});

// clang-format on

namespace web {

namespace {

using platform::Nanos;

constexpr std::int64_t kNanosPerMs = 1'000'000;
// A timed wait ending within this of the host time returns at once instead of sleeping.
constexpr std::int64_t kSleepThreshold = 2 * kNanosPerMs;
// A program this far behind the host clock is re-anchored rather than hurried.
constexpr std::int64_t kMaxLag = 30 * kNanosPerMs;
// The longest the program runs without giving the browser a turn (to paint, take keys, play).
constexpr std::int64_t kMaxRun = 20 * kNanosPerMs;
constexpr std::size_t kConsoleTail = 512;

WebFrontEnd* gFrontEnd = nullptr;

std::int64_t HostNow() {
    return static_cast<std::int64_t>(emscripten_get_now() * kNanosPerMs);
}

// Keys pressed while the canvas has focus. A key the PC keyboard gives a keystroke for is kept
// from the browser (arrows don't scroll, F-keys and Esc don't act on the page); others pass.
EM_BOOL OnKeyDown(int /*type*/, const EmscriptenKeyboardEvent* event, void* /*data*/) {
    if (gFrontEnd == nullptr || event->metaKey) return EM_FALSE;
    if (vga::IsCtrlBreakDomCode(event->code, event->ctrlKey, event->altKey)) {
        gFrontEnd->QueueBreak();
        return EM_TRUE;
    }
    const std::uint16_t keystroke =
        vga::KeystrokeForDomCode(event->code, event->shiftKey, event->ctrlKey, event->altKey);
    if (keystroke == 0) return EM_FALSE;
    gFrontEnd->QueueKeystroke(keystroke);
    return EM_TRUE;
}

constexpr char kCanvas[] = "#screen";

}  // namespace

WebFrontEnd::WebFrontEnd() : frame_(vga::kFrameBytes), shownPage_(platform::kPageBytes) {
    gFrontEnd = this;
    emscripten_set_keydown_callback(kCanvas, nullptr, EM_TRUE, OnKeyDown);
}

WebFrontEnd::~WebFrontEnd() {
    emscripten_set_keydown_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    gFrontEnd = nullptr;
}

// ---- Keys ----

void WebFrontEnd::QueueKeystroke(std::uint16_t keystroke) {
    keys_.push_back(keystroke);
    if (wakeOnKey_) zuk_web_wake();
}

void WebFrontEnd::QueueBreak() {
    keys_.push_back(0);
    if (wakeOnKey_) zuk_web_wake();
}

// Puts the keys that came since the last wait into the BIOS ring; true when there were any.
bool WebFrontEnd::Deliver() {
    if (keys_.empty()) return false;
    for (const std::uint16_t keystroke : keys_) {
        if (keystroke == 0) {
            platform::RaiseBreak();
        } else {
            platform::PushKeystroke(keystroke);
        }
    }
    keys_.clear();
    return true;
}

// ---- Time ----

std::int64_t WebFrontEnd::HostOf(Nanos emulated) const {
    return anchorHost_ + static_cast<std::int64_t>(emulated - anchorEmulated_);
}

Nanos WebFrontEnd::EmulatedOf(std::int64_t host) const {
    return anchorEmulated_ + static_cast<Nanos>(std::max<std::int64_t>(host - anchorHost_, 0));
}

// Gives the browser a turn for `hostNanos` (negative: until woken), presenting the screen first
// since the page shows only what was drawn before it got its turn.
void WebFrontEnd::Sleep(std::int64_t hostNanos, bool wakeOnKey) {
    wakeOnKey_ = wakeOnKey;
    if (wakeOnKey && !keys_.empty()) hostNanos = 0;
    zuk_web_sleep(hostNanos < 0 ? -1.0 : static_cast<double>(hostNanos) / kNanosPerMs);
    wakeOnKey_ = false;
    lastYieldHost_ = HostNow();
}

// ---- The wait ----

Nanos WebFrontEnd::Wait(const platform::WaitRequest& request) {
    std::int64_t host = HostNow();
    if (!anchored_) {
        anchored_ = true;
        anchorEmulated_ = request.now;
        anchorHost_ = host;
        lastYieldHost_ = host;
    }
    // A program that fell far behind the host clock (it was slow, or the tab was in the
    // background) goes on from now.
    if (host - HostOf(request.now) > kMaxLag) {
        anchorEmulated_ = request.now;
        anchorHost_ = host;
    }
    if (Deliver() && request.forKey) return request.now;

    if (request.until == platform::kForever) {
        for (;;) {
            const Nanos now = std::max(request.now, EmulatedOf(host));
            Present(now);
            zuk_web_idle(1);
            // Only a key ends this wait; wake for the blink and cursor phases when they show.
            const std::int64_t nap =
                PhaseMatters() ? std::max<std::int64_t>(HostOf(vga::NextPhaseChange(now)) - host, 0)
                               : -1;
            Sleep(nap, true);
            host = HostNow();
            if (Deliver()) {
                zuk_web_idle(0);
                return std::max(request.now, EmulatedOf(host));
            }
        }
    }

    const std::int64_t target = HostOf(request.until);
    if (target - host <= kSleepThreshold && host - lastYieldHost_ < kMaxRun) return request.until;
    for (;;) {
        Present(request.now);
        Sleep(std::max<std::int64_t>(target - host, 0), request.forKey);
        host = HostNow();
        if (Deliver() && request.forKey) {
            return std::clamp(EmulatedOf(host), request.now, request.until);
        }
        if (target - host <= kSleepThreshold) return request.until;
    }
}

void WebFrontEnd::ConsoleOutput(std::string_view cp437) {
    consoleTail_.append(cp437);
    if (consoleTail_.size() > 2 * kConsoleTail)
        consoleTail_.erase(0, consoleTail_.size() - kConsoleTail);
}

// ---- The canvas ----

bool WebFrontEnd::PhaseMatters() const {
    return vga::EffectivePhase(vga::MachineScreen(), vga::Phase{false, false}) != vga::Phase{};
}

// Draws the screen into the canvas when text memory, the DAC, the cursor or the phase of what
// blinks changed since the last picture.
void WebFrontEnd::Present(Nanos emulatedNow) {
    const vga::Screen screen = vga::MachineScreen();
    const vga::Phase phase = vga::EffectivePhase(screen, vga::PhaseAt(emulatedNow));
    const std::uint64_t generation = platform::DisplayGeneration();
    if (everPresented_ && generation == shownGeneration_ && phase == shownPhase_ &&
        std::memcmp(screen.page, shownPage_.data(), shownPage_.size()) == 0) {
        return;
    }
    vga::Render(screen, phase, frame_.data());
    zuk_web_present(frame_.data(), vga::kFrameWidth, vga::kFrameHeight);
    everPresented_ = true;
    shownGeneration_ = generation;
    shownPhase_ = phase;
    std::memcpy(shownPage_.data(), screen.page, shownPage_.size());
}

// ---- The end ----

void WebFrontEnd::Finish(const platform::ProgramResult& result) {
    emscripten_set_keydown_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    keys_.clear();
    // The last screen stays as it is, still: the cursor and blinking text in their "on" phase.
    const vga::Screen screen = vga::MachineScreen();
    vga::Render(screen, vga::Phase{}, frame_.data());
    zuk_web_present(frame_.data(), vga::kFrameWidth, vga::kFrameHeight);
    // The run time's report, when there was one, is the last line it wrote: "Runtime error N".
    std::string report;
    const std::string prefix = "Runtime error " + std::to_string(result.code);
    if (const std::size_t at = consoleTail_.rfind(prefix);
        result.code != 0 && at != std::string::npos) {
        report = consoleTail_.substr(at);
        report.erase(std::min(report.find_first_of("\r\n"), report.size()));
    }
    zuk_web_ended(result.code, report.c_str());
}

int RunInBrowser(void (*entry)(), const char* issueDir) {
    if (::chdir(issueDir) != 0) {
        zuk_web_ended(1, "The issue's files are missing from the page");
        return 1;
    }
    platform::ProgramResult result;
    {
        WebFrontEnd frontEnd;
        platform::ResetMachine();
        platform::AttachFrontEnd(&frontEnd);
        result = platform::RunProgram(entry);
        platform::AttachFrontEnd(nullptr);
        frontEnd.Finish(result);
    }
    return result.code;
}

}  // namespace web
