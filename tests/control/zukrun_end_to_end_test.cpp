// The whole program end to end through the zukrun tool, on the built issue folder: scripts of keys
// with markers, and the screens printed after each marker.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ZukrunOutput {
    std::vector<std::string> lines;
    int status = -1;  // zukrun's exit status
};

ZukrunOutput RunZukrun(const std::string& script) {
    // One script file per test: ctest runs the tests side by side.
    const std::string path = ::testing::TempDir() +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".zukrun";
    std::ofstream(path) << script;
    const std::string command = std::string(ZUKRUN) + " -C " + ZUK_ISSUE_DIR + " " + path;
    ZukrunOutput out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[1024];
        std::string line;
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            line += buffer;
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                out.lines.push_back(line);
                line.clear();
            }
        }
        const int status = ::pclose(pipe);
        out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return out;
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The lines after the marker line `echo @NAME` printed, up to the next marker or the end.
std::vector<std::string> After(const ZukrunOutput& out, const std::string& marker) {
    const auto at = std::find(out.lines.begin(), out.lines.end(), marker);
    if (at == out.lines.end()) return {};
    const auto end = std::find_if(at + 1, out.lines.end(),
                                  [](const std::string& line) { return line.rfind('@', 0) == 0; });
    return std::vector<std::string>(at + 1, end);
}

// Whether one of the lines after `marker` contains `want`.
::testing::AssertionResult Shows(const ZukrunOutput& out, const std::string& marker,
                                 const std::string& want) {
    const std::vector<std::string> lines = After(out, marker);
    if (lines.empty()) return ::testing::AssertionFailure() << "nothing after " << marker;
    for (const std::string& line : lines)
        if (line.find(want) != std::string::npos) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "the screen after " << marker << " does not show '" << want << "':\n";
    for (const std::string& line : lines) failure << line << "\n";
    return failure;
}

TEST(ZukrunEndToEnd, IntoTheArticlesToTheFarewellLetterAndOutToTheClosingPicture) {
    const ZukrunOutput out = RunZukrun(
        "idle\nkey Down 6\nkey Enter\nidle\nkey Space\nidle\n"  // No Sound, then past the title
        "key Down\nkey Enter\nkey Down 2\nidle\n"  // Articles, down to the farewell letter
        "echo @farewell\nscreen\nattrs\n"
        "key Esc\nidle\necho @main\nattrs\n"
        "key Esc\nidle\necho @closing\nscreen\ncursor\n");
    EXPECT_EQ(out.status, 0);
    ASSERT_FALSE(out.lines.empty());
    EXPECT_EQ(out.lines.back(), "exit 0");

    const std::vector<std::string> farewell = After(out, "@farewell");
    ASSERT_EQ(farewell.size(), 50u);
    EXPECT_NE(farewell[6].find("  SW's farewell letter  "), std::string::npos);  // row 7
    const std::string& attrs = farewell[25 + 6];
    EXPECT_EQ(attrs.substr(51 * 2, 22 * 2), Repeated("0B", 22));  // columns 52-73 highlighted
    EXPECT_EQ(attrs.substr(73 * 2, 2 * 2), "0808");  // the normal label's two trailing blanks

    const std::vector<std::string> main = After(out, "@main");
    ASSERT_EQ(main.size(), 25u);
    EXPECT_EQ(main[2].substr(1 * 2, 14 * 2), Repeated("0B", 14));  // "    Articles  " again

    const std::vector<std::string> closing = After(out, "@closing");
    ASSERT_EQ(closing.size(), 27u);  // the screen, the cursor, "exit 0"
    EXPECT_EQ(closing[23], std::string(80, ' '));
    EXPECT_EQ(closing[24], std::string(80, ' '));
    EXPECT_EQ(closing[25], "cursor 1 24 6 7 visible");
}

