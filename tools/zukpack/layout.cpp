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
    const LineIndex& lines;
    std::array<bool, kIssueSections.size()> hasExactLine{};
    // The first and last lines spelling each name exactly (valid with hasExactLine).
    std::array<std::size_t, kIssueSections.size()> firstExactLine{}, lastExactLine{};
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
    const Line l = p.lines[line];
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
    const Line l = p.lines[line];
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

std::size_t LineAtOrAfter(const Parser& p, std::size_t offset) {
    return p.lines.AtOrAfter(offset);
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
        seg.countLine = p.lines.Holding(word);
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
// The ANSI show streams a picture up to its terminator, past any line that reads like a header.
// When every header line in front of the line holding the terminator names a section that has a
// header of its own elsewhere (before the picture, or after the terminator, which such a line
// then hides from the magazine's lookup), those lines are the picture's and the next header comes
// after the terminator. Otherwise the picture is taken to end at the first header.
std::size_t AnsiBodyEnd(const Parser& p, const Segment& seg, std::size_t next) {
    const std::size_t from = seg.bodyStart + 1;  // the first byte is never compared
    if (next >= p.lines.size() || from >= p.bytes.size()) return next;
    const void* found =
        std::memchr(p.bytes.data() + from, seg.section->terminator, p.bytes.size() - from);
    if (found == nullptr) return next;
    const std::size_t terminatorLine =
        p.lines.Holding(static_cast<std::size_t>(static_cast<const char*>(found) - p.bytes.data()));
    if (terminatorLine < next) return next;
    for (std::size_t k = next; k <= terminatorLine && k < p.lines.size();
         k = NextHeader(p, k + 1)) {
        const HeaderMatch match = MatchHeader(p, k);
        const std::size_t name = IndexOf(match.section);
        const bool elsewhere =
            p.firstExactLine[name] < seg.firstLine || p.lastExactLine[name] > terminatorLine;
        if (match.defect != HeaderDefect::None || !elsewhere) return next;
    }
    return NextHeader(p, terminatorLine + 1);
}

std::size_t LayOutAnsi(const Parser& p, Segment& seg) {
    const std::size_t next = AnsiBodyEnd(p, seg, NextHeader(p, LineAtOrAfter(p, seg.bodyStart)));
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

LineIndex::LineIndex(std::string_view bytes) : bytes_(bytes) {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    if (size == 0) return;
    std::size_t crs = 0;
    for (const char* p = data;
         (p = static_cast<const char*>(std::memchr(p, reading::kCarriageReturn, data + size - p)));
         ++p) {
        ++crs;
    }
    starts_.reserve(crs + 1);
    std::size_t pos = 0;
    while (pos < size) {
        starts_.push_back(static_cast<std::uint32_t>(pos));
        const void* cr = std::memchr(data + pos, reading::kCarriageReturn, size - pos);
        if (cr == nullptr) break;
        pos = static_cast<std::size_t>(static_cast<const char*>(cr) - data) + 1;
        if (pos < size && bytes[pos] == static_cast<char>(reading::kLineFeed)) ++pos;
    }
}

Line LineIndex::operator[](std::size_t index) const {
    const std::size_t start = starts_[index];
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : bytes_.size();
    // The line end is CR LF, a lone CR, or nothing (the last line of a file without a final CR).
    std::size_t contentEnd = end;
    if (end - start >= 2 && bytes_[end - 1] == static_cast<char>(reading::kLineFeed) &&
        bytes_[end - 2] == static_cast<char>(reading::kCarriageReturn)) {
        contentEnd = end - 2;
    } else if (end > start && bytes_[end - 1] == static_cast<char>(reading::kCarriageReturn)) {
        contentEnd = end - 1;
    }
    return {start, contentEnd, end};
}

std::size_t LineIndex::Holding(std::size_t offset) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return it == starts_.begin() ? 0 : static_cast<std::size_t>(it - starts_.begin()) - 1;
}

std::size_t LineIndex::AtOrAfter(std::size_t offset) const {
    return static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), offset) -
                                    starts_.begin());
}

Layout ParseLayout(std::string_view bytes) {
    Layout layout;
    layout.lines = LineIndex(bytes);
    Parser p{bytes, layout.lines, {}};
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        if (const IssueSection* s = reading::FindIssueSection(Content(p, i))) {
            if (!p.hasExactLine[IndexOf(s)]) p.firstExactLine[IndexOf(s)] = i;
            p.hasExactLine[IndexOf(s)] = true;
            p.lastExactLine[IndexOf(s)] = i;
        }
    }
    std::array<bool, kIssueSections.size()> claimed{};
    std::size_t sections = 0;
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
        if (sections == kMaxLayoutSections) {
            Segment rest;
            rest.start = layout.lines[i].start;
            rest.end = bytes.size();
            rest.firstLine = i;
            rest.lineCount = layout.lines.size() - i;
            layout.segments.push_back(rest);
            layout.cutLine = i;
            break;
        }
        ++sections;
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
    return layout.lines.Holding(offset) + 1;
}

}  // namespace zukpack
