// The picture source reader and the two writers imgconv offers: the generated C++ arrays the
// magazine copies to text memory, and the terminal preview.
#include "tools/imgconv/picture.h"

#include <array>
#include <cstdio>
#include <optional>

#include "platform/cp437.h"
#include "platform/video.h"

namespace imgconv {
namespace {

// clang-format off
// The 16 text colours: the names a legend may use (spaces, hyphens and case ignored, "gray" read
// as "grey") and the VGA's default RGB for the preview.
struct TextColour {
    std::string_view name;
    std::uint8_t r, g, b;
};
constexpr std::array<TextColour, 16> kTextColours = {{
    {"black",        0x00, 0x00, 0x00},
    {"blue",         0x00, 0x00, 0xAA},
    {"green",        0x00, 0xAA, 0x00},
    {"cyan",         0x00, 0xAA, 0xAA},
    {"red",          0xAA, 0x00, 0x00},
    {"magenta",      0xAA, 0x00, 0xAA},
    {"brown",        0xAA, 0x55, 0x00},
    {"lightgrey",    0xAA, 0xAA, 0xAA},
    {"darkgrey",     0x55, 0x55, 0x55},
    {"lightblue",    0x55, 0x55, 0xFF},
    {"lightgreen",   0x55, 0xFF, 0x55},
    {"lightcyan",    0x55, 0xFF, 0xFF},
    {"lightred",     0xFF, 0x55, 0x55},
    {"lightmagenta", 0xFF, 0x55, 0xFF},
    {"yellow",       0xFF, 0xFF, 0x55},
    {"white",        0xFF, 0xFF, 0xFF},
}};
// clang-format on

enum class Section { kHeader, kLegend, kChars, kColours };

// Everything the parser has gathered so far.
struct Source {
    std::optional<std::string> name;
    std::optional<int> rows;
    int trailer = 0;
    std::array<int, 128> legend;  // attribute per ASCII key, -1 when the key is not defined
    std::vector<std::uint8_t> chars;
    std::vector<std::uint8_t> attrs;
    int charRows = 0;
    int colourRows = 0;
    int charsLine = 0;    // line of the "chars" keyword, 0 until seen
    int coloursLine = 0;  // line of the "colours" keyword, 0 until seen
    int legendLine = 0;
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string Describe(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    std::string out = buf;
    if (c > 0x20 && c < 0x7F) {
        out += " '";
        out += static_cast<char>(c);
        out += "'";
    } else if (c == 0x20) {
        out += " (space)";
    }
    return out;
}

std::string Hex(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(value & 0xFF));
    return buf;
}

// A non-negative decimal number, or nullopt.
std::optional<int> ParseNumber(std::string_view s) {
    if (s.empty() || s.size() > 6) return std::nullopt;
    int value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The colour number of a legend colour name, or -1.
int ColourByName(std::string_view name) {
    std::string key;
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_') continue;
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (const auto pos = key.find("gray"); pos != std::string::npos) key.replace(pos, 4, "grey");
    for (int i = 0; i < 16; ++i) {
        if (kTextColours[i].name == key) return i;
    }
    return -1;
}

// The attribute of a legend value, "0xNN" or "FOREGROUND on BACKGROUND"; sets `error` on failure.
int ParseAttribute(std::string_view value, std::string& error) {
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        int attr = 0;
        std::string_view digits = value.substr(2);
        if (digits.size() > 2) {
            error = "attribute '" + std::string(value) + "' is not a byte";
            return -1;
        }
        for (char c : digits) {
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) {
                error = "attribute '" + std::string(value) + "' is not a hex byte";
                return -1;
            }
            attr = attr * 16 + d;
        }
        if (attr & 0x80) {
            error = "attribute " + Hex(attr) + " sets bit 7 (blink)";
            return -1;
        }
        return attr;
    }
    const auto on = value.find(" on ");
    if (on == std::string_view::npos) {
        error =
            "colour '" + std::string(value) + "' is neither 0xNN nor 'FOREGROUND on BACKGROUND'";
        return -1;
    }
    const std::string_view fgName = Trim(value.substr(0, on));
    const std::string_view bgName = Trim(value.substr(on + 4));
    const int fg = ColourByName(fgName);
    const int bg = ColourByName(bgName);
    if (fg < 0 || bg < 0) {
        error = "unknown colour name '" + std::string(fg < 0 ? fgName : bgName) + "'";
        return -1;
    }
    if (bg > 7) {
        error = "background '" + std::string(bgName) + "' is a bright colour (0-7 only)";
        return -1;
    }
    return bg * 16 + fg;
}

// One "K = VALUE  # comment" line of the legend.
bool ParseLegendLine(std::string_view line, Source& src, std::string& error) {
    std::size_t pos = 0;
    const char32_t key = cp437::NextUtf8(line, pos);
    if (key <= 0x20 || key >= 0x7F || key == '#') {
        error = "legend key " + Describe(key) + " must be one printable ASCII character";
        return false;
    }
    std::string_view rest = Trim(line.substr(pos));
    if (rest.empty() || rest.front() != '=') {
        error = "legend line must read 'KEY = COLOUR'";
        return false;
    }
    rest.remove_prefix(1);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    rest = Trim(rest);
    const int attr = ParseAttribute(rest, error);
    if (attr < 0) return false;
    if (src.legend[key] >= 0) {
        error = "legend key " + Describe(key) + " is defined twice";
        return false;
    }
    src.legend[key] = attr;
    return true;
}

// The code points between the first and the last '|' of a grid row, or an error.
bool SplitGridRow(std::string_view line, std::vector<char32_t>& cells, std::string& error) {
    line = Trim(line);
    cells.clear();
    std::size_t pos = 0;
    while (pos < line.size()) cells.push_back(cp437::NextUtf8(line, pos));
    if (cells.size() < 2 || cells.front() != '|' || cells.back() != '|') {
        error = "grid row must start and end with '|'";
        return false;
    }
    cells.erase(cells.begin());
    cells.pop_back();
    if (cells.size() != static_cast<std::size_t>(platform::kTextColumns)) {
        error = "row is " + std::to_string(cells.size()) + " cells wide, expected " +
                std::to_string(platform::kTextColumns);
        return false;
    }
    return true;
}

bool ParseCharRow(std::string_view line, Source& src, std::string& error) {
    std::vector<char32_t> cells;
    if (!SplitGridRow(line, cells, error)) return false;
    if (src.rows && src.charRows >= *src.rows) {
        error = "more than " + std::to_string(*src.rows) + " character rows";
        return false;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int byte = cells[i] == 0xFFFD ? -1 : cp437::FromUnicode(cells[i]);
        if (byte < 0) {
            error = "column " + std::to_string(i + 1) + ": character " + Describe(cells[i]) +
                    (cells[i] == 0xFFFD ? " (or malformed UTF-8)" : "") +
                    " is not in code page 437";
            return false;
        }
        src.chars.push_back(static_cast<std::uint8_t>(byte));
    }
    ++src.charRows;
    return true;
}

bool ParseColourRow(std::string_view line, Source& src, std::string& error) {
    std::vector<char32_t> cells;
    if (!SplitGridRow(line, cells, error)) return false;
    if (src.rows && src.colourRows >= *src.rows) {
        error = "more than " + std::to_string(*src.rows) + " colour rows";
        return false;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const char32_t key = cells[i];
        if (key >= 128 || src.legend[key] < 0) {
            error = "column " + std::to_string(i + 1) + ": colour key " + Describe(key) +
                    " is not in the legend";
            return false;
        }
        src.attrs.push_back(static_cast<std::uint8_t>(src.legend[key]));
    }
    ++src.colourRows;
    return true;
}

bool ParseHeaderLine(std::string_view line, Source& src, std::string& error) {
    const auto space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view value =
        space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
    if (word == "name") {
        bool ok = !value.empty() && !(value[0] >= '0' && value[0] <= '9');
        for (char c : value) {
            ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_');
        }
        if (!ok) {
            error = "name '" + std::string(value) + "' is not a C++ identifier";
            return false;
        }
        src.name = std::string(value);
        return true;
    }
    if (word == "rows" || word == "trailer") {
        const auto number = ParseNumber(value);
        if (!number || (word == "rows" && (*number < 1 || *number > 1000))) {
            error = "'" + std::string(word) + "' needs a number" +
                    (word == "rows" ? " from 1 to 1000" : "");
            return false;
        }
        if (word == "rows") {
            src.rows = *number;
        } else {
            src.trailer = *number;
        }
        return true;
    }
    error = "unknown header line '" + std::string(line) +
            "' (expected name, rows, trailer, or the legend)";
    return false;
}

}  // namespace

