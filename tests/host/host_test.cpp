// The real-time host's wait loop on a virtual host clock: the pacing clock and its re-anchor after
// a stall, the key feed's order (mouse events among the keys), rate, bound and flush, and
// Ctrl-Break at any wait, with the magazine itself run through a front end whose host time the
// test moves.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "control/main_sequence.h"
#include "frontends/headless/headless.h"
#include "frontends/host/realtime.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "reading/viewer.h"
#include "screen/palette.h"
#include "tests/support/golden.h"
#include "tests/support/input_log.h"
#include "tests/support/program_test.h"

namespace {

namespace keys = platform::keys;
using platform::kNanosPerMs;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kStart = 5'000 * kNanosPerMs;  // the host clock when a run starts

// One thing the person does: a key (or Ctrl-Break), something with the mouse, or a signal sent
// to the program, done `afterMs` after the one before, or as soon as the program idles (waits for
// a key with none typed).
struct Input {
    std::uint16_t keystroke = 0;  // 0: Ctrl-Break, unless `mouse` or `signal`
    bool whenIdle = false;
    std::int64_t afterMs = 0;
    bool mouse = false;
    platform::MouseEvent::Kind kind = platform::MouseEvent::Kind::Press;
    int column = 0, row = 0;  // the cell, from 0, maybe off the screen
    int signal = 0;
};
Input Press(std::uint16_t keystroke) {
    return {keystroke, true, 0};
}
Input PressAfter(std::int64_t ms, std::uint16_t keystroke) {
    return {keystroke, false, ms};
}
Input BreakAfter(std::int64_t ms) {
    return {0, false, ms};
}
Input MouseAfter(std::int64_t ms, platform::MouseEvent::Kind kind, int column, int row) {
    return {0, false, ms, true, kind, column, row};
}
Input SignalAfter(std::int64_t ms, int sig) {
    Input in{0, false, ms};
    in.signal = sig;
    return in;
}

// How the virtual host ends a program that waits for a key nobody will type: as a hang-up would,
// but with a signal of its own, so that no test mistakes it for the end a signal of the test made.
constexpr int kNobodyLeft = SIGUSR2;
// A real-time front end on a virtual host clock: its sleeps move the clock to their end (or to
// the next input), its input is a script, and it presents through the host's frame path as the
// window and the page do, keeping the colour of white (text colour 15) of every picture. A stall
// can be laid on one sleep: the host goes on `stallMs` further than asked, as when the process
// was stopped. A host that sleeps more than `maxSleeps` times ends the program (a wait that spins
// instead of sleeping would otherwise hold the test for ever).
class VirtualHost final : public host::RealTimeFrontEnd {
  public:
    explicit VirtualHost(std::vector<Input> script) : script_(std::move(script)) {}

    std::int64_t now = kStart;
    std::int64_t lastInputAt = kStart;
    std::int64_t stallAtSleep = -1;  // the sleep (counted from 0) that stalls
    std::int64_t stallMs = 0;
    std::int64_t nanosPerClockRead = 0;  // the program's work: each look at the clock costs this
    int sleeps = 0;
    int maxSleeps = 100'000;
    std::vector<std::uint8_t> presentedWhites;  // the red level of white in each picture presented

    bool AllInputTaken() const { return next_ == script_.size(); }

  private:
    std::int64_t HostTime() override { return now += nanosPerClockRead; }

    std::int64_t Due() const {
        if (next_ == script_.size()) return kNever;
        const Input& in = script_[next_];
        if (in.whenIdle) return idle_ ? now : kNever;
        return lastInputAt + in.afterMs * kNanosPerMs;
    }

    void TakeInput(std::int64_t /*host*/) override {
        while (Due() <= now) {
            const Input in = script_[next_++];
            lastInputAt = now;
            idle_ = false;
            if (in.signal != 0) {
                Signal(in.signal);
            } else if (in.mouse) {
                UseMouse(in.kind, in.column, in.row, platform::MouseButton::Left, 1);
            } else if (in.keystroke == 0) {
                PressBreak();
            } else {
                TypeKey(in.keystroke);
            }
        }
    }

