// The output picture: every pixel a copy of one frame pixel at every size (never a blended pixel),
// the longer runs of rows and columns spread evenly and, shrunk, the dropped ones; the CRT's
// scanlines at the fixed brightness; a changed rectangle drawn alone equal to the same part of the
// whole picture; the layout in a window and its inverse, from a window pixel to the frame pixel
// drawn there.
#include "frontends/vga/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "frontends/vga/vga.h"

namespace {

using vga::kFrameHeight;
using vga::kFrameWidth;
using vga::Layout;
using vga::Look;
using vga::Point;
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

// A frame whose every pixel is different: its RGB is its index y * 720 + x, so an output pixel
// tells which frame pixel it copies.
Bytes UniqueFrame() {
    Bytes frame(vga::kFrameBytes);
    for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) {
        frame[i * 4] = static_cast<std::uint8_t>(i >> 16);
        frame[i * 4 + 1] = static_cast<std::uint8_t>(i >> 8);
        frame[i * 4 + 2] = static_cast<std::uint8_t>(i);
        frame[i * 4 + 3] = 255;
    }
    return frame;
}

// The frame pixel a pixel of a picture drawn from UniqueFrame copies (none: not a copy of one).
std::optional<Point> Copied(const std::uint8_t* p) {
    const int i = p[0] << 16 | p[1] << 8 | p[2];
    if (p[3] != 255 || i >= kFrameWidth * kFrameHeight) return std::nullopt;
    return Point{i % kFrameWidth, i / kFrameWidth};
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

bool Shrunk(const Look& look) {
    return look.shrunkWidth > 0;
}

std::string Name(const Look& look) {
    const std::string size = Shrunk(look) ? " shrunk to " + std::to_string(look.shrunkWidth) + "x" +
                                                std::to_string(look.shrunkHeight)
                                          : "";
    return "scale " + std::to_string(look.scale) + size + (look.aspect43 ? " 4:3" : "") +
           (look.crt ? " crt" : "");
}

// Every look the tests walk: scales 1-3 (4:3 runs of 1 to 5 rows) and shrunk pictures, with and
// without 4:3 and the CRT look.
std::vector<Look> Looks() {
    // clang-format off
    const Look shrunk[] = {
        {1, false, false, 300, 166},  // columns and rows dropped
        {1, false, false, 700, 400},  // columns only
        {1, true, false, 300, 225},   // 4:3, columns and rows dropped
        {1, true, false, 666, 500},   // 4:3, columns dropped and rows drawn once or twice
        {1, false, false, 1, 1},      // one pixel
    };
    // clang-format on
    std::vector<Look> looks;
    for (bool crt : {false, true}) {
        for (int scale = 1; scale <= 3; ++scale) {
            for (bool aspect43 : {false, true}) looks.push_back(Look{scale, aspect43, crt});
        }
        for (Look look : shrunk) {
            look.crt = crt;
            looks.push_back(look);
        }
    }
    return looks;
}

// How the frame's `frameSize` columns (or rows) fall on a picture's `outputSize`: the run of
// output pixels each is drawn on, read from the picture. `at(o)` is the frame index output
// pixel o copies; `first(i)` is the scaler's OutputColumn (or OutputRow). Each run floor or ceil
// of outputSize/frameSize long, in order, and after any number of frame pixels the output
// within a pixel of the exact proportion.
template <typename At, typename First>
void ExpectEvenRuns(int frameSize, int outputSize, At at, First first) {
    std::vector<int> runs(frameSize, 0);
    int previous = 0;
    for (int o = 0; o < outputSize; ++o) {
        const int i = at(o);
        ASSERT_TRUE(i >= previous && i < frameSize) << "output " << o << " copies " << i;
        previous = i;
        ++runs[i];
    }
    int drawn = 0;
    for (int i = 0; i < frameSize; ++i) {
        EXPECT_EQ(first(i), drawn) << "at " << i;
        EXPECT_TRUE(runs[i] >= outputSize / frameSize &&
                    runs[i] <= (outputSize + frameSize - 1) / frameSize)
            << i << " drawn " << runs[i] << " times";
        drawn += runs[i];
        EXPECT_LT(std::abs(drawn * frameSize - (i + 1) * outputSize), frameSize) << "after " << i;
    }
    EXPECT_EQ(first(frameSize), outputSize);
}

TEST(Scale, EveryOutputPixelCopiesOneFramePixelAndTheRunsAreSpreadEvenly) {
    const Bytes frame = UniqueFrame();
    for (const Look& look : Looks()) {
        if (look.crt) continue;  // the next test: the same rows, some darkened
        SCOPED_TRACE(Name(look));
        const int n = look.scale;
        const int width = Shrunk(look) ? look.shrunkWidth : 720 * n;
        const int height = Shrunk(look) ? look.shrunkHeight : look.aspect43 ? 540 * n : 400 * n;
        ASSERT_EQ(vga::OutputWidth(look), width);
        ASSERT_EQ(vga::OutputHeight(look), height);
        const Bytes out = Scaled(look, frame);
        // Each output column shows one frame column and each output row one frame row.
        std::vector<int> columns(width), rows(height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::optional<Point> p =
                    Copied(&out[(static_cast<std::size_t>(y) * width + x) * 4]);
                ASSERT_TRUE(p.has_value())
                    << "output " << x << "," << y << " copies no frame pixel";
                if (y == 0) columns[x] = p->x;
                if (x == 0) rows[y] = p->y;
                ASSERT_TRUE(p->x == columns[x] && p->y == rows[y])
                    << "output " << x << "," << y << " copies " << p->x << "," << p->y;
            }
        }
        ExpectEvenRuns(
            kFrameWidth, width, [&](int x) { return columns[x]; },
            [&](int c) { return vga::OutputColumn(look, c); });
        ExpectEvenRuns(
            kFrameHeight, height, [&](int y) { return rows[y]; },
            [&](int r) { return vga::OutputRow(look, r); });
    }
}

