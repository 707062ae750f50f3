// What the terminal front end presents: the bytes that turn what the terminal shows into the
// emulated screen, never while the terminal still has the last frame to take, and not at all
// while the window is smaller than the screen (a notice stands there instead). When the screen
// changed and a frame is due is the host's to say (host::RealTimeFrontEnd::NextPicture).
//
// The terminal says when it has taken a frame: every frame ends with a device status request
// (CSI 5 n), which a terminal answers (CSI 0 n) once it has read every byte before it, at the
// far end of whatever link lies between. The next frame waits for that answer, so frames never
// pile up on a slow link, and the one that goes is the screen as it is then. A terminal that does
// not answer within kAnswerWait is not waited for again until it does: its frames go as soon as
// the tty takes them, which is all the pacing a terminal at full speed needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal/presenter.h"
#include "frontends/terminal/tty.h"

namespace terminal {

// What the front end wrote, for the benchmark.
struct Stats {
    std::uint64_t framesPresented = 0;  // frames that changed the terminal
    std::uint64_t frameBytes = 0;       // bytes of those frames
};

// The request that ends every frame, and how long a frame waits for its answer at most.
inline constexpr std::string_view kStatusRequest = "\x1b[5n";
inline constexpr std::int64_t kAnswerWait = platform::kNanosPerSecond;

// The notice that stands in a window smaller than the screen, as lines at most `columns` - 1 wide
// (so the last column is never written), no more than `rows` of them: the whole sentence where it
// fits, else a shorter one, else "80x25" alone. The needed size is never cut.
std::vector<std::string> SizeNotice(int columns, int rows);

class FrameOutput {
  public:
    FrameOutput(Tty& tty, const Encoding& encoding) : tty_(tty), encoding_(encoding) {}

    // The terminal's content is unknown (continued, resized, repainted on request): the next
    // frame repaints everything. The caller makes the host present it
    // (host::RealTimeFrontEnd::PictureLost).
    void Restart();
    // Restart after the tty entered full-screen mode: besides, the answers to the status requests
    // sent before are gone (leaving dropped the pending input).
    void Entered();
    // Takes the window's size now; below 80x25 shows the notice (when `entered`) and holds frames
    // back until the window is large enough, then repaints everything.
    void Resize(bool entered);

    // True when a frame can go to the terminal at host time `host`: full-screen mode, a window
    // large enough, the last frame written (what is still queued is written first) and taken by
    // the terminal (its status request answered, or not within kAnswerWait). Otherwise may lower
    // `wake` (a host time, -1 for none) to when the answer stops being waited for.
    bool Ready(std::int64_t host, std::int64_t& wake);
    // Writes the bytes that turn the terminal's picture into `display`, then a status request.
    void Present(const platform::DisplayState& display, std::int64_t host);
    // The terminal answered a status request.
    void Answered();

    // True when the next frame repaints everything: the terminal shows nothing the program drew
    // that this knows of (entered, continued, resized, the notice shown).
    bool repaintDue() const { return fullRepaint_; }
    // True while the window is smaller than the screen (the notice stands there).
    bool tooSmall() const { return tooSmall_; }
    const Encoding& encoding() const { return encoding_; }
    int columns() const { return columns_; }
    // Where the screen's top-left cell stands in the window, counted from 0: a larger window shows
    // the screen in its middle.
    int left() const { return (columns_ - kColumns) / 2; }
    int top() const { return (rows_ - kRows) / 2; }
    const Stats& stats() const { return stats_; }
    // True once the terminal has answered a status request: it answers the cursor position
    // request at exit too, however long its link makes that take.
    bool answers() const { return answers_; }
    // True while a status request sent is unanswered.
    bool awaitingAnswer() const { return unanswered_ > 0; }

  private:
    void ShowSizeNotice();

    Tty& tty_;
    Encoding encoding_;
    int columns_ = kColumns;
    int rows_ = kRows;
    bool tooSmall_ = false;
    bool fullRepaint_ = true;
    Frame shown_{};
    Pen pen_{};
    std::string frameBuffer_;
    Stats stats_{};
    // Pacing: the status requests not answered yet, when the last one was sent, whether the
    // terminal ever answered one, and whether it is not waited for (it let one go unanswered
    // for kAnswerWait and never answered before).
    int unanswered_ = 0;
    std::int64_t askedAt_ = 0;
    bool answers_ = false;
    bool silent_ = false;
};

}  // namespace terminal
