// The frame at a whole scale, 4:3 by whole-row replication, scanlines: see scale.h.
#include "frontends/vga/scale.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "frontends/vga/vga.h"

namespace vga {

namespace {

// 4:3 shows the 400 rows on 540 per unit of scale.
constexpr int kRows43 = 540;

int ScaleOf(const Look& look) {
    return std::max(look.scale, 1);
}

Rect ClipToFrame(Rect r) {
    const int left = std::max(r.x, 0), top = std::max(r.y, 0);
    const int right = std::min(r.x + std::max(r.width, 0), kFrameWidth);
    const int bottom = std::min(r.y + std::max(r.height, 0), kFrameHeight);
    return Rect{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// Each of `pixels` RGBA pixels of `in` written `scale` times side by side into `out`; two at a
// time in one 64-bit store, since this loop is most of the cost.
void Widen(const std::uint8_t* in, int pixels, int scale, std::uint8_t* out) {
    for (int x = 0; x < pixels; ++x, in += 4) {
        std::uint32_t p;
        std::memcpy(&p, in, 4);
        const std::uint64_t two = static_cast<std::uint64_t>(p) << 32 | p;
        int i = 0;
        for (; i + 2 <= scale; i += 2, out += 8) std::memcpy(out, &two, 8);
        if (i < scale) {
            std::memcpy(out, &p, 4);
            out += 4;
        }
    }
}

// `pixels` RGBA pixels at the scanline brightness, alpha kept. Two bytes of a pixel at a time,
// each in 16 bits of a 32-bit word (255 * 256 fits), and alpha put back through a mask that holds
// its byte whatever the machine's byte order.
void Darken(const std::uint8_t* in, int pixels, std::uint8_t* out) {
    static_assert(kScanlineBrightness >= 0 && kScanlineBrightness <= 256);
    constexpr std::uint8_t kAlphaBytes[4] = {0, 0, 0, 255};
    std::uint32_t alpha;
    std::memcpy(&alpha, kAlphaBytes, 4);
    constexpr std::uint32_t kLow = 0x00FF00FF;
    constexpr std::uint32_t k = kScanlineBrightness;
    for (int i = 0; i < pixels; ++i, in += 4, out += 4) {
        std::uint32_t p;
        std::memcpy(&p, in, 4);
        const std::uint32_t dark = ((p & kLow) * k >> 8 & kLow) | (((p >> 8) & kLow) * k & ~kLow);
        p = (dark & ~alpha) | (p & alpha);
        std::memcpy(out, &p, 4);
    }
}

}  // namespace

int OutputWidth(const Look& look) {
    return kFrameWidth * ScaleOf(look);
}

int OutputHeight(const Look& look) {
    return OutputRow(look, kFrameHeight);
}

int OutputRow(const Look& look, int row) {
    const int scale = ScaleOf(look);
    return look.aspect43 ? row * kRows43 * scale / kFrameHeight : row * scale;
}

bool ShowsScanlines(const Look& look) {
    return look.crt && ScaleOf(look) >= 2;
}

Rect OutputRect(const Look& look, Rect source) {
    const Rect r = ClipToFrame(source);
    const int scale = ScaleOf(look);
    const int top = OutputRow(look, r.y);
    return Rect{r.x * scale, top, r.width * scale, OutputRow(look, r.y + r.height) - top};
}

void ScaleRect(const Look& look, const std::uint8_t* frame, Rect source, std::uint8_t* out,
               int outPitch) {
    const Rect r = ClipToFrame(source);
    if (r.width == 0 || r.height == 0) return;
    const int scale = ScaleOf(look);
    const bool scanlines = ShowsScanlines(look);
    const std::size_t rowBytes = static_cast<std::size_t>(r.width) * scale * 4;
    const std::ptrdiff_t pitch = outPitch;
    std::uint8_t darkRow[kFrameWidth * 4];
    for (int row = r.y; row < r.y + r.height; ++row) {
        const std::uint8_t* in = frame + (static_cast<std::ptrdiff_t>(row) * kFrameWidth + r.x) * 4;
        const int run = OutputRow(look, row + 1) - OutputRow(look, row);
        const int dark = scanlines ? run / 2 : 0;  // the lower half of the run
        // The first bright and the first dark row drawn from the frame, the others copied.
        Widen(in, r.width, scale, out);
        for (int i = 1; i < run - dark; ++i) std::memcpy(out + i * pitch, out, rowBytes);
        if (dark > 0) {
            std::uint8_t* firstDark = out + (run - dark) * pitch;
            Darken(in, r.width, darkRow);
            Widen(darkRow, r.width, scale, firstDark);
            for (int i = run - dark + 1; i < run; ++i)
                std::memcpy(out + i * pitch, firstDark, rowBytes);
        }
        out += run * pitch;
    }
}

void ScaleFrame(const Look& look, const std::uint8_t* frame, std::uint8_t* out) {
    ScaleRect(look, frame, Rect{0, 0, kFrameWidth, kFrameHeight}, out, OutputWidth(look) * 4);
}

Cell CellAtPixel(const Look& look, int left, int top, int x, int y) {
    // a / b rounded down, also below 0.
    const auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((b - 1 - a) / b); };
    const int scale = ScaleOf(look);
    const int frameX = floorDiv(x - left, scale);
    // The frame row r whose output rows OutputRow(r) to OutputRow(r + 1) - 1 hold the pixel's:
    // with 4:3, the largest r with r * 540 * scale / 400 (rounded down) at most the pixel's row.
    const int outY = y - top;
    const int frameY = look.aspect43 ? floorDiv(kFrameHeight * (outY + 1) - 1, kRows43 * scale)
                                     : floorDiv(outY, scale);
    return Cell{floorDiv(frameX, kCellWidth), floorDiv(frameY, kCellHeight)};
}

}  // namespace vga
