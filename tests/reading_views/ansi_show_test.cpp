// The ANSI art show: the pictures as the console draws them, the bytes standard output receives,
// the marquee on the virtual clock, the key that ends it and the slide back to the menu.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "menus/main_menu.h"
#include "menus/menu_tables.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/shared.h"
#include "tests/reading_views/views_support.h"
#include "tests/support/program_test.h"
#include "tests/support/steps.h"

namespace {

namespace keys = platform::keys;
using headless::Call;
using headless::Idle;
using headless::Key;
using headless::Sleep;
using headless::Step;
using zuktest::Join;
using zuktest::Press;

using AnsiShow = zuktest::ProgramTest;

std::string BracketedFrame(int k) {
    return "[" + reading::MarqueeFrame(k) + "]";
}

// The five pictures packed as the issue packs them, behind a text section.
std::string IssueWithPictures() {
    std::string file = viewtest::TextSection("intro.zuk", {"intro"});
    for (int n = 1; n <= 5; ++n) {
        file += viewtest::AnsiSection("ansi." + std::to_string(n), viewtest::PictureBytes(n),
                                      static_cast<std::uint8_t>(n), n < 5);
    }
    return file;
}

// A run of the show for the issue's picture `n`.
viewtest::ViewRun Picture(int n) {
    viewtest::ViewRun run;
    run.view = viewtest::View::Ansi;
    run.section = "ansi." + std::to_string(n);
    run.terminator = static_cast<std::uint8_t>(n);
    return run;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_F(AnsiShow, MarqueeFramesRotateTheTextLeft) {
    EXPECT_EQ(reading::MarqueeFrame(0), " Expand Your Horizons ");
    EXPECT_EQ(reading::MarqueeFrame(1), "Expand Your Horizons  ");
    EXPECT_EQ(reading::MarqueeFrame(2), "xpand Your Horizons  E");
    EXPECT_EQ(reading::MarqueeFrame(21), "  Expand Your Horizons");
}

// Each picture as the console's ANSI driver draws it, with the marquee's last frame of the first
// cycle on row 24.
TEST_F(AnsiShow, EachPictureAfterStreaming) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", IssueWithPictures());
    for (int n = 1; n <= 5; ++n) {
        ASSERT_FALSE(viewtest::PictureBytes(n).empty()) << "picture " << n;
        viewtest::ViewRun view = Picture(n);
        viewtest::RunView(
            view, {Idle(), Call([n, &view] {
                       EXPECT_TRUE(zuktest::MatchesGolden("ansi_picture_" + std::to_string(n)));
                       EXPECT_EQ(headless::TextAt(30, 24, 24), BracketedFrame(21));
                       EXPECT_EQ(viewtest::Ms(platform::Now() - view.startTime), 2200.0);
                   }),
                   Key(keys::Space)});
        EXPECT_EQ(zuktest::CurrentScreen(), view.savedScreen) << "picture " << n;
    }
}

// Frame k stands from 100k ms to 100k + 99 ms after the show began, in its colours, and the
// cycle starts over after frame 21.
TEST_F(AnsiShow, MarqueeTurnsOneFrameEvery100Ms) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", IssueWithPictures());
    viewtest::ViewRun view = Picture(2);
    std::vector<std::string> seen;
    auto sample = [&] { seen.push_back(headless::TextAt(30, 24, 24)); };
    std::vector<Step> steps = {Sleep(0), Call(sample), Call([] {
                                   EXPECT_EQ(headless::AttrAt(30, 24), 0x01);
                                   EXPECT_EQ(headless::AttrAt(53, 24), 0x01);
                                   for (int c = 31; c <= 52; ++c)
                                       EXPECT_EQ(headless::AttrAt(c, 24), 0x0F);
                               })};
    for (int k = 0; k < 44; ++k) {
        if (k > 0) {
            steps.push_back(Sleep(1));
            steps.push_back(Call(sample));
        }
        steps.push_back(Sleep(99));
        steps.push_back(Call(sample));
    }
    steps.push_back(Key(keys::Space));
    viewtest::RunView(view, steps);
    ASSERT_EQ(seen.size(), 88u);
    for (int k = 0; k < 44; ++k) {
        EXPECT_EQ(seen[2 * k], BracketedFrame(k % 22)) << "at " << 100 * k << " ms";
        EXPECT_EQ(seen[2 * k + 1], BracketedFrame(k % 22)) << "at " << 100 * k + 99 << " ms";
    }
    // The key came during the second cycle: the show ends after its frame 21, then slides 1250 ms.
    EXPECT_EQ(viewtest::Ms(view.endTime - view.startTime), 4400.0 + 1250.0);
}