// From the title into the Articles submenu, an article paged once and closed, then a picture from
// the Best ANSIs submenu ended by a key, and Esc out to the closing picture.
TEST(ZukrunEndToEnd, AnArticleAndAPictureFromTheirSubmenus) {
    const ZukrunOutput out = RunZukrun(
        "idle\nkey Down 6\nkey Enter\nidle\nkey Space\nidle\n"  // No Sound, then past the title
        "key Down\nkey Enter\nidle\nkey Enter\nidle\n"          // the Articles' first article
        "echo @article\nscreen\n"
        "key PgDn\nidle\necho @paged\nscreen\n"
        "key Esc\nidle\necho @articles\nscreen\n"
        "key Esc\nidle\nkey Down 6\nkey Enter\nidle\nkey Enter\nidle\n"  // Best ANSIs, picture 1
        "echo @picture\nscreen\n"
        "key Space\nidle\necho @best-ansis\nscreen\n"
        "key Esc\nidle\nkey Esc\nidle\necho @closing\nscreen\n");
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(Shows(out, "@article", "Title: Zemrick on Vexil"));
    EXPECT_TRUE(Shows(out, "@article", "[16/"));
    EXPECT_TRUE(Shows(out, "@paged", "[31/"));
    EXPECT_TRUE(Shows(out, "@articles", "Zemrick on Vexil"));
    EXPECT_TRUE(Shows(out, "@articles", "Esc back to the main menu"));
    EXPECT_TRUE(Shows(out, "@picture", "[  Expand Your Horizons]"));
    EXPECT_TRUE(Shows(out, "@best-ansis", "#1    Kreel - The Cinders"));
    ASSERT_FALSE(out.lines.empty());
    EXPECT_EQ(out.lines.back(), "exit 0");
}

