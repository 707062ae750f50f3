// How a data file is laid out into sections, as an editor means it: `check` judges each part
// against the magazine's reading rules, `unpack` turns each part back into a source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "reading/issue_format.h"

namespace zukpack {

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A line as the magazine reads it: its content ends at a CR, and the line end is that CR with
// one LF right after it. A bare LF is part of the content.
struct Line {
    std::size_t start = 0;
    std::size_t contentEnd = 0;  // the CR, or the end of the file
    std::size_t end = 0;         // after the line end
};

// How a header line misses its name; only exact headers are found by the magazine.
enum class HeaderDefect {
    None,
    BareLineFeed,  // "NAME" LF ...: the reader joins the next line to it
    Blanks,        // leading or trailing blanks or tabs around the name
    LetterCase,    // the name in other letter case
};

// A stretch of the file: either a section (header to the end of its body) or stray lines that
// belong to none.
struct Segment {
    bool isSection = false;
    std::size_t start = 0;  // byte range [start, end)
    std::size_t end = 0;
    std::size_t firstLine = 0;  // index of the line at `start`
    std::size_t lineCount = 0;  // stray segments: lines in it

    // Sections.
    const reading::IssueSection* section = nullptr;
    HeaderDefect defect = HeaderDefect::None;
    bool duplicate = false;  // an earlier section has the same name
    std::size_t bodyStart = 0;

    // Text sections.
    reading::CountRead count;
    std::size_t countLine = kNone;  // index of the line holding the count word
    bool countIsHeader = false;     // that line is the next section's header: no count at all
    std::size_t textLine = 0;       // index of the first text line
    std::size_t textLines = 0;      // text lines taken as this section's body
    bool countOverruns = false;     // the count runs past the next header or the end

    // ANSI sections: the byte that ends the body (kNone when it does not end with its
    // terminator) and the first terminator byte the show meets, when that is an earlier one.
    std::size_t terminatorAt = kNone;
    std::size_t firstTerminatorAt = kNone;
};

// The lines of a file by the magazine's rules. Only each line's start is stored (four bytes a
// line, so a file of nothing but CRs costs four times its size, not dozens); the rest of a Line
// is worked out from the bytes when it is asked for. Files must be smaller than 4 GiB.
class LineIndex {
  public:
    LineIndex() = default;
    explicit LineIndex(std::string_view bytes);

    std::size_t size() const { return starts_.size(); }
    Line operator[](std::size_t index) const;
    // The index of the line holding byte `offset` (0 for an empty file).
    std::size_t Holding(std::size_t offset) const;
    // The index of the first line starting at or after `offset` (size() when none does).
    std::size_t AtOrAfter(std::size_t offset) const;

  private:
    std::string_view bytes_;
    std::vector<std::uint32_t> starts_;
};

// The most sections a layout takes. The issue has 30; a file of nothing but headers would
// otherwise cost a segment each, hundreds of bytes, millions of times over.
inline constexpr std::size_t kMaxLayoutSections = 10'000;

struct Layout {
    LineIndex lines;
    std::vector<Segment> segments;  // in file order, covering every byte
    // The line where the layout stopped taking sections, kMaxLayoutSections being reached; the
    // lines from there on are its last segment, a stray one. kNone when it took them all.
    std::size_t cutLine = kNone;
};

// Lays out `bytes`: headers are the lines equal to a section name of the contents (or missing one
// only by a defect, for names that have no exact line); a text section takes its counted lines
// when the count fits the headers around it, else the lines up to the next header; an ANSI
// section runs to the next header or the end of the file. At most kMaxLayoutSections sections.
Layout ParseLayout(std::string_view bytes);

// The 1-based number of the line holding byte `offset`.
std::size_t LineNumberAt(const Layout& layout, std::size_t offset);

}  // namespace zukpack