bool ParsePicture(std::string_view text, std::string_view path, Picture& out, std::string& error) {
    Source src;
    src.legend.fill(-1);
    Section section = Section::kHeader;
    int lineNo = 0;
    std::string message;
    auto fail = [&](int line, const std::string& what) {
        error = std::string(path) + ":" + std::to_string(line) + ": " + what;
        return false;
    };

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        const std::string_view line = Trim(raw);

        const bool gridSection = section == Section::kChars || section == Section::kColours;
        if (gridSection && !line.empty() && line.front() == '|') {
            const bool ok = section == Section::kChars ? ParseCharRow(line, src, message)
                                                       : ParseColourRow(line, src, message);
            if (!ok) return fail(lineNo, message);
            continue;
        }
        if (line.empty() || line.front() == '#') continue;

        if (line == "legend" || line == "chars" || line == "colours") {
            int& seen = line == "legend"  ? src.legendLine
                        : line == "chars" ? src.charsLine
                                          : src.coloursLine;
            if (seen) return fail(lineNo, "section '" + std::string(line) + "' given twice");
            seen = lineNo;
            section = line == "legend"  ? Section::kLegend
                      : line == "chars" ? Section::kChars
                                        : Section::kColours;
            if (!src.rows) return fail(lineNo, "'rows' must come before the sections");
            continue;
        }
        switch (section) {
            case Section::kHeader:
                if (!ParseHeaderLine(line, src, message)) return fail(lineNo, message);
                break;
            case Section::kLegend:
                if (!ParseLegendLine(line, src, message)) return fail(lineNo, message);
                break;
            case Section::kChars:
            case Section::kColours:
                return fail(lineNo, "expected a grid row between '|' and '|'");
        }
    }

    if (!src.name) return fail(1, "missing 'name' line");
    if (!src.charsLine) return fail(lineNo, "missing 'chars' section");
    if (!src.coloursLine) return fail(lineNo, "missing 'colours' section");
    if (src.charRows != *src.rows) {
        return fail(src.charsLine, std::to_string(src.charRows) + " character rows, expected " +
                                       std::to_string(*src.rows));
    }
    if (src.colourRows != *src.rows) {
        return fail(src.coloursLine, std::to_string(src.colourRows) + " colour rows, expected " +
                                         std::to_string(*src.rows));
    }

    out.name = *src.name;
    out.rows = *src.rows;
    out.trailer = src.trailer;
    out.bytes.clear();
    out.bytes.reserve(src.chars.size() * 2 + src.trailer);
    for (std::size_t i = 0; i < src.chars.size(); ++i) {
        out.bytes.push_back(src.chars[i]);
        out.bytes.push_back(src.attrs[i]);
    }
    out.bytes.insert(out.bytes.end(), src.trailer, 0);
    return true;
}

