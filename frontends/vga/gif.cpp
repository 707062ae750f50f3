// Animated GIF files through giflib: the recorder's frames and delays (gif.h), and reading back.
#include "frontends/vga/gif.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontends/vga/palette.h"
#include "frontends/vga/vga.h"

namespace vga {

namespace {

using platform::Nanos;

constexpr Nanos kCentiNanos = 10 * platform::kNanosPerMs;
constexpr int kMaxDelayCentis = 65535;  // a GIF delay has 16 bits
// The frames kept unwritten: at the end the last frame may merge into the one before it.
constexpr std::size_t kUnwritten = 2;
constexpr std::size_t kFrameRowBytes = kFrameWidth * 4;

std::string GifMessage(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "GIF error " + std::to_string(code);
}

bool SamePixel(const std::uint8_t* a, const std::uint8_t* b, int x) {
    return std::memcmp(a + x * 4, b + x * 4, 4) == 0;
}

// The smallest rectangle that holds every pixel in which the 720x400 pictures `a` and `b`
// differ; empty when they are the same.
Rect ChangedRect(const std::uint8_t* a, const std::uint8_t* b) {
    auto sameRow = [&](int y) {
        return std::memcmp(a + y * kFrameRowBytes, b + y * kFrameRowBytes, kFrameRowBytes) == 0;
    };
    int top = 0, bottom = kFrameHeight;
    while (top < bottom && sameRow(top)) ++top;
    if (top == bottom) return Rect{};
    while (sameRow(bottom - 1)) --bottom;
    int left = kFrameWidth, right = 0;
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* rowA = a + y * kFrameRowBytes;
        const std::uint8_t* rowB = b + y * kFrameRowBytes;
        int x = 0;
        while (x < left && SamePixel(rowA, rowB, x)) ++x;
        left = std::min(left, x);
        x = kFrameWidth;
        while (x > right && SamePixel(rowA, rowB, x - 1)) --x;
        right = std::max(right, x);
    }
    return Rect{left, top, right - left, bottom - top};
}

// Makes the pixels that `now` has as `before` has them (both RGBA, as many as `indices`)
// transparent: keeps in `rgb` only the colours the others use, renumbered in `indices`, and
// returns the index that stands for "left as it was", the one after them.
int LeaveUnchanged(const std::uint8_t* before, const std::uint8_t* now,
                   std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& indices) {
    int renumbered[256];
    std::fill(std::begin(renumbered), std::end(renumbered), -1);
    std::vector<std::uint8_t> kept;
    std::vector<bool> same(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        same[i] = std::memcmp(now + i * 4, before + i * 4, 4) == 0;
        int& entry = renumbered[indices[i]];
        if (!same[i] && entry < 0) {
            entry = static_cast<int>(kept.size() / 3);
            kept.insert(kept.end(), rgb.begin() + indices[i] * 3, rgb.begin() + indices[i] * 3 + 3);
        }
    }
    const int transparent = static_cast<int>(kept.size() / 3);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(same[i] ? transparent : renumbered[indices[i]]);
    rgb = std::move(kept);
    return transparent;
}

}  // namespace

GifRecorder::~GifRecorder() {
    Abandon();
}

void GifRecorder::Abandon() {
    if (file_ == nullptr) return;
    int code = 0;
    EGifCloseFile(file_, &code);
    file_ = nullptr;
    RemoveFile();
}

void GifRecorder::RemoveFile() const {
    if (regularFile_) std::remove(path_.c_str());
}

