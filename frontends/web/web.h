// The browser front end: the emulated PC in a web page, compiled with emscripten, on the
// real-time host (frontends/host). The VGA renderer draws into the page's canvas (id "screen"),
// sending it only the rectangles that changed, at the look the page asks for (a whole scale, 4:3,
// the CRT's scanlines: frontends/vga/scale.h); the characters of the screen go to the page's text
// layer whenever text memory changed. The keys the magazine reads, pressed while the screen (id
// "display") has focus, reach the host's key feed through the shared PC key table; every other
// key stays the browser's. The page's pointer events reach it as the cells they point at. Every
// wait of the program yields to the browser (ASYNCIFY): a page waiting for a key costs nothing
// until a key or a blink phase comes. What the program and the page tell each other is listed in
// frontends/web/page_protocol.h.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/host/realtime.h"
#include "frontends/vga/scale.h"
#include "frontends/vga/vga.h"
#include "platform/mouse.h"
#include "platform/runtime.h"

namespace web {

class WebFrontEnd final : public host::RealTimeFrontEnd {
  public:
    WebFrontEnd();
    ~WebFrontEnd() override;

    WebFrontEnd(const WebFrontEnd&) = delete;
    WebFrontEnd& operator=(const WebFrontEnd&) = delete;

    void ConsoleOutput(std::string_view cp437) override;
    // Tells the page which section a view shows, so that its address names it.
    void SectionShown(std::string_view section) override;

    // Called by the keyboard event handler, outside the program's waits: a keystroke, or
    // Ctrl-Break, for the program's next wait. Wakes the program if it sleeps.
    void QueueKeystroke(std::uint16_t keystroke);
    void QueueBreak();
    // Called by the page's pointer handlers (zuk_web_mouse) the same way: a mouse event on the
    // pixel (x, y) of the canvas's picture, for the cell that pixel shows. Nothing after Finish.
    void QueueMouse(platform::MouseEvent::Kind kind, platform::MouseButton button, int x, int y,
                    int notches);

    // Called when the page picks a look (outside the program's waits, and after the end): sizes
    // the canvas for it and shows the picture again in it.
    void SetLook(const vga::Look& look);

    // Called once the program has ended: shows its last screen (still, in the "on" phase of the
    // cursor and blinking text), stops taking keys from the browser and tells the page the exit
    // code and any run-time error report.
    void Finish(const platform::ProgramResult& result);

  private:
    void TakeInput(std::int64_t host) override;
    void Present(std::int64_t host, Nanos emulated, bool beforeBlocking,
                 std::int64_t& wake) override;
    void Sleep(std::int64_t host, std::int64_t wake, bool idle) override;

    // Puts the cells `cells` of frame_ into the canvas, in look_.
    void ShowCells(const platform::CellRect& cells);
    // Sends the page the rows whose characters differ from those it holds.
    void SendText(const platform::DisplayState& display);

    // Keys and mouse events from the browser, in order, taken at the next wait.
    struct Arrived {
        std::uint16_t keystroke = 0;  // 0, unless `mouse`: Ctrl-Break
        bool mouse = false;
        platform::MouseEvent::Kind kind = platform::MouseEvent::Kind::Press;
        platform::MouseButton button = platform::MouseButton::Left;
        int column = 0, row = 0, notches = 0;  // the cell from 0, maybe beside the screen
    };
    std::deque<Arrived> arrived_;
    bool finished_ = false;  // the program has ended: the page's events are no longer taken
    std::vector<std::uint8_t> frame_;  // the picture the canvas shows, as the VGA's 720x400
    bool shown_ = false;               // frame_ holds a picture
    vga::Look look_;
    std::vector<std::uint8_t> scaled_;  // frame_ in look_, unless look_ is the frame itself
    // The characters of the page's text layer, one per cell; textSent_ false before the first.
    std::array<std::uint8_t, platform::kPageCells> text_{};
    bool textSent_ = false;
    std::string consoleTail_;  // the last bytes the console wrote: the end report is among them
};

// Runs `entry` as the program in the page, in the folder `issueDir` of the page's file system,
// and returns its exit code. The page keeps the last screen, and can still change its look.
int RunInBrowser(void (*entry)(), const char* issueDir);

}  // namespace web
