// The frame at a whole scale, 4:3 by whole-row replication, scanlines, shrunk by dropping rows
// and columns; the layout in a window and its inverse: see scale.h.
#include "frontends/vga/scale.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "frontends/vga/vga.h"

namespace vga {

namespace {

// 4:3 shows the 400 rows on 540 per unit of scale.
constexpr int kRows43 = 540;

bool Shrunk(const Look& look) {
    return look.shrunkWidth > 0 && look.shrunkHeight > 0;
}

int ScaleOf(const Look& look) {
    return Shrunk(look) ? 1 : std::max(look.scale, 1);
}

// The first of `outputs` output pixels that pixel `i` of `inputs` is drawn on, and the one input
// pixel drawn on output pixel `o`: the last whose run starts at or before it.
int OutputIndex(int i, int inputs, int outputs) {
    return static_cast<int>(static_cast<std::int64_t>(i) * outputs / inputs);
}
int InputIndex(int o, int inputs, int outputs) {
    return static_cast<int>(((static_cast<std::int64_t>(o) + 1) * inputs - 1) / outputs);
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

// Each of `pixels` RGBA pixels of `out` a copy of the pixel of `in` that `columns` names: a line
// of a shrunk picture.
void Pick(const std::uint8_t* in, const int* columns, int pixels, std::uint8_t* out) {
    for (int x = 0; x < pixels; ++x, out += 4) std::memcpy(out, in + columns[x] * 4, 4);
}

}  // namespace

int OutputWidth(const Look& look) {
    return Shrunk(look) ? look.shrunkWidth : kFrameWidth * ScaleOf(look);
}

int OutputHeight(const Look& look) {
    if (Shrunk(look)) return look.shrunkHeight;
    return (look.aspect43 ? kRows43 : kFrameHeight) * ScaleOf(look);
}

int OutputColumn(const Look& look, int column) {
    return OutputIndex(column, kFrameWidth, OutputWidth(look));
}

int OutputRow(const Look& look, int row) {
    return OutputIndex(row, kFrameHeight, OutputHeight(look));
}

bool ShowsScanlines(const Look& look) {
    return look.crt && ScaleOf(look) >= 2;
}

Rect OutputRect(const Look& look, Rect source) {
    const Rect r = ClipToFrame(source);
    const int left = OutputColumn(look, r.x), top = OutputRow(look, r.y);
    return Rect{left, top, OutputColumn(look, r.x + r.width) - left,
                OutputRow(look, r.y + r.height) - top};
}

void ScaleRect(const Look& look, const std::uint8_t* frame, Rect source, std::uint8_t* out,
               int outPitch) {
    const Rect r = ClipToFrame(source);
    const Rect to = OutputRect(look, r);
    if (to.width == 0 || to.height == 0) return;
    const int scale = ScaleOf(look);
    const bool scanlines = ShowsScanlines(look);
    // Shrunk, the frame column each output column shows, counted from r.x.
    const bool shrunk = Shrunk(look);
    std::array<int, kFrameWidth> columns;
    if (shrunk) {
        const int width = OutputWidth(look);
        for (int x = 0; x < to.width; ++x)
            columns[x] = InputIndex(to.x + x, kFrameWidth, width) - r.x;
    }
    const auto line = [&](const std::uint8_t* in, std::uint8_t* dst) {
        if (shrunk) {
            Pick(in, columns.data(), to.width, dst);
        } else {
            Widen(in, r.width, scale, dst);
        }
    };
    const std::size_t rowBytes = static_cast<std::size_t>(to.width) * 4;
    const std::ptrdiff_t pitch = outPitch;
    std::uint8_t darkRow[kFrameWidth * 4];
    for (int row = r.y; row < r.y + r.height; ++row) {
        const int run = OutputRow(look, row + 1) - OutputRow(look, row);
        if (run == 0) continue;  // a row a shrunk picture drops
        const std::uint8_t* in = frame + (static_cast<std::ptrdiff_t>(row) * kFrameWidth + r.x) * 4;
        const int dark = scanlines ? run / 2 : 0;  // the lower half of the run
        // The first bright and the first dark row drawn from the frame, the others copied.
        line(in, out);
        for (int i = 1; i < run - dark; ++i) std::memcpy(out + i * pitch, out, rowBytes);
        if (dark > 0) {
            std::uint8_t* firstDark = out + (run - dark) * pitch;
            Darken(in, r.width, darkRow);
            line(darkRow, firstDark);
            for (int i = run - dark + 1; i < run; ++i)
                std::memcpy(out + i * pitch, firstDark, rowBytes);
        }
        out += run * pitch;
    }
}

void ScaleFrame(const Look& look, const std::uint8_t* frame, std::uint8_t* out) {
    ScaleRect(look, frame, Rect{0, 0, kFrameWidth, kFrameHeight}, out, OutputWidth(look) * 4);
}

Layout Fit(const Look& look, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    Look fitted{1, look.aspect43, look.crt};
    const int wholeWidth = OutputWidth(fitted), wholeHeight = OutputHeight(fitted);
    fitted.scale = std::min({width / wholeWidth, height / wholeHeight, std::max(look.scale, 1)});
    if (fitted.scale < 1) {
        // Scale 1's shape, as large as fits: the full width, or the full height.
        fitted.scale = 1;
        const std::int64_t byWidth = static_cast<std::int64_t>(width) * wholeHeight / wholeWidth;
        if (byWidth <= height) {
            fitted.shrunkWidth = width;
            fitted.shrunkHeight = std::max(static_cast<int>(byWidth), 1);
        } else {
            fitted.shrunkWidth = std::max(height * wholeWidth / wholeHeight, 1);
            fitted.shrunkHeight = height;
        }
    }
    return Layout{fitted, (width - OutputWidth(fitted)) / 2, (height - OutputHeight(fitted)) / 2};
}

std::optional<Point> FramePixelAt(const Layout& layout, int x, int y) {
    const int width = OutputWidth(layout.look), height = OutputHeight(layout.look);
    x -= layout.left;
    y -= layout.top;
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    return Point{InputIndex(x, kFrameWidth, width), InputIndex(y, kFrameHeight, height)};
}

Cell CellAt(const Layout& layout, int x, int y) {
    const int width = OutputWidth(layout.look), height = OutputHeight(layout.look);
    const int right = layout.left + width, bottom = layout.top + height;
    const Point inside =
        *FramePixelAt(layout, std::clamp(x, layout.left, right - 1), std::clamp(y, layout.top, bottom - 1));
    Cell cell{inside.x / kCellWidth, inside.y / kCellHeight};
    if (x < layout.left) cell.column = -1;
    if (x >= right) cell.column = platform::kTextColumns;
    if (y < layout.top) cell.row = -1;
    if (y >= bottom) cell.row = platform::kTextRows;
    return cell;
}

}  // namespace vga