bool GifRecorder::Start(const std::string& path, const Look& look, Nanos now,
                        const platform::DisplayState& display, std::string& error) {
    Abandon();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // A file that cannot be written to the end is removed, but never a device or a pipe.
    struct stat status;
    regularFile_ = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    path_ = path;
    int code = 0;
    file_ = EGifOpenFileHandle(fd, &code);  // owns fd from here on, also when it fails
    if (file_ == nullptr) {
        RemoveFile();
        error = path + ": " + GifMessage(code);
        return false;
    }
    look_ = look;
    gifError_ = 0;
    // The screen, no colour table of its own (each frame has one), and the loop for ever.
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    static const GifByteType kLoopForever[] = {1, 0, 0};
    EGifSetGifVersion(file_, true);
    if (EGifPutScreenDesc(file_, OutputWidth(look), OutputHeight(look), 8, 0, nullptr) ==
            GIF_ERROR ||
        EGifPutExtensionLeader(file_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(file_, 11, kNetscape) == GIF_ERROR ||
        EGifPutExtensionBlock(file_, 3, kLoopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(file_) == GIF_ERROR) {
        error = path + ": " + GifMessage(file_->Error);
        Abandon();
        return false;
    }

    begin_ = now;
    shownSince_ = now;
    shown_ = display;
    phased_ = platform::PhaseMatters(display);
    latest_.clear();
    // The first frame's picture is the display's once emulated time moves on: the program may
    // still draw at this moment.
    frames_.assign(1, Frame{now, {}, {}});
    pending_ = false;
    canvas_.clear();
    return true;
}

void GifRecorder::Show(Nanos now, const platform::DisplayState& display) {
    if (file_ == nullptr) return;
    if (now > shownSince_) {
        Advance(now);
        shownSince_ = now;
    }
    if (display != shown_) {
        shown_ = display;
        phased_ = platform::PhaseMatters(display);
    }
}

// Settles the time from shownSince_ up to `to`, in which the display shows shown_: the picture
// changes only where the cursor or blinking text changes phase, and a change that came too soon
// gets its frame once the frame before has stood long enough.
void GifRecorder::Advance(Nanos to) {
    for (Nanos at = shownSince_;;) {
        Consider(at);
        Nanos next = to;
        if (phased_) next = std::min(next, platform::NextPhaseChange(at));
        if (pending_) next = std::min(next, frames_.back().start + kMinFrameNanos);
        if (next >= to) return;
        at = next;
    }
}

GifRecorder::Key GifRecorder::KeyAt(Nanos at) const {
    return Key{shown_, phased_ ? platform::EffectivePhase(shown_, platform::PhaseAt(at))
                               : platform::Phase{}};
}

// The picture at `at`: a frame starts with it when it differs from the last frame's and that
// one has stood long enough.
void GifRecorder::Consider(Nanos at) {
    const Key key = KeyAt(at);
    if (latest_.empty() || key != latestKey_) {
        latest_.resize(kFrameBytes);
        Render(shown_, key.phase, latest_.data());
        latestKey_ = key;
    }
    if (frames_.back().pixels.empty()) {  // the first frame, once the display at its start is known
        frames_.back().pixels = latest_;
        frames_.back().colors = key.display.colors;
        lastKey_ = key;
    } else if (key == lastKey_ || latest_ == frames_.back().pixels) {
        lastKey_ = key;  // a change nobody sees (the hidden cursor moved): the same picture
        pending_ = false;
    } else if (at >= frames_.back().start + kMinFrameNanos) {
        Cut(at);
    } else {
        pending_ = true;
    }
}

void GifRecorder::Cut(Nanos at) {
    frames_.push_back(Frame{at, latest_, latestKey_.display.colors});
    lastKey_ = latestKey_;
    pending_ = false;
    if (frames_.size() > kUnwritten) Emit(frames_.size() - kUnwritten);
}

int GifRecorder::Centis(Nanos at) const {
    return static_cast<int>((at - begin_ + kCentiNanos / 2) / kCentiNanos);
}

// Writes the oldest `count` unwritten frames, each until the next one starts.
void GifRecorder::Emit(std::size_t count) {
    for (; count > 0; --count) {
        Write(frames_[0], Centis(frames_[1].start) - Centis(frames_[0].start));
        frames_.pop_front();
    }
}

bool GifRecorder::Stop(Nanos now, std::string& error) {
    if (file_ == nullptr) {
        error = "no recording in progress";
        return false;
    }
    Show(now, shown_);
    if (frames_.back().pixels.empty()) Consider(now);  // a recording that took no time
    // The recording ends here: a picture drawn at this moment was never on screen within it. A
    // last frame shorter than 2/100 s merges into the one before it.
    const int end = Centis(shownSince_);
    if (frames_.size() > 1 && end - Centis(frames_.back().start) < 2) frames_.pop_back();
    Emit(frames_.size() - 1);
    Write(frames_.back(), end - Centis(frames_.back().start) + kHoldCentis);
    frames_.clear();

    int code = 0;
    if (EGifCloseFile(file_, &code) == GIF_ERROR && gifError_ == 0) gifError_ = code;
    file_ = nullptr;
    if (gifError_ != 0) {
        RemoveFile();
        error = path_ + ": " + GifMessage(gifError_);
        return false;
    }
    return true;
}

// Writes `frame` to show for `delay` hundredths: the rectangle that changed since the frame
// before, then, where the delay is longer than a GIF holds, frames that change nothing.
void GifRecorder::Write(const Frame& frame, int delay) {
    const bool first = canvas_.empty();
    const Rect changed = first ? Rect{0, 0, kFrameWidth, kFrameHeight}
                               : ChangedRect(canvas_.data(), frame.pixels.data());
    const bool recolored = !first && frame.colors != canvasColors_;
    int part = std::min(delay, kMaxDelayCentis);
    PutImage(recolored ? canvas_.data() : nullptr, frame.pixels.data(), changed, part);
    canvas_ = frame.pixels;
    canvasColors_ = frame.colors;
    for (delay -= part; delay > 0; delay -= part) {
        part = std::min(delay, kMaxDelayCentis);
        PutImage(nullptr, canvas_.data(), Rect{}, part);
    }
}

// Writes the rectangle `changed` of the 720x400 picture `frame` (one pixel when it is empty), in
// the recording's look, to show for `delay` hundredths, with a colour table of its own colours.
// Where `before` (the picture the frames so far leave) has the same pixel, the frame leaves it
// (transparent), which compresses a palette step that changes only some colours.
void GifRecorder::PutImage(const std::uint8_t* before, const std::uint8_t* frame, Rect changed,
                           int delay) {
    if (gifError_ != 0) return;
    if (changed.width <= 0 || changed.height <= 0) changed = Rect{0, 0, 1, 1};
    const Rect out = OutputRect(look_, changed);
    const auto pixels = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    scratch_.resize(pixels * 4);
    ScaleRect(look_, frame, changed, scratch_.data(), out.width * 4);
    std::vector<std::uint8_t> rgb, indices;
    // The renderer draws 16 colours, the scanlines darken them: never more than 32 (gif.h).
    if (!IndexColors(scratch_.data(), pixels, rgb, indices)) {
        gifError_ = E_GIF_ERR_DATA_TOO_BIG;
        return;
    }
    int transparent = NO_TRANSPARENT_COLOR;
    if (before != nullptr) {
        beforeScratch_.resize(pixels * 4);
        ScaleRect(look_, before, changed, beforeScratch_.data(), out.width * 4);
        transparent = LeaveUnchanged(beforeScratch_.data(), scratch_.data(), rgb, indices);
    }
    const int colors = static_cast<int>(rgb.size() / 3) + (before != nullptr ? 1 : 0);
    int tableSize = 2;
    while (tableSize < colors) tableSize *= 2;
    rgb.resize(static_cast<std::size_t>(tableSize) * 3, 0);
    ColorMapObject* table =
        GifMakeMapObject(tableSize, reinterpret_cast<const GifColorType*>(rgb.data()));
    const GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, transparent};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    const bool ok =
        table != nullptr &&
        EGifPutExtension(file_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_ERROR &&
        EGifPutImageDesc(file_, out.x, out.y, out.width, out.height, false, table) != GIF_ERROR &&
        EGifPutLine(file_, indices.data(), static_cast<int>(pixels)) != GIF_ERROR;
    GifFreeMapObject(table);
    if (!ok) gifError_ = table == nullptr ? E_GIF_ERR_NOT_ENOUGH_MEM : file_->Error;
}

GifReader::~GifReader() {
    int code = 0;
    if (file_ != nullptr) DGifCloseFile(file_, &code);
}

bool GifReader::Open(const std::string& path, std::string& error) {
    int code = 0;
    if (file_ != nullptr) DGifCloseFile(file_, &code);
    path_ = path;
    file_ = DGifOpenFileName(path.c_str(), &code);
    if (file_ == nullptr) {
        error = path + ": " + GifMessage(code);
        return false;
    }
    if (DGifSlurp(file_) == GIF_ERROR) {
        error = path + ": " + GifMessage(file_->Error);
        DGifCloseFile(file_, &code);
        file_ = nullptr;
        return false;
    }
    width_ = file_->SWidth;
    height_ = file_->SHeight;
    next_ = 0;
    disposal_ = DISPOSAL_UNSPECIFIED;
    picture_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
    // The loop count: an application block "NETSCAPE2.0", then a sub-block 1, count.
    loops_ = -1;
    for (int i = 0; i < file_->ImageCount; ++i) {
        const SavedImage& image = file_->SavedImages[i];
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& app = image.ExtensionBlocks[e];
            const ExtensionBlock& sub = image.ExtensionBlocks[e + 1];
            if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && sub.ByteCount >= 3 &&
                sub.Bytes[0] == 1)
                loops_ = sub.Bytes[1] | sub.Bytes[2] << 8;
        }
    }
    return true;
}

