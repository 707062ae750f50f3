// The article viewer: the opening, the pages with their indicator and thumb, the scroll keys and
// their guards, and the close back to the menu's screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "menus/main_menu.h"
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
using headless::Step;
using zuktest::Join;
using zuktest::Press;
using zuktest::Steps;

using Viewer = zuktest::ProgramTest;

const std::string kShade = "\u2593";  // character 178

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text.substr(0, width)
                                : text + std::string(width - text.size(), ' ');
}

// Writes zuk3.dat with "article.7" holding `lines` (count `count`), between two other sections.
void WriteArticle(const zuktest::TempIssueDir& dir, const std::vector<std::string>& lines,
                  int count) {
    dir.Write("zuk3.dat", viewtest::TextSection("intro.zuk", {"not this one"}) +
                              viewtest::TextSection("article.7", lines, count) +
                              viewtest::TextSection("article.8", {"nor this"}));
}

// The header, the 15 text rows from line `first` of `lines` (blank past the last), the indicator
// and the thumb, in their colours.
::testing::AssertionResult PageShows(const std::vector<std::string>& lines, int first,
                                     const std::string& indicator, int thumbRow) {
    auto failure = [] { return ::testing::AssertionFailure(); };
    const viewtest::ViewRun article;  // the title and author every article opens with
    if (headless::TextAt(12, 2, static_cast<int>(article.title.size())) != article.title ||
        headless::TextAt(12, 3, static_cast<int>(article.author.size())) != article.author ||
        headless::AttrAt(12, 2) != 0x70 || headless::AttrAt(12, 3) != 0x70) {
        return failure() << "header missing";
    }
    for (int row = 6; row <= 20; ++row) {
        const int number = first + row - 6;
        const std::string want = number >= 1 && number <= static_cast<int>(lines.size())
                                     ? lines[number - 1].substr(0, 64)
                                     : "";
        if (headless::TextAt(9, row, 64) != Padded(want, 64)) {
            return failure() << "row " << row << " reads '" << headless::TextAt(9, row, 64)
                             << "', want line " << number << " '" << want << "'";
        }
        for (int column : {9, 40, 72}) {
            if (headless::AttrAt(column, row) != 0x1F)
                return failure() << "row " << row << " not white on blue";
        }
    }
    if (headless::TextAt(65, 23, static_cast<int>(indicator.size())) != indicator ||
        headless::AttrAt(65, 23) != 0x7F) {
        return failure() << "indicator reads '" << headless::TextAt(65, 23, 12) << "', want '"
                         << indicator << "'";
    }
    for (int row = 10; row <= 16; ++row) {
        const std::uint8_t want = row == thumbRow ? 0x1F : 0x71;
        if (headless::TextAt(77, row, 1) != kShade || headless::AttrAt(77, row) != want) {
            return failure() << "scroll bar row " << row << " has attribute "
                             << int{headless::AttrAt(77, row)} << ", thumb wanted in row "
                             << thumbRow;
        }
    }
    return ::testing::AssertionSuccess();
}

// One viewer state: an article of `count` lines, keys that act, then keys that must change
// nothing on screen, and what the page shows then.
struct PageCase {
    std::string golden;  // empty: no golden screen
    int count;
    Steps keys;
    Steps inert;
    int first;  // the line in row 6
    std::string indicator;
    int thumbRow;
};

void CheckPageCase(const PageCase& c) {
    SCOPED_TRACE("N = " + std::to_string(c.count) + ", then " + std::to_string(c.keys.size()) +
                 " keys, indicator " + c.indicator);
    zuktest::TempIssueDir dir;
    const std::vector<std::string> lines = viewtest::NumberedLines(c.count);
    WriteArticle(dir, lines, c.count);
    const std::vector<std::string> held(lines.begin(), lines.begin() + std::min(c.count, 500));
    viewtest::ViewRun view;
    view.section = "article.7";
    std::uint64_t generation = 0;
    const headless::Result result = viewtest::RunView(
        view, Join({{Idle()},
                    c.keys,
                    {Idle(), Call([&] { generation = platform::DisplayGeneration(); })},
                    c.inert,
                    {Idle(), Call([&] {
                         EXPECT_EQ(platform::DisplayGeneration(), generation)
                             << "a key that must do nothing drew";
                         EXPECT_TRUE(PageShows(held, c.first, c.indicator, c.thumbRow));
                         if (!c.golden.empty()) {
                             EXPECT_TRUE(zuktest::MatchesGolden(c.golden));
                         }
                     }),
                     Key(keys::Esc)}}));
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.code, 0);
}

