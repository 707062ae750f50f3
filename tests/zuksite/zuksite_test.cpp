// The site's writer: which lines of a section reflow on a narrow screen, the HTML that holds them
// unchanged, the pages' names and menu order, and the sections and pictures exactly as the
// magazine's views show them.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "frontends/vga/vga.h"
#include "frontends/web/page_names.h"
#include "tests/reading_views/views_support.h"
#include "tests/support/program_test.h"
#include "tools/zuksite/contents.h"
#include "tools/zuksite/pages.h"
#include "tools/zuksite/reflow.h"
#include "tools/zuksite/sections.h"

namespace {

using zuksite::TextBlock;

// The blocks as "P3" (prose of 3 lines), "P3/0/4" (its first line indented 0, the others 4),
// "K2" (two kept lines), "B" (a blank line), separated by blanks.
std::string Blocks(const std::vector<std::string>& lines) {
    std::string out;
    for (const TextBlock& b : zuksite::TextBlocks(lines)) {
        if (!out.empty()) out += ' ';
        if (b.kind == TextBlock::Kind::Blank) {
            out += 'B';
            continue;
        }
        out += (b.kind == TextBlock::Kind::Prose ? "P" : "K") + std::to_string(b.count);
        if (b.kind == TextBlock::Kind::Prose && (b.firstIndent != 0 || b.indent != 0))
            out += "/" + std::to_string(b.firstIndent) + "/" + std::to_string(b.indent);
    }
    return out;
}

const std::string kLong = "This line of prose is as wide as any in the section,";  // 52

TEST(TextBlocks, ProseJoinsWhereItWasWrappedAndLayoutIsKept) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string blocks;
    };
    const Case cases[] = {
        {"wrapped lines join", {kLong, kLong, "and the end."}, "P3"},
        {"a line broken before a word that fitted ends its paragraph",
         {kLong, "Stay lit,", "NyxMantle"},
         "P2 P1"},
        {"a blank line ends a paragraph", {kLong, "", kLong}, "P1 B P1"},
        {"a hanging indent", {kLong, "    wrapped under it,", kLong}, "P2/0/4 P1"},
        {"a first line indented further", {"  " + kLong, "wrapped"}, "P2/2/0"},
        {"a change of indentation ends a paragraph",
         {kLong, "  " + kLong, "at the margin again"},
         "P2/0/2 P1"},
        {"list marks start paragraphs",
         {kLong, "- wrapped? no: an item", kLong, "[*---] a rating", kLong, "1. a number", kLong,
          "2) another", kLong, "<Korvel> a speaker"},
         "P1 P1 P1 P1 P1 P1 P1 P1 P1 P1"},
        {"a number that is no list's goes on", {kLong, "1996 was the year."}, "P2"},
        {"box, block and shade characters are kept",
         {kLong, "\xCD\xCD\xCD\xCD\xCD\xCD", "\xB0\xB1\xB2 THE HEADING \xB2\xB1\xB0", kLong},
         "P1 K2 P1"},
        {"leaders are kept",
         {"  Up / Down ...... scroll", "  Korvel Dunstan ... reader program, programmer notes,",
          "  Silent Warpaint .. farewell letter"},
         "K3"},
        {"columns are kept", {"  Looks 10    Files 10", kLong}, "K1 P1"},
        {"deep indentation is kept", {kLong, "                     of the Rumor Wall"}, "P1 K1"},
        {"kept runs stop at a blank line", {"\xDB\xDB", "", "\xDB\xDB"}, "K1 B K1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Blocks(c.lines), c.blocks) << c.what;
}

// The text inside the <pre>, its tags taken out and its entities read back.
std::string PlainText(const std::string& html) {
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
    for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}) {
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, std::string(entity).size(), c);
    }
    for (std::size_t at; (at = text.find("&amp;")) != std::string::npos;) text.replace(at, 5, "&");
    return text;
}

// Whatever the blocks, the <pre> holds every line unchanged as the screen's text shows it, each
// ended by a line end; the classes carry the reflow.
TEST(PreformattedHtml, HoldsEveryLineAsTheScreenShowsIt) {
    const std::vector<std::string> lines = {kLong,
                                            "    wrapped & <b> \"quoted\",",
                                            std::string("\x00\xFF glyphs \x01\x0A\x7F", 13),
                                            "",
                                            "\xC9\xCD\xBB",
                                            "- item"};
    const std::string html = zuksite::PreformattedHtml(lines);
    EXPECT_EQ(PlainText(html), kLong +
                                   "\n    wrapped & <b> \"quoted\",\n   glyphs \u263A\u25D9\u2302\n"
                                   "\n\u2554\u2550\u2557\n- item\n");
    EXPECT_NE(html.find("<span class=\"p i4 t-4\">"), std::string::npos) << html;
    EXPECT_NE(html.find("<span class=\"k\">"), std::string::npos) << html;
    EXPECT_EQ(html.compare(html.find('<', html.find("&lt;")), 7, "</span>"), 0)
        << "an unescaped < in " << html;
}

TEST(PageName, IsTheSectionNameInLettersDigitsAndDashes) {
    const std::pair<const char*, const char*> cases[] = {{"article.1", "article-1"},
                                                         {"intro.zuk", "intro-zuk"},
                                                         {"www.rev", "www-rev"},
                                                         {"iv.3", "iv-3"},
                                                         {"..Odd  Name!.", "odd-name"}};
    for (const auto& [section, name] : cases) EXPECT_EQ(web::PageName(section), name);
}