int GifReader::frameCount() const {
    return file_ != nullptr ? file_->ImageCount : 0;
}

bool GifReader::Next(GifFrame& frame, std::string& error) {
    if (file_ == nullptr || next_ >= file_->ImageCount) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    // The frame before goes as it said.
    if (disposal_ == DISPOSE_PREVIOUS) {
        picture_ = before_;
    } else if (disposal_ == DISPOSE_BACKGROUND) {
        const int right = std::min(disposing_.left + disposing_.width, width_);
        for (int y = disposing_.top; y < std::min(disposing_.top + disposing_.height, height_);
             ++y) {
            if (disposing_.left < right)
                std::fill(picture_.begin() + y * rowBytes + disposing_.left * 4,
                          picture_.begin() + y * rowBytes + right * 4, 0);
        }
    }
    const int index = next_++;
    const SavedImage& image = file_->SavedImages[index];
    const GifImageDesc& desc = image.ImageDesc;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(file_, index, &control);
    const ColorMapObject* table = desc.ColorMap != nullptr ? desc.ColorMap : file_->SColorMap;
    if (table == nullptr) {
        error = path_ + ": frame " + std::to_string(index) + " has no colour table";
        return false;
    }
    if (control.DisposalMode == DISPOSE_PREVIOUS) before_ = picture_;
    for (int y = 0; y < desc.Height; ++y) {
        for (int x = 0; x < desc.Width; ++x) {
            const int pixel = image.RasterBits[y * desc.Width + x];
            const int px = desc.Left + x, py = desc.Top + y;
            if (pixel == control.TransparentColor || px >= width_ || py >= height_) continue;
            if (pixel >= table->ColorCount) {
                error = path_ + ": frame " + std::to_string(index) + " uses a colour it has not";
                return false;
            }
            const GifColorType& c = table->Colors[pixel];
            std::uint8_t* p = picture_.data() + py * rowBytes + px * 4;
            p[0] = c.Red;
            p[1] = c.Green;
            p[2] = c.Blue;
            p[3] = 255;
        }
    }
    frame = GifFrame{control.DelayTime, desc.Left,   desc.Top,
                     desc.Width,        desc.Height, table->ColorCount};
    disposing_ = frame;
    disposal_ = control.DisposalMode;
    return true;
}

}  // namespace vga
