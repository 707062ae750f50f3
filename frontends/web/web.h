// The browser front end: the emulated PC in a web page, compiled with emscripten. The VGA
// renderer draws into the page's canvas (id "screen"), keys pressed while the canvas has focus
// reach the BIOS ring through the shared PC key table, and every wait of the program yields to
// the browser (ASYNCIFY): a page waiting for a key costs nothing until a key or a blink phase
// comes. The page (frontends/web/index.html) defines Module.zukEnded, which shows how the
// program ended.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/vga/vga.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace web {

class WebFrontEnd final : public platform::FrontEnd {
  public:
    WebFrontEnd();
    ~WebFrontEnd() override;

    WebFrontEnd(const WebFrontEnd&) = delete;
    WebFrontEnd& operator=(const WebFrontEnd&) = delete;

    platform::Nanos Wait(const platform::WaitRequest& request) override;
    void ConsoleOutput(std::string_view cp437) override;

    // Called by the keyboard event handler: a keystroke, or Ctrl-Break, for the program's next
    // wait. Wakes a wait that a key ends.
    void QueueKeystroke(std::uint16_t keystroke);
    void QueueBreak();

    // Called once the program has ended: shows its last screen (still, in the "on" phase of the
    // cursor and blinking text), stops taking keys from the browser and tells the page the exit
    // code and any run-time error report.
    void Finish(const platform::ProgramResult& result);

  private:
    using Nanos = platform::Nanos;

    bool Deliver();
    void Present(Nanos emulatedNow);
    bool PhaseMatters() const;
    void Sleep(std::int64_t hostNanos, bool wakeOnKey);
    std::int64_t HostOf(Nanos emulated) const;
    Nanos EmulatedOf(std::int64_t host) const;

    // Emulated time <-> host time (the page's monotonic clock).
    bool anchored_ = false;
    Nanos anchorEmulated_ = 0;
    std::int64_t anchorHost_ = 0;
    std::int64_t lastYieldHost_ = 0;

    // Keys from the browser, taken at the next wait; 0 stands for Ctrl-Break.
    std::deque<std::uint16_t> keys_;
    bool wakeOnKey_ = false;

    // The picture the canvas shows.
    std::vector<std::uint8_t> frame_;
    bool everPresented_ = false;
    std::uint64_t shownGeneration_ = 0;
    std::vector<std::uint8_t> shownPage_;
    vga::Phase shownPhase_{};

    std::string consoleTail_;  // the last bytes the console wrote: the end report is among them
};

// Runs `entry` as the program in the page, in the folder `issueDir` of the page's file system,
// and returns its exit code. The page keeps the last screen.
int RunInBrowser(void (*entry)(), const char* issueDir);

}  // namespace web
