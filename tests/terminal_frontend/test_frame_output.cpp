// The frame output on a pseudo-terminal of the test's own, on host times the test gives: frames
// paced by the terminal's answers to status requests, and the notice of a window too small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "frontends/terminal/frame_output.h"
#include "frontends/terminal/tty.h"

namespace {

using platform::kNanosPerMs;
using terminal::kAnswerWait;

// A tty on a pty whose other side the test reads: entered, 80x25, its frame output ready.
class FramePacing : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tty asks for SIGIO, whose default ends a process.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGIO, &ignore, &savedSigio_);
        winsize size{25, 80, 0, 0};
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        tty_ = std::make_unique<terminal::Tty>(slave_);
        tty_->Enter();
        output_ = std::make_unique<terminal::FrameOutput>(
            *tty_, terminal::Encoding(terminal::ColorDepth::TrueColor));
        output_->Entered();
        output_->Resize(true);
        Written();
    }
    void TearDown() override {
        output_.reset();
        tty_.reset();
        ::close(slave_);
        ::close(master_);
        ::sigaction(SIGIO, &savedSigio_, nullptr);
    }

    // What the terminal got since the last call.
    std::string Written() {
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        return out;
    }

    // Presents a screen unlike the one before at host time `ms`.
    void Present(std::int64_t ms) {
        display_.page[0] = static_cast<std::uint8_t>('A' + frames_++ % 26);
        output_->Present(display_, ms * kNanosPerMs);
    }

    bool Ready(std::int64_t ms, std::int64_t* wake = nullptr) {
        std::int64_t none = -1;
        return output_->Ready(ms * kNanosPerMs, wake != nullptr ? *wake : none);
    }

    int master_ = -1, slave_ = -1;
    struct sigaction savedSigio_ {};
    std::unique_ptr<terminal::Tty> tty_;
    std::unique_ptr<terminal::FrameOutput> output_;
    platform::DisplayState display_{};
    int frames_ = 0;
};

TEST_F(FramePacing, EveryFrameEndsWithAStatusRequest) {
    Present(0);
    const std::string frame = Written();
    EXPECT_EQ(frame.substr(frame.size() - 12), "\x1b[?2026l\x1b[5n");
}

// The next frame goes when the terminal has answered, or when the answer has not come within
// kAnswerWait (it got lost): a terminal that answered once is waited for again after that.
TEST_F(FramePacing, TheNextFrameWaitsForTheAnswer) {
    ASSERT_TRUE(Ready(0));
    Present(0);
    std::int64_t wake = -1;
    EXPECT_FALSE(Ready(500, &wake));
    EXPECT_EQ(wake, kAnswerWait);  // the host wakes when the wait is over
    output_->Answered();
    EXPECT_TRUE(Ready(500));

    Present(600);
    EXPECT_FALSE(Ready(599 + kAnswerWait / kNanosPerMs));
    EXPECT_TRUE(Ready(600 + kAnswerWait / kNanosPerMs));
    Present(2000);
    EXPECT_FALSE(Ready(2100));
}

// A terminal that never answers is waited for once; from then on its frames go as fast as the tty
// takes them, until it answers after all.
TEST_F(FramePacing, ATerminalThatDoesNotAnswerIsWaitedForOnce) {
    Present(0);
    EXPECT_FALSE(Ready(kAnswerWait / kNanosPerMs - 1));
    EXPECT_TRUE(Ready(kAnswerWait / kNanosPerMs));
    for (int ms = 1000; ms < 1100; ms += 10) {
        Present(ms);
        EXPECT_TRUE(Ready(ms)) << ms;
    }
    output_->Answered();
    Present(2000);
    EXPECT_FALSE(Ready(2100));
}

// Leaving the terminal (Ctrl-Z) dropped the answers on their way: entering again waits for none.
TEST_F(FramePacing, EnteringAgainForgetsTheRequestsSent) {
    Present(0);
    EXPECT_FALSE(Ready(10));
    output_->Entered();
    EXPECT_TRUE(Ready(10));
}

// The notice in a window too small: whole words, lines no wider than the window less one column,
// no more of them than it has rows, the needed size always whole.
TEST(SizeNotice, WrapsToTheWindow) {
    struct Case {
        int columns, rows;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {80, 24, {"Please make this window at least 80x25 (it is 80x24)."}},
        {30, 5, {"Please make this window at", "least 80x25 (it is 30x5)."}},
        {12, 8, {"Please make", "this window", "at least", "80x25 (it", "is 12x8)."}},
        {12, 3, {"At least", "80x25 (it", "is 12x3)."}},
        {6, 2, {"80x25"}},
        {3, 3, {"80", "x2", "5"}},
        {3, 2, {"80", "x2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        EXPECT_EQ(terminal::SizeNotice(c.columns, c.rows), c.lines);
    }
}

}  // namespace
