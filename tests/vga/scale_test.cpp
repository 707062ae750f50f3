// The output picture: whole copies of the frame's rows at every scale and in 4:3 (never a
// blended pixel), the longer runs of 4:3 spread evenly, the CRT's scanlines at the fixed
// brightness, and a changed rectangle drawn alone equal to the same part of the whole picture.
#include "frontends/vga/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frontends/vga/vga.h"

namespace {

using vga::kFrameHeight;
using vga::kFrameWidth;
using vga::Look;
using vga::Rect;
using Bytes = std::vector<std::uint8_t>;

// A frame of random colours: no two rows alike, so a row of the output tells which it copies.
Bytes RandomFrame(unsigned seed) {
    Bytes frame(vga::kFrameBytes);
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(random());
    return frame;
}

Bytes Scaled(const Look& look, const Bytes& frame) {
    Bytes out(static_cast<std::size_t>(vga::OutputWidth(look)) * vga::OutputHeight(look) * 4);
    vga::ScaleFrame(look, frame.data(), out.data());
    return out;
}

// Frame row `row`, each pixel `scale` times across; darkened to the scanline brightness when
// `dark`.
Bytes WideRow(const Bytes& frame, int row, int scale, bool dark = false) {
    Bytes out;
    for (int x = 0; x < kFrameWidth; ++x) {
        const std::uint8_t* p = &frame[(static_cast<std::size_t>(row) * kFrameWidth + x) * 4];
        for (int i = 0; i < scale; ++i) {
            for (int c = 0; c < 3; ++c)
                out.push_back(
                    dark ? static_cast<std::uint8_t>(p[c] * vga::kScanlineBrightness / 256) : p[c]);
            out.push_back(p[3]);
        }
    }
    return out;
}

Bytes OutputLine(const Look& look, const Bytes& out, int y) {
    const std::size_t bytes = static_cast<std::size_t>(vga::OutputWidth(look)) * 4;
    return Bytes(out.begin() + static_cast<std::ptrdiff_t>(y * bytes),
                 out.begin() + static_cast<std::ptrdiff_t>((y + 1) * bytes));
}

std::string Name(const Look& look) {
    return "scale " + std::to_string(look.scale) + (look.aspect43 ? " 4:3" : "") +
           (look.crt ? " crt" : "");
}

// Every look the tests walk: scales 1-3 (4:3 runs of 1 to 5 rows), with and without 4:3 and the
// CRT look.
std::vector<Look> Looks() {
    std::vector<Look> looks;
    for (int scale = 1; scale <= 3; ++scale) {
        for (bool aspect43 : {false, true}) {
            for (bool crt : {false, true}) looks.push_back(Look{scale, aspect43, crt});
        }
    }
    return looks;
}

TEST(Scale, EveryOutputRowIsAWholeFrameRowAndTheLongerRunsAreSpreadEvenly) {
    const Bytes frame = RandomFrame(1);
    for (const Look& look : Looks()) {
        if (look.crt) continue;  // the next test: the same rows, some darkened
        SCOPED_TRACE(Name(look));
        const int n = look.scale;
        const int height = look.aspect43 ? 540 * n : 400 * n;
        ASSERT_EQ(vga::OutputWidth(look), 720 * n);
        ASSERT_EQ(vga::OutputHeight(look), height);
        const Bytes out = Scaled(look, frame);
        // Walk the output from the top: each row is the frame row being drawn or the next one,
        // so every frame row is drawn, in order, none skipped, nothing blended.
        std::vector<int> runs{0};
        for (int y = 0; y < height; ++y) {
            const Bytes line = OutputLine(look, out, y);
            const int row = static_cast<int>(runs.size()) - 1;
            if (line != WideRow(frame, row, n)) {
                ASSERT_TRUE(row + 1 < kFrameHeight && line == WideRow(frame, row + 1, n))
                    << "output row " << y << " is not frame row " << row << " or the next";
                runs.push_back(0);
            }
            ++runs.back();
        }
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(kFrameHeight));
        // Each run floor or ceil of height/400 long, and after any number of frame rows the
        // output has come within a row of the exact proportion.
        int drawn = 0;
        for (int r = 0; r < kFrameHeight; ++r) {
            EXPECT_TRUE(runs[r] >= height / 400 && runs[r] <= (height + 399) / 400)
                << "frame row " << r << " drawn " << runs[r] << " times";
            drawn += runs[r];
            EXPECT_LT(std::abs(drawn * 400 - (r + 1) * height), 400) << "after row " << r;
            EXPECT_EQ(vga::OutputRow(look, r + 1), drawn);
        }
    }
}

TEST(Scale, TheCrtLookDarkensTheLowerHalfOfEachRowsRunAndOnlyFromScaleTwo) {
    const Bytes frame = RandomFrame(2);
    for (const Look& look : Looks()) {
        if (!look.crt) continue;
        SCOPED_TRACE(Name(look));
        EXPECT_EQ(vga::ShowsScanlines(look), look.scale >= 2);
        const Bytes out = Scaled(look, frame);
        if (look.scale == 1) {
            EXPECT_TRUE(out == Scaled(Look{1, look.aspect43, false}, frame));
            continue;
        }
        for (int row = 0; row < kFrameHeight; ++row) {
            const int first = vga::OutputRow(look, row), end = vga::OutputRow(look, row + 1);
            const int dark = (end - first) / 2;
            for (int y = first; y < end; ++y) {
                ASSERT_EQ(OutputLine(look, out, y),
                          WideRow(frame, row, look.scale, y >= end - dark))
                    << "output row " << y;
            }
        }
    }
    // At scale 2 without 4:3 that is every second output row.
    const Look two{2, false, true};
    const Bytes out = Scaled(two, frame);
    for (int y = 0; y < vga::OutputHeight(two); ++y)
        ASSERT_EQ(OutputLine(two, out, y), WideRow(frame, y / 2, 2, y % 2 == 1)) << y;
}

