// The colours of a rendered picture as a colour table and one index per pixel: the PNG and GIF
// writers store the VGA's pictures so. A picture of the text screen has the 16 text colours at
// most (32 with the CRT look's darkened rows), so the search is a short one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vga {

// Fills `rgb` with the colours of `pixels` RGBA pixels (3 bytes each, in the order first met)
// and `indices` with each pixel's entry. False when there are more than 256 colours.
inline bool IndexColors(const std::uint8_t* rgba, std::size_t pixels,
                        std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& indices) {
    rgb.clear();
    indices.resize(pixels);
    std::vector<std::uint32_t> seen;
    std::uint32_t last = 0;
    std::uint8_t lastIndex = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = rgba + i * 4;
        const std::uint32_t key =
            1u << 24 | static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        if (key != last) {
            std::size_t n = 0;
            while (n < seen.size() && seen[n] != key) ++n;
            if (n == seen.size()) {
                if (n == 256) return false;
                seen.push_back(key);
                rgb.insert(rgb.end(), {p[0], p[1], p[2]});
            }
            last = key;
            lastIndex = static_cast<std::uint8_t>(n);
        }
        indices[i] = lastIndex;
    }
    return true;
}

}  // namespace vga