// A key is noticed only after frame 21 of the cycle it came in; it and every other pending key
// are dropped. The show leaves the console on the BIOS route in white.
TEST_F(AnsiShow, KeyEndsTheShowAtTheEndOfItsCycleAndIsDropped) {
    struct KeyCase {
        int keyAtMs;  // -1: already waiting while the picture streams
        double endMs;
    };
    const KeyCase cases[] = {
        {-1, 2200 + 1250}, {350, 2200 + 1250}, {2199, 2200 + 1250}, {2250, 4400 + 1250}};
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", IssueWithPictures());
    for (const KeyCase& c : cases) {
        viewtest::ViewRun view = Picture(5);
        view.keyBefore = c.keyAtMs < 0;
        std::vector<Step> steps;
        if (c.keyAtMs >= 0) {
            steps = {Sleep(static_cast<unsigned>(c.keyAtMs)), Key(keys::Down),
                     Key(keys::ForChar('a')), Key(keys::Esc)};
        }
        viewtest::RunView(view, steps);
        SCOPED_TRACE("key at " + std::to_string(c.keyAtMs) + " ms");
        EXPECT_EQ(viewtest::Ms(view.endTime - view.startTime), c.endMs);
        EXPECT_EQ(view.keysAfter, 0);
        EXPECT_EQ(view.attrAfter, 0x0F);
        EXPECT_FALSE(view.directVideoAfter);
        EXPECT_EQ(screen::ScreenService.SnapshotSlots[0], nullptr);
        EXPECT_EQ(reading::Reader.IssueFile.handle, platform::dos::kNoHandle);
        EXPECT_EQ(screen::Shared.LastKey, 5);
        EXPECT_EQ(zuktest::CurrentScreen(), view.savedScreen);
    }
}

TEST_F(AnsiShow, KeysTypedWhileTheMenuSlidesBackInStayPending) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", IssueWithPictures());
    viewtest::ViewRun view = Picture(1);
    view.keyBefore = true;
    viewtest::RunView(view, {Sleep(2300), Key(keys::Up), Key(keys::Enter)});
    EXPECT_EQ(view.keysAfter, 2);
}

// 300 000 bytes of a picture, every byte value but the terminator 3 among them.
std::string LongPicture() {
    std::string bytes;
    for (int i = 0; bytes.size() < 300'000; ++i) {
        const char b = static_cast<char>((i * 7) & 0xFF);
        if (b != 3) bytes += b;
    }
    return bytes;
}

// Standard output redirected to a file receives the section's bytes exactly; the screen shows
// only the cleared screen and the marquee.
TEST_F(AnsiShow, RedirectedOutputReceivesExactlyTheSectionBytes) {
    struct OutputCase {
        std::string what;
        std::string file;
        std::string section;
        std::uint8_t terminator;
        std::string expected;
    };
    const std::string control = "\x01\x02\x04\x05\n\r\x1a\r\n\x1b[31mZ\x1b[0m";
    const OutputCase cases[] = {
        {"one byte", viewtest::AnsiSection("ansi.3", "X", 3) + viewtest::TextSection("iv.1", {"y"}),
         "ansi.3", 3, "X"},
        {"first byte equal to the terminator",
         "ansi.3\r\n\x03"
         "AB\x03\r\n",
         "ansi.3", 3,
         "\x03"
         "AB"},
        {"other small bytes, line ends, Ctrl-Z", viewtest::AnsiSection("ansi.3", control, 3),
         "ansi.3", 3, control},
        {"no terminator before the end", "ansi.5\r\ntail bytes\r\n", "ansi.5", 5, "tail bytes\r\n"},
        {"nothing after the header", "intro.zuk\r\n0\r\nansi.5\r\n", "ansi.5", 5, ""},
        {"a picture of the issue", IssueWithPictures(), "ansi.4", 4, viewtest::PictureBytes(4)},
        {"a picture across many of the reader's buffers, its terminator in a later one",
         viewtest::AnsiSection("ansi.3", LongPicture(), 3) + viewtest::TextSection("iv.1", {"y"}),
         "ansi.3", 3, LongPicture()},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        zuktest::TempIssueDir dir;
        dir.Write("zuk3.dat", c.file);
        const std::string outPath = dir.path() + "/stdout.bin";
        platform::MachineConfig config;
        config.stdoutFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(config.stdoutFd, 0);
        viewtest::ViewRun view;
        view.view = viewtest::View::Ansi;
        view.section = c.section;
        view.terminator = c.terminator;
        view.keyBefore = true;
        const headless::Result result = viewtest::RunView(
            view, {Sleep(50), Call([] {
                       const std::vector<std::string> rows = headless::ScreenRows();
                       for (int r = 0; r < 25; ++r) {
                           const std::string want =
                               r == 23
                                   ? std::string(29, ' ') + BracketedFrame(0) + std::string(27, ' ')
                                   : std::string(80, ' ');
                           EXPECT_EQ(rows[r], want) << "row " << r + 1;
                       }
                   })},
            config);
        ::close(config.stdoutFd);
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(ReadFile(outPath), c.expected);
    }
}

