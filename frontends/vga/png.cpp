// PNG files through libpng's simplified API.
#include "frontends/vga/png.h"

#include <png.h>

#include <cstring>

#include "frontends/vga/palette.h"

namespace vga {

namespace {

// Writes `width` x `height` RGBA pixels through `write` (png_image_write_to_file or _to_stdio with
// its target bound): with a palette when there are 256 colours or fewer, as a text screen has.
template <typename Write>
bool Store(const std::uint8_t* rgba, int width, int height, const std::string& name,
           std::string& error, Write write) {
    // The simplified API needs the structure zeroed, with only the version set, before any call; a
    // stale opaque pointer or format would be taken as state.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // The pixel count is formed in size_t rather than int, so width times height is not limited to
    // int's range.
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> colormap, buffer;
    int ok = 0;
    // With 256 colours or fewer, each pixel is stored as one byte indexing the colormap. For
    // example, a text screen with 16 colours gives a 48-byte colormap and 16 entries.
    if (IndexColors(rgba, pixels, colormap, buffer)) {
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 3);
        ok = write(&image, buffer.data(), colormap.data());
    } else {
        image.format = PNG_FORMAT_RGB;
        // Without a palette, the alpha byte is dropped. Pixel i's bytes rgba[4i..4i+2] become
        // buffer[3i..3i+2].
        buffer.resize(pixels * 3);
        for (std::size_t i = 0; i < pixels; ++i) std::memcpy(&buffer[i * 3], rgba + i * 4, 3);
        ok = write(&image, buffer.data(), nullptr);
    }
    // On failure, libpng leaves its message in the image; png_image_free releases whatever it
    // still holds.
    if (ok == 0) {
        error = name + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const std::uint8_t* rgba, int width, int height,
              std::string& error) {
    return Store(rgba, width, height, path, error,
                 [&](png_image* image, const void* buffer, const void* colormap) {
                     // Stride 0 means rows packed one after another. convert_to_8bit 0 writes the
                     // 8-bit samples as given.
                     return png_image_write_to_file(image, path.c_str(), 0, buffer, 0, colormap);
                 });
}

bool WritePng(std::FILE* file, const std::string& name, const std::uint8_t* rgba, int width,
              int height, std::string& error) {
    return Store(rgba, width, height, name, error,
                 [&](png_image* image, const void* buffer, const void* colormap) {
                     return png_image_write_to_stdio(image, file, 0, buffer, 0, colormap);
                 });
}

bool ReadPng(const std::string& path, std::vector<std::uint8_t>& rgba, int& width, int& height,
             std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // This reads only the header, filling in the width, height and the file's own format.
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = path + ": " + image.message;
        return false;
    }
    // Asking for RGBA makes libpng convert whatever colour type the file has.
    image.format = PNG_FORMAT_RGBA;
    // The buffer is sized from the requested format, so it is width × height × 4 bytes here.
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // The size is set only after a successful read, so a failed read leaves the caller's width and
    // height untouched.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

}  // namespace vga
