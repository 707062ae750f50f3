// The presenter glue: the size notice, and the encoded frame handed to the tty's output queue,
// paced by the terminal's answers.
#include "frontends/terminal/frame_output.h"

#include <algorithm>

namespace terminal {

namespace {

// `text` in lines of at most `width` characters, broken at spaces, a word longer than a line
// broken where the line ends.
std::vector<std::string> Wrap(std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string line;
    const auto limit = static_cast<std::size_t>(width);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() <= limit) {
            line += ' ';
            line += word;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        for (; word.size() > limit; word.remove_prefix(limit)) {
            lines.emplace_back(word.substr(0, limit));
        }
        line = word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

std::vector<std::string> SizeNotice(int columns, int rows) {
    const std::string needed = std::to_string(kColumns) + "x" + std::to_string(kRows);
    const std::string now = std::to_string(columns) + "x" + std::to_string(rows);
    const std::string forms[] = {
        "Please make this window at least " + needed + " (it is " + now + ").",
        "At least " + needed + " (it is " + now + ").",
        needed,
    };
    const int width = std::max(columns - 1, 1);
    std::vector<std::string> lines;
    for (const std::string& form : forms) {
        lines = Wrap(form, width);
        if (static_cast<int>(lines.size()) <= rows) return lines;
    }
    lines.resize(static_cast<std::size_t>(std::max(rows, 0)));
    return lines;
}

void FrameOutput::Restart() {
    pen_ = Pen{};
    fullRepaint_ = true;
}

void FrameOutput::Entered() {
    Restart();
    unanswered_ = 0;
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
    // The terminal's content is unknown from here on: repaint everything once it is large enough.
    fullRepaint_ = true;
    pen_ = Pen{};
    frameBuffer_ = "\x1b[?2026h\x1b[0m\x1b[2J\x1b[H\x1b[?25l";
    const std::vector<std::string> lines = SizeNotice(columns_, rows_);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) frameBuffer_ += "\r\n";
        frameBuffer_ += lines[i];
    }
    frameBuffer_ += "\x1b[?2026l";
    tty_.Queue(frameBuffer_);
}

bool FrameOutput::Ready(std::int64_t host, std::int64_t& wake) {
    if (!tty_.entered() || tooSmall_) return false;
    if (tty_.HasPending()) tty_.TryDrain();
    if (tty_.HasPending()) return false;  // the next frame waits for the tty
    if (unanswered_ == 0 || silent_) return true;
    const std::int64_t deadline = askedAt_ + kAnswerWait;
    if (host < deadline) {  // ... and for the terminal to take the last one
        if (wake < 0 || deadline < wake) wake = deadline;
        return false;
    }
    if (!answers_) silent_ = true;
    return true;
}

void FrameOutput::Answered() {
    answers_ = true;
    silent_ = false;
    if (unanswered_ > 0) --unanswered_;
}

void FrameOutput::Present(const platform::DisplayState& display, std::int64_t host) {
    const Frame next = ResolveFrame(display, encoding_.depth);
    frameBuffer_.clear();
    EncodeFrame(fullRepaint_ ? nullptr : &shown_, next, encoding_, pen_, frameBuffer_, left(), top());
    shown_ = next;
    fullRepaint_ = false;
    if (frameBuffer_.empty()) return;
    frameBuffer_ += kStatusRequest;
    ++unanswered_;
    askedAt_ = host;
    ++stats_.framesPresented;
    stats_.frameBytes += frameBuffer_.size();
    tty_.Queue(frameBuffer_);
}

}  // namespace terminal
