// The GIF recorder as a unit: made-up screens shown at chosen emulated times, the file read back
// frame by frame. When frames start, how long each stands, what the end does, what each frame
// stores, and a file that cannot be written.
#include "frontends/vga/gif.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "frontends/vga/vga.h"
#include "platform/display.h"

namespace {

namespace fs = std::filesystem;
using platform::kNanosPerMs;
using platform::Nanos;

// Screen `n`: every cell the letter 'A' + n, grey on black, the cursor hidden.
platform::DisplayState Screen(int n) {
    platform::DisplayState screen;
    for (int i = 0; i < platform::kPageCells; ++i) {
        screen.page[i * 2] = static_cast<std::uint8_t>('A' + n);
        screen.page[i * 2 + 1] = 0x07;
    }
    screen.colors[7] = platform::Rgb{42, 42, 42};
    screen.cursor = platform::CursorState{1, 1, 14, 0};
    return screen;
}

std::vector<std::uint8_t> Picture(const platform::DisplayState& screen,
                                  platform::Phase phase = {}) {
    std::vector<std::uint8_t> rgba(vga::kFrameBytes);
    vga::Render(screen, phase, rgba.data());
    return rgba;
}

class GifRecording : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/zukgif.XXXXXX";
        dir_ = ::mkdtemp(name);
        path_ = (dir_ / "a.gif").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Records `shown` (each screen from its time on, in ms) until `stopMs`, and reads it back.
    void Record(const std::vector<std::pair<double, platform::DisplayState>>& shown, double stopMs,
                vga::Look look = {}) {
        vga::GifRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.Start(path_, look, At(shown[0].first), shown[0].second, error))
            << error;
        for (std::size_t i = 1; i < shown.size(); ++i)
            recorder.Show(At(shown[i].first), shown[i].second);
        ASSERT_TRUE(recorder.Stop(At(stopMs), error)) << error;
        ReadBack();
    }

    void ReadBack() {
        vga::GifReader reader;
        std::string error;
        ASSERT_TRUE(reader.Open(path_, error)) << error;
        EXPECT_EQ(reader.loops(), 0);
        frames_.clear();
        pictures_.clear();
        vga::GifFrame frame;
        while (reader.Next(frame, error)) {
            frames_.push_back(frame);
            pictures_.push_back(reader.picture());
        }
        EXPECT_EQ(error, "");
    }

    std::vector<int> Delays() const {
        std::vector<int> delays;
        for (const vga::GifFrame& frame : frames_) delays.push_back(frame.delayCentis);
        return delays;
    }

    // An emulated time in ms from a start well after 0, as a recording starts in a run.
    static Nanos At(double ms) {
        return 5 * platform::kNanosPerSecond + static_cast<Nanos>(ms * kNanosPerMs);
    }

    fs::path dir_;
    std::string path_;
    std::vector<vga::GifFrame> frames_;
    std::vector<std::vector<std::uint8_t>> pictures_;
};

// What the display showed when (screen numbers from ms on), and the frames that must come of it:
// their screens and delays, the last with the 3 s hold.
struct TimingCase {
    const char* what;
    std::vector<std::pair<double, int>> shown;
    double stopMs;
    std::vector<int> screens;
    std::vector<int> delays;
};

