// The README's gallery stays true: the scripts that made docs/screens/*.png and *.gif run again
// through zukrun, and every picture they write must equal the committed one pixel for pixel,
// every animation frame for frame. And zukrun's `shot` at other scales, in 4:3 and with the CRT
// look, against the scaler; its `gif` against its shots and the emulated clock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/vga/gif.h"
#include "frontends/vga/png.h"
#include "frontends/vga/scale.h"
#include "frontends/vga/vga.h"

namespace {

namespace fs = std::filesystem;

// The files the `shot` and `gif` lines of the scripts write, relative to the top of the source
// tree, with the script that writes each.
std::vector<std::pair<std::string, fs::path>> OutputsOf(const std::vector<fs::path>& scripts) {
    std::vector<std::pair<std::string, fs::path>> outputs;
    for (const fs::path& script : scripts) {
        std::ifstream in(script);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("shot ", 0) == 0) outputs.push_back({line.substr(5), script});
            if (line.rfind("gif ", 0) == 0 && line != "gif end")
                outputs.push_back({line.substr(4), script});
        }
    }
    return outputs;
}

// Where two pictures of `width` x `height` RGBA pixels first differ, or "" when they are the same.
std::string PixelDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                            int width) {
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); i += 4) {
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
            if (differ++ == 0) first = i / 4;
        }
    }
    if (differ == 0) return "";
    const auto x = static_cast<int>(first % static_cast<std::size_t>(width));
    const auto y = static_cast<int>(first / static_cast<std::size_t>(width));
    return std::to_string(differ) + " pixels differ, the first in cell column " +
           std::to_string(x / 9 + 1) + ", row " + std::to_string(y / 16 + 1);
}

std::string SizeDifference(int aw, int ah, int bw, int bh) {
    if (aw == bw && ah == bh) return "";
    return "size " + std::to_string(aw) + "x" + std::to_string(ah) + ", committed " +
           std::to_string(bw) + "x" + std::to_string(bh);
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
    if (const std::string size = SizeDifference(aw, ah, bw, bh); !size.empty()) return size;
    return PixelDifference(a, b, aw);
}

// Where two animations first differ, frame by frame (the picture after each, its delay), or ""
// when they are the same.
std::string CompareAnimation(const fs::path& got, const fs::path& want) {
    vga::GifReader a, b;
    std::string error;
    if (!a.Open(got.string(), error) || !b.Open(want.string(), error)) return error;
    if (const std::string size = SizeDifference(a.width(), a.height(), b.width(), b.height());
        !size.empty())
        return size;
    if (a.loops() != b.loops()) return "it loops differently";
    vga::GifFrame fa, fb;
    for (int frame = 0;; ++frame) {
        const bool moreA = a.Next(fa, error), moreB = b.Next(fb, error);
        if (!error.empty()) return error;
        if (moreA != moreB) {
            return std::to_string(a.frameCount()) + " frames, committed " +
                   std::to_string(b.frameCount());
        }
        if (!moreA) return "";
        const std::string where = "frame " + std::to_string(frame) + ": ";
        if (fa.delayCentis != fb.delayCentis) {
            return where + "delay " + std::to_string(fa.delayCentis) + ", committed " +
                   std::to_string(fb.delayCentis);
        }
        if (const std::string pixels = PixelDifference(a.picture(), b.picture(), a.width());
            !pixels.empty())
            return where + pixels;
    }
}

// The scripts of the README's pictures and animations.
std::vector<fs::path> GalleryScripts(const fs::path& folder) {
    std::vector<fs::path> scripts;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".zukrun") scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

TEST(Gallery, TheScriptsStillMakeEveryCommittedPictureAndAnimation) {
    const fs::path source = ZUK_SOURCE_DIR;
    const std::vector<fs::path> scripts = GalleryScripts(source / "docs/screens");
    const std::vector<std::pair<std::string, fs::path>> outputs = OutputsOf(scripts);
    ASSERT_FALSE(outputs.empty());

    char name[] = "/tmp/zukgallery.XXXXXX";
    const fs::path work = ::mkdtemp(name);
    fs::create_directories(work / "docs/screens");
    for (const fs::path& script : scripts) {
        const std::string command = "cd '" + work.string() +
                                    "' && '" ZUKRUN_PATH "' -C '" ZUK_ISSUE_DIR "' '" +
                                    script.string() + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::set<std::string> made;
    for (const auto& [output, script] : outputs) {
        made.insert(fs::path(output).filename().string());
        const bool animation = fs::path(output).extension() == ".gif";
        EXPECT_EQ(animation ? CompareAnimation(work / output, source / output)
                            : Compare(work / output, source / output),
                  "")
            << output << " is no longer what " << script.filename().string()
            << " makes: run `make gallery` and look at it";
        // The README shows it: the page must stay light.
        if (animation) {
            EXPECT_LE(fs::file_size(source / output), 1u << 20) << output;
        }
    }
    // And no picture or animation in the folder is left over from an older script.
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "docs/screens")) {
        const fs::path& path = entry.path();
        if (path.extension() == ".png" || path.extension() == ".gif") {
            EXPECT_TRUE(made.count(path.filename().string()))
                << path << " is not made by a script of docs/screens";
        }
    }
    fs::remove_all(work);
}