const Steps kAllScrollKeys = Press({keys::Down, keys::Up, keys::PgDn, keys::PgUp, keys::Home,
                                    keys::End, keys::ForChar('p'), keys::ForChar('O')});

TEST_F(Viewer, PagesIndicatorAndThumb) {
    const PageCase cases[] = {
        {"viewer_120_first", 120, {}, {}, 1, "[16/122]   ", 10},
        {"viewer_120_end", 120, Press(keys::End), Press({keys::Down, keys::PgDn}), 107, "[122/122]",
         16},
        {"viewer_n0", 0, {}, kAllScrollKeys, 1, "[16/16]   ", 16},
        {"viewer_n14", 14, {}, kAllScrollKeys, 1, "[16/16]   ", 16},
        {"viewer_n15_down", 15, Press(keys::Down), Press({keys::Down, keys::PgDn}), 2, "[17/17]   ",
         16},
        {"viewer_n40_pgdn", 40, Press(keys::PgDn), Press(keys::PgDn), 16, "[31/42]   ", 14},
        // PgDn stops where the next page would end past the last line: 31 + 14 is not below 45.
        {"", 43, Press(keys::PgDn), Press(keys::PgDn), 16, "[31/45]   ", 13},
        {"viewer_56_first", 54, {}, {}, 1, "[16/56]   ", 11},
        // Down goes on one line at a time to the last full page, and no further.
        {"", 40, Join({Press(keys::PgDn), Press(keys::Down, 11)}), Press({keys::Down, keys::PgDn}),
         27, "[42/42]   ", 16},
        // No upward guard: Up and PgUp land on line 1 at the least.
        {"", 120, Press(keys::Up), {}, 1, "[16/122]   ", 10},
        {"", 120, Join({Press(keys::Down, 5), Press(keys::PgUp)}), {}, 1, "[16/122]   ", 10},
        {"", 120, Join({Press(keys::Down, 3), Press(keys::Up)}), {}, 3, "[18/122]   ", 10},
        {"", 120, Press({keys::End, keys::Home}), {}, 1, "[16/122]   ", 10},
        {"", 120, Press({keys::End, keys::PgUp}), {}, 92, "[107/122]  ", 15},
        // Keys without a scroll meaning do nothing.
        {"", 120, Press(keys::PgDn),
         Press({keys::ForChar('x'), keys::Enter, keys::Left, keys::Right, keys::Function(1),
                keys::Space, keys::Insert, keys::Delete}),
         16, "[31/122]   ", 10},
        // More than 500 lines: the first 500 are held, the line after them shows blank.
        {"viewer_600_end", 600, Press(keys::End), Press({keys::Down, keys::PgDn}), 487, "[502/502]",
         16},
    };
    for (const PageCase& c : cases) CheckPageCase(c);
}