// The mouse on every screen: each case walks to a screen with keys, clicks or turns the wheel
// there, and the screen then shows `shows`, with attribute `attr` at (column, row) where one is
// given (the highlight of a dialog, 1F, or of a menu, 0B).
TEST(ZukrunEndToEnd, TheMouseOnEveryScreen) {
    const std::string setup = "idle\n";
    const std::string title = setup + "key Down 6\nkey Enter\nidle\n";  // No Sound
    const std::string dma = setup + "key Enter\nidle\nkey Enter\nidle\n";
    const std::string menu = title + "key Space\nidle\n";
    const std::string articles = menu + "key Down\nkey Enter\nidle\n";
    const std::string farewell = articles + "key Down 2\nkey Enter\nidle\n";  // 70 lines
    const std::string picture = menu + "key Down 7\nkey Enter\nidle\nkey Enter\nidle\n";
    struct Case {
        const char* what;
        std::string script;
        const char* shows;
        int column = 0, row = 0;
        const char* attr = nullptr;
    };
    const Case cases[] = {
        // The sound setup: a click on a label is that row and Enter; beside it, nothing.
        {"a click on No Sound goes on to the title", setup + "click 10 21", "press any key"},
        {"a click on a card opens the IRQ dialog", setup + "click 28 19", "IRQ Setting", 6, 21,
         "1F"},
        {"a click beside the list does nothing", setup + "click 29 19", "Select Sound Card", 6, 15,
         "1F"},
        {"the wheel moves the highlight a row a notch", setup + "wheel 3", "Select Sound Card", 6,
         18, "1F"},
        {"the wheel stops at the last row", setup + "wheel 9\nidle\nwheel -2", "Gravis", 6, 19,
         "1F"},
        {"a click on the DMA dialog's blank rows does nothing", dma + "click 10 20", "DMA Channel",
         6, 19, "1F"},
        {"a click in the DMA dialog chooses", dma + "click 10 15", "Base IO Address", 6, 21, "1F"},
        {"a right click aborts the setup", setup + "click 10 16 right",
         "ZUK Issue 3 Sound Card Detection Aborted"},
        // The title picture: a click is a key, and so is a right click.
        {"a click ends the title", title + "click 40 12", "c o n t e n t s"},
        {"a right click ends the title", title + "click 40 12 right", "c o n t e n t s"},
        // The main menu: a click opens the item; the wheel moves the highlight; a right click is
        // Esc, which ends the magazine there.
        {"a click on Articles opens its submenu", menu + "click 5 3", "Zemrick on Vexil"},
        {"a click on a review column opens it", menu + "click 17 7", "Title: BBS Reviews"},
        {"a click beside the labels does nothing", menu + "click 18 3", "c o n t e n t s", 3, 2,
         "0B"},
        {"the wheel moves the highlight an item a notch", menu + "wheel 2", "c o n t e n t s", 4, 4,
         "0B"},
        {"the wheel stops at the first item", menu + "wheel 1\nidle\nwheel -5", "c o n t e n t s",
         3, 2, "0B"},
        {"a right click in the main menu ends the magazine", menu + "click 40 20 right",
         "thanks for reading"},
        // Each submenu: a click opens its item; a right click goes back to the main menu with
        // the submenu's item highlighted.
        {"Introduction", menu + "click 5 2\nidle\nclick 75 10", "Title: How to contribute"},
        {"Articles", articles + "click 52 7", "Title: Farewell Letter"},
        {"Interviews", menu + "click 5 4\nidle\nclick 48 9", "Title: Interview with Quintaver"},
        {"Pack Reviews", menu + "click 5 5\nidle\nclick 79 12", "Title: Vantor 2/96"},
        {"Best ANSIs", menu + "click 5 9\nidle\nclick 60 10", "[  Expand Your Horizons]"},
        {"a right click in a submenu", articles + "wheel 1\nclick 40 20 right", "c o n t e n t s",
         6, 3, "0B"},
        // An article: the wheel, the arrows, the track and the thumb; a right click closes it
        // back to its submenu, the item still highlighted.
        {"the wheel scrolls three lines a notch", farewell + "wheel 2", "[22/70]"},
        {"the down arrow scrolls a line", farewell + "click 77 17", "[17/70]"},
        {"the track below the thumb scrolls a page", farewell + "click 77 14", "[31/70]"},
        {"the track above the thumb scrolls a page back", farewell + "key End\nclick 77 12",
         "[55/70]"},
        {"the thumb dragged to the bottom shows the last page", farewell + "drag 77 10 77 16",
         "[70/70]"},
        {"a right click closes the article", farewell + "click 40 12 right", "Live with it", 52, 7,
         "0B"},
        // An ANSI picture: a click is a key, and so is a right click, which does not end the
        // submenu.
        {"a click ends a picture", picture + "click 40 12", "#1    Kreel - The Cinders", 50, 6,
         "0B"},
        {"a right click ends a picture", picture + "click 40 12 right", "#1    Kreel - The Cinders",
         50, 6, "0B"},
        // Where the magazine flushes the keyboard the clicks typed ahead go too: after the sound
        // setup, on entering the main menu, at the end of a picture.
        {"a click typed ahead of the title's fade is dropped",
         setup + "key Down 6\nkey Enter\nclick 40 12", "press any key"},
        {"a click typed ahead of the main menu is dropped", title + "key Space\nclick 5 3",
         "c o n t e n t s", 3, 2, "0B"},
        {"a click after the one that ends a picture is dropped",
         picture + "click 40 12\nclick 60 8", "#1    Kreel - The Cinders", 50, 6, "0B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZukrunOutput out = RunZukrun(c.script + "\nidle\necho @after\nscreen\nattrs\n");
        EXPECT_EQ(out.status, 0);
        EXPECT_TRUE(Shows(out, "@after", c.shows));
        if (c.attr == nullptr) continue;
        const std::vector<std::string> lines = After(out, "@after");
        ASSERT_GE(lines.size(), 50u);  // the screen, its attributes (and "exit ...")
        EXPECT_EQ(lines[25 + c.row - 1].substr((c.column - 1) * 2, 2), c.attr)
            << "at column " << c.column << ", row " << c.row;
    }
}

TEST(ZukrunEndToEnd, ClockAfterSleepTellsTheScriptsTime) {
    // The dialogs wait for a key the whole time: the sleeps pass inside that one wait.
    const ZukrunOutput out = RunZukrun("clock\nsleep 1000\nclock\nsleep 250\nclock\n");
    ASSERT_GE(out.lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(out.lines.begin(), out.lines.begin() + 3),
              (std::vector<std::string>{"0", "1000", "1250"}));
}

}  // namespace
