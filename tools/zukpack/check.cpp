// zukpack check: lays the file out as its editor meant it, then reads it as the magazine does and
// reports every place where the two part.
#include "tools/zukpack/check.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/ansi_driver.h"
#include "platform/cp437.h"
#include "reading/issue_format.h"
#include "tools/zukpack/layout.h"

namespace zukpack {

namespace {

using reading::CountStatus;
using reading::kIssueSections;

// Gathers what every check of one file shares: the bytes, their layout, the problems found so far,
// and two offsets that CheckDataFile fills in before any segment is checked.
struct Checker {
    std::string_view bytes;
    const std::string& file;
    const Layout& layout;
    std::size_t ctrlZ = std::string_view::npos;  // the first Ctrl-Z of the file
    // Start offset of the last section header in the file, or npos when the file has none.
    std::size_t lastHeaderStart = std::string_view::npos;
    ProblemList problems;

    // Turns a byte offset into the line number used in reports, through the layout.
    std::size_t LineAt(std::size_t offset) const { return LineNumberAt(layout, offset); }

    void Add(bool error, std::size_t line, std::string_view section, std::string what) {
        problems.push_back({error, file, line, std::string(section), std::move(what)});
    }

    // True when a Ctrl-Z stands in front of `offset`, where it has already been reported.
    bool HiddenByCtrlZ(std::size_t offset) const {
        // An offset before the first Ctrl-Z is never hidden. A later one is hidden only when that
        // Ctrl-Z lies before the last header, the case reported once in CheckDataFile. Example:
        // Ctrl-Z at 100, last header at 500, offset 200 gives true. With Ctrl-Z at 600, inside the
        // last section, it gives false, so CheckText reports that line itself.
        return ctrlZ < offset && ctrlZ < lastHeaderStart;
    }
};

// The control bytes a text line should not hold, as a message tail: BEL, BS, TAB and LF, which a
// writer means as actions (a bare LF ends no line). The viewer draws every byte as its glyph.
std::string ControlBytesIn(std::string_view content) {
    // clang-format off
    struct Control { char byte; const char* name; };
    // The order of this table is the order of the names and glyphs in the message.
    static constexpr std::array<Control, 4> kControls = {{
        // byte   name
        {'\a',    "BEL"},
        {'\b',    "BS"},
        {'\t',    "TAB"},
        {'\n',    "a bare LF, which ends no line,"},
    }};
    // clang-format on
    std::string names;
    // The CP437 glyph of each byte found, separated by spaces, in the same order as `names`.
    std::string glyphs;
    int found = 0;
    for (const Control& control : kControls) {
        if (content.find(control.byte) == std::string_view::npos) continue;
        names += (found == 0 ? "" : ", ") + std::string(control.name);
        // The separator is appended first, and the glyph is then added to the same string.
        cp437::AppendUtf8(glyphs += (found == 0 ? "" : " "),
                          cp437::kToUnicode[static_cast<unsigned char>(control.byte)]);
        ++found;
    }
    if (found == 0) return {};
    // The LF name ends in a comma so it reads well in the middle of the list. When it comes last,
    // that comma would stand before the colon, so it is dropped.
    if (names.back() == ',') names.pop_back();
    return names + ": the viewer draws " +
           (found == 1 ? "it as the glyph " : "them as the glyphs ") + glyphs;
}

// Adds "s" unless n is exactly 1, so zero gives "0 lines".
std::string Plural(std::size_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// Where the magazine's lookup for `name` stops, as a byte offset, or npos when it finds nothing.
std::size_t LookUp(std::string_view bytes, std::string_view name) {
    // Runs the magazine's own line search over the bytes in memory, so the offset found matches
    // what the reader would reach.
    reading::ByteStream s = reading::MemoryStream(bytes.data(), bytes.size());
    std::uint64_t start = 0;
    if (!reading::FindLine(s, name, &start)) return std::string_view::npos;
    return static_cast<std::size_t>(start);
}

// Reports a malformed header, a repeated section name, and an earlier line that the lookup would
// take for this header. `firstOfName` is the start offset of the first section with this name.
void CheckHeader(Checker& c, const Segment& seg, std::size_t firstOfName) {
    const std::string_view name = seg.section->name;
    // Layout lines count from zero, reports from one.
    const std::size_t line = seg.firstLine + 1;
    const std::string_view content = c.bytes.substr(
        c.layout.lines[seg.firstLine].start,
        c.layout.lines[seg.firstLine].contentEnd - c.layout.lines[seg.firstLine].start);
    const char* lost = ": the magazine cannot find the section";
    switch (seg.defect) {
        case HeaderDefect::None:
            break;
        case HeaderDefect::BareLineFeed:
            c.Add(true, line, name,
                  std::string("header ended by a bare LF, so the next line joins it") + lost);
            break;
        case HeaderDefect::Blanks: {
            const bool leading = content.front() == ' ' || content.front() == '\t';
            const bool trailing = content.back() == ' ' || content.back() == '\t';
            const std::string where = leading && trailing ? "leading and trailing"
                                      : leading           ? "leading"
                                                          : "trailing";
            c.Add(true, line, name, "header has " + where + " blanks" + lost);
            break;
        }
        case HeaderDefect::LetterCase:
            c.Add(true, line, name,
                  "header \"" + std::string(content) + "\" differs in letter case" + lost);
            break;
    }
    // A duplicate is reported and nothing more. The lookup would stop at the first section of this
    // name anyway.
    if (seg.duplicate) {
        c.Add(true, line, name,
              "a second section of this name: the magazine only shows the first, on line " +
                  std::to_string(c.LineAt(firstOfName)));
        return;
    }
    // Only a well-formed header goes on to the lookup. A malformed one has already been reported
    // as not found.
    if (seg.defect != HeaderDefect::None) return;
    const std::size_t found = LookUp(c.bytes, name);
    // An earlier hit means some other line matches the name first. Example: header at offset 900
    // and a text line with the same bytes at offset 300. The lookup returns 300, which is less
    // than 900, so the problem goes on the line at offset 300.
    if (found != std::string_view::npos && found < seg.start) {
        c.Add(true, c.LineAt(found), name,
              "this line equals the name, so the magazine takes it for the header of the section "
              "on line " +
                  std::to_string(line));
    }
}

void CheckText(Checker& c, const Segment& seg) {
    const std::string_view name = seg.section->name;
    // Without a count line, count problems are put on the header's line.
    const std::size_t countLine = seg.countLine != kNone ? seg.countLine + 1 : seg.firstLine + 1;
    const std::string word = cp437::ToUtf8(seg.count.word);
    // The line after the header is itself a header, so it is read as the count.
    if (seg.countIsHeader) {
        c.Add(true, countLine, name,
              "no count: the magazine reads this header as the count and stops with run-time "
              "error 106");
    } else {
        switch (seg.count.status) {
            case CountStatus::Absent:
                c.Add(true, seg.firstLine + 1, name,
                      "no count before the end of the file or a Ctrl-Z");
                break;
            case CountStatus::NotANumber:
                c.Add(true, countLine, name,
                      "count \"" + word +
                          "\" is not a number: the magazine stops with run-time error 106");
                break;
            case CountStatus::OutOfRange:
                c.Add(true, countLine, name,
                      "count \"" + word +
                          "\" is outside -32768 to 32767: the magazine stops with run-time error "
                          "106");
                break;
            case CountStatus::Valid: {
                const int n = seg.count.value;
                // The negative and the too-large cases cannot both hold for one value. The overrun
                // test after them is independent of both.
                if (n < 0) {
                    c.Add(true, countLine, name,
                          "count " + std::to_string(n) + " is negative: the viewer shows nothing");
                }
                if (n > reading::kMaxSectionLines) {
                    c.Add(true, countLine, name,
                          "count " + std::to_string(n) + " exceeds " +
                              std::to_string(reading::kMaxSectionLines) +
                              ", the most lines the viewer holds");
                }
                if (seg.countOverruns) {
                    // Tells apart text that runs to the last line of the file from text that a
                    // following header cuts short.
                    const bool atEnd = seg.textLine + seg.textLines == c.layout.lines.size();
                    c.Add(true, countLine, name,
                          "count " + std::to_string(n) + " exceeds the " +
                              Plural(seg.textLines, "line") + " before " +
                              (atEnd ? "the end of the file" : "the next header"));
                }
                break;
            }
        }
    }
    // Each text line is checked for length and control bytes, both only warnings, and for a
    // Ctrl-Z, which is an error.
    for (std::size_t k = seg.textLine; k < seg.textLine + seg.textLines; ++k) {
        const Line line = c.layout.lines[k];
        const std::string_view content = c.bytes.substr(line.start, line.contentEnd - line.start);
        if (content.size() > reading::kSectionLineRoom) {
            c.Add(false, k + 1, name,
                  "text line of " + std::to_string(content.size()) +
                      " characters: the viewer shows the first " +
                      std::to_string(reading::kSectionLineRoom));
        }
        if (const std::string controls = ControlBytesIn(content); !controls.empty()) {
            c.Add(false, k + 1, name, "text line holds " + controls);
        }
        const std::size_t z = content.find(static_cast<char>(reading::kEndOfText));
        // The offset one past the Ctrl-Z makes the first Ctrl-Z count as hidden when it stands
        // before the last header. That one was already reported in CheckDataFile, and this way it
        // is not reported twice.
        if (z != std::string_view::npos && !c.HiddenByCtrlZ(line.start + z + 1)) {
            c.Add(true, k + 1, name, "text line holds a Ctrl-Z: no line after it can be read");
        }
    }
}

// The ANSI show streams a picture's bytes into the console's driver, whose state lives on from
// one show to the next: a picture that stops inside an escape sequence leaves the driver waiting
// for its end, and the next picture shown loses its first bytes to it.
void CheckEscapeAtEnd(Checker& c, const Segment& seg) {
    // What the show writes: from the body's first byte up to its terminator, wherever that is,
    // or to the end of the file.
    const std::size_t from = seg.bodyStart;
    // The search starts one byte into the body, so the body's first byte never ends it. CheckAnsi
    // only calls this for a body of at least one byte.
    std::size_t stop = c.bytes.find(static_cast<char>(seg.section->terminator), from + 1);
    if (stop == std::string_view::npos) stop = c.bytes.size();
    // A fresh driver, like a console that has shown nothing yet. The page is only a place for
    // FeedBytes to draw into; only the driver's state afterwards is looked at.
    platform::ansi::Driver driver;
    platform::ansi::Cursor cursor;
    std::array<std::uint8_t, 80 * 25 * 2> page{};
    platform::ansi::FeedBytes(driver, reinterpret_cast<const std::uint8_t*>(c.bytes.data() + from),
                              stop - from, page.data(), cursor);
    // A state equal to a default-constructed driver's means no sequence is left open.
    if (driver.state == platform::ansi::Driver{}.state) return;
    // The quote starts at the last ESC before the stop, or at the body's start when there is no
    // ESC inside the body.
    const std::size_t escape = c.bytes.rfind('\x1b', stop - 1);
    const std::size_t at = escape != std::string_view::npos && escape >= from ? escape : from;
    std::string tail;
    // At most 24 bytes are quoted, with unprintable ones written as \xNN. For example ESC [ 3 1 is
    // shown as "\x1B[31".
    for (const char ch : c.bytes.substr(at, std::min<std::size_t>(stop - at, 24))) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            tail += hex;
        } else {
            tail += ch;
        }
    }
    c.Add(true, c.LineAt(at), seg.section->name,
          "the picture ends inside the escape sequence \"" + tail +
              "\": the console's driver waits for its end and takes the first bytes of the "
              "next picture shown for it");
}

void CheckAnsi(Checker& c, const Segment& seg) {
    const std::string_view name = seg.section->name;
    const std::string terminator = std::to_string(seg.section->terminator);
    // With an empty body there is nothing to feed the driver, so no other check runs.
    if (seg.end == seg.bodyStart) {
        c.Add(true, seg.firstLine + 1, name,
              "empty ANSI body: it needs at least one byte before its terminator");
        return;
    }
    // Runs for every non-empty body, before the terminator checks can return.
    CheckEscapeAtEnd(c, seg);
    // When the body ends with its terminator, only an earlier copy of that byte inside the body is
    // a problem.
    if (seg.terminatorAt != kNone) {
        if (seg.firstTerminatorAt != kNone) {
            c.Add(true, c.LineAt(seg.firstTerminatorAt), name,
                  "ANSI body holds its own terminator byte " + terminator +
                      ": the picture stops here");
        }
        return;
    }
    // No final terminator, but one inside the body: the picture is cut at that one.
    if (seg.firstTerminatorAt != kNone) {
        c.Add(true, c.LineAt(seg.firstTerminatorAt), name,
              "ANSI body does not end with its terminator byte " + terminator +
                  ": the picture stops at this one");
        return;
    }
    // Neither a final nor an inner terminator: the body runs to the next header or to the end of
    // the file.
    const bool atEnd = seg.end == c.bytes.size();
    c.Add(true, seg.firstLine + 1, name,
          "ANSI body has no terminator byte " + terminator + " before " +
              (atEnd ? "the end of the file" : "the next header"));
}

}  // namespace

