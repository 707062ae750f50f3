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

TEST(ZukrunEndToEnd, ClockAfterSleepTellsTheScriptsTime) {
    // The dialogs wait for a key the whole time: the sleeps pass inside that one wait.
    const ZukrunOutput out = RunZukrun("clock\nsleep 1000\nclock\nsleep 250\nclock\n");
    ASSERT_GE(out.lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(out.lines.begin(), out.lines.begin() + 3),
              (std::vector<std::string>{"0", "1000", "1250"}));
}

}  // namespace