std::string ReadText(const fs::path& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// Runs zukrun on `script` in `work`; returns its exit status, with its error output in `said` and
// its standard output in `printed`.
int RunZukrun(const fs::path& work, const std::string& script, std::string& said,
              std::string* printed = nullptr) {
    std::ofstream(work / "script.zukrun") << script;
    const std::string command = "cd '" + work.string() +
                                "' && '" ZUKRUN_PATH "' -C '" ZUK_ISSUE_DIR
                                "' script.zukrun >printed 2>said";
    const int status = std::system(command.c_str());
    said = ReadText(work / "said");
    if (printed != nullptr) *printed = ReadText(work / "printed");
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

// A recording through the setup screen, a second of its fade-out and the title picture: at each
// moment a shot was taken, the frame on show then is the shot, and the delays add up to the
// clock's time. (The cursor's phases: GifRecording.TheCursorBlinksInThePhaseOfEachMoment.)
TEST(Gif, FramesAreTheShotsOfTheirMomentsAndTheDelaysAddUpToTheClock) {
    char name[] = "/tmp/zukgif.XXXXXX";
    const fs::path work = ::mkdtemp(name);
    std::string said, printed;
    // The shots are taken 10 ms or more from any change: the fade-out's steps are 3/70 s apart,
    // and this shot comes 21 ms after one.
    ASSERT_EQ(RunZukrun(work,
                        "gif rec.gif\nsleep 500\nclock\nshot setup.png\nsleep 10\n"
                        "key Down 6\nkey Enter\nsleep 1010\nclock\nshot fading.png\n"
                        "idle\nsleep 200\nclock\nshot title.png\nsleep 50\ngif end\nclock\n",
                        said, &printed),
              0)
        << said;
    EXPECT_EQ(said, "");
    // Nothing but the clock's lines: the recording prints nothing.
    std::istringstream lines(printed);
    std::vector<int> moments;
    for (std::string line; std::getline(lines, line) && line != "exit running";)
        moments.push_back(std::stoi(line));
    ASSERT_EQ(moments.size(), 4u) << printed;
    const int end = moments.back();
    moments.pop_back();

    vga::GifReader gif;
    std::string error;
    ASSERT_TRUE(gif.Open((work / "rec.gif").string(), error)) << error;
    EXPECT_EQ(gif.loops(), 0);
    std::vector<std::vector<std::uint8_t>> at(moments.size());  // the frame on show at each
    int shownFrom = 0;                                          // in 1/100 s
    vga::GifFrame frame;
    while (gif.Next(frame, error)) {
        EXPECT_GE(frame.delayCentis, 2);
        for (std::size_t i = 0; i < moments.size(); ++i) {
            if (moments[i] >= shownFrom * 10 && moments[i] < (shownFrom + frame.delayCentis) * 10)
                at[i] = gif.picture();
        }
        shownFrom += frame.delayCentis;
    }
    EXPECT_EQ(error, "");
    EXPECT_GT(gif.frameCount(), 30);  // the fade-out steps
    // The clock counts whole ms: the delays are the time within 1/100 s, and the 3 s hold.
    EXPECT_NEAR(shownFrom, end / 10.0 + 300, 1.0);
    const char* shots[] = {"setup.png", "fading.png", "title.png"};
    for (std::size_t i = 0; i < moments.size(); ++i) {
        std::vector<std::uint8_t> shot;
        int w = 0, h = 0;
        ASSERT_TRUE(vga::ReadPng((work / shots[i]).string(), shot, w, h, error)) << error;
        EXPECT_EQ(PixelDifference(at[i], shot, w), "") << shots[i];
    }
    fs::remove_all(work);
}

TEST(Gif, AScaledRecordingIsTheScaledShotAndMistakesAreSaid) {
    char name[] = "/tmp/zukgif.XXXXXX";
    const fs::path work = ::mkdtemp(name);
    std::string said;
    ASSERT_EQ(RunZukrun(work,
                        "key Down 6\nkey Enter\nidle\n"
                        "gif --scale 2 --aspect=4:3 --crt big.gif\nshot --scale 2 --aspect=4:3 "
                        "--crt big.png\nsleep 100\n",  // ended with the program
                        said),
              0)
        << said;
    vga::GifReader gif;
    std::string error;
    ASSERT_TRUE(gif.Open((work / "big.gif").string(), error)) << error;
    vga::GifFrame frame;
    ASSERT_TRUE(gif.Next(frame, error)) << error;
    std::vector<std::uint8_t> shot;
    int w = 0, h = 0;
    ASSERT_TRUE(vga::ReadPng((work / "big.png").string(), shot, w, h, error)) << error;
    EXPECT_EQ(std::make_pair(gif.width(), gif.height()), std::make_pair(1440, 1080));
    EXPECT_EQ(PixelDifference(gif.picture(), shot, w), "");

    // clang-format off
    const std::pair<std::string, std::string> bad[] = {
        {"gif end\n",                "script.zukrun:1: gif end: no gif is being recorded"},
        {"gif a.gif\ngif b.gif\n",    "script.zukrun:2: a gif is being recorded: gif end first"},
        {"gif --scale 9 a.gif\n",    "script.zukrun:1: --scale takes a whole number from 1 to 8"},
        {"gif --aspect=16:9 a.gif\n", "script.zukrun:1: unknown gif option '--aspect=16:9'"},
        {"gif\n",                    "script.zukrun:1: gif [--scale N] [--aspect=4:3] [--crt] FILE.gif"},
        {"gif no/such/folder/a.gif\n", "zukrun: " + (work / "no/such/folder/a.gif").string() +
                                       ": No such file or directory"},
    };
    // clang-format on
    for (const auto& [script, message] : bad) {
        EXPECT_EQ(RunZukrun(work, script, said), 2) << script;
        EXPECT_NE(said.find(message), std::string::npos) << script << ": " << said;
    }
    EXPECT_FALSE(fs::exists(work / "a.gif"));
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
