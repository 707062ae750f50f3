// Animated GIF files of the VGA's picture (giflib): zukrun's `gif` records what the screen does
// over emulated time, the README's animations are made that way, and the tests read them back.
// Kept apart from the renderer, as the PNG files are, so that a front end without files needs no
// giflib.
//
// How a recording becomes frames:
//   picture   the display as the renderer draws it at an emulated time, with the cursor and
//             blinking text in the phase of that time (platform::PhaseAt), in the recording's look
//             (scale.h): at a moment when both are "on", what zukrun's `shot` saves
//   frames    a frame starts where the picture changes, but never sooner than kMinFrameNanos
//             (2/100 s) after the frame before (browsers show a shorter frame for 1/10 s): a change
//             within that time starts its frame when the time is up, with the picture of that
//             moment, and the pictures in between are left out. An unchanged stretch is one frame
//             however long it lasts (split only where a GIF delay cannot hold it, at 655.35 s)
//   delays    in hundredths of a second: each frame's start and end rounded to the nearest
//             hundredth of the time since the recording began, so the delays add up to the
//             recording's emulated length within 1/200 s however many frames there are
//   start     the first frame shows the display as it stands once emulated time moves on from
//             the start (the program may still draw at that moment)
//   the end   the recording covers the time from its start up to the moment it stops (a picture
//             drawn at that very moment was never on screen within it). A last frame shorter than
//             2/100 s merges into the one before it, which then stands that much longer; the
//             final frame shows kHoldCentis (3 s) longer than it stood, so that a looping
//             animation holds the final screen before it begins again
//   storing   each frame stores only the rectangle of pixels that changed since the frame before
//             (disposal "leave in place"), with a colour table of its own colours only: the
//             picture is drawn in the 16 text colours of the DAC at that moment, and with the CRT
//             look also in their darkened twins, so a frame never has more than 32 colours. In a
//             frame whose colours changed (a fade step) the pixels that kept theirs are left
//             transparent, which a fade compresses far better; a frame whose text changed stores
//             its rectangle whole, which compresses better there
//   loop      the animation loops for ever (the NETSCAPE2.0 extension)
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "frontends/vga/scale.h"
#include "platform/display.h"

struct GifFileType;

namespace vga {

inline constexpr platform::Nanos kMinFrameNanos = 20 * platform::kNanosPerMs;
inline constexpr int kHoldCentis = 300;

// Records the display into an animated GIF file, frame by frame as described above. The caller
// says what the display shows and from when; time only moves forward.
class GifRecorder {
  public:
    GifRecorder() = default;
    // A recording still in progress is abandoned: its file is removed.
    ~GifRecorder();
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    bool recording() const { return file_ != nullptr; }

    // Starts recording into `path` (replacing a file there) at emulated time `now`, when the
    // display shows `display`, in `look`. False with a message in `error` when the file cannot be
    // written.
    bool Start(const std::string& path, const Look& look, platform::Nanos now,
               const platform::DisplayState& display, std::string& error);
    // From `now` on, the display shows `display`, until the next call. Several calls at one time:
    // the last one counts. A time before the last call's counts as that one.
    void Show(platform::Nanos now, const platform::DisplayState& display);
    // Ends the recording at `now` and closes the file. False with a message in `error` when it
    // could not be written; the file is then removed.
    bool Stop(platform::Nanos now, std::string& error);

  private:
    struct Frame {
        platform::Nanos start = 0;
        std::vector<std::uint8_t> pixels;        // the 720x400 RGBA picture
        std::array<platform::Rgb, 16> colors{};  // the text colours it is drawn in
    };
    // A picture as what makes it: the display and the phase bits that change its look.
    struct Key {
        platform::DisplayState display;
        platform::Phase phase;
        bool operator==(const Key&) const = default;
    };

    Key KeyAt(platform::Nanos at) const;  // the picture of shown_ at `at`
    void Advance(platform::Nanos to);
    void Consider(platform::Nanos at);
    void Cut(platform::Nanos at);
    void Emit(std::size_t count);
    void Write(const Frame& frame, int delay);
    void PutImage(const std::uint8_t* before, const std::uint8_t* frame, Rect changed, int delay);
    int Centis(platform::Nanos at) const;
    void Abandon();
    void RemoveFile() const;

    GifFileType* file_ = nullptr;
    std::string path_;
    bool regularFile_ = false;  // path_ names a file (not a device), which a failure removes
    Look look_;
    int gifError_ = 0;  // giflib's first error code while writing, 0 for none
    platform::Nanos begin_ = 0;

    platform::DisplayState shown_{};  // what the display shows from shownSince_ on
    platform::Nanos shownSince_ = 0;
    bool phased_ = false;               // the cursor or blinking text shows in shown_
    Key latestKey_{};                   // the picture last drawn into latest_
    std::vector<std::uint8_t> latest_;  // empty: none drawn yet
    bool pending_ = false;  // the picture differs from the last frame's, too soon for a frame

    // Frames not yet written: the last one may still merge at the end. The first frame's pixels
    // are empty until the display at its start is known.
    std::deque<Frame> frames_;
    Key lastKey_{};                     // what frames_.back() shows
    std::vector<std::uint8_t> canvas_;  // the picture the frames written so far leave
    std::array<platform::Rgb, 16> canvasColors_{};
    std::vector<std::uint8_t> scratch_, beforeScratch_;
};

// What a frame of an animated GIF holds besides its pixels.
struct GifFrame {
    int delayCentis = 0;
    int left = 0, top = 0, width = 0, height = 0;  // the rectangle it stores
    int colors = 0;                                // the size of its colour table
};

// An animated GIF read back (giflib's DGifSlurp), its frames one after the other, each shown
// over the picture the ones before left, as a browser shows them. The tests read the recordings
// with it.
class GifReader {
  public:
    GifReader() = default;
    ~GifReader();
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;

    // Reads the file `path`. False with a message in `error`.
    bool Open(const std::string& path, std::string& error);
    int width() const { return width_; }
    int height() const { return height_; }
    int frameCount() const;
    // The NETSCAPE2.0 loop count (0: for ever), -1 without one.
    int loops() const { return loops_; }
    // Shows the next frame into picture() and describes it in `frame`. False after the last one,
    // or with a message in `error` for a frame that cannot be shown.
    bool Next(GifFrame& frame, std::string& error);
    // The picture after the frames shown so far: width x height RGBA, transparent black at first.
    const std::vector<std::uint8_t>& picture() const { return picture_; }

  private:
    GifFileType* file_ = nullptr;
    std::string path_;
    int width_ = 0, height_ = 0, loops_ = -1;
    int next_ = 0;
    std::vector<std::uint8_t> picture_;
    std::vector<std::uint8_t> before_;  // what a frame disposed of as "previous" restores
    GifFrame disposing_{};              // the frame shown last and how it goes
    int disposal_ = 0;
};

}  // namespace vga
