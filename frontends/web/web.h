// The browser front end: the emulated PC in a web page, compiled with emscripten, on the
// real-time host (frontends/host). The VGA renderer draws into the page's canvas (id "screen"),
// sending it only the rectangles that changed; keys pressed while the canvas has focus reach the
// host's key feed through the shared PC key table; every wait of the program yields to the browser
// (ASYNCIFY): a page waiting for a key costs nothing until a key or a blink phase comes. What the
// program and the page tell each other is listed in frontends/web/page_protocol.h.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/host/realtime.h"
#include "frontends/vga/vga.h"
#include "platform/runtime.h"

namespace web {

class WebFrontEnd final : public host::RealTimeFrontEnd {
  public:
    WebFrontEnd();
    ~WebFrontEnd() override;

    WebFrontEnd(const WebFrontEnd&) = delete;
    WebFrontEnd& operator=(const WebFrontEnd&) = delete;

    void ConsoleOutput(std::string_view cp437) override;

    // Called by the keyboard event handler, outside the program's waits: a keystroke, or
    // Ctrl-Break, for the program's next wait. Wakes the program if it sleeps.
    void QueueKeystroke(std::uint16_t keystroke);
    void QueueBreak();

    // Called once the program has ended: shows its last screen (still, in the "on" phase of the
    // cursor and blinking text), stops taking keys from the browser and tells the page the exit
    // code and any run-time error report.
    void Finish(const platform::ProgramResult& result);

  private:
    void TakeInput(std::int64_t host) override;
    void Present(std::int64_t host, Nanos emulated, bool beforeBlocking,
                 std::int64_t& wake) override;
    void Sleep(std::int64_t host, std::int64_t wake, bool idle) override;

    // Keys from the browser, taken at the next wait; 0 stands for Ctrl-Break.
    std::deque<std::uint16_t> arrived_;
    std::vector<std::uint8_t> frame_;  // the picture the canvas shows
    std::string consoleTail_;  // the last bytes the console wrote: the end report is among them
};

// Runs `entry` as the program in the page, in the folder `issueDir` of the page's file system,
// and returns its exit code. The page keeps the last screen.
int RunInBrowser(void (*entry)(), const char* issueDir);

}  // namespace web
