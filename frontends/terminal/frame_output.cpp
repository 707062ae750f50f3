// The presenter glue: the size notice, and the encoded frame handed to the tty's output queue.
#include "frontends/terminal/frame_output.h"

#include <algorithm>

namespace terminal {

void FrameOutput::Restart() {
    pen_ = Pen{};
    fullRepaint_ = true;
}

void FrameOutput::Resize(bool entered) {
    const int columns = columns_, rows = rows_;
    tty_.QuerySize(columns_, rows_);
    const bool small = columns_ < kColumns || rows_ < kRows;
    if (small && entered) ShowSizeNotice();
    if (!small && tooSmall_) fullRepaint_ = true;
    if (columns != columns_ || rows != rows_) fullRepaint_ = true;  // the margins moved
    tooSmall_ = small;
}

void FrameOutput::ShowSizeNotice() {
    std::string notice = "Please make this window at least " + std::to_string(kColumns) + "x" +
                         std::to_string(kRows) + " (it is " + std::to_string(columns_) + "x" +
                         std::to_string(rows_) + ").";
    if (static_cast<int>(notice.size()) > columns_ - 1) notice.resize(std::max(columns_ - 1, 0));
    // The terminal's content is unknown from here on: repaint everything once it is large enough.
    fullRepaint_ = true;
    pen_ = Pen{};
    frameBuffer_ = "\x1b[?2026h\x1b[0m\x1b[2J\x1b[H\x1b[?25l" + notice + "\x1b[?2026l";
    tty_.Queue(frameBuffer_);
}

bool FrameOutput::Ready() {
    if (!tty_.entered() || tooSmall_) return false;
    if (tty_.HasPending()) tty_.TryDrain();
    return !tty_.HasPending();  // the next frame waits for the terminal
}

void FrameOutput::Present(const platform::DisplayState& display) {
    const Frame next = ResolveFrame(display, depth_);
    frameBuffer_.clear();
    EncodeFrame(fullRepaint_ ? nullptr : &shown_, next, depth_, pen_, frameBuffer_, left(), top());
    shown_ = next;
    fullRepaint_ = false;
    if (frameBuffer_.empty()) return;
    ++stats_.framesPresented;
    stats_.frameBytes += frameBuffer_.size();
    tty_.Queue(frameBuffer_);
}

}  // namespace terminal