// Every section once, in the menus' order, with the words the viewer's header or the menu give.
TEST(IssuePages, EverySectionOnceInMenuOrder) {
    const std::vector<zuksite::SitePage> pages = zuksite::IssuePages();
    ASSERT_EQ(pages.size(), reading::kIssueSections.size());
    std::set<std::string> names;
    for (const zuksite::SitePage& page : pages) names.insert(page.name);
    EXPECT_EQ(names.size(), pages.size());
    std::vector<std::string> order;
    for (const zuksite::SitePage& page : pages) order.push_back(std::string(page.section));
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
              (std::vector<std::string>{"intro.zuk", "notes.zuk", "credits.zuk", "contact.zuk",
                                        "article.1"}));
    EXPECT_EQ(std::vector<std::string>(order.end() - 9, order.end() - 5),
              (std::vector<std::string>{"review.6", "www.rev", "bbs.rev", "program.rev"}));
    EXPECT_EQ(order.back(), "ansi.5");
    EXPECT_EQ(pages[1].title, "Programmers Notes");
    EXPECT_EQ(pages[1].author, "korvel dunstan");
    EXPECT_EQ(pages[1].menu, "Introduction");
    EXPECT_EQ(pages[22].menu, "") << pages[22].section;
    EXPECT_EQ(pages[25].title, "#1 Kreel - The Cinders");
    EXPECT_EQ(pages[25].terminator, 1);
}

// Each page links to its neighbours in menu order and to the magazine at its address; the first
// and the last have one neighbour.
TEST(Pages, LinkTheNeighboursTheContentsAndTheMagazine) {
    const std::vector<zuksite::SitePage> pages = zuksite::IssuePages();
    const std::string first = zuksite::TextPage(pages, 0, {"text"});
    EXPECT_EQ(first.find("rel=\"prev\""), std::string::npos);
    EXPECT_NE(first.find("<a rel=\"next\" href=\"notes-zuk.html\">"), std::string::npos);
    EXPECT_NE(first.find("<a href=\"../#intro-zuk\">"), std::string::npos);
    EXPECT_NE(first.find("<a href=\"../contents.html\">"), std::string::npos);
    const std::string last = zuksite::PicturePage(pages, pages.size() - 1);
    EXPECT_EQ(last.find("rel=\"next\""), std::string::npos);
    EXPECT_NE(last.find("<a rel=\"prev\" href=\"ansi-4.html\">"), std::string::npos);
    EXPECT_NE(last.find("<img src=\"ansi-5.png\""), std::string::npos);
    const std::string contents = zuksite::ContentsPage(pages);
    for (const zuksite::SitePage& page : pages)
        EXPECT_NE(contents.find("href=\"text/" + page.name + ".html\""), std::string::npos);
}

// A text section's lines as the viewer takes them: the count's lines cut to 64 characters, as
// many as counted (empty past the end of the file, none below 1, at most 500); a section the
// viewer cannot show is refused with the reason.
TEST(Sections, TextAsTheViewerReadsIt) {
    const std::string line70(70, 'x');
    const std::string file =
        viewtest::TextSection("intro.zuk", {"one", line70, "three"}, 5) + "bad.count\r\nmany\r\n";
    std::vector<std::string> lines;
    EXPECT_EQ(zuksite::ReadTextLines(file, "intro.zuk", lines), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"one", line70.substr(0, 64), "three", "bad.count",
                                               "many"}));
    EXPECT_EQ(zuksite::ReadTextLines(viewtest::TextSection("iv.1", {"a"}, -3), "iv.1", lines), "");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(zuksite::ReadTextLines(viewtest::TextSection("iv.2", viewtest::NumberedLines(600)),
                                     "iv.2", lines),
              "");
    EXPECT_EQ(lines.size(), 500u) << "the viewer holds 500 lines";
    EXPECT_NE(zuksite::ReadTextLines(file, "notes.zuk", lines).find("notes.zuk is missing"),
              std::string::npos);
    EXPECT_NE(zuksite::ReadTextLines("iv.1\r\nmany\r\n", "iv.1", lines).find("\"many\""),
              std::string::npos);
}

using Pictures = zuktest::ProgramTest;

// Each of the issue's pictures, pixel for pixel as the ANSI show leaves it on the screen, but for
// the marquee's cells (row 24, columns 30 to 53) and the cursor.
TEST_F(Pictures, AsTheShowDrawsThem) {
    std::string file;
    for (int n = 1; n <= 5; ++n) {
        file += viewtest::AnsiSection("ansi." + std::to_string(n), viewtest::PictureBytes(n),
                                      static_cast<std::uint8_t>(n));
    }
    zuktest::TempIssueDir dir;
    dir.Write("zuk3.dat", file);
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE("ansi." + std::to_string(n));
        viewtest::ViewRun run;
        run.view = viewtest::View::Ansi;
        run.section = "ansi." + std::to_string(n);
        run.terminator = static_cast<std::uint8_t>(n);
        std::vector<std::uint8_t> shown(vga::kFrameBytes);
        viewtest::RunView(run, {headless::Idle(), headless::Call([&] {
                                    vga::RenderFrame(shown.data(), platform::Phase{true, false});
                                }),
                                headless::Key(platform::keys::Esc)});
        std::string bytes;
        ASSERT_EQ(zuksite::ReadPictureBytes(file, run.section, run.terminator, bytes), "");
        const std::vector<std::uint8_t> drawn = zuksite::DrawPicture(bytes);
        int differing = 0;
        for (int y = 0; y < vga::kFrameHeight; ++y) {
            for (int x = 0; x < vga::kFrameWidth; ++x) {
                const bool marquee = y / vga::kCellHeight == 23 && x / vga::kCellWidth >= 29 &&
                                     x / vga::kCellWidth < 53;
                const std::size_t at = (static_cast<std::size_t>(y) * vga::kFrameWidth + x) * 4;
                if (!marquee && !std::equal(&drawn[at], &drawn[at] + 4, &shown[at])) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
