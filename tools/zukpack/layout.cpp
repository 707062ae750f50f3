// Lays a data file out into sections and stray lines.
#include "tools/zukpack/layout.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zukpack {

namespace {

using reading::IssueSection;
using reading::kIssueSections;

// The file and what is known of its lines while it is laid out.
struct Parser {
    std::string_view bytes;
    const std::vector<Line>& lines;
    std::array<bool, kIssueSections.size()> hasExactLine{};
};

struct HeaderMatch {
    const IssueSection* section = nullptr;
    HeaderDefect defect = HeaderDefect::None;
    std::size_t bodyStart = 0;
};

std::size_t IndexOf(const IssueSection* section) {
    return static_cast<std::size_t>(section - kIssueSections.data());
}

std::string_view Content(const Parser& p, std::size_t line) {
    const Line& l = p.lines[line];
    return p.bytes.substr(l.start, l.contentEnd - l.start);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A near miss counts only for a name that no line of the file spells exactly.
const IssueSection* NearMiss(const Parser& p, std::string_view text) {
    const IssueSection* section = reading::FindIssueSection(text);
    return section != nullptr && !p.hasExactLine[IndexOf(section)] ? section : nullptr;
}

HeaderMatch MatchHeader(const Parser& p, std::size_t line) {
    const std::string_view content = Content(p, line);
    const Line& l = p.lines[line];
    if (const IssueSection* s = reading::FindIssueSection(content)) {
        return {s, HeaderDefect::None, l.end};
    }
    if (const std::size_t lf = content.find('\n'); lf != std::string_view::npos) {
        if (const IssueSection* s = NearMiss(p, content.substr(0, lf))) {
            return {s, HeaderDefect::BareLineFeed, l.start + lf + 1};
        }
    }
    std::size_t first = 0;
    std::size_t last = content.size();
    while (first < last && IsBlank(content[first])) ++first;
    while (last > first && IsBlank(content[last - 1])) --last;
    if (last - first != content.size()) {
        if (const IssueSection* s = NearMiss(p, content.substr(first, last - first))) {
            return {s, HeaderDefect::Blanks, l.end};
        }
    }
    for (const IssueSection& s : kIssueSections) {
        if (!p.hasExactLine[IndexOf(&s)] && EqualIgnoringCase(content, s.name)) {
            return {&s, HeaderDefect::LetterCase, l.end};
        }
    }
    return {};
}

// The index of the first line starting at or after `offset` (the line count when none does).
std::size_t LineAtOrAfter(const Parser& p, std::size_t offset) {
    const auto it = std::lower_bound(p.lines.begin(), p.lines.end(), offset,
                                     [](const Line& l, std::size_t o) { return l.start < o; });
    return static_cast<std::size_t>(it - p.lines.begin());
}

std::size_t LineHolding(const std::vector<Line>& lines, std::size_t offset) {
    const auto it = std::upper_bound(lines.begin(), lines.end(), offset,
                                     [](std::size_t o, const Line& l) { return o < l.start; });
    return it == lines.begin() ? 0 : static_cast<std::size_t>(it - lines.begin()) - 1;
}

// The index of the first header line at or after `line` (the line count when there is none).
std::size_t NextHeader(const Parser& p, std::size_t line) {
    while (line < p.lines.size() && MatchHeader(p, line).section == nullptr) ++line;
    return line;
}

std::size_t StartOfLine(const Parser& p, std::size_t line) {
    return line < p.lines.size() ? p.lines[line].start : p.bytes.size();
}

// Lays out the body of a text section; returns the index of the line after it.
std::size_t LayOutText(const Parser& p, Segment& seg) {
    std::size_t word = seg.bodyStart;
    while (word < p.bytes.size() && static_cast<std::uint8_t>(p.bytes[word]) <= 32 &&
           p.bytes[word] != static_cast<char>(reading::kEndOfText)) {
        ++word;
    }
    reading::ByteStream s =
        reading::MemoryStream(p.bytes.data() + seg.bodyStart, p.bytes.size() - seg.bodyStart);
    seg.count = reading::ReadCount(s);
    const std::size_t afterCount = seg.bodyStart + static_cast<std::size_t>(StreamPosition(s));
    if (seg.count.status != reading::CountStatus::Absent) {
        seg.countLine = LineHolding(p.lines, word);
        if (seg.count.status != reading::CountStatus::Valid && seg.countLine > seg.firstLine &&
            MatchHeader(p, seg.countLine).section != nullptr) {
            seg.countIsHeader = true;
            seg.textLine = seg.countLine;
            seg.end = StartOfLine(p, seg.countLine);
            return seg.countLine;
        }
    }
    const std::size_t j = LineAtOrAfter(p, afterCount);
    const std::size_t n = p.lines.size();
    seg.textLine = j;
    if (seg.count.status == reading::CountStatus::Valid) {
        const std::size_t counted = seg.count.value > 0 ? std::size_t(seg.count.value) : 0;
        if (counted == 0 ||
            (j + counted <= n && (j + counted == n || MatchHeader(p, j + counted).section))) {
            seg.textLines = counted;
        } else {
            const std::size_t available = NextHeader(p, j) - j;
            seg.countOverruns = counted > available;
            seg.textLines = std::min(counted, available);
        }
    } else {
        seg.textLines = NextHeader(p, j) - j;
    }
    seg.end = seg.textLines > 0 ? p.lines[j + seg.textLines - 1].end : StartOfLine(p, j);
    return j + seg.textLines;
}

// Lays out the body of an ANSI section; returns the index of the line after it.
std::size_t LayOutAnsi(const Parser& p, Segment& seg) {
    const std::size_t next = NextHeader(p, LineAtOrAfter(p, seg.bodyStart));
    seg.end = StartOfLine(p, next);
    if (seg.end <= seg.bodyStart) {
        seg.end = seg.bodyStart;
        return next;
    }
    const char terminator = static_cast<char>(seg.section->terminator);
    // The body should end with the terminator, right in front of the line end before the next
    // header (or the end of the file).
    const std::size_t before = p.lines[next - 1].contentEnd;
    if (before >= seg.bodyStart + 2 && p.bytes[before - 1] == terminator) {
        seg.terminatorAt = before - 1;
    }
    const std::size_t from = seg.bodyStart + 1;  // the first byte is never compared
    const void* first = std::memchr(p.bytes.data() + from, terminator, seg.end - from);
    if (first != nullptr) {
        const auto at = static_cast<std::size_t>(static_cast<const char*>(first) - p.bytes.data());
        if (at != seg.terminatorAt) seg.firstTerminatorAt = at;
    }
    return next;
}

}  // namespace

std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const void* cr =
            std::memchr(bytes.data() + pos, reading::kCarriageReturn, bytes.size() - pos);
        if (cr == nullptr) {
            lines.push_back({pos, bytes.size(), bytes.size()});
            break;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
        std::size_t end = at + 1;
        if (end < bytes.size() && bytes[end] == static_cast<char>(reading::kLineFeed)) ++end;
        lines.push_back({pos, at, end});
        pos = end;
    }
    return lines;
}