// Checks the whole file in order: line ends, then a Ctrl-Z hiding later headers, then the header
// limit, then every segment. After sorting by line, it reports the issue's sections that have no
// header.
ProblemList CheckDataFile(std::string_view bytes, const std::string& file) {
    if (bytes.find('\r') == std::string_view::npos && bytes.find('\n') != std::string_view::npos) {
        ProblemList problems;
        problems.push_back(
            {true, file, 0, "", "lines end with a bare LF: the magazine needs CR LF line ends"});
        return problems;
    }
    const Layout layout = ParseLayout(bytes);
    Checker c{bytes, file, layout, std::string_view::npos, std::string_view::npos, {}};
    c.ctrlZ = bytes.find(static_cast<char>(reading::kEndOfText));
    std::array<std::size_t, kIssueSections.size()> firstOfName;
    firstOfName.fill(kNone);
    // First pass over the segments. It notes where the last header starts and where the first
    // section of each name starts. The index comes from pointer arithmetic, so `seg.section` must
    // point into kIssueSections.
    for (const Segment& seg : layout.segments) {
        if (!seg.isSection) continue;
        c.lastHeaderStart = seg.start;
        std::size_t& first = firstOfName[seg.section - kIssueSections.data()];
        if (first == kNone) first = seg.start;
    }

    // One report for a Ctrl-Z before the last header. `last` is never null here, because
    // lastHeaderStart was set by at least one section. `hidden` names the well-formed,
    // first-of-their-name sections after the Ctrl-Z.
    if (c.lastHeaderStart != std::string_view::npos && c.ctrlZ < c.lastHeaderStart) {
        std::string hidden;
        const Segment* last = nullptr;
        for (const Segment& seg : layout.segments) {
            if (!seg.isSection) continue;
            last = &seg;
            if (seg.start > c.ctrlZ && seg.defect == HeaderDefect::None && !seg.duplicate) {
                hidden += (hidden.empty() ? "" : ", ") + std::string(seg.section->name);
            }
        }
        c.Add(true, c.LineAt(c.ctrlZ), "",
              "Ctrl-Z in front of the last header (" + std::string(last->section->name) +
                  ", line " + std::to_string(last->firstLine + 1) +
                  "): no line after it can be read" +
                  (hidden.empty() ? std::string() : ", so the magazine cannot find " + hidden));
    }

    // Found first, so that it is among the problems kept however many follow.
    if (layout.cutLine != kNone) {
        c.Add(true, layout.cutLine + 1, "",
              "more than " + std::to_string(kMaxLayoutSections) +
                  " section headers, more than this tool checks (the issue has " +
                  std::to_string(kIssueSections.size()) + "): the check stops here");
    }

    for (const Segment& seg : layout.segments) {
        // The segment at the cut line was already reported above as the place where checking
        // stops.
        if (seg.firstLine == layout.cutLine) continue;
        if (!seg.isSection) {
            c.Add(false, seg.firstLine + 1, "",
                  Plural(seg.lineCount, "line") +
                      " outside any section: the magazine never "
                      "shows them");
            continue;
        }
        CheckHeader(c, seg, firstOfName[seg.section - kIssueSections.data()]);
        if (seg.section->kind == reading::SectionKind::Text) {
            CheckText(c, seg);
        } else {
            CheckAnsi(c, seg);
        }
    }
    // A stable sort keeps problems on the same line in the order they were added. The
    // missing-section reports below are added after the sort and are not ordered with the rest.
    std::stable_sort(c.problems.kept().begin(), c.problems.kept().end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });

    // A section never given a header is either not found at all, or the lookup stops at some other
    // section's line.
    for (std::size_t i = 0; i < kIssueSections.size(); ++i) {
        if (firstOfName[i] != kNone) continue;
        const std::string_view name = kIssueSections[i].name;
        const std::size_t found = LookUp(bytes, name);
        if (found == std::string_view::npos) {
            c.Add(true, 0, name, "missing");
        } else {
            c.Add(true, c.LineAt(found), name,
                  "missing: the magazine takes this line of another section for its header");
        }
    }
    // Moved out because the Checker holds references that do not outlive this call.
    return std::move(c.problems);
}

}  // namespace zukpack
