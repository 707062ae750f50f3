// The browser front end: the browser's turn at every sleep, the canvas, the text layer's rows and
// the keyboard and mouse events. Every call into the page's JavaScript is in this file.
#include "frontends/web/web.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "frontends/vga/keymap.h"
#include "frontends/web/page_names.h"
#include "frontends/web/page_protocol.h"
#include "platform/cp437.h"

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

// Gives the canvas width x height pixels (which clears it) unless it has them already.
EM_JS(void, zuk_web_canvas_size, (int width, int height), {
    var canvas = document.getElementById("screen");
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
});

// Shows the rectangle (x, y, width, height) of `rgba`, a picture of pictureWidth x pictureHeight
// pixels (R, G, B, A) as large as the canvas, in the canvas: the page sizes the canvas on screen.
EM_JS(void, zuk_web_present, (const unsigned char* rgba, int pictureWidth, int pictureHeight,
                              int x, int y, int width, int height), {
    if (!Module["zukContext"]) {
        // Opaque and desynchronized: the browser neither blends the canvas with the page nor
        // holds each small update (a cursor toggle) for the page's own frame, which halves what a
        // blinking screen costs it.
        Module["zukContext"] = document.getElementById("screen").getContext(
            "2d", {alpha: false, desynchronized: true});
    }
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, pictureWidth * pictureHeight * 4);
    Module["zukContext"].putImageData(new ImageData(pixels, pictureWidth, pictureHeight), 0, 0,
                                      x, y, width, height);
    if (!Module["zukFirstPicture"]) {
        Module["zukFirstPicture"] = performance.now();
        if (Module["zukPictured"]) Module["zukPictured"]();
    }
});

// Row `row` (0-24) of the screen now reads `utf8` (80 characters).
EM_JS(void, zuk_web_text, (int row, const char* utf8), {
    if (Module["zukText"]) Module["zukText"](row, UTF8ToString(utf8));
});

// Tells the page whether the program waits for a key with none pending (the screen then shows
// all it has drawn), counting such waits: the test presses its next key only then.
EM_JS(void, zuk_web_idle, (int idle), {
    if (idle && !Module["zukIdle"]) {
        Module["zukIdleCount"] = (Module["zukIdleCount"] || 0) + 1;
        Module["zukIdle"] = true;
        if (Module["zukWaiting"]) Module["zukWaiting"]();
    }
    Module["zukIdle"] = !!idle;
});

// True when the reader has selected text in the page (Ctrl+C then copies it).
EM_JS(int, zuk_web_has_selection, (), {
    return Module["zukSelecting"] && Module["zukSelecting"]() ? 1 : 0;
});

// Hands the page the picture `rgba` (width x height RGBA pixels) that its "Save picture" saves.
EM_JS(void, zuk_web_picture, (const unsigned char* rgba, int width, int height), {
    if (!Module["zukPicture"]) return;
    var pixels = new Uint8ClampedArray(HEAPU8.subarray(rgba, rgba + width * height * 4));
    Module["zukPicture"](new ImageData(pixels, width, height));
});