// Every scroll action through its cursor key, both letters and the extended key whose scan code
// upper-cases to the letter, from the page of lines 31-45.
TEST_F(Viewer, CursorKeysLettersAndLookAlikeScanCodesScrollAlike) {
    struct Action {
        std::vector<std::uint16_t> forms;
        int first;
        std::string indicator;
        int thumbRow;
    };
    const Action actions[] = {
        {{keys::Down, keys::ForChar('P'), keys::ForChar('p'), 0x7000}, 32, "[47/122]   ", 11},
        {{keys::Up, keys::ForChar('H'), keys::ForChar('h'), 0x6800}, 30, "[45/122]   ", 11},
        {{keys::PgDn, keys::ForChar('Q'), keys::ForChar('q'), 0x7100}, 46, "[61/122]   ", 12},
        {{keys::PgUp, keys::ForChar('I'), keys::ForChar('i'), 0x6900}, 16, "[31/122]   ", 10},
        {{keys::Home, keys::ForChar('G'), keys::ForChar('g'), 0x6700}, 1, "[16/122]   ", 10},
        {{keys::End, keys::ForChar('O'), keys::ForChar('o'), 0x6F00}, 107, "[122/122]", 16},
    };
    for (const Action& a : actions) {
        for (std::uint16_t form : a.forms) {
            CheckPageCase({"",
                           120,
                           Press({keys::PgDn, keys::PgDn, form}),
                           {},
                           a.first,
                           a.indicator,
                           a.thumbRow});
        }
    }
}

TEST_F(Viewer, ThumbRowFollowsTheShareOfTheArticlePassed) {
    const int cases[][2] = {{19, 10}, {20, 11}, {29, 11}, {30, 12}, {39, 12}, {40, 13},
                            {50, 14}, {59, 14}, {60, 15}, {69, 15}, {70, 16}};
    for (const auto& c : cases) EXPECT_EQ(reading::ScrollThumbRow(c[0], 70), c[1]) << c[0] << "/70";
}

// The mouse as the scroll keys it stands for: the wheel three lines a notch, the arrows a line,
// the track above or below the thumb a page, and the thumb dragged to a row shows the page whose
// thumb stands there. A click on the page or the thumb alone, a drag from elsewhere and a drag the
// thumb cannot follow in a short article draw nothing.
TEST_F(Viewer, MouseScrollsAsTheKeysItStandsFor) {
    using headless::Click;
    using headless::Drag;
    using headless::Wheel;
    const PageCase cases[] = {
        {"", 120, {Wheel(1)}, {}, 4, "[19/122]   ", 10},
        {"", 120, Join({Press(keys::PgDn), {Wheel(-1)}}), {}, 13, "[28/122]   ", 10},
        {"", 120, {Wheel(100)}, {Wheel(1)}, 107, "[122/122]", 16},
        {"", 14, {}, Join({{Wheel(3)}, Click(77, 17), Click(77, 16)}), 1, "[16/16]   ", 16},
        {"", 120, Click(77, 17), {}, 2, "[17/122]   ", 10},
        {"", 120, Join({Press(keys::PgDn), Click(77, 9)}), {}, 15, "[30/122]   ", 10},
        {"", 120, Click(77, 16), {}, 16, "[31/122]   ", 10},
        {"", 120, Join({Press(keys::End), Click(77, 10)}), {}, 92, "[107/122]  ", 15},
        {"",
         120,
         {},
         Join({Click(77, 10), Click(30, 10), Click(76, 12), Drag(30, 10, 30, 20)}),
         1,
         "[16/122]   ",
         10},
        {"", 120, Drag(77, 10, 77, 16), {}, 107, "[122/122]", 16},
        {"", 120, Drag(77, 10, 77, 13), {}, 55, "[70/122]   ", 13},
        {"", 120, Join({Press(keys::End), Drag(77, 16, 40, 1)}), {}, 1, "[16/122]   ", 10},
        {"", 40, {}, Drag(77, 11, 77, 10), 1, "[16/42]   ", 11},
    };
    for (const PageCase& c : cases) CheckPageCase(c);
}