TEST(Scale, TheCrtLookDarkensTheLowerHalfOfEachRowsRunAndOnlyFromScaleTwo) {
    const Bytes frame = RandomFrame(2);
    for (const Look& look : Looks()) {
        if (!look.crt) continue;
        SCOPED_TRACE(Name(look));
        EXPECT_EQ(vga::ShowsScanlines(look), look.scale >= 2 && !Shrunk(look));
        const Bytes out = Scaled(look, frame);
        if (!vga::ShowsScanlines(look)) {
            Look plain = look;
            plain.crt = false;
            EXPECT_TRUE(out == Scaled(plain, frame));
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
    // Shrunk, the scale counts as 1.
    EXPECT_FALSE(vga::ShowsScanlines(Look{2, false, true, 700, 400}));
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
        {0, 0, 1, 1},          // a pixel a picture shrunk to 300 or 1 wide drops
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
                const int x = vga::OutputColumn(look, left), y = vga::OutputRow(look, top);
                EXPECT_EQ(target, (Rect{x, y, vga::OutputColumn(look, right) - x,
                                        vga::OutputRow(look, bottom) - y}));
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

TEST(Layout, FitTakesTheLargestWholeScaleUpToTheAskedOneOrShrinksAndCentres) {
    constexpr int kAny = 1000;  // the largest scale that fits
    struct Case {
        Look look;
        int width, height;
        Layout want;
    };
    // clang-format off
    const Case cases[] = {
        // look asked           window       the layout
        {{kAny},                720, 400,    {{1}, 0, 0}},
        {{kAny},                1024, 768,   {{1}, 152, 184}},
        {{kAny},                1600, 1000,  {{2}, 80, 100}},
        {{1},                   1600, 1000,  {{1}, 440, 300}},                    // scale 1 asked
        {{2, false, true},      3000, 2000,  {{2, false, true}, 780, 600}},       // CRT kept
        {{kAny, true},          1024, 768,   {{1, true}, 152, 114}},              // 4:3
        {{kAny, true},          1440, 1080,  {{2, true}, 0, 0}},
        {{kAny},                300, 200,    {{1, false, false, 300, 166}, 0, 17}},   // full width
        {{kAny},                700, 800,    {{1, false, false, 700, 388}, 0, 206}},
        {{kAny},                640, 300,    {{1, false, false, 540, 300}, 50, 0}},   // full height
        {{kAny},                719, 400,    {{1, false, false, 719, 399}, 0, 0}},
        {{kAny, true},          700, 500,    {{1, true, false, 666, 500}, 17, 0}},
        {{3, false, true},      1, 1,        {{1, false, true, 1, 1}, 0, 0}},
        {{3},                   0, -5,       {{1, false, false, 1, 1}, 0, 0}},        // as 1x1
    };
    // clang-format on
    for (const Case& c : cases) {
        const Layout got = vga::Fit(c.look, c.width, c.height);
        EXPECT_EQ(got, c.want) << Name(c.look) << " in " << c.width << "x" << c.height << ": got "
                               << Name(got.look) << " at " << got.left << "," << got.top;
    }
}

// Against the picture drawn at the layout, pixel for pixel: the frame pixel each window pixel
// shows, and none in the borders and outside the window.
TEST(Layout, FramePixelAtNamesTheFramePixelDrawnThereAndNoneInTheBorders) {
    const Bytes frame = UniqueFrame();
    struct Case {
        Look look;
        int width, height;
    };
    // clang-format off
    const Case cases[] = {
        {{1}, 800, 450},          // scale 1
        {{2}, 1500, 850},         // scale 2
        {{1, true}, 760, 560},    // 4:3
        {{2, true}, 1500, 1100},  // 4:3 at scale 2
        {{9}, 300, 200},          // shrunk
        {{9, true}, 700, 500},    // shrunk 4:3
    };
    // clang-format on
    for (const Case& c : cases) {
        const Layout layout = vga::Fit(c.look, c.width, c.height);
        SCOPED_TRACE(Name(layout.look) + " in " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        // The window: black with alpha 0 (no frame pixel), the picture at its place.
        Bytes window(static_cast<std::size_t>(c.width) * c.height * 4, 0);
        const int width = vga::OutputWidth(layout.look), height = vga::OutputHeight(layout.look);
        const Bytes picture = Scaled(layout.look, frame);
        for (int y = 0; y < height; ++y) {
            std::memcpy(
                &window[(static_cast<std::size_t>(layout.top + y) * c.width + layout.left) * 4],
                &picture[static_cast<std::size_t>(y) * width * 4],
                static_cast<std::size_t>(width) * 4);
        }
        for (int y = -1; y <= c.height; ++y) {
            for (int x = -1; x <= c.width; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < c.width && y < c.height;
                const std::optional<Point> drawn =
                    inside ? Copied(&window[(static_cast<std::size_t>(y) * c.width + x) * 4])
                           : std::nullopt;
                ASSERT_EQ(vga::FramePixelAt(layout, x, y), drawn)
                    << "window pixel " << x << "," << y;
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
        const vga::Layout layout{look, left, top};
        for (int row = 0; row < platform::kTextRows; ++row) {
            const Rect cells = vga::OutputRect(
                look, Rect{0, row * vga::kCellHeight, kFrameWidth, vga::kCellHeight});
            for (int y = cells.y; y < cells.y + cells.height; ++y) {
                for (int x = 0; x < vga::OutputWidth(look); ++x) {
                    const vga::Cell want{x / (vga::kCellWidth * look.scale), row};
                    ASSERT_EQ(vga::CellAt(layout, left + x, top + y), want)
                        << "pixel " << x << "," << y;
                }
            }
        }
        const int right = left + vga::OutputWidth(look), bottom = top + vga::OutputHeight(look);
        EXPECT_EQ(vga::CellAt(layout, left - 1, top - 1), (vga::Cell{-1, -1}));
        EXPECT_EQ(vga::CellAt(layout, right, bottom), (vga::Cell{80, 25}));
        EXPECT_EQ(vga::CellAt(layout, right, top + 1), (vga::Cell{80, 0}));
    }
}

}  // namespace
