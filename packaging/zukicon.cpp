// zukicon: the program's icon at one size, cut from a screenshot of the title picture.
//
//   zukicon SHOT.png X Y WIDTH HEIGHT SIZE OUT.png
//
// Takes the WIDTH x HEIGHT pixels at (X, Y) of SHOT.png, scales them to fit a SIZE x SIZE square
// (each pixel of the icon the average of the screenshot pixels it covers, so thin lines stay as
// shades instead of vanishing) and centres them on black. The build runs it once per icon size on
// zukrun's shot of the title picture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/vga/png.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "zukicon: %s\n", message.c_str());
    return 2;
}

bool ParseCount(const char* text, int& value) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 0 || n > 65535) return false;
    value = static_cast<int>(n);
    return true;
}

// How much of the source interval [from, from + 1) of one axis lies in [low, high).
double Overlap(double from, double low, double high) {
    return std::max(0.0, std::min(from + 1.0, high) - std::max(from, low));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) return Fail("usage: zukicon SHOT.png X Y WIDTH HEIGHT SIZE OUT.png");
    int x = 0, y = 0, width = 0, height = 0, size = 0;
    if (!ParseCount(argv[2], x) || !ParseCount(argv[3], y) || !ParseCount(argv[4], width) ||
        !ParseCount(argv[5], height) || !ParseCount(argv[6], size) || width == 0 || height == 0 ||
        size == 0) {
        return Fail("X, Y, WIDTH, HEIGHT and SIZE are whole numbers, the last three above 0");
    }
    std::vector<std::uint8_t> shot;
    int shotWidth = 0, shotHeight = 0;
    std::string error;
    if (!vga::ReadPng(argv[1], shot, shotWidth, shotHeight, error)) return Fail(error);
    if (x + width > shotWidth || y + height > shotHeight) {
        return Fail(std::string(argv[1]) + " is smaller than the region to cut");
    }

    // The region scaled by `scale` covers outWidth x outHeight icon pixels, centred.
    const double scale = static_cast<double>(size) / std::max(width, height);
    const double outWidth = width * scale, outHeight = height * scale;
    const double left = (size - outWidth) / 2, top = (size - outHeight) / 2;
    std::vector<std::uint8_t> icon(static_cast<std::size_t>(size) * size * 4, 0);
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            // The icon pixel in source pixels, clipped to the region.
            const double sx0 = std::max(0.0, (column - left) / scale);
            const double sx1 = std::min<double>(width, (column + 1 - left) / scale);
            const double sy0 = std::max(0.0, (row - top) / scale);
            const double sy1 = std::min<double>(height, (row + 1 - top) / scale);
            double sum[3] = {0, 0, 0};
            for (int sy = static_cast<int>(sy0); sy < sy1; ++sy) {
                const double wy = Overlap(sy, sy0, sy1);
                for (int sx = static_cast<int>(sx0); sx < sx1; ++sx) {
                    const double w = wy * Overlap(sx, sx0, sx1);
                    const std::uint8_t* p =
                        &shot[((static_cast<std::size_t>(y + sy) * shotWidth) + x + sx) * 4];
                    for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
                }
            }
            // Divided by the whole icon pixel's area in source pixels: the part outside the
            // region counts as black.
            const double area = 1.0 / (scale * scale);
            std::uint8_t* out = &icon[(static_cast<std::size_t>(row) * size + column) * 4];
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<std::uint8_t>(std::min(255.0, sum[c] / area + 0.5));
            }
            out[3] = 255;
        }
    }
    if (!vga::WritePng(argv[7], icon.data(), size, size, error)) return Fail(error);
    return 0;
}