// Dragged to each row of the gauge, the thumb lands there wherever a page of the article puts
// it there, else as near as one does; the page never leaves the article.
TEST_F(Viewer, TheThumbDraggedToARowLandsOnTheNearestPageThatShowsItThere) {
    for (const int lineCount : {17, 42, 56, 70, 122, 502}) {
        const int lastPage = lineCount - reading::kPageLines;
        int before = 1;
        for (int row = 10; row <= 16; ++row) {
            SCOPED_TRACE(std::to_string(lineCount) + " lines, row " + std::to_string(row));
            const int first = reading::ThumbRowPage(row, lineCount);
            ASSERT_GE(first, before);
            ASSERT_LE(first, lastPage);
            before = first;
            bool reachable = false;
            for (int page = 1; page <= lastPage; ++page)
                reachable |= reading::ScrollThumbRow(page + reading::kPageLines, lineCount) == row;
            const int landed = reading::ScrollThumbRow(first + reading::kPageLines, lineCount);
            if (reachable) {
                EXPECT_EQ(landed, row);
            }
        }
        EXPECT_EQ(reading::ThumbRowPage(10, lineCount), 1);
        EXPECT_EQ(reading::ThumbRowPage(16, lineCount), lastPage);
    }
}

// A line of 64 characters fills columns 9 to 72; a longer one is cut; a short line leaves the rest
// of its row blank in blue, whatever the row showed before.
TEST_F(Viewer, LinesFillTheRowAndShortLinesBlankTheRest) {
    const std::string full64 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ#$";
    const std::string long70 =
        "The text of a line that runs past the sixty-four columns of the page!!";
    ASSERT_EQ(full64.size(), 64u);
    ASSERT_EQ(long70.size(), 70u);
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) {
        lines.push_back(i % 2 == 0 ? full64 : "short");
        lines.push_back(long70);
    }
    zuktest::TempIssueDir dir;
    WriteArticle(dir, lines, static_cast<int>(lines.size()));
    viewtest::ViewRun view;
    view.section = "article.7";
    std::uint8_t frameAttr73 = 0;
    viewtest::RunView(view, {Idle(), Call([&] {
                                 EXPECT_TRUE(zuktest::MatchesGolden("viewer_64_columns"));
                                 EXPECT_EQ(headless::TextAt(9, 6, 64), full64);
                                 EXPECT_EQ(headless::TextAt(9, 7, 64), long70.substr(0, 64));
                                 EXPECT_EQ(headless::AttrAt(72, 6), 0x1F);
                                 frameAttr73 = headless::AttrAt(73, 6);
                                 EXPECT_NE(frameAttr73, 0x1F);
                                 EXPECT_TRUE(PageShows(lines, 1, "[16/22]   ", 14));
                             }),
                             Key(keys::Down), Idle(), Call([&] {
                                 EXPECT_TRUE(zuktest::MatchesGolden("viewer_64_columns_down"));
                                 EXPECT_EQ(headless::TextAt(9, 7, 64), Padded("short", 64));
                                 EXPECT_EQ(headless::AttrAt(72, 7), 0x1F);
                                 EXPECT_EQ(headless::AttrAt(73, 6), frameAttr73);
                                 EXPECT_TRUE(PageShows(lines, 2, "[17/22]   ", 14));
                             }),
                             Key(keys::Esc)});
}

// The opening on the virtual clock: the menu's screen darkens to black, the frame comes up to
// full brightness, flashes from the tint and settles at full brightness again.
TEST_F(Viewer, OpeningFadesOutInThenFlashesFromTheTint) {
    zuktest::TempIssueDir dir;
    WriteArticle(dir, viewtest::NumberedLines(3), 3);
    viewtest::ViewRun view;
    view.section = "article.7";
    enum Shade { Full, Black, Tint, Between };
    std::vector<Shade> seen;
    auto sample = [&] {
        const platform::Rgb grey = platform::TextColorRgb(7);
        const Shade shade = grey == platform::Rgb{42, 42, 42}   ? Full
                            : grey == platform::Rgb{0, 0, 0}    ? Black
                            : grey == platform::Rgb{36, 16, 32} ? Tint  // red 100 shows as 36
                                                                : Between;
        if (shade != Between && (seen.empty() || seen.back() != shade)) seen.push_back(shade);
    };
    std::vector<Step> steps;
    for (int t = 0; t < 6000; t += 2) {
        steps.push_back(headless::Sleep(2));
        steps.push_back(Call(sample));
    }
    steps.push_back(Idle());
    steps.push_back(
        Call([&] { EXPECT_TRUE(PageShows(viewtest::NumberedLines(3), 1, "[16/16]", 16)); }));
    steps.push_back(Key(keys::Esc));
    viewtest::RunView(view, steps);
    EXPECT_EQ(seen, (std::vector<Shade>{Full, Black, Full, Tint, Full}));
}