Layout ParseLayout(std::string_view bytes) {
    Layout layout;
    layout.lines = SplitLines(bytes);
    Parser p{bytes, layout.lines, {}};
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        if (const IssueSection* s = reading::FindIssueSection(Content(p, i))) {
            p.hasExactLine[IndexOf(s)] = true;
        }
    }
    std::array<bool, kIssueSections.size()> claimed{};
    std::size_t i = 0;
    while (i < layout.lines.size()) {
        const HeaderMatch match = MatchHeader(p, i);
        if (match.section == nullptr) {
            Segment* last = layout.segments.empty() ? nullptr : &layout.segments.back();
            if (last != nullptr && !last->isSection && last->end == layout.lines[i].start) {
                last->end = layout.lines[i].end;
                ++last->lineCount;
            } else {
                Segment stray;
                stray.start = layout.lines[i].start;
                stray.end = layout.lines[i].end;
                stray.firstLine = i;
                stray.lineCount = 1;
                layout.segments.push_back(stray);
            }
            ++i;
            continue;
        }
        Segment seg;
        seg.isSection = true;
        seg.start = layout.lines[i].start;
        seg.firstLine = i;
        seg.section = match.section;
        seg.defect = match.defect;
        seg.bodyStart = match.bodyStart;
        seg.duplicate = claimed[IndexOf(match.section)];
        claimed[IndexOf(match.section)] = true;
        i = match.section->kind == reading::SectionKind::Text ? LayOutText(p, seg)
                                                              : LayOutAnsi(p, seg);
        layout.segments.push_back(std::move(seg));
    }
    return layout;
}

std::size_t LineNumberAt(const Layout& layout, std::size_t offset) {
    return LineHolding(layout.lines, offset) + 1;
}

}  // namespace zukpack