// A view of the program shows the section of page name `name` now, or none ("").
EM_JS(void, zuk_web_section, (const char* name), {
    if (Module["zukSection"]) Module["zukSection"](UTF8ToString(name));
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
constexpr char kDisplay[] = "#display";

WebFrontEnd* gFrontEnd = nullptr;
vga::Look gLook;  // the look the page asked for, kept for a front end not made yet

// The keys the magazine reads, which the page keeps from the browser: the arrows, PgUp/PgDn,
// Home/End, Enter, Esc, Space, the letters and the digits (any key ends the title and the
// pictures), each plain or with Shift. Any other key, and any with Ctrl or Alt, does what the
// browser does with it (F5, Ctrl+R, Tab, F11, Alt+Left, ...), as OnKeyDown lets any with Meta.
bool MagazineKey(std::string_view code, bool ctrl, bool alt) {
    static constexpr std::string_view kKeys[] = {
        "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",  "PageUp", "PageDown",
        "Home",    "End",       "Enter",     "NumpadEnter", "Escape", "Space"};
    if (ctrl || alt) return false;
    if (code.size() == 4 && code.starts_with("Key")) return true;    // KeyA..KeyZ
    if (code.size() == 6 && code.starts_with("Digit")) return true;  // Digit0..Digit9
    return std::find(std::begin(kKeys), std::end(kKeys), code) != std::end(kKeys);
}

// Keys pressed while the screen has focus (and the page's on-screen keys, which send the same
// events). Ctrl+C copies when the reader has selected text, and is Ctrl-Break otherwise.
EM_BOOL OnKeyDown(int /*type*/, const EmscriptenKeyboardEvent* event, void* /*data*/) {
    if (gFrontEnd == nullptr || event->metaKey) return EM_FALSE;
    if (vga::IsCtrlBreakDomCode(event->code, event->ctrlKey, event->altKey)) {
        if (std::string_view(event->code) == "KeyC" && zuk_web_has_selection()) return EM_FALSE;
        gFrontEnd->QueueBreak();
        return EM_TRUE;
    }
    if (!MagazineKey(event->code, event->ctrlKey, event->altKey)) return EM_FALSE;
    const std::uint16_t keystroke =
        vga::KeystrokeForDomCode(event->code, event->shiftKey, false, false);
    if (keystroke == 0) return EM_FALSE;
    gFrontEnd->QueueKeystroke(keystroke);
    return EM_TRUE;
}

// The page needs its turn at least this often (to paint, take keys and play); a wait ending
// within 2 ms returns at once.
constexpr host::WaitTiming kTiming{2 * platform::kNanosPerMs, 20 * platform::kNanosPerMs};

// The look that draws `look`'s picture: the frame itself when `look` adds nothing to it but a
// scale (the page then scales the canvas, crisp, for nothing), and the CRT look only where it
// shows scanlines.
vga::Look Effective(vga::Look look) {
    look.scale = std::clamp(look.scale, 1, 8);
    look.crt = vga::ShowsScanlines(look);
    if (!look.crt && !look.aspect43) look.scale = 1;
    return look;
}

}  // namespace

WebFrontEnd::WebFrontEnd() : host::RealTimeFrontEnd(kTiming), frame_(vga::kFrameBytes) {
    gFrontEnd = this;
    SetLook(gLook);
    emscripten_set_keydown_callback(kDisplay, nullptr, EM_TRUE, OnKeyDown);
}

WebFrontEnd::~WebFrontEnd() {
    emscripten_set_keydown_callback(kDisplay, nullptr, EM_TRUE, nullptr);
    gFrontEnd = nullptr;
}

// ---- Keys ----

void WebFrontEnd::QueueKeystroke(std::uint16_t keystroke) {
    arrived_.push_back({keystroke});
    zuk_web_wake();
}

void WebFrontEnd::QueueBreak() {
    arrived_.push_back({});
    zuk_web_wake();
}

void WebFrontEnd::QueueMouse(platform::MouseEvent::Kind kind, platform::MouseButton button, int x,
                             int y, int notches) {
    if (finished_) return;
    const vga::Cell cell = vga::CellAt(vga::Layout{look_, 0, 0}, x, y);
    arrived_.push_back({0, true, kind, button, cell.column, cell.row, notches});
    zuk_web_wake();
}

void WebFrontEnd::TakeInput(std::int64_t /*host*/) {
    if (arrived_.empty()) return;
    zuk_web_idle(0);
    while (!arrived_.empty()) {
        const Arrived in = arrived_.front();
        arrived_.pop_front();
        if (in.mouse) {
            UseMouse(in.kind, in.column, in.row, in.button, in.notches);
        } else if (in.keystroke == 0) {
            arrived_.clear();
            PressBreak();  // ends the program
        } else {
            TypeKey(in.keystroke);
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

// ---- The canvas and the text layer ----

void WebFrontEnd::SetLook(const vga::Look& look) {
    const vga::Look effective = Effective(look);
    if (effective == look_) return;
    look_ = effective;
    const int width = vga::OutputWidth(look_), height = vga::OutputHeight(look_);
    if (look_ == vga::Look{}) {
        std::vector<std::uint8_t>().swap(scaled_);
    } else {
        scaled_.assign(static_cast<std::size_t>(width) * height * 4, 0);
    }
    zuk_web_canvas_size(width, height);
    if (shown_) ShowCells(platform::kWholeScreen);
}

void WebFrontEnd::ShowCells(const platform::CellRect& cells) {
    const vga::Rect source{cells.column * vga::kCellWidth, cells.row * vga::kCellHeight,
                           cells.columns * vga::kCellWidth, cells.rows * vga::kCellHeight};
    if (scaled_.empty()) {
        zuk_web_present(frame_.data(), vga::kFrameWidth, vga::kFrameHeight, source.x, source.y,
                        source.width, source.height);
        return;
    }
    const int width = vga::OutputWidth(look_);
    const vga::Rect out = vga::OutputRect(look_, source);
    vga::ScaleRect(look_, frame_.data(), source,
                   scaled_.data() + (static_cast<std::size_t>(out.y) * width + out.x) * 4,
                   width * 4);
    zuk_web_present(scaled_.data(), width, vga::OutputHeight(look_), out.x, out.y, out.width,
                    out.height);
}

void WebFrontEnd::SendText(const platform::DisplayState& display) {
    std::string row;
    for (int r = 0; r < platform::kTextRows; ++r) {
        const std::uint8_t* cells = display.page.data() + r * platform::kRowBytes;
        std::uint8_t* held = text_.data() + r * platform::kTextColumns;
        bool same = textSent_;
        for (int c = 0; c < platform::kTextColumns && same; ++c)
            same = held[c] == cells[c * platform::kCellBytes];
        if (same) continue;
        row.clear();
        for (int c = 0; c < platform::kTextColumns; ++c) {
            const std::uint8_t ch = cells[c * platform::kCellBytes];
            held[c] = ch;
            cp437::AppendUtf8(row, cp437::TextGlyph(ch));
        }
        zuk_web_text(r, row.c_str());
    }
    textSent_ = true;
}

// Draws the cells that changed since the last picture into the canvas, and the rows whose
// characters changed into the text layer.
void WebFrontEnd::Present(std::int64_t /*host*/, Nanos emulated, bool beforeBlocking,
                          std::int64_t& wake) {
    host::FrameChanges changes;
    if (!NextPicture(emulated, beforeBlocking, wake, changes)) return;
    for (const platform::CellRect& rect : changes.Rects()) {
        vga::RenderCells(picture(), picturePhase(), rect, frame_.data());
        ShowCells(rect);
    }
    shown_ = true;
    SendText(picture());
    PicturePresented(emulated);
}

// ---- The open section, for the page's address ----

void WebFrontEnd::SectionShown(std::string_view section) {
    zuk_web_section(PageName(section).c_str());
}

// ---- The end ----

void WebFrontEnd::Finish(const platform::ProgramResult& result) {
    emscripten_set_keydown_callback(kDisplay, nullptr, EM_TRUE, nullptr);
    finished_ = true;
    arrived_.clear();
    // The last screen stays as it is, still: the cursor and blinking text in their "on" phase.
    const platform::DisplayState last = platform::CurrentDisplay();
    vga::Render(last, platform::Phase{}, frame_.data());
    shown_ = true;
    ShowCells(platform::kWholeScreen);
    SendText(last);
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
    // It outlives the program: the page shows the last screen, in whatever look it picks.
    static WebFrontEnd frontEnd;
    platform::ResetMachine();
    platform::AttachFrontEnd(&frontEnd);
    const platform::ProgramResult result = platform::RunProgram(entry);
    platform::AttachFrontEnd(nullptr);
    frontEnd.Finish(result);
    return result.code;
}

}  // namespace web

// The page's mouse (frontends/web/page_protocol.h): `kind` 0 a press, 1 a release, 2 a move with
// a button held, 3 a wheel turn of `notches` (positive down); `button` 0 the left, 1 the right;
// (x, y) the pixel of the canvas's own picture under the pointer, whatever size the page shows
// the canvas at.
extern "C" EMSCRIPTEN_KEEPALIVE void zuk_web_mouse(int kind, int button, int x, int y,
                                                   int notches) {
    if (web::gFrontEnd == nullptr || kind < 0 || kind > 3) return;
    web::gFrontEnd->QueueMouse(
        static_cast<platform::MouseEvent::Kind>(kind),
        button == 1 ? platform::MouseButton::Right : platform::MouseButton::Left, x, y, notches);
}

// The page's choice of look (frontends/web/page_protocol.h): the whole scale the canvas shows at
// in device pixels, 4:3 and the CRT look, each 0 or 1.
extern "C" EMSCRIPTEN_KEEPALIVE void zuk_web_set_look(int scale, int aspect43, int crt) {
    web::gLook = vga::Look{scale, aspect43 != 0, crt != 0};
    if (web::gFrontEnd != nullptr) web::gFrontEnd->SetLook(web::gLook);
}

// The page's "Save picture" (frontends/web/page_protocol.h): the screen as it stands, as zukrun's
// `shot` and the window's Ctrl+F5 save it, in the page's look at scale 1 (720x400, or 720x540 in
// 4:3), to Module.zukPicture. Nothing before the program has started.
extern "C" EMSCRIPTEN_KEEPALIVE void zuk_web_save_picture() {
    if (web::gFrontEnd == nullptr) return;
    const vga::Look look{1, web::gLook.aspect43, web::gLook.crt};
    const std::vector<std::uint8_t> rgba = vga::RenderShot(look);
    zuk_web_picture(rgba.data(), vga::OutputWidth(look), vga::OutputHeight(look));
}
