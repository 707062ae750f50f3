// The screenshot key's folder and file names, without a display: the XDG lookup of the pictures
// folder as a table of cases, and names that never replace a file.
#include "frontends/window/screenshot.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "frontends/vga/png.h"

namespace {

namespace fs = std::filesystem;

// Fixture: each test gets its own empty home folder, made under /tmp by mkdtemp and deleted with
// everything in it afterwards.
class Pictures : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/zukpictures.XXXXXX";
        // mkdtemp fills in the XXXXXX of the buffer in place, and the path is copied into home_
        // before the buffer goes out of scope.
        home_ = ::mkdtemp(name);
    }
    void TearDown() override { fs::remove_all(home_); }
    fs::path home_;
};

// One row of the lookup table: the environment the lookup sees, the user-dirs.dirs text to write
// and where, whether Pictures exists, and the folder expected.
struct FolderCase {
    const char* what;
    std::map<std::string, std::string> env;  // "$HOME" in a value is the test's home
    const char* userDirs;                    // the file's text, nullptr for no file
    const char* userDirsIn;                  // its folder under the home
    bool picturesFolder;                     // $HOME/Pictures exists
    const char* want;                        // "$HOME/..." or "$CWD"
};

TEST_F(Pictures, TheFolderIsTheXdgPicturesFolderThenPicturesThenTheCurrentOne) {
    // clang-format off
    const FolderCase cases[] = {
        {"the variable first", {{"XDG_PICTURES_DIR", "/srv/pics"}, {"HOME", "$HOME"}},
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", ".config", true, "/srv/pics"},
        {"a relative variable counts as none", {{"XDG_PICTURES_DIR", "pics"}, {"HOME", "$HOME"}},
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", ".config", true, "$HOME/Bilder"},
        {"the file under $HOME/.config", {{"HOME", "$HOME"}},
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", ".config", true, "$HOME/Bilder"},
        {"the file under $XDG_CONFIG_HOME", {{"HOME", "$HOME"}, {"XDG_CONFIG_HOME", "$HOME/cfg"}},
         "XDG_PICTURES_DIR=\"/srv/shots\"\n", "cfg", false, "/srv/shots"},
        {"the last line of the file counts, spaces and escapes as xdg-user-dirs reads them",
         {{"HOME", "$HOME"}},
         "XDG_PICTURES_DIR=\"$HOME/old\"\n  XDG_PICTURES_DIR = \"$HOME/My \\\"best\\\" \\$shots\"\n",
         ".config", false, "$HOME/My \"best\" $shots"},
        {"$HOME alone is the home", {{"HOME", "$HOME"}},
         "XDG_PICTURES_DIR=\"$HOME\"\n", ".config", true, "$HOME"},
        {"a relative path in the file counts as none", {{"HOME", "$HOME"}},
         "XDG_PICTURES_DIR=\"Bilder\"\nXDG_PICTURES_DIR=\"$HOMEBilder\"\n", ".config", true,
         "$HOME/Pictures"},
        {"no file: $HOME/Pictures", {{"HOME", "$HOME"}}, nullptr, "", true, "$HOME/Pictures"},
        {"no file, no Pictures folder: the current folder", {{"HOME", "$HOME"}}, nullptr, "",
         false, "$CWD"},
        {"no home: the current folder", {}, nullptr, "", false, "$CWD"},
    };
    // clang-format on
    const std::string home = home_.string();
    // Only a leading "$HOME" is replaced, so "$HOME/Bilder" becomes the test home plus "/Bilder";
    // "$CWD" becomes the process's current folder.
    auto expand = [&](std::string text) {
        if (text.rfind("$HOME", 0) == 0) text.replace(0, 5, home);
        if (text == "$CWD") text = fs::current_path().string();
        return text;
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The home is rebuilt for every case, so a Pictures folder or user-dirs file left by the
        // previous case cannot decide this one.
        fs::remove_all(home_);
        fs::create_directories(home_);
        if (c.picturesFolder) fs::create_directories(home_ / "Pictures");
        if (c.userDirs != nullptr) {
            fs::create_directories(home_ / c.userDirsIn);
            // The file text is written unexpanded: its "$HOME" stays literal, so PicturesFolder
            // itself must expand it.
            std::ofstream(home_ / c.userDirsIn / "user-dirs.dirs") << c.userDirs;
        }
        std::map<std::string, std::string> env;
        // A case with no HOME entry leaves the map without it, and the callback then returns
        // nullptr, as getenv does for an unset variable.
        for (const auto& [name, value] : c.env) env[name] = expand(value);
        // The lookup reads variables only through this callback, never the real environment; the
        // returned pointers stay valid while `env` lives, past the call.
        const std::string folder = window::PicturesFolder([&](const char* name) -> const char* {
            const auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(folder, expand(c.want));
    }
}

TEST_F(Pictures, ANewPictureNeverReplacesAFileNorFollowsALink) {
    // tm_year counts from 1900 and tm_mon from 0, so the name shows tm_year + 1900 and tm_mon + 1.
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 14;
    when.tm_hour = 15;
    when.tm_min = 4;
    when.tm_sec = 5;
    // -1 lets mktime work out daylight saving itself, so `at` keeps these wall-clock fields.
    when.tm_isdst = -1;
    // Number 1 adds no suffix; a higher number n adds "-n" before ".png".
    EXPECT_EQ(window::PictureName(when, 1), "zuk3-2026-12-14-15-04-05.png");
    EXPECT_EQ(window::PictureName(when, 3), "zuk3-2026-12-14-15-04-05-3.png");

    const std::time_t at = std::mktime(&when);
    std::vector<std::uint8_t> rgba;
    // A 4x4 RGBA picture whose blue is each pixel's index, so the read-back catches any pixel out
    // of order.
    for (int i = 0; i < 4 * 4; ++i)
        rgba.insert(rgba.end(), {200, 100, static_cast<std::uint8_t>(i), 255});
    const fs::path first = home_ / "zuk3-2026-12-14-15-04-05.png";
    const fs::path second = home_ / "zuk3-2026-12-14-15-04-05-2.png";
    const fs::path third = home_ / "zuk3-2026-12-14-15-04-05-3.png";
    // The first name is taken by a plain file and the second by a link to a file that does not
    // exist; the save must pass over both and use the third.
    std::ofstream(first) << "an older picture";
    fs::create_symlink(home_ / "elsewhere.png", second);
    std::string error;
    // With a slash at the end of the folder or without, the same names.
    EXPECT_EQ(window::SaveNewPicture(home_.string() + "/", at, rgba.data(), 4, 4, error),
              third.string())
        << error;
    std::ifstream older(first);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "an older picture");
    // The link's target still does not exist, so the save did not write through the link.
    EXPECT_FALSE(fs::exists(home_ / "elsewhere.png"));
    std::vector<std::uint8_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(vga::ReadPng(third.string(), back, w, h, error)) << error;
    EXPECT_EQ(back, rgba);

    // In a missing folder nothing is saved: the result is empty and the error names the first name
    // tried, followed by the system's message.
    const std::string missing = (home_ / "no such folder").string();
    EXPECT_EQ(window::SaveNewPicture(missing, at, rgba.data(), 4, 4, error), "");
    EXPECT_EQ(error, missing + "/zuk3-2026-12-14-15-04-05.png: No such file or directory");
}

}  // namespace
