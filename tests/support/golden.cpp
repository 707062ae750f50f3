#include "tests/support/golden.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "control/main_sequence.h"
#include "frontends/headless/headless.h"

namespace zuktest {

namespace {
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
}  // namespace

std::string CurrentScreen() {
    std::string out;
    for (const std::string& row : headless::ScreenRows()) out += row + "\n";
    for (const std::string& row : headless::AttrRows()) out += row + "\n";
    out += headless::CursorText() + "\n";
    return out;
}

::testing::AssertionResult MatchesGolden(const std::string& name) {
    const std::string path = std::string(ZUK_GOLDEN_DIR) + "/" + name + ".screen";
    const std::string actual = CurrentScreen();
    if (const char* update = std::getenv("ZUK_UPDATE_GOLDEN");
        update != nullptr && *update == '1') {
        std::ofstream(path, std::ios::binary) << actual;
        return ::testing::AssertionSuccess();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure()
               << "no golden screen " << path << " (run with ZUK_UPDATE_GOLDEN=1)";
    std::stringstream expected;
    expected << in.rdbuf();
    if (expected.str() == actual) return ::testing::AssertionSuccess();
    const std::vector<std::string> want = SplitLines(expected.str());
    const std::vector<std::string> got = SplitLines(actual);
    auto failure = ::testing::AssertionFailure();
    failure << "screen differs from " << name << ".screen:\n";
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "<missing>";
        const std::string g = i < got.size() ? got[i] : "<missing>";
        if (w == g) continue;
        const std::string what = i < 25   ? "row " + std::to_string(i + 1)
                                 : i < 50 ? "attrs of row " + std::to_string(i - 24)
                                          : "cursor";
        failure << what << "\n  want: " << w << "\n  got:  " << g << "\n";
    }
    return failure;
}

TempIssueDir::TempIssueDir() {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    std::string pattern = (std::filesystem::temp_directory_path() / "zuktest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    if (!path_.empty() && ::chdir(path_.c_str()) != 0) path_.clear();
}

TempIssueDir::~TempIssueDir() {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) {
    }
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void TempIssueDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
}

void TempIssueDir::Remove(const std::string& name) const {
    std::error_code ignored;
    std::filesystem::remove(path_ + "/" + name, ignored);
}

}  // namespace zuktest

namespace {

// Frees what a test's program left behind (snapshots, buffers), so that every test ends clean
// under the leak checker.
class ResetAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { control::ResetProgramState(); }
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAfterEachTest);
    return true;
}();

}  // namespace