// Esc: the buffer is cleared, the menu's screen rises back in from the bottom edge and the slot
// is freed; the viewer leaves the globals as the menus expect them.
TEST_F(Viewer, EscSlidesTheSavedScreenBackAndFreesTheSlot) {
    zuktest::TempIssueDir dir;
    WriteArticle(dir, viewtest::NumberedLines(120), 120);
    viewtest::ViewRun view;
    view.section = "article.7";
    platform::Nanos escTime = 0;
    std::vector<std::string> viewerRows;
    const headless::Result result = viewtest::RunView(
        view, {Idle(), Key(keys::PgDn), Idle(), Call([&] {
                   EXPECT_EQ(reading::Reader.IssueFile.handle, platform::dos::kNoHandle)
                       << "file open while reading";
                   viewerRows = headless::ScreenRows();
                   escTime = platform::Now();
               }),
               Key(keys::Esc), headless::Sleep(125), Call([&] {
                   // Three steps of the slide: the saved rows 1-3 stand in screen
                   // rows 23-25.
                   const std::vector<std::string> rows = headless::ScreenRows();
                   std::istringstream saved(view.savedScreen);
                   std::vector<std::string> savedRows(3);
                   for (std::string& row : savedRows) std::getline(saved, row);
                   EXPECT_EQ(rows[21], viewerRows[21]);
                   EXPECT_EQ(rows[22], savedRows[0]);
                   EXPECT_EQ(rows[24], savedRows[2]);
               })});
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(zuktest::CurrentScreen(), view.savedScreen);
    EXPECT_EQ(viewtest::Ms(view.endTime - escTime), 1250.0);
    EXPECT_EQ(screen::ScreenService.SnapshotSlots[0], nullptr);
    EXPECT_TRUE(std::all_of(reading::Viewer.LineBuffer.begin(), reading::Viewer.LineBuffer.end(),
                            [](const std::string& line) { return line == " "; }));
    EXPECT_FALSE(screen::Shared.QuitFlag);
    EXPECT_EQ(screen::Shared.LastKey, 27);
    EXPECT_EQ(screen::Shared.SelectedRow, 21);
    EXPECT_EQ(view.attrAfter >> 4, 0);
    EXPECT_EQ(reading::Reader.IssueFile.handle, platform::dos::kNoHandle);
}

// The viewer names its section to the front ends (the page's address) from its opening until it
// has closed, and then says that none is open.
TEST_F(Viewer, NamesItsSectionUntilItHasClosed) {
    zuktest::TempIssueDir dir;
    WriteArticle(dir, viewtest::NumberedLines(3), 3);
    viewtest::ViewRun view;
    view.section = "article.7";
    std::vector<std::string> whileReading, whileClosing;
    viewtest::RunView(
        view, {Idle(), Call([&] { whileReading = headless::SectionsShown(); }), Key(keys::Esc),
               headless::Sleep(125), Call([&] { whileClosing = headless::SectionsShown(); })});
    EXPECT_EQ(whileReading, std::vector<std::string>{"article.7"});
    EXPECT_EQ(whileClosing, std::vector<std::string>{"article.7"});
    EXPECT_EQ(headless::SectionsShown(), (std::vector<std::string>{"article.7", ""}));
}

