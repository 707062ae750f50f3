// The browser front end: the browser's turn at every sleep, the canvas and the keyboard events.
// Every call into the page's JavaScript is in this file.
#include "frontends/web/web.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "frontends/vga/keymap.h"
#include "frontends/web/page_protocol.h"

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

// Shows the rectangle (x, y, width, height) of `rgba`, a frame of frameWidth x frameHeight
// pixels (R, G, B, A), in the canvas, unscaled: the page scales the canvas.
EM_JS(void, zuk_web_present, (const unsigned char* rgba, int frameWidth, int frameHeight,
                              int x, int y, int width, int height), {
    if (!Module["zukContext"]) {
        Module["zukContext"] = document.getElementById("screen").getContext("2d");
    }
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, frameWidth * frameHeight * 4);
    Module["zukContext"].putImageData(new ImageData(pixels, frameWidth, frameHeight), 0, 0,
                                      x, y, width, height);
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

constexpr std::size_t kConsoleTail = 512;
constexpr char kCanvas[] = "#screen";

WebFrontEnd* gFrontEnd = nullptr;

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

// The page needs its turn at least this often (to paint, take keys and play); a wait ending
// within 2 ms returns at once.
constexpr host::WaitTiming kTiming{2 * platform::kNanosPerMs, 20 * platform::kNanosPerMs};

void ShowRect(const std::vector<std::uint8_t>& frame, const platform::CellRect& cells) {
    zuk_web_present(frame.data(), vga::kFrameWidth, vga::kFrameHeight,
                    cells.column * vga::kCellWidth, cells.row * vga::kCellHeight,
                    cells.columns * vga::kCellWidth, cells.rows * vga::kCellHeight);
}

}  // namespace

WebFrontEnd::WebFrontEnd() : host::RealTimeFrontEnd(kTiming), frame_(vga::kFrameBytes) {
    gFrontEnd = this;
    emscripten_set_keydown_callback(kCanvas, nullptr, EM_TRUE, OnKeyDown);
}

WebFrontEnd::~WebFrontEnd() {
    emscripten_set_keydown_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    gFrontEnd = nullptr;
}

// ---- Keys ----

void WebFrontEnd::QueueKeystroke(std::uint16_t keystroke) {
    arrived_.push_back(keystroke);
    zuk_web_wake();
}

void WebFrontEnd::QueueBreak() {
    arrived_.push_back(0);
    zuk_web_wake();
}

void WebFrontEnd::TakeInput(std::int64_t /*host*/) {
    if (arrived_.empty()) return;
    zuk_web_idle(0);
    while (!arrived_.empty()) {
        const std::uint16_t keystroke = arrived_.front();
        arrived_.pop_front();
        if (keystroke == 0) {
            arrived_.clear();
            PressBreak();  // ends the program
        } else {
            TypeKey(keystroke);
        }
    }
}

// ---- The host's wait ----

// Gives the browser its turn until `wake` (-1: until a key), the page showing what was drawn.
void WebFrontEnd::Sleep(std::int64_t host, std::int64_t wake, bool idle) {
    if (idle) zuk_web_idle(1);
    double ms = -1.0;
    if (!arrived_.empty()) {
        ms = 0.0;
    } else if (wake >= 0) {
        ms = static_cast<double>(std::max<std::int64_t>(wake - host, 0)) / platform::kNanosPerMs;
    }
    zuk_web_sleep(ms);
}

void WebFrontEnd::ConsoleOutput(std::string_view cp437) {
    consoleTail_.append(cp437);
    if (consoleTail_.size() > 2 * kConsoleTail)
        consoleTail_.erase(0, consoleTail_.size() - kConsoleTail);
}

// ---- The canvas ----

// Draws the cells that changed since the last picture into the canvas.
void WebFrontEnd::Present(std::int64_t /*host*/, Nanos emulated, bool beforeBlocking,
                          std::int64_t& wake) {
    host::FrameChanges changes;
    if (!NextPicture(emulated, beforeBlocking, wake, changes)) return;
    for (const platform::CellRect& rect : changes.Rects()) {
        vga::RenderCells(picture(), picturePhase(), rect, frame_.data());
        ShowRect(frame_, rect);
    }
    PicturePresented(emulated);
}

// ---- The end ----

void WebFrontEnd::Finish(const platform::ProgramResult& result) {
    emscripten_set_keydown_callback(kCanvas, nullptr, EM_TRUE, nullptr);
    arrived_.clear();
    // The last screen stays as it is, still: the cursor and blinking text in their "on" phase.
    vga::Render(platform::CurrentDisplay(), platform::Phase{}, frame_.data());
    ShowRect(frame_, platform::kWholeScreen);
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
