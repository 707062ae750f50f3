// Picture sources (assets/*.pic) and what imgconv makes of them.
//
// A picture source is UTF-8 text: a short header (name, row count, optional trailer), a colour
// legend, a grid of characters and a grid of colour keys of the same shape. The format itself is
// described at the top of every file under assets/. Used by the imgconv tool and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace imgconv {

// A converted picture: its C++ name and its bytes in the text-memory layout (character byte, then
// attribute byte, row after row of platform::kTextColumns cells, then `trailer` zero bytes). Every
// grid row of a source has exactly that many cells.
struct Picture {
    std::string name;
    int rows = 0;
    int trailer = 0;
    std::vector<std::uint8_t> bytes;
};

// Parses the source `text`; on failure returns false with `error` set to "PATH:LINE: message".
// Called by imgconv for every file it reads, and by the tests on small fixtures.
bool ParsePicture(std::string_view text, std::string_view path, Picture& out, std::string& error);

// The C++ source that defines every picture as a `const std::array` in namespace assets, marked
// as generated. Called by `imgconv --cpp` at build time.
std::string WriteCppSource(const std::vector<Picture>& pictures);

// The picture as 24-bit-colour terminal text, one line per row, glyphs in UTF-8. Only printable
// glyphs and colour sequences are emitted, whatever the source held. Called by `imgconv --preview`.
std::string WritePreview(const Picture& picture);

}  // namespace imgconv