    void Present(std::int64_t /*host*/, Nanos emulated, bool beforeBlocking,
                 std::int64_t& wake) override {
        host::FrameChanges changes;
        if (!NextPicture(emulated, beforeBlocking, wake, changes)) return;
        presentedWhites.push_back(picture().colors[15].r);
        PicturePresented(emulated);
    }

    void Sleep(std::int64_t /*host*/, std::int64_t wake, bool idle) override {
        idle_ = idle;
        std::int64_t until = wake < 0 ? Due() : std::min(wake, Due());
        // Nobody will do anything more, or the host spins.
        if ((idle && Due() == kNever) || until == kNever || sleeps >= maxSleeps)
            EndBySignal(kNobodyLeft);
        if (sleeps++ == stallAtSleep) until += stallMs * kNanosPerMs;
        now = std::max(now, until);
    }

    std::vector<Input> script_;
    std::size_t next_ = 0;
    bool idle_ = false;
};

// Runs `entry` through `frontEnd` on a fresh machine.
platform::ProgramResult RunThrough(VirtualHost& frontEnd, void (*entry)()) {
    platform::ResetMachine();
    platform::AttachFrontEnd(&frontEnd);
    platform::ProgramResult result = platform::RunProgram(entry);
    platform::AttachFrontEnd(nullptr);
    return result;
}

using RealTime = zuktest::ProgramTest;

// ---- The pacing clock ----

TEST(PacingClock, FollowsTheHostAndGoesOnFromNowAfterAStall) {
    host::PacingClock clock;
    clock.Follow(0, 1'000);
    EXPECT_EQ(clock.HostOf(10 * kNanosPerMs), 1'000 + 10 * kNanosPerMs);
    // Behind by less than the lag limit: the program catches up, the anchor stays.
    clock.Follow(10 * kNanosPerMs, 1'000 + 35 * kNanosPerMs);
    EXPECT_EQ(clock.HostOf(10 * kNanosPerMs), 1'000 + 10 * kNanosPerMs);
    // Behind by more: the program goes on from now.
    const std::int64_t late = 1'000 + 10 * kNanosPerMs + host::kMaxLag + 1;
    clock.Follow(10 * kNanosPerMs, late);
    EXPECT_EQ(clock.HostOf(10 * kNanosPerMs), late);
    EXPECT_EQ(clock.EmulatedOf(late + 5), 10 * kNanosPerMs + 5);
    EXPECT_EQ(clock.EmulatedOf(late - 5), 10 * kNanosPerMs);  // never before the anchor
}

// A hundred 10 ms delays with a stall of a second in the middle take two seconds of host time:
// after the stall the program goes on at its pace instead of running through the second it missed.
TEST_F(RealTime, AfterAStallTheProgramGoesOnAtItsPace) {
    VirtualHost frontEnd({});
    frontEnd.stallAtSleep = 10;
    frontEnd.stallMs = 1000;
    RunThrough(frontEnd, [] {
        for (int i = 0; i < 100; ++i) platform::console::Delay(10);
    });
    EXPECT_GE(frontEnd.now - kStart, 1990 * kNanosPerMs);
    EXPECT_LE(frontEnd.now - kStart, 2030 * kNanosPerMs);
}

// ---- Presenting ----

// A fade of 64 steps, one palette step per retrace, presents 64 pictures: each step once, none
// skipped, none twice. White's level is the fade's level (63 * level / 63).
TEST_F(RealTime, AFadePresentsOnePicturePerRetrace) {
    VirtualHost frontEnd({});
    RunThrough(frontEnd, [] {
        screen::ReadPalette(screen::Palette.SavedPalette);
        screen::FadeIn(0);
        platform::console::Delay(100);
    });
    std::vector<std::uint8_t> expected{63};  // the screen before the fade
    for (int level = 0; level <= 63; ++level) expected.push_back(static_cast<std::uint8_t>(level));
    EXPECT_EQ(frontEnd.presentedWhites, expected);
}

// ---- The key feed ----

std::vector<std::int64_t> gReadAt;  // host times of the key reads, through the front end
VirtualHost* gHost = nullptr;
std::string gKeys;

void ReadKeysUntilQ() {
    for (;;) {
        const std::uint8_t key = platform::console::ReadKey();
        gReadAt.push_back(gHost->now);
        gKeys += static_cast<char>(key);
        if (key == 'q') return;
    }
}

TEST_F(RealTime, KeysTypedAtOnceArriveInOrderAtTheRepeatRate) {
    std::vector<Input> script;
    for (char c : std::string("a lazy dog jumps over brown foxes, then q"))
        script.push_back(PressAfter(0, keys::ForChar(c)));
    VirtualHost frontEnd(script);
    gHost = &frontEnd;
    gReadAt.clear();
    gKeys.clear();
    RunThrough(frontEnd, ReadKeysUntilQ);
    EXPECT_EQ(gKeys, "a lazy dog jumps over brown foxes, then q");
    for (std::size_t i = 1; i < gReadAt.size(); ++i) {
        EXPECT_GE(gReadAt[i] - gReadAt[i - 1], host::kRepeatNanos) << i;
        EXPECT_LE(gReadAt[i] - gReadAt[i - 1], host::kRepeatNanos + 2 * kNanosPerMs) << i;
    }
}

TEST(KeyFeed, HoldsAboutTwoSecondsOfTypingAndDropsTheRest) {
    platform::ResetMachine();
    host::KeyFeed feed;
    for (std::size_t i = 0; i < host::kMaxTypedAhead; ++i) EXPECT_TRUE(feed.Push(keys::Down));
    EXPECT_FALSE(feed.Push(keys::Esc));
    EXPECT_EQ(feed.size(), host::kMaxTypedAhead);
    // One key a repeat time, and none before it.
    EXPECT_TRUE(feed.Feed(0));
    EXPECT_FALSE(feed.Feed(host::kRepeatNanos - 1));
    EXPECT_TRUE(feed.Feed(host::kRepeatNanos));
    EXPECT_EQ(platform::KeystrokesWaiting(), 2);
    feed.Flush();
    EXPECT_EQ(feed.size(), 0u);
    EXPECT_FALSE(feed.Feed(10 * host::kRepeatNanos));
    // Each flush drops its own kind: a keyboard flush keeps the clicks, a mouse flush the keys.
    feed.Push(keys::Down);
    feed.PushMouse({platform::MouseEvent::Kind::Press});
    feed.Flush();
    EXPECT_EQ(feed.size(), 1u);
    feed.Push(keys::Down);
    feed.FlushMouse();
    EXPECT_EQ(feed.size(), 1u);
    EXPECT_TRUE(feed.Feed(10 * host::kRepeatNanos));
    EXPECT_FALSE(platform::MouseEventWaiting());
}

// Keys still held for the BIOS ring were typed before the program flushed it: they go too.
TEST_F(RealTime, AKeyboardFlushDropsTheKeysTypedAhead) {
    std::vector<Input> script{PressAfter(0, 'a')};
    for (int i = 0; i < 30; ++i) script.push_back(PressAfter(0, 'b'));
    script.push_back(PressAfter(3000, 'c'));
    VirtualHost frontEnd(script);
    static std::string got;
    got.clear();
    RunThrough(frontEnd, [] {
        got += static_cast<char>(platform::console::ReadKey());
        platform::FlushKeyboard();
        got += static_cast<char>(platform::console::ReadKey());
    });
    EXPECT_EQ(got, "ac");
}

// A delay while the BIOS ring is full of typed keys and more wait in the feed: the host sleeps
// through it (no key can go in until the program reads), and the keys all arrive, in order, once
// the program reads them.
TEST_F(RealTime, ADelayWithTheKeyRingFullSleepsAndTheRingEmptiesWhenTheProgramReads) {
    std::vector<Input> script;
    const std::string typed = "abcdefghijklmnopqrst";  // 15 for the ring, 5 more
    for (char c : typed) script.push_back(PressAfter(0, keys::ForChar(c)));
    VirtualHost frontEnd(script);
    static std::string got;
    static int sleepsInDelay = 0;
    static std::int64_t delayTook = 0;
    static VirtualHost* host = nullptr;
    host = &frontEnd;
    got.clear();
    RunThrough(frontEnd, [] {
        platform::console::Delay(10);  // the keys are typed
        const int sleepsBefore = host->sleeps;
        const std::int64_t before = host->now;
        platform::console::Delay(2000);
        sleepsInDelay = host->sleeps - sleepsBefore;
        delayTook = host->now - before;
        while (got.size() < 20) got += static_cast<char>(platform::console::ReadKey());
    });
    EXPECT_EQ(got, typed);
    // A sleep for each key that went into the ring, at the repeat rate in the first half second,
    // and for each of the 17 turns of the (visible) cursor in 2 s; a spinning host sleeps on.
    EXPECT_LE(sleepsInDelay, 15 + 17 + 2);
    EXPECT_GE(delayTook, 2000 * kNanosPerMs);
    EXPECT_LE(delayTook, 2002 * kNanosPerMs);
}

// The magazine in an article of 100 lines: 40 Downs typed at once move it 40 lines.
TEST_F(RealTime, FortyDownsTypedAtOnceMoveAnArticleFortyLines) {
    zuktest::TempIssueDir dir;
    std::string article = "article.6\r\n100\r\n";
    for (int i = 1; i <= 100; ++i) article += "line " + std::to_string(i) + "\r\n";
    dir.Write("zuk3.dat", article);
    std::vector<Input> script;
    for (int i = 0; i < 6; ++i) script.push_back(Press(keys::Down));  // to "No Sound"
    for (std::uint16_t key : {keys::Enter, keys::Space, keys::Down, keys::Enter})
        script.push_back(Press(key));                                 // the title, then Articles
    for (int i = 0; i < 5; ++i) script.push_back(Press(keys::Down));  // to the Rumor Wall
    script.push_back(Press(keys::Enter));
    script.push_back(Press(keys::Home));  // the article is open and idle
    for (int i = 0; i < 40; ++i) script.push_back(PressAfter(0, keys::Down));
    VirtualHost frontEnd(script);
    const platform::ProgramResult result = RunThrough(frontEnd, control::ZukMain);
    EXPECT_TRUE(frontEnd.AllInputTaken());
    EXPECT_EQ(result.signal, kNobodyLeft);  // ended where it idled after the last key
    // The page starts at line 41: it ends one past line 55.
    EXPECT_EQ(reading::Viewer.PageEnd, 41 + reading::kPageLines);
    EXPECT_EQ(headless::TextAt(9, 6, 7), "line 41");
}

// A click typed behind a burst of keys waits in the feed behind them: it reaches the program
// after the last of them, not after the ring's 15. A press or a wheel turn off the screen is
// dropped; a drag and a release off it are taken to its edge.
TEST_F(RealTime, MouseEventsKeepTheirPlaceAmongTheKeysTypedAtOnce) {
    using Kind = platform::MouseEvent::Kind;
    std::vector<Input> script{MouseAfter(0, Kind::Press, -1, 5), MouseAfter(0, Kind::Wheel, 80, 0)};
    for (int i = 0; i < 20; ++i) script.push_back(PressAfter(0, keys::ForChar('a')));
    for (const Input& mouse :
         {MouseAfter(0, Kind::Press, 79, 24), MouseAfter(0, Kind::Move, 100, 30),
          MouseAfter(0, Kind::Wheel, 3, 3), MouseAfter(0, Kind::Release, -5, -5)}) {
        script.push_back(mouse);
    }
    script.push_back(PressAfter(0, keys::ForChar('q')));
    VirtualHost frontEnd(script);
    static std::string log;
    RunThrough(frontEnd, [] { log = zuktest::LogInputUntilQ(); });
    std::string as;
    for (int i = 0; i < 20; ++i) as += "61 ";
    EXPECT_EQ(log, as + "P80,25 M80,25 W80,25 R1,1 ");
}

// ---- Ctrl-Break at any wait ----

// Ctrl-Break ends the magazine within a frame or two wherever it waits: in the fade after the
// sound setup, and in the fades that open an article. The "^C" is written where the cursor is.
TEST_F(RealTime, CtrlBreakEndsTheMagazineAtOnceInAFadeAndInTheArticleOpening) {
    struct Case {
        const char* where;
        std::vector<Input> script;
    };
    std::vector<Input> toSetupFade;
    for (int i = 0; i < 6; ++i) toSetupFade.push_back(Press(keys::Down));
    toSetupFade.push_back(Press(keys::Enter));
    std::vector<Input> toArticleOpening = toSetupFade;
    for (std::uint16_t key : {keys::Space, keys::Down, keys::Enter, keys::Enter})
        toArticleOpening.push_back(Press(key));
    toSetupFade.push_back(BreakAfter(500));
    toArticleOpening.push_back(BreakAfter(150));
    for (const Case& c : {Case{"the fade after the setup", toSetupFade},
                          Case{"the article opening", toArticleOpening}}) {
        SCOPED_TRACE(c.where);
        zuktest::TempIssueDir dir;
        dir.Write("zuk3.dat", "article.1\r\n1\r\nhello\r\n");
        VirtualHost frontEnd(c.script);
        const platform::ProgramResult result = RunThrough(frontEnd, control::ZukMain);
        EXPECT_TRUE(frontEnd.AllInputTaken());
        EXPECT_EQ(result.code, platform::kCtrlBreakExitCode);
        EXPECT_EQ(result.signal, 0);
        EXPECT_LE(frontEnd.now - frontEnd.lastInputAt, 30 * kNanosPerMs);
        bool caret = false;
        for (const std::string& row : headless::ScreenRows())
            caret |= row.find("^C") != std::string::npos;
        EXPECT_TRUE(caret);
    }
}

// ---- The signals that end the program ----

// Each ending signal ends the program at the wait where it arrives, as the signal would end any
// program: the exit hook runs, the exit code is 128 + the signal, and the signal is handed back
// for the entry point to die of.
TEST_F(RealTime, EachEndingSignalEndsTheProgramWithItsOwnStatus) {
    static bool hookRan = false;
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        hookRan = false;
        VirtualHost frontEnd({SignalAfter(100, sig)});
        const platform::ProgramResult result = RunThrough(frontEnd, [] {
            platform::ExitHook() = [] { hookRan = true; };
            for (;;) platform::console::Delay(1000);
        });
        EXPECT_EQ(result.signal, sig);
        EXPECT_EQ(result.code, platform::SignalExitCode(sig));
        EXPECT_TRUE(hookRan);
        EXPECT_EQ(frontEnd.now, frontEnd.lastInputAt);  // at once
    }
    // A signal that ends nothing (a resize, say) leaves the program running.
    VirtualHost frontEnd({SignalAfter(100, SIGWINCH)});
    const platform::ProgramResult result = RunThrough(frontEnd, [] {
        platform::console::Delay(1000);
        platform::console::ReadKey();
    });
    EXPECT_EQ(result.signal, kNobodyLeft);
}

// A program busy with a huge file between waits (a picture of gigabytes streaming) notices
// Ctrl-Break within milliseconds of its work, as it notices a termination request.
TEST_F(RealTime, CtrlBreakEndsAProgramBusyBetweenWaits) {
    zuktest::TempIssueDir dir;
    dir.Write("big.dat", std::string(1 << 20, 'x'));
    VirtualHost frontEnd({BreakAfter(50)});
    frontEnd.nanosPerClockRead = 100'000;  // a read of the file's buffer takes 0.1 ms
    static bool finished = false;
    finished = false;
    const platform::ProgramResult result = RunThrough(frontEnd, [] {
        // A second's worth of reads, without a wait.
        for (int pass = 0; pass < 40; ++pass) {
            platform::dos::Handle file = platform::dos::kNoHandle;
            ASSERT_EQ(platform::dos::OpenRead("big.dat", file), 0);
            std::vector<char> buffer(4096);
            for (std::size_t got = 1; got > 0;)
                platform::dos::Read(file, buffer.data(), buffer.size(), got);
            platform::dos::Close(file);
        }
        finished = true;
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(result.code, platform::kCtrlBreakExitCode);
    EXPECT_LE(frontEnd.now - frontEnd.lastInputAt, 10 * kNanosPerMs);
}

}  // namespace
