// How a text page shows a section's lines. On a wide screen every line stands as the viewer shows
// it; on a narrow one the lines of a paragraph of prose are joined and wrap to the screen, while
// the lines that lay something out (a table, a list of short lines, art, a ruled heading) are
// kept as they are. The page's <pre> holds the lines unchanged either way: the stylesheet decides,
// from the blocks marked here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zuksite {

struct TextBlock {
    enum class Kind { Blank, Prose, Kept } kind;
    std::size_t first = 0;  // the block's lines: [first, first + count)
    std::size_t count = 0;
    int firstIndent = 0;  // Prose: the blanks in front of its first line ...
    int indent = 0;       // ... and in front of the others (a hanging indent when fewer)
};

// The most blanks in front of a line of prose; a line indented further lays something out.
inline constexpr int kMaxProseIndent = 8;

// Splits `lines` (CP437, as the viewer shows them) into blocks. A line lays something out, and
// is kept, when it holds a box, block or shade character, a leader (four dots, or two or three
// between blanks), a gap of three blanks between words (columns), or more than kMaxProseIndent
// blanks in front; a blank line is a block of its own. Every other line is prose, and joins the
// paragraph of the line before it when that line was wrapped there (the first word of this one
// would not have fitted on it within the section's widest line), it has the paragraph's
// indentation, and it starts with a letter, a digit, a quote or a parenthesis (not with a list's
// mark: "-", "*", "[", ..., or a number and "." or ")").
std::vector<TextBlock> TextBlocks(const std::vector<std::string>& lines);

// The content of the page's <pre>: every line as UTF-8 (CP437 glyphs, the blank glyphs as
// spaces, HTML's special characters escaped), ended by a line end; each block of prose or of
// kept lines in a <span> whose classes tell the stylesheet its kind ("p", "k") and a paragraph's
// indentation ("iN": N blanks in front of its lines, "tN": the first line N more or fewer).
std::string PreformattedHtml(const std::vector<std::string>& lines);

// `cp437` as UTF-8 text for HTML: glyphs as the screen's text shows them, & < > " escaped.
std::string HtmlText(std::string_view cp437);

}  // namespace zuksite
