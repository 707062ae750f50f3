// The sections of the issue data file as the magazine's views take them: found, counted and read
// by the reading rules of reading/issue_format.h, the rules zuk3 and zukpack read by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuksite {

// The lines the article viewer shows of text section `name` in `file` (the data file's bytes):
// its count of lines (at most 500, none for a count below 1), each cut to 64 characters, in
// CP437. Returns an empty string, else why the viewer could not show them (the section is
// missing, its count is not a number).
std::string ReadTextLines(std::string_view file, std::string_view name,
                          std::vector<std::string>& lines);

// The bytes the ANSI show sends to the console for picture `name`: from the byte after its header
// line up to, not including, its `terminator` (or the end of the file). The first byte is taken
// whatever it is, as the show takes it. Returns an empty string, else why there are none.
std::string ReadPictureBytes(std::string_view file, std::string_view name, std::uint8_t terminator,
                             std::string& bytes);

// The picture `bytes` draw through the emulated PC's ANSI driver on a cleared screen, as the VGA
// shows it (the cursor left out): 720x400 pixels, R, G, B, A.
std::vector<std::uint8_t> DrawPicture(std::string_view bytes);

}  // namespace zuksite
