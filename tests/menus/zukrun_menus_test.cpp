// The menus end to end through the zukrun tool, on the built issue folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> RunZukrun(const std::string& script) {
    const std::string path = ::testing::TempDir() + "menus_end_to_end.zukrun";
    std::ofstream(path) << script;
    const std::string command = std::string(ZUKRUN) + " -C " + ZUK_ISSUE_DIR + " " + path;
    std::vector<std::string> lines;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char buffer[1024];
        std::string line;
        while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
            line += buffer;
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                lines.push_back(line);
                line.clear();
            }
        }
        ::pclose(out);
    }
    return lines;
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The lines after the marker `echo NAME`.
std::vector<std::string> After(const std::vector<std::string>& lines, const std::string& marker,
                               int count) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == marker) {
            return std::vector<std::string>(
                lines.begin() + static_cast<long>(i) + 1,
                lines.begin() + static_cast<long>(std::min(lines.size(), i + 1 + count)));
        }
    }
    return {};
}

TEST(MenusEndToEnd, IntoTheArticlesToTheFarewellLetterAndOutToTheClosingPicture) {
    const std::vector<std::string> out = RunZukrun(
        "idle\nkey Down 6\nkey Enter\nidle\nkey Space\nidle\n"  // No Sound, then past the title
        "key Down\nkey Enter\nkey Down 2\nidle\n"  // Articles, down to the farewell letter
        "echo @farewell\nscreen\nattrs\n"
        "key Esc\nidle\necho @main\nattrs\n"
        "key Esc\nidle\necho @closing\nscreen\ncursor\n");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "exit 0");

    const std::vector<std::string> farewell = After(out, "@farewell", 50);
    ASSERT_EQ(farewell.size(), 50u);
    EXPECT_NE(farewell[6].find("  SW's farewell letter  "), std::string::npos);  // row 7
    const std::string& attrs = farewell[25 + 6];
    EXPECT_EQ(attrs.substr(51 * 2, 22 * 2), Repeated("0B", 22));  // columns 52-73 highlighted
    EXPECT_EQ(attrs.substr(73 * 2, 2 * 2), "0808");  // the normal label's two trailing blanks

    const std::vector<std::string> main = After(out, "@main", 25);
    ASSERT_EQ(main.size(), 25u);
    EXPECT_EQ(main[2].substr(1 * 2, 14 * 2), Repeated("0B", 14));  // "    Articles  " again

    const std::vector<std::string> closing = After(out, "@closing", 26);
    ASSERT_EQ(closing.size(), 26u);
    EXPECT_EQ(closing[23], std::string(80, ' '));
    EXPECT_EQ(closing[24], std::string(80, ' '));
    EXPECT_EQ(closing[25], "cursor 1 24 6 7 visible");
}

TEST(ZukrunScript, ClockAfterSleepTellsTheScriptsTime) {
    // The dialogs wait for a key the whole time: the sleeps pass inside that one wait.
    const std::vector<std::string> out = RunZukrun("clock\nsleep 1000\nclock\nsleep 250\nclock\n");
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 3),
              (std::vector<std::string>{"0", "1000", "1250"}));
}

}  // namespace
