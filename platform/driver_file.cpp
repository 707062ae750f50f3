// The driver-file reader.
#include "platform/driver_file.h"

#include <algorithm>

namespace platform::music {
namespace {

// The first line after any byte order mark must equal this exactly once trimmed; a blank or
// comment line there already makes the file not a driver file.
constexpr std::string_view kIdentification = "ZUK3 MUSIC DRIVER 1";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // UTF-8's, as Notepad writes it

// Only spaces, tabs and CR are trimmed, so CRLF line ends read like LF ones; a line of nothing
// else becomes empty.
std::string_view Trim(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

enum class Base { Decimal, Hex };

// A number of at most 8 digits in `base`, at most `max`; nothing when malformed.
std::optional<unsigned> Digits(std::string_view text, Base base, unsigned max) {
    // Eight digits at most keep even eight hex digits within 32 bits, so the value cannot overflow
    // before the check against `max`.
    if (text.empty() || text.size() > 8) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == Base::Hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        // For example, hex "220" gives ((2*16)+2)*16+0 = 544, which is 220h.
        value = value * (base == Base::Hex ? 16 : 10) + digit;
    }
    if (value > max) return std::nullopt;
    return value;
}

// A number in hex as 220h or 0x220, or (unless `hexOnly`) in decimal; at most `max`.
std::optional<unsigned> Number(std::string_view value, unsigned max, bool hexOnly) {
    // Lower-casing first lets "0X220", "220H" and "2A0h" through, since Digits only knows
    // lower-case a-f.
    const std::string text = Lower(value);
    if (text.size() > 2 && text.compare(0, 2, "0x") == 0)
        return Digits(std::string_view(text).substr(2), Base::Hex, max);
    if (text.size() > 1 && text.back() == 'h')
        return Digits(std::string_view(text).substr(0, text.size() - 1), Base::Hex, max);
    if (hexOnly) return std::nullopt;
    return Digits(text, Base::Decimal, max);
}

bool EndsWith(std::string_view s, std::string_view tail) {
    // `tail` must be given in lower case; only the end of `s` is lowered.
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

}  // namespace

bool RecordingNameAllowed(std::string_view name) {
    // Five characters is the shortest name with something before ".wav" or ".raw"; a leading dot
    // is refused.
    if (name.size() < 5 || name.size() > 255 || name.front() == '.') return false;
    if (!EndsWith(name, ".wav") && !EndsWith(name, ".raw")) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return c == ',' || c == '/' || c == '\\' || b < 0x20 || b == 0x7F;
    });
}

std::uint16_t ParseDriverFile(std::string_view text, DriverSettings& out) {
    // Reset first, so keys the file leaves out keep their defaults and nothing remains from an
    // earlier parse.
    out = DriverSettings{};
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        // Past the newline; on the last line this goes beyond the text and ends the loop.
        pos = end + 1;
        if (first) {
            if (line != kIdentification) return kNotADriverFile;
            first = false;
            continue;
        }
        // Blank lines and lines starting with # or ; are skipped.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const std::size_t eq = line.find('=');
        // A line without '=' rejects the whole file, while unknown keys are ignored.
        if (eq == std::string_view::npos) return kNotADriverFile;
        const std::string key = Lower(Trim(line.substr(0, eq)));
        const std::string_view value = Trim(line.substr(eq + 1));
        if (key == "output") {
            out.outputs.clear();
            std::size_t at = 0;
            // `<=` also reads the part after the last comma; empty parts are dropped, so "SB,
            // ,wav" gives "sb" and "wav". A repeated output key replaces the list.
            while (at <= value.size()) {
                std::size_t comma = value.find(',', at);
                if (comma == std::string_view::npos) comma = value.size();
                const std::string alias = Lower(Trim(value.substr(at, comma - at)));
                if (!alias.empty()) out.outputs.push_back(alias);
                at = comma + 1;
            }
        } else if (key == "file") {
            // A disallowed name rejects the whole file, whereas a malformed port, irq or dma value
            // only leaves the previous value in place.
            if (!RecordingNameAllowed(value)) return kNotADriverFile;
            out.file = std::string(value);
        } else if (key == "port") {
            // Hex only: a bare "220" means 220h to every reader of the file and DCh to a decimal
            // reading. FFFFh is the autodetect request itself, never a port.
            if (const auto v = Number(value, 0xFFFE, true))
                out.port = static_cast<std::uint16_t>(*v);
        } else if (key == "irq") {
            // Decimal or hex, 0 to 15; anything else is ignored.
            if (const auto v = Number(value, 15, false)) out.irq = static_cast<std::uint8_t>(*v);
        } else if (key == "dma") {
            if (const auto v = Number(value, 7, false)) out.dma = static_cast<std::uint8_t>(*v);
        }
    }
    // `first` is still true only when the text was empty or held just the byte order mark.
    return first ? kNotADriverFile : 0;  // an empty file has no identification line
}

}  // namespace platform::music