TEST_F(GifRecording, FramesStartAtChangesAtMostFiftyASecondAndTheDelaysAddUpToTheTime) {
    std::vector<std::pair<double, int>> every5ms;
    for (int i = 0; i < 20; ++i) every5ms.push_back({i * 5.0, i});
    std::vector<std::pair<double, int>> sameAgain;
    for (int i = 0; i < 100; ++i) sameAgain.push_back({i * 10.0, 0});
    // clang-format off
    const TimingCase cases[] = {
        {"25 ms apart: each its frame, delays 3 and 2 in turn, never rounded up together",
         {{0, 0}, {25, 1}, {50, 0}, {75, 1}, {100, 0}, {125, 1}, {150, 0}, {175, 1}}, 200,
         {0, 1, 0, 1, 0, 1, 0, 1}, {3, 2, 3, 2, 3, 2, 3, 2 + 300}},
        {"5 ms apart: a frame each 20 ms, showing the screen of that moment",
         every5ms, 100, {0, 4, 8, 12, 16}, {2, 2, 2, 2, 2 + 300}},
        {"a change undone within 20 ms is left out",
         {{0, 0}, {5, 1}, {10, 0}}, 100, {0}, {10 + 300}},
        {"the same screen shown again and again is one frame",
         sameAgain, 1000, {0}, {100 + 300}},
        {"a change 6 ms into a frame waits until that frame has stood 20 ms",
         {{0, 0}, {20, 1}, {26, 2}}, 100, {0, 1, 2}, {2, 2, 6 + 300}},
        {"a last frame shorter than 2/100 s merges into the one before",
         {{0, 0}, {500, 1}}, 512, {0}, {51 + 300}},
        {"a last frame of 2/100 s stays",
         {{0, 0}, {500, 1}}, 520, {0, 1}, {50, 2 + 300}},
        {"what is drawn at the moment the recording stops is not in it",
         {{0, 0}, {1000, 1}}, 1000, {0}, {100 + 300}},
        {"what is drawn at the moment it starts is",
         {{0, 0}, {0, 1}, {0, 2}}, 100, {2}, {10 + 300}},
        {"a recording of no time is the screen, held",
         {{0, 0}}, 0, {0}, {300}},
        {"a stretch longer than a GIF delay holds goes on in frames that change nothing",
         {{0, 0}}, 700000, {0, 0}, {65535, 70000 + 300 - 65535}},
    };
    // clang-format on
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<double, platform::DisplayState>> shown;
        for (const auto& [ms, n] : c.shown) shown.push_back({ms, Screen(n)});
        Record(shown, c.stopMs);
        EXPECT_EQ(Delays(), c.delays);
        ASSERT_EQ(pictures_.size(), c.screens.size());
        for (std::size_t i = 0; i < c.screens.size(); ++i)
            EXPECT_TRUE(pictures_[i] == Picture(Screen(c.screens[i]))) << "frame " << i;
    }
}

// A change at every retrace, as a fade makes them: 50 frames a second, none under 2/100 s, which
// a browser would show for 1/10 s.
TEST_F(GifRecording, NoFrameIsShorterThanTwoHundredthsAfterRounding) {
    std::vector<std::pair<double, platform::DisplayState>> shown;
    for (int i = 0; i < 70; ++i) shown.push_back({i * 1000.0 / 70, Screen(i % 5)});
    Record(shown, 1000);
    int sum = 0;
    for (int delay : Delays()) {
        EXPECT_GE(delay, 2);
        sum += delay;
    }
    EXPECT_EQ(sum, 100 + 300);
    EXPECT_EQ(frames_.size(), 50u);
}

// The cursor blinks without any change of the display: a frame at each of its phases, the cursor
// in the phase of that moment.
TEST_F(GifRecording, TheCursorBlinksInThePhaseOfEachMoment) {
    platform::DisplayState screen = Screen(0);
    screen.cursor = platform::CursorState{10, 5, 6, 7};
    const Nanos start = At(0), stop = At(1000);
    Record({{0, screen}}, 1000);
    std::vector<Nanos> starts{start};
    for (Nanos t = platform::NextPhaseChange(start); t < stop; t = platform::NextPhaseChange(t))
        starts.push_back(t);
    ASSERT_EQ(frames_.size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_TRUE(pictures_[i] == Picture(screen, platform::PhaseAt(starts[i]))) << "frame " << i;
        if (i > 0) {  // a toggle stores the cursor's cell at most
            EXPECT_LE(frames_[i].width, vga::kCellWidth);
            EXPECT_LE(frames_[i].height, vga::kCellHeight);
        }
    }
    EXPECT_NE(pictures_[0], pictures_[1]);
}

