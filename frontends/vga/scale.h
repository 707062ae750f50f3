// The picture a front end shows: the VGA's 720x400 frame (vga.h) at a whole scale, optionally
// stretched to a 4:3 monitor's shape and with a CRT's scanlines. The window and the page present
// it; zukrun's `shot --scale N` saves it. Every output pixel is a copy of one frame pixel, or of
// one darkened by the scanline fraction: no pixel is ever blended with another.
//
//   scale N    each frame pixel becomes N pixels across and N rows down: 720N x 400N
//   4:3        400 rows stretched to 540N (720N x 540N is 4:3, as a monitor showed 720x400): frame
//              row r is drawn on output rows OutputRow(r) to OutputRow(r + 1) - 1, that is
//              floor(1.35N) or ceil(1.35N) times, the longer runs spread evenly down the picture
//   CRT        at scale 2 and above, a dark line between the VGA's rows: the lower half
//              (rounded down) of each frame row's run of output rows at kScanlineBrightness/256
//              of its brightness; at scale 2 without 4:3 that is every second output row. At
//              scale 1: no effect
//
// A front end that redraws only what changed maps the frame's changed rectangle through
// OutputRect and fills just that part with ScaleRect; the result equals the same part of
// ScaleFrame's whole picture, since each output row depends only on its own frame row.
#pragma once

#include <cstdint>

namespace vga {

// How the frame is shown. scale >= 1 (a smaller one counts as 1).
struct Look {
    int scale = 1;
    bool aspect43 = false;
    bool crt = false;
    bool operator==(const Look&) const = default;
};

// The brightness of a scanline row, in 256ths: each of R, G, B becomes (v * this) >> 8.
inline constexpr int kScanlineBrightness = 128;

// A rectangle of pixels: columns x..x+width-1, rows y..y+height-1.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// The size of the output picture: 720*scale wide, 400*scale or (4:3) 540*scale high.
int OutputWidth(const Look& look);
int OutputHeight(const Look& look);

// The first output row frame row `row` is drawn on, for 0 <= row <= 400 (OutputRow(look, 400)
// is OutputHeight(look)).
int OutputRow(const Look& look, int row);

// True when `look` draws scanlines: the CRT look at scale 2 and above. A front end that offers
// the CRT look at scale 1 can say from this that it has no effect.
bool ShowsScanlines(const Look& look);

// The output rectangle that frame rectangle `source` covers; `source` is first clipped to the
// frame (an empty rectangle gives one of width or height 0).
Rect OutputRect(const Look& look, Rect source);

// Draws the part of the output picture that frame rectangle `source` (clipped to the frame)
// covers. `frame`: the 720x400 RGBA frame; `out`: where the top-left pixel of
// OutputRect(look, source) goes, `outPitch` bytes from one output row to the next. Writes
// nothing outside that rectangle.
void ScaleRect(const Look& look, const std::uint8_t* frame, Rect source, std::uint8_t* out,
               int outPitch);

// The whole output picture into `out`: OutputWidth * OutputHeight RGBA pixels, rows from the top.
void ScaleFrame(const Look& look, const std::uint8_t* frame, std::uint8_t* out);

// A text cell, column 0-79 and row 0-24 on the screen; any other value lies beside the screen.
struct Cell {
    int column = 0, row = 0;
    bool operator==(const Cell&) const = default;
};

// The text cell that pixel (x, y) of a front end shows, its output picture placed with the
// picture's top-left pixel at (left, top): the cell whose OutputRect holds the pixel. A pixel
// beside the picture gives the cell it would be in were the screen larger (column -1 left of it,
// row 25 below it), so a front end tells a click on the border from one on the screen. The window
// and the page turn the mouse's pixels into the cells the program hears with it.
Cell CellAtPixel(const Look& look, int left, int top, int x, int y);

}  // namespace vga