TEST(Scale, AChangedRectangleDrawnAloneEqualsThatPartOfTheWholePicture) {
    const Bytes before = RandomFrame(3), changed = RandomFrame(4);
    // clang-format off
    const Rect rects[] = {
        {45, 48, 9, 16},       // one cell
        {1, 7, 13, 5},         // rows and columns off the cells' grid
        {711, 384, 9, 16},     // the bottom-right cell
        {700, 390, 100, 100},  // reaching past the frame: clipped
        {-5, -5, 10, 10},      // before it: clipped
        {100, 100, 0, 16},     // empty
    };
    // clang-format on
    for (const Look& look : Looks()) {
        const int width = vga::OutputWidth(look), height = vga::OutputHeight(look);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        const Bytes markers(rowBytes, 0xA5);
        const auto unwritten = [&](const std::uint8_t* p, std::size_t n) {
            return std::memcmp(p, markers.data(), n) == 0;
        };
        Bytes out(rowBytes * height), whole(rowBytes * height);
        for (const Rect& source : rects) {
            SCOPED_TRACE(Name(look) + " rect " + std::to_string(source.x) + "," +
                         std::to_string(source.y) + " " + std::to_string(source.width) + "x" +
                         std::to_string(source.height));
            // The rectangle within the frame.
            const int left = std::max(source.x, 0), top = std::max(source.y, 0);
            const int right = std::min(source.x + source.width, kFrameWidth);
            const int bottom = std::min(source.y + source.height, kFrameHeight);
            // The frame after the change: `changed` inside the rectangle, `before` elsewhere.
            Bytes after = before;
            for (int y = top; y < bottom && right > left; ++y) {
                const std::size_t i = (static_cast<std::size_t>(y) * kFrameWidth + left) * 4;
                std::memcpy(&after[i], &changed[i], static_cast<std::size_t>(right - left) * 4);
            }
            const Rect target = vga::OutputRect(look, source);
            if (right > left && bottom > top) {
                EXPECT_EQ(target, (Rect{left * look.scale, vga::OutputRow(look, top),
                                        (right - left) * look.scale,
                                        vga::OutputRow(look, bottom) - vga::OutputRow(look, top)}));
            } else {
                EXPECT_TRUE(target.width == 0 || target.height == 0);
            }
            // Drawn over markers: inside the target it must equal the whole picture of `after`,
            // outside it must leave the markers alone.
            std::fill(out.begin(), out.end(), 0xA5);
            vga::ScaleRect(
                look, after.data(), source,
                out.data() + target.y * rowBytes + static_cast<std::size_t>(target.x) * 4,
                width * 4);
            vga::ScaleFrame(look, after.data(), whole.data());
            const std::size_t x = static_cast<std::size_t>(target.x) * 4;
            const std::size_t inside = static_cast<std::size_t>(target.width) * 4;
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* got = out.data() + y * rowBytes;
                if (y < target.y || y >= target.y + target.height) {
                    ASSERT_TRUE(unwritten(got, rowBytes)) << "output row " << y << " was written";
                    continue;
                }
                ASSERT_TRUE(unwritten(got, x) && unwritten(got + x + inside, rowBytes - x - inside))
                    << "output row " << y << " was written outside the rectangle";
                ASSERT_EQ(std::memcmp(got + x, whole.data() + y * rowBytes + x, inside), 0)
                    << "output row " << y;
            }
        }
    }
}

}  // namespace

namespace {

// A pixel maps back to the cell whose output rectangle holds it, at scale 1 and 2 and with 4:3
// (every pixel of the picture walked), the picture placed anywhere; the pixels beside the picture
// lie beside the screen.
TEST(Scale, EveryPixelOfThePictureShowsTheCellWhoseRectangleHoldsIt) {
    for (const Look& look : {Look{1}, Look{2}, Look{1, true}, Look{2, true}}) {
        SCOPED_TRACE(Name(look));
        const int left = 13, top = 7;
        for (int row = 0; row < platform::kTextRows; ++row) {
            const Rect cells = vga::OutputRect(
                look, Rect{0, row * vga::kCellHeight, kFrameWidth, vga::kCellHeight});
            for (int y = cells.y; y < cells.y + cells.height; ++y) {
                for (int x = 0; x < vga::OutputWidth(look); ++x) {
                    const vga::Cell want{x / (vga::kCellWidth * look.scale), row};
                    ASSERT_EQ(vga::CellAtPixel(look, left, top, left + x, top + y), want)
                        << "pixel " << x << "," << y;
                }
            }
        }
        const int right = left + vga::OutputWidth(look), bottom = top + vga::OutputHeight(look);
        EXPECT_EQ(vga::CellAtPixel(look, left, top, left - 1, top - 1), (vga::Cell{-1, -1}));
        EXPECT_EQ(vga::CellAtPixel(look, left, top, right, bottom), (vga::Cell{80, 25}));
    }
}

}  // namespace
