// Golden screens: an expected screen kept in tests/golden/NAME.screen as
//   25 rows of text (CP437 shown as Unicode),
//   "attrs" and a legend of one symbol per attribute byte on the screen, "attrs a=07 b=1F ...",
//   25 rows of 80 symbols, one per cell,
//   the cursor line ("cursor COL ROW START END visible|hidden").
// Symbols are given in the order of their attribute bytes: a-z, A-Z, 0-9, then punctuation. A
// screen with more distinct attributes than symbols keeps them as "attrs hex" and 25 rows of 160
// hex digits. A mismatch reports only the rows that differ. Each golden file has one owner, the
// test that calls MatchesGolden for it; run that test with ZUK_UPDATE_GOLDEN=1 to write the current
// screen as the new golden file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuktest {

// The screen as it is now, in the golden file's layout.
std::string CurrentScreen();

// Compares the screen now with the golden file `name`, which this test owns: with
// ZUK_UPDATE_GOLDEN=1 it writes the screen as the file instead.
::testing::AssertionResult MatchesGolden(const std::string& name);

// Compares the screen now with the golden file `name` that another test owns; never writes it.
::testing::AssertionResult MatchesGoldenReadOnly(const std::string& name);

// The 25 text rows of the golden file `name` (empty when it cannot be read).
std::vector<std::string> GoldenTextRows(const std::string& name);

// A temporary directory made the current directory for the life of the object (the issue folder
// of a test run); files can be written into it.
class TempIssueDir {
  public:
    TempIssueDir();
    ~TempIssueDir();
    TempIssueDir(const TempIssueDir&) = delete;
    TempIssueDir& operator=(const TempIssueDir&) = delete;
    const std::string& path() const { return path_; }
    void Write(const std::string& name, const std::string& bytes) const;
    void Remove(const std::string& name) const;

  private:
    std::string path_;
    std::string previous_;
};

}  // namespace zuktest
