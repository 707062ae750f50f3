// PNG files of rendered frames (libpng): zukrun's `shot`, the window's screenshot key, the
// README's gallery and the tests that compare pictures. Kept apart from the renderer so that a
// front end without files needs no libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vga {

// Writes `width` x `height` RGBA pixels (R, G, B, A bytes, rows from the top) as an 8-bit RGB
// PNG. Returns false with a message in `error` when the file cannot be written.
bool WritePng(const std::string& path, const std::uint8_t* rgba, int width, int height,
              std::string& error);
// The same into `file`, open for writing, which stays open; `name` names it in a message.
bool WritePng(std::FILE* file, const std::string& name, const std::uint8_t* rgba, int width,
              int height, std::string& error);

// Reads a PNG of any colour type into 8-bit RGBA. Returns false with a message in `error`.
bool ReadPng(const std::string& path, std::vector<std::uint8_t>& rgba, int& width, int& height,
             std::string& error);

}  // namespace vga
