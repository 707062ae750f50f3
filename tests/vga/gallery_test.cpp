// The README's gallery stays true: the script that made docs/screens/*.png runs again through
// zukrun, and every picture it writes must equal the committed one pixel for pixel. And zukrun's
// `shot` at other scales, in 4:3 and with the CRT look, against the scaler.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/vga/png.h"
#include "frontends/vga/scale.h"
#include "frontends/vga/vga.h"

namespace {

namespace fs = std::filesystem;

// The files the script's `shot` lines write, relative to the top of the source tree.
std::vector<std::string> ShotsOf(const fs::path& script) {
    std::vector<std::string> shots;
    std::ifstream in(script);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("shot ", 0) == 0) shots.push_back(line.substr(5));
    }
    return shots;
}

// Where two pictures first differ, or "" when they are the same.
std::string Compare(const fs::path& got, const fs::path& want) {
    std::vector<std::uint8_t> a, b;
    int aw = 0, ah = 0, bw = 0, bh = 0;
    std::string error;
    if (!vga::ReadPng(got.string(), a, aw, ah, error) ||
        !vga::ReadPng(want.string(), b, bw, bh, error)) {
        return error;
    }
    if (aw != bw || ah != bh) {
        return "size " + std::to_string(aw) + "x" + std::to_string(ah) + ", committed " +
               std::to_string(bw) + "x" + std::to_string(bh);
    }
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
            if (differ++ == 0) first = i / 4;
        }
    }
    if (differ == 0) return "";
    const auto x = static_cast<int>(first % static_cast<std::size_t>(aw));
    const auto y = static_cast<int>(first / static_cast<std::size_t>(aw));
    return std::to_string(differ) + " pixels differ, the first in cell column " +
           std::to_string(x / 9 + 1) + ", row " + std::to_string(y / 16 + 1);
}

TEST(Gallery, TheScriptStillMakesEveryCommittedPicture) {
    const fs::path source = ZUK_SOURCE_DIR;
    const fs::path script = source / "docs/screens/gallery.zukrun";
    const std::vector<std::string> shots = ShotsOf(script);
    ASSERT_FALSE(shots.empty());

    char name[] = "/tmp/zukgallery.XXXXXX";
    const fs::path work = ::mkdtemp(name);
    fs::create_directories(work / "docs/screens");
    const std::string command = "cd '" + work.string() +
                                "' && '" ZUKRUN_PATH "' -C '" ZUK_ISSUE_DIR "' '" +
                                script.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::set<std::string> made;
    for (const std::string& shot : shots) {
        made.insert(fs::path(shot).filename().string());
        EXPECT_EQ(Compare(work / shot, source / shot), "")
            << shot << " is no longer what the script makes: run `make gallery` and look at it";
    }
    // And no picture in the folder is left over from an older script.
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "docs/screens")) {
        if (entry.path().extension() == ".png") {
            EXPECT_TRUE(made.count(entry.path().filename().string()))
                << entry.path() << " is not made by gallery.zukrun";
        }
    }
    fs::remove_all(work);
}

// Runs zukrun on `script` in `work`; returns its exit status, with its error output in `said`.
int RunZukrun(const fs::path& work, const std::string& script, std::string& said) {
    std::ofstream(work / "script.zukrun") << script;
    const std::string command = "cd '" + work.string() +
                                "' && '" ZUKRUN_PATH "' -C '" ZUK_ISSUE_DIR
                                "' script.zukrun >/dev/null 2>said";
    const int status = std::system(command.c_str());
    std::ostringstream text;
    text << std::ifstream(work / "said").rdbuf();
    said = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Shot, ScaledShotsAreTheScalersPictureOfTheScreenAndBadOptionsAreRefused) {
    char name[] = "/tmp/zukshot.XXXXXX";
    const fs::path work = ::mkdtemp(name);
    std::string said;
    ASSERT_EQ(RunZukrun(work,
                        "key Down 6\nkey Enter\nidle\nshot plain.png\n"
                        "shot --scale 3 --aspect=4:3 --crt big.png\nshot --crt one.png\n",
                        said),
              0)
        << said;
    EXPECT_NE(said.find("script.zukrun:6: --crt draws no scanlines at scale 1"), std::string::npos)
        << said;
    std::vector<std::uint8_t> plain, big, one;
    int w = 0, h = 0, bw = 0, bh = 0, ow = 0, oh = 0;
    std::string error;
    ASSERT_TRUE(vga::ReadPng((work / "plain.png").string(), plain, w, h, error)) << error;
    ASSERT_TRUE(vga::ReadPng((work / "big.png").string(), big, bw, bh, error)) << error;
    ASSERT_TRUE(vga::ReadPng((work / "one.png").string(), one, ow, oh, error)) << error;
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(720, 400));
    EXPECT_EQ(std::make_pair(bw, bh), std::make_pair(2160, 1620));
    const vga::Look look{3, true, true};
    std::vector<std::uint8_t> want(big.size());
    vga::ScaleFrame(look, plain.data(), want.data());
    EXPECT_TRUE(big == want);
    EXPECT_TRUE(one == plain);  // the CRT look at scale 1: the plain picture

    // clang-format off
    const std::pair<const char*, const char*> bad[] = {
        {"shot --scale 0 a.png",  "--scale takes a whole number from 1 to 8"},
        {"shot --scale 9 a.png",  "--scale takes a whole number from 1 to 8"},
        {"shot --scale x a.png",  "--scale takes a whole number from 1 to 8"},
        {"shot --aspect=16:9 a.png", "unknown shot option '--aspect=16:9'"},
        {"shot --crt",            "shot [--scale N] [--aspect=4:3] [--crt] FILE.png"},
    };
    // clang-format on
    for (const auto& [line, message] : bad) {
        EXPECT_EQ(RunZukrun(work, std::string(line) + "\n", said), 2) << line;
        EXPECT_NE(said.find(std::string("script.zukrun:1: ") + message), std::string::npos)
            << line << ": " << said;
    }
    EXPECT_FALSE(fs::exists(work / "a.png"));
    fs::remove_all(work);
}

TEST(Png, WhatIsWrittenReadsBackTheSameWithManyColoursOrFew) {
    char name[] = "/tmp/zukpng.XXXXXX";
    const fs::path work = ::mkdtemp(name);
    for (int colours : {16, 4096}) {  // a palette file, and a true-colour one
        std::vector<std::uint8_t> rgba(64 * 64 * 4);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            const std::size_t n = (i / 4) % static_cast<std::size_t>(colours);
            rgba[i] = static_cast<std::uint8_t>(n * 16);
            rgba[i + 1] = static_cast<std::uint8_t>(n >> 4);
            rgba[i + 2] = static_cast<std::uint8_t>(n * 7);
            rgba[i + 3] = 255;
        }
        const std::string path = (work / "picture.png").string();
        std::string error;
        ASSERT_TRUE(vga::WritePng(path, rgba.data(), 64, 64, error)) << error;
        std::vector<std::uint8_t> back;
        int w = 0, h = 0;
        ASSERT_TRUE(vga::ReadPng(path, back, w, h, error)) << error;
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 64);
        EXPECT_EQ(back, rgba) << colours << " colours";
    }
    std::string error;
    EXPECT_FALSE(vga::WritePng((work / "no/such/folder.png").string(),
                               std::vector<std::uint8_t>(4, 0).data(), 1, 1, error));
    EXPECT_NE(error.find("no/such/folder.png"), std::string::npos);
    fs::remove_all(work);
}

}  // namespace