// Control bytes in an article line are drawn as their glyphs: the page looks exactly as with
// plain characters in their place, except for those characters; no frame cell is touched,
// nothing scrolls, and the header stays.
TEST_F(Viewer, ControlBytesInALineAreGlyphsAndLeaveTheFrameAlone) {
    const std::string controls =
        "A\bB\nC\aD\tE\x1b"
        "F";  // (a CR would end the line)
    const std::string plain = "AxBxCxDxExF";
    ASSERT_EQ(controls.size(), plain.size());
    std::vector<std::vector<std::string>> screens;
    for (const std::string& first : {controls, plain}) {
        zuktest::TempIssueDir dir;
        WriteArticle(dir, {first, "the second line"}, 2);
        viewtest::ViewRun view;
        view.section = "article.7";
        viewtest::RunView(view, {Idle(), Call([&] {
                                     std::vector<std::string> lines;
                                     std::istringstream screen(zuktest::CurrentScreen());
                                     for (std::string line; std::getline(screen, line);)
                                         lines.push_back(line);
                                     screens.push_back(lines);
                                     if (screens.size() == 1) {
                                         EXPECT_EQ(headless::TextAt(9, 6, 11),
                                                   "A\u25D8B\u25D9C\u2022D\u25CBE\u2190F");
                                         EXPECT_EQ(headless::TextAt(9, 7, 15), "the second line");
                                     }
                                 }),
                                 Key(keys::Esc)});
    }
    ASSERT_EQ(screens.size(), 2u);
    ASSERT_EQ(screens[0].size(), screens[1].size());
    int differing = 0;
    for (std::size_t i = 0; i < screens[0].size(); ++i) {
        if (screens[0][i] == screens[1][i]) continue;
        ++differing;
        EXPECT_NE(screens[0][i].find("A\u25D8B\u25D9C"), std::string::npos) << screens[0][i];
    }
    EXPECT_EQ(differing, 1);
}

TEST_F(Viewer, MissingSectionShowsTheMessageOnThePage) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", viewtest::TextSection("article.1", {"a line"}));
    viewtest::ViewRun view;
    view.section = "article.5";
    const headless::Result result = viewtest::RunView(
        view, {Idle(), Call([] {
                   EXPECT_TRUE(PageShows({reading::MissingSectionMessage()}, 1, "[16/16]   ", 16));
                   EXPECT_NE(reading::MissingSectionMessage().find("article.5"), std::string::npos);
               }),
               Key(keys::Down), Key(keys::Esc), Idle()});
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(zuktest::CurrentScreen(), view.savedScreen);
    EXPECT_EQ(reading::Reader.IssueFile.handle, platform::dos::kNoHandle);
}

// Through the menus: the article opens with its own header, Esc brings the submenu back as it
// was without closing it, and keys typed after the Esc go to the menu.
TEST_F(Viewer, FromTheArticlesSubmenuAndBack) {
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", viewtest::TextSection("article.1", viewtest::NumberedLines(30)));
    const auto program = zuktest::RunMainMenuAsTheSequenceDoes;
    headless::Run(program,
                  {Key(keys::Down), Key(keys::Enter), Key(keys::Enter), Idle(), Call([] {
                       EXPECT_EQ(headless::TextAt(12, 2, 16), "Zemrick on Vexil");
                       EXPECT_EQ(headless::TextAt(12, 3, 7), "Zemrick");
                       EXPECT_EQ(headless::TextAt(9, 6, 7), "Line 1 ");
                       EXPECT_EQ(headless::TextAt(65, 23, 8), "[16/32] ");
                   }),
                   Key(keys::Esc), Idle(),
                   Call([] { EXPECT_TRUE(zuktest::MatchesGoldenReadOnly("menu_articles")); }),
                   Key(keys::Enter), Idle(), Key(keys::Esc), Key(keys::Down), Idle(), Call([] {
                       EXPECT_EQ(screen::Shared.SelectedRow, 6);
                       EXPECT_EQ(headless::AttrAt(52, 6), 0x0B);
                       EXPECT_EQ(headless::AttrAt(52, 5), 0x08);
                   }),
                   Key(keys::Esc), Idle(), Call([] {
                       EXPECT_EQ(headless::TextAt(2, 3, 14), "    Articles  ");
                       EXPECT_EQ(headless::AttrAt(2, 3), 0x0B);
                       EXPECT_FALSE(screen::Shared.QuitFlag);
                   })});
}

}  // namespace