std::string WriteCppSource(const std::vector<Picture>& pictures) {
    std::string out =
        "// Generated by imgconv from the picture sources in assets/. Do not edit: edit the .pic\n"
        "// file and rebuild.\n"
        "#include \"assets/images.h\"\n\n"
        "namespace assets {\n";
    char buf[16];
    for (const Picture& p : pictures) {
        out += "\n// " + std::to_string(p.rows) + " rows";
        if (p.trailer) out += ", then " + std::to_string(p.trailer) + " bytes of 0";
        out += ".\nconst std::array<std::uint8_t, " + std::to_string(p.bytes.size()) + "> " +
               p.name + " = {\n";
        for (std::size_t i = 0; i < p.bytes.size(); ++i) {
            if (i % 16 == 0) out += "   ";
            std::snprintf(buf, sizeof buf, " 0x%02X,", p.bytes[i]);
            out += buf;
            if (i % 16 == 15 || i + 1 == p.bytes.size()) out += '\n';
        }
        out += "};\n";
    }
    out += "\n}  // namespace assets\n";
    return out;
}

std::string WritePreview(const Picture& picture) {
    std::string out;
    char buf[64];
    for (int row = 0; row < picture.rows; ++row) {
        int last = -1;
        for (int col = 0; col < platform::kTextColumns; ++col) {
            const std::size_t at =
                static_cast<std::size_t>(row) * platform::kRowBytes + col * platform::kCellBytes;
            const std::uint8_t ch = picture.bytes[at];
            const int attr = picture.bytes[at + 1] & 0x7F;
            if (attr != last) {
                const TextColour& fg = kTextColours[attr & 0x0F];
                const TextColour& bg = kTextColours[attr >> 4];
                std::snprintf(buf, sizeof buf, "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm", fg.r, fg.g,
                              fg.b, bg.r, bg.g, bg.b);
                out += buf;
                last = attr;
            }
            // Byte 0 has no glyph of its own; the hardware draws it blank.
            cp437::AppendUtf8(out, ch == 0 ? U' ' : cp437::kToUnicode[ch]);
        }
        out += "\x1b[0m\n";
    }
    return out;
}

}  // namespace imgconv
