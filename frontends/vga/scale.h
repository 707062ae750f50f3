// The picture a front end shows: the VGA's 720x400 frame (vga.h) at a whole scale, optionally
// stretched to a 4:3 monitor's shape and with a CRT's scanlines, or shrunk for a window too small
// for it. The window and the page present it; zukrun's `shot --scale N` saves it. Every output
// pixel is a copy of one frame pixel, or of one darkened by the scanline fraction: no pixel is
// ever blended with another.
//
// The output picture is W x H pixels (OutputWidth, OutputHeight). Frame column c is drawn on
// output columns OutputColumn(c) to OutputColumn(c + 1) - 1, OutputColumn(c) = floor(c W / 720),
// and frame row r on output rows OutputRow(r) to OutputRow(r + 1) - 1, OutputRow(r) =
// floor(r H / 400): each column floor(W / 720) or ceil(W / 720) times, each row floor(H / 400) or
// ceil(H / 400) times, the longer runs spread evenly across and down the picture.
//
//   scale N    720N x 400N: each frame pixel becomes N pixels across and N rows down
//   4:3        400 rows stretched to 540N (720N x 540N is 4:3, as a monitor showed 720x400): each
//              frame row drawn floor(1.35N) or ceil(1.35N) times
//   shrunk     smaller than scale 1's picture in one direction or both (Fit chooses the size for
//              a window too small): there each frame column or row is drawn once or not at all,
//              the dropped ones spread evenly
//   CRT        at scale 2 and above, a dark line between the VGA's rows: the lower half
//              (rounded down) of each frame row's run of output rows at kScanlineBrightness/256
//              of its brightness; at scale 2 without 4:3 that is every second output row. At
//              scale 1 and shrunk: no effect
//
// A front end that redraws only what changed maps the frame's changed rectangle through
// OutputRect and fills just that part with ScaleRect; the result equals the same part of
// ScaleFrame's whole picture, since each output pixel depends only on the one frame pixel it
// copies.
//
// A window places the picture with Fit (its Layout: the look at the scale that fits and where the
// picture's top-left pixel sits) and draws it from that; FramePixelAt inverts the Layout, from a
// window pixel (a mouse pointer's) to the frame pixel drawn there.
#pragma once

#include <cstdint>
#include <optional>

namespace vga {

// How the frame is shown. scale >= 1 (a smaller one counts as 1).
struct Look {
    int scale = 1;
    bool aspect43 = false;
    bool crt = false;
    // Both above 0: the picture is shrunk to this size, smaller than scale 1's (Fit sets it); the
    // scale then counts as 1. 0: the picture is the whole scale's.
    int shrunkWidth = 0, shrunkHeight = 0;
    bool operator==(const Look&) const = default;
};

// The brightness of a scanline row, in 256ths: each of R, G, B becomes (v * this) >> 8.
inline constexpr int kScanlineBrightness = 128;

// A rectangle of pixels: columns x..x+width-1, rows y..y+height-1.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// The size of the output picture: 720*scale wide, 400*scale or (4:3) 540*scale high; shrunk, the
// size the look gives.
int OutputWidth(const Look& look);
int OutputHeight(const Look& look);

// The first output column frame column `column` is drawn on, for 0 <= column <= 720
// (OutputColumn(look, 720) is OutputWidth(look)); the same for rows, 0 <= row <= 400.
int OutputColumn(const Look& look, int column);
int OutputRow(const Look& look, int row);

// True when `look` draws scanlines: the CRT look at scale 2 and above. A front end that offers
// the CRT look at scale 1 can say from this that it has no effect.
bool ShowsScanlines(const Look& look);

// The output rectangle that frame rectangle `source` covers; `source` is first clipped to the
// frame (an empty rectangle gives one of width or height 0, and so may a shrunk picture that
// drops all of its columns or rows).
Rect OutputRect(const Look& look, Rect source);

// Draws the part of the output picture that frame rectangle `source` (clipped to the frame)
// covers. `frame`: the 720x400 RGBA frame; `out`: where the top-left pixel of
// OutputRect(look, source) goes, `outPitch` bytes from one output row to the next. Writes
// nothing outside that rectangle.
void ScaleRect(const Look& look, const std::uint8_t* frame, Rect source, std::uint8_t* out,
               int outPitch);

// The whole output picture into `out`: OutputWidth * OutputHeight RGBA pixels, rows from the top.
void ScaleFrame(const Look& look, const std::uint8_t* frame, std::uint8_t* out);

// The picture in a window: how it is drawn, and where its top-left pixel sits in the window.
struct Layout {
    Look look;
    int left = 0, top = 0;
    bool operator==(const Layout&) const = default;
};

// The layout of `look`'s picture in a window of `width` x `height` pixels (each at least 1):
// look.scale is the largest scale wanted, and the picture is drawn at the largest whole scale up
// to it that fits; when not even scale 1 fits, shrunk to the largest picture of scale 1's shape
// (720x400, or 720x540 in 4:3) that fits, rounded down. Centred: the left and top borders are the
// right and bottom ones or a pixel less.
Layout Fit(const Look& look, int width, int height);

// A pixel position.
struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// The frame pixel that window pixel (x, y) shows under `layout`: the column c and row r whose
// runs of output columns and rows hold it; none in the borders around the picture.
std::optional<Point> FramePixelAt(const Layout& layout, int x, int y);

// A text cell, column 0-79 and row 0-24 on the screen; any other value lies beside the screen.
struct Cell {
    int column = 0, row = 0;
    bool operator==(const Cell&) const = default;
};

// The text cell that window pixel (x, y) shows under `layout`: the cell of the frame pixel there
// (FramePixelAt). A pixel beside the picture gives the cell it would be in were the screen larger,
// on that side (column -1 left of it, 80 right of it, row -1 above, 25 below) and in line with the
// nearest cell, so that a front end tells a click on the border from one on the screen. The window
// and the page turn the mouse's pixels into the cells the program hears with it.
Cell CellAt(const Layout& layout, int x, int y);

}  // namespace vga
