// The blocks of a text page: which lines are prose, which lay something out.
#include "tools/zuksite/reflow.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/cp437.h"

namespace zuksite {

namespace {

// Comparisons against 0x80 and above need the byte unsigned, since char may be signed.
std::uint8_t Byte(char c) {
    return static_cast<std::uint8_t>(c);
}

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(' ') == std::string_view::npos;
}

// For an all-blank line find_first_not_of gives npos and min turns that into the length, so "    "
// counts 4 and "" counts 0.
int Indent(std::string_view line) {
    return static_cast<int>(std::min(line.find_first_not_of(' '), line.size()));
}

std::size_t TrimmedLength(std::string_view line) {
    const std::size_t last = line.find_last_not_of(' ');
    return last == std::string_view::npos ? 0 : last + 1;
}

// Example: "  hello world" gives start 2 and end 7, so length 5; a line with no blank after its
// word runs to the line's end.
std::size_t FirstWordLength(std::string_view line) {
    const std::size_t start = static_cast<std::size_t>(Indent(line));
    const std::size_t end = line.find(' ', start);
    return (end == std::string_view::npos ? line.size() : end) - start;
}

// Box lines, blocks and shades: CP437 0xB0-0xDF.
bool HasBoxOrBlock(std::string_view line) {
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return Byte(c) >= 0xB0 && Byte(c) <= 0xDF; });
}

// Three or more blanks between two words: columns.
bool HasColumnGap(std::string_view line) {
    // Only the span between the first and last non-blank characters is searched, so indentation
    // and trailing blanks never count as columns: "a   b  " trims to 5, and "a   b" holds the gap.
    const std::size_t text = line.substr(0, TrimmedLength(line)).find_first_not_of(' ');
    if (text == std::string_view::npos) return false;
    return line.substr(text, TrimmedLength(line) - text).find("   ") != std::string_view::npos;
}

// Dots that lead the eye across a table: four or more, or two or more between blanks.
bool HasLeader(std::string_view line) {
    // " .. " and " ... " need blanks on both sides, so an ellipsis right after a word does not
    // count as a leader.
    return line.find("....") != std::string_view::npos ||
           line.find(" .. ") != std::string_view::npos ||
           line.find(" ... ") != std::string_view::npos;
}

// With kMaxProseIndent at 8, a line with 9 blanks in front is kept whatever it holds.
bool LaysOut(std::string_view line) {
    return HasBoxOrBlock(line) || HasLeader(line) || HasColumnGap(line) ||
           Indent(line) > kMaxProseIndent;
}

// Whether the line reads as the continuation of a sentence: a letter (CP437's accented ones
// too), a digit that is not a list's number, a quote or a parenthesis.
bool ContinuesProse(std::string_view line) {
    const std::string_view text = line.substr(static_cast<std::size_t>(Indent(line)));
    if (text.empty()) return false;
    const std::uint8_t c = Byte(text[0]);
    // A run of digits followed by "." or ")" and then a blank or the line's end is a list number
    // and starts a new block: "3. Next" does not continue a paragraph, while "1996 was" and "3.5
    // kg" do.
    if (c >= '0' && c <= '9') {
        const std::size_t after = text.find_first_not_of("0123456789");
        return !(after != std::string_view::npos && (text[after] == '.' || text[after] == ')') &&
                 (after + 1 == text.size() || text[after + 1] == ' '));
    }
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x80 && c <= 0xA8) ||
           c == '\'' || c == '"' || c == '(' || c == '`';
}

}  // namespace

std::vector<TextBlock> TextBlocks(const std::vector<std::string>& lines) {
    // The section's widest trimmed line is the measure for deciding whether a line was wrapped.
    std::size_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, TrimmedLength(line));
    std::vector<TextBlock> blocks;
    std::size_t i = 0;
    while (i < lines.size()) {
        // Each block starts as one line with firstIndent and indent both set to that line's
        // indent; a blank line stays a one-line Blank block.
        TextBlock block{TextBlock::Kind::Prose, i, 1, Indent(lines[i]), Indent(lines[i])};
        if (IsBlank(lines[i])) {
            block.kind = TextBlock::Kind::Blank;
        } else if (LaysOut(lines[i])) {
            block.kind = TextBlock::Kind::Kept;
            // Kept lines run together until a blank line or a line of prose, so a table of several
            // ruled lines makes one block.
            while (i + block.count < lines.size() && !IsBlank(lines[i + block.count]) &&
                   LaysOut(lines[i + block.count])) {
                ++block.count;
            }
        } else {
            for (std::size_t j = i + 1; j < lines.size(); ++j) {
                const std::string& line = lines[j];
                if (IsBlank(line) || LaysOut(line) || !ContinuesProse(line)) break;
                // Once the second line has set the paragraph's indent, every later line must match
                // it; only the first line may differ, which gives a first-line or hanging indent.
                if (block.count > 1 && Indent(line) != block.indent) break;
                // Example: widest 60 and the line before 50 long: a 12-letter word gives
                // 50+1+12=63 > 60, so the break was a wrap and the line joins; a 5-letter word
                // (56) would have fitted, so the line before ended its paragraph.
                if (TrimmedLength(lines[j - 1]) + 1 + FirstWordLength(line) <= widest) break;
                if (block.count == 1) block.indent = Indent(line);
                ++block.count;
            }
        }
        blocks.push_back(block);
        // Advancing by the block's count puts each line in exactly one block.
        i += block.count;
    }
    return blocks;
}

std::string HtmlText(std::string_view cp437) {
    std::string out;
    for (const char c : cp437) {
        // The escaping is decided on the mapped glyph, not the raw byte.
        const char32_t glyph = cp437::TextGlyph(Byte(c));
        switch (glyph) {
            case U'&':
                out += "&amp;";
                break;
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            case U'"':
                out += "&quot;";
                break;
            default:
                cp437::AppendUtf8(out, glyph);
        }
    }
    return out;
}

std::string PreformattedHtml(const std::vector<std::string>& lines) {
    std::string html;
    for (const TextBlock& block : TextBlocks(lines)) {
        std::string classes;
        if (block.kind == TextBlock::Kind::Kept) {
            classes = "k";
        } else if (block.kind == TextBlock::Kind::Prose) {
            classes = "p";
            // Example: firstIndent 4 and indent 2 give "p i2 t2"; firstIndent 0 and indent 4 give
            // "p i4 t-4", so a hanging indent makes N negative.
            if (block.indent != 0) classes += " i" + std::to_string(block.indent);
            if (block.firstIndent != block.indent)
                classes += " t" + std::to_string(block.firstIndent - block.indent);
        }
        // Blank blocks get no span, but their lines are still written.
        if (!classes.empty()) html += "<span class=\"" + classes + "\">";
        for (std::size_t i = block.first; i < block.first + block.count; ++i)
            html += HtmlText(lines[i]) + "\n";
        if (!classes.empty()) html += "</span>";
    }
    return html;
}

}  // namespace zuksite
