// Reading the data file by the magazine's rules, and drawing its pictures on the emulated PC.
#include "tools/zuksite/sections.h"

#include <algorithm>

#include "frontends/vga/vga.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "reading/issue_format.h"

namespace zuksite {

namespace {

// The stream just past section `name`'s header line, as FindSection leaves the file.
bool FindSection(std::string_view file, std::string_view name, reading::ByteStream& stream) {
    // Each lookup starts a new stream at the start of the file, so sections can be read in any
    // order.
    stream = reading::MemoryStream(file.data(), file.size());
    // The name is cut to kLookupRoom before the search, so two names that share that prefix find
    // the same section.
    return reading::FindLine(stream, name.substr(0, reading::kLookupRoom));
}

std::string Missing(std::string_view name) {
    return "the section " + std::string(name) + " is missing";
}

}  // namespace

std::string ReadTextLines(std::string_view file, std::string_view name,
                          std::vector<std::string>& lines) {
    lines.clear();
    reading::ByteStream stream;
    if (!FindSection(file, name, stream)) return Missing(name);
    const reading::CountRead count = reading::ReadCount(stream);
    if (count.status == reading::CountStatus::NotANumber ||
        count.status == reading::CountStatus::OutOfRange) {
        return "section " + std::string(name) + ": its count \"" + count.word +
               "\" is not a 16-bit number (the magazine ends there with run-time error 106)";
    }
    // A count that is neither Valid nor one of the two errors gives no lines; a valid count is
    // clamped to 0..kMaxSectionLines, so a negative one shows nothing.
    const int n = count.status == reading::CountStatus::Valid
                      ? std::clamp<int>(count.value, 0, reading::kMaxSectionLines)
                      : 0;
    std::string line;
    for (int i = 0; i < n; ++i) {
        // Each line is cut to kSectionLineRoom.
        reading::ReadLine(stream, reading::kSectionLineRoom, line);
        lines.push_back(line);
    }
    return {};
}

std::string ReadPictureBytes(std::string_view file, std::string_view name, std::uint8_t terminator,
                             std::string& bytes) {
    bytes.clear();
    reading::ByteStream stream;
    if (!FindSection(file, name, stream)) return Missing(name);
    // A header at the very end of the file gives no bytes, not an error.
    if (reading::AtEnd(stream)) return {};
    // The first byte is taken before any terminator check, so a picture that starts with the
    // terminator byte still yields it.
    bytes += static_cast<char>(reading::ReadByte(stream));
    while (!reading::AtEnd(stream)) {
        const std::uint8_t byte = reading::ReadByte(stream);
        if (byte == terminator) break;
        bytes += static_cast<char>(byte);
    }
    return {};
}

std::vector<std::uint8_t> DrawPicture(std::string_view bytes) {
    // The machine is reset and the screen cleared first, so each picture is drawn from the same
    // starting state whatever was drawn before.
    platform::ResetMachine();
    platform::console::ClrScr();
    platform::dos::WriteStdout(bytes.data(), bytes.size());
    std::vector<std::uint8_t> rgba(vga::kFrameBytes);
    // blinkOn true renders blinking characters in their shown phase; cursorOn false leaves the
    // cursor out of the image.
    vga::RenderFrame(rgba.data(), platform::Phase{.blinkOn = true, .cursorOn = false});
    return rgba;
}

}  // namespace zuksite