TEST_F(GifRecording, EachFrameStoresWhatChangedInItsOwnColours) {
    platform::DisplayState first = Screen(0);
    first.page[(11 * 80 + 39) * 2 + 1] = 0x04;  // a red letter at (40, 12)
    first.colors[4] = platform::Rgb{42, 0, 0};
    platform::DisplayState letter = first;
    letter.page[(4 * 80 + 9) * 2] = 'Z';  // cell (10, 5)
    platform::DisplayState faded = letter;
    faded.colors[7] = platform::Rgb{21, 21, 21};  // a fade step
    Record({{0, first}, {100, letter}, {200, faded}}, 300);
    ASSERT_EQ(frames_.size(), 3u);
    EXPECT_EQ(frames_[0].width * frames_[0].height, vga::kFrameWidth * vga::kFrameHeight);
    // The letter: inside its cell, in its two colours.
    EXPECT_GE(frames_[1].left, 9 * vga::kCellWidth);
    EXPECT_LE(frames_[1].left + frames_[1].width, 10 * vga::kCellWidth);
    EXPECT_GE(frames_[1].top, 4 * vga::kCellHeight);
    EXPECT_LE(frames_[1].top + frames_[1].height, 5 * vga::kCellHeight);
    EXPECT_EQ(frames_[1].colors, 2);
    // The fade step: the new grey; the black and the red left as they were (transparent).
    EXPECT_EQ(frames_[2].colors, 2);
    EXPECT_GT(frames_[2].width, 40 * vga::kCellWidth);
    EXPECT_TRUE(pictures_[1] == Picture(letter));
    EXPECT_TRUE(pictures_[2] == Picture(faded));
}

// All 16 colours on screen, with the CRT look's scanlines at scale 2: 32 colours, each frame its
// own table, and the frames the scaler's picture of the screen.
TEST_F(GifRecording, AScaledRecordingIsTheScalersPictureInAtMostThirtyTwoColours) {
    platform::DisplayState colourful = Screen(0);
    for (int i = 0; i < platform::kPageCells; ++i)
        colourful.page[i * 2 + 1] = static_cast<std::uint8_t>(i % 128);
    for (int c = 0; c < 16; ++c)
        colourful.colors[c] = platform::Rgb{static_cast<std::uint8_t>(c * 4), 10, 63};
    const vga::Look look{2, true, true};
    Record({{0, colourful}, {100, Screen(1)}}, 200, look);
    ASSERT_EQ(frames_.size(), 2u);
    EXPECT_EQ(frames_[0].colors, 32);
    EXPECT_EQ(frames_[1].colors, 4);  // grey and black, and their darker rows
    std::vector<std::uint8_t> want(static_cast<std::size_t>(vga::OutputWidth(look)) *
                                   vga::OutputHeight(look) * 4);
    vga::ScaleFrame(look, Picture(colourful).data(), want.data());
    EXPECT_TRUE(pictures_[0] == want);
}

TEST_F(GifRecording, AFileThatCannotBeWrittenIsSaidAndLeavesNothing) {
    vga::GifRecorder recorder;
    std::string error;
    const std::string missing = (dir_ / "no/such/folder.gif").string();
    EXPECT_FALSE(recorder.Start(missing, {}, 0, Screen(0), error));
    EXPECT_EQ(error, missing + ": No such file or directory");
    EXPECT_FALSE(recorder.recording());
    // A device that takes no bytes (a node of /dev/full's own in the test's folder): the failure
    // shows when the file is written, and the device is left where it is.
    const std::string full = (dir_ / "full").string();
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    ASSERT_TRUE(recorder.Start(full, {}, 0, Screen(0), error)) << error;
    for (int i = 1; i < 50; ++i) recorder.Show(i * 100 * kNanosPerMs, Screen(i % 2));
    EXPECT_FALSE(recorder.Stop(5 * platform::kNanosPerSecond, error));
    EXPECT_EQ(error, full + ": Write failed (disk full?)");
    EXPECT_TRUE(fs::exists(full));
}

}  // namespace
