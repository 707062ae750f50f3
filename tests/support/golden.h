// Golden screens: an expected screen is 25 rows of text, 25 rows of attributes and the cursor,
// kept in tests/golden/NAME.screen. A mismatch reports only the rows that differ. Run a test with
// ZUK_UPDATE_GOLDEN=1 to write the current screen as the new golden file.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zuktest {

// The screen as it is now, in the golden file's layout.
std::string CurrentScreen();

// Compares the screen now with the golden file `name`.
::testing::AssertionResult MatchesGolden(const std::string& name);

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