TEST_F(AnsiShow, FailedWriteToStandardOutputEndsWithItsErrorNumber) {
    struct FailCase {
        const char* path;
        int flags;
        int code;
    };
    const FailCase cases[] = {{"/dev/full", O_WRONLY, 101}, {"/dev/null", O_RDONLY, 29}};
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", IssueWithPictures());
    for (const FailCase& c : cases) {
        platform::MachineConfig config;
        config.stdoutFd = ::open(c.path, c.flags);
        ASSERT_GE(config.stdoutFd, 0);
        viewtest::ViewRun view = Picture(1);
        const headless::Result result = viewtest::RunView(view, {Key(keys::Space)}, config);
        ::close(config.stdoutFd);
        EXPECT_TRUE(result.ended) << c.path;
        EXPECT_EQ(result.code, c.code) << c.path;
        EXPECT_EQ(view.endTime, 0u) << "the show went on after the failed write";
    }
}

// The show names its picture to the front ends (the page's address) while it streams and turns,
// and says that none is open once the menu's screen is back.
TEST_F(AnsiShow, NamesItsSectionUntilItHasClosed) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", IssueWithPictures());
    viewtest::ViewRun view = Picture(2);
    std::vector<std::string> whileShown;
    viewtest::RunView(
        view, {Idle(), Call([&] { whileShown = headless::SectionsShown(); }), Key(keys::Esc)});
    EXPECT_EQ(whileShown, std::vector<std::string>{"ansi.2"});
    EXPECT_EQ(headless::SectionsShown(), (std::vector<std::string>{"ansi.2", ""}));
}

// A missing section: the message on the cleared screen, nothing on standard output, the marquee
// as usual, in the background the menu left.
TEST_F(AnsiShow, MissingSectionShowsTheMessageThenTheMarquee) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", viewtest::AnsiSection("ansi.1", "picture", 1));
    const std::string outPath = dir.path() + "/stdout.bin";
    platform::MachineConfig config;
    config.stdoutFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(config.stdoutFd, 0);
    viewtest::ViewRun view = Picture(4);
    view.background = 2;
    viewtest::RunView(view,
                      {Idle(), Call([] {
                           const std::string message = reading::MissingSectionMessage();
                           EXPECT_NE(message.find("ansi.4"), std::string::npos);
                           EXPECT_EQ(headless::TextAt(1, 1, static_cast<int>(message.size())),
                                     message);
                           EXPECT_EQ(headless::AttrAt(1, 1), 0x2B);
                           EXPECT_EQ(headless::AttrAt(80, 25), 0x2B);
                           EXPECT_EQ(headless::TextAt(30, 24, 24), BracketedFrame(21));
                           EXPECT_EQ(headless::AttrAt(30, 24), 0x21);
                           EXPECT_EQ(headless::AttrAt(31, 24), 0x2F);
                       }),
                       Key(keys::Esc)},
                      config);
    ::close(config.stdoutFd);
    EXPECT_EQ(ReadFile(outPath), "");
    EXPECT_EQ(view.attrAfter, 0x2F);
    EXPECT_EQ(zuktest::CurrentScreen(), view.savedScreen);
}

// Through the menus: the picture, keys typed during the marquee dropped, the submenu rising back
// in from the bottom edge with the same item highlighted, and the submenu still running.
TEST_F(AnsiShow, FromTheBestAnsisSubmenuAndBack) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", IssueWithPictures());
    const auto program = zuktest::RunMainMenuAsTheSequenceDoes;
    std::string submenu;
    std::vector<std::string> submenuRows, pictureRows;
    const std::vector<Step> steps =
        Join({zuktest::OpenItem(7),
              Press(keys::Down, 2),
              {Idle(), Call([&] {
                   submenu = zuktest::CurrentScreen();
                   submenuRows = headless::ScreenRows();
               }),
               Key(keys::Enter), Sleep(300), Key(keys::Down), Key(keys::ForChar('q')), Sleep(1850),
               Call([&] {
                   EXPECT_EQ(headless::ScreenRows(), zuktest::GoldenTextRows("ansi_picture_3"));
                   EXPECT_EQ(platform::KeystrokesWaiting(), 2);
                   pictureRows = headless::ScreenRows();
               }),
               Sleep(175), Call([&] {
                   // Three steps into the slide: the submenu's rows 1-3 stand in rows 23-25.
                   const std::vector<std::string> rows = headless::ScreenRows();
                   EXPECT_EQ(rows[21], pictureRows[21]);
                   EXPECT_EQ(rows[22], submenuRows[0]);
                   EXPECT_EQ(rows[24], submenuRows[2]);
               }),
               Idle(), Call([&] {
                   EXPECT_EQ(zuktest::CurrentScreen(), submenu);
                   EXPECT_EQ(screen::Shared.SelectedRow, 8);
                   EXPECT_EQ(platform::KeystrokesWaiting(), 0);
               }),
               Key(keys::Esc), Idle(), Call([] {
                   EXPECT_EQ(headless::TextAt(2, 9, 14), "   Best ANSIs ");
                   EXPECT_EQ(headless::AttrAt(2, 9), 0x0B);
                   EXPECT_FALSE(screen::Shared.QuitFlag);
               })}});
    headless::Run(program, steps);
}

}  // namespace
