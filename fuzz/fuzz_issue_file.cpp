// The data file's reading rules on any file. For every section name of the contents that occurs
// in the file (and one that does not), and for the text of the file's last line as a name of its
// own, the lookup must find the same line whether the file is read from memory, in small pieces
// (the reader's buffer refills at every possible place) or by a plain line-by-line reference
// written from the rules; the body then reads the same in both streams, the way the viewer (count
// and lines) or the ANSI show (bytes up to the terminator) reads it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "reading/issue_format.h"

namespace {

using reading::ByteStream;

// A stream over the input that hands out at most `piece` bytes per refill.
struct PieceStream {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t piece;
    std::size_t next = 0;
};
thread_local PieceStream* current = nullptr;

bool RefillPiece(ByteStream& s) {
    PieceStream& p = *current;
    const std::size_t n = std::min(p.piece, p.size - p.next);
    s.data = p.data + p.next;
    s.size = n;
    p.next += n;
    return n > 0;
}

// The lookup as the rules state it: lines of up to 255 characters, each ended by CR (and one LF
// after it), none past a Ctrl-Z. Returns the offset just past the header line, or npos.
std::size_t ReferenceLookup(std::string_view file, std::string_view name) {
    std::size_t pos = 0;
    for (;;) {
        if (pos >= file.size() || file[pos] == '\x1A') return std::string_view::npos;
        std::size_t end = pos;
        while (end < file.size() && end - pos < 255 && file[end] != '\r' && file[end] != '\x1A')
            ++end;
        const std::string_view line = file.substr(pos, end - pos);
        std::size_t skip = end;
        while (skip < file.size() && file[skip] != '\r' && file[skip] != '\x1A') ++skip;
        bool mark = false;
        if (skip < file.size() && file[skip] == '\r') {
            ++skip;
            if (skip < file.size() && file[skip] == '\n') ++skip;
        } else if (skip < file.size()) {
            mark = true;  // a Ctrl-Z: no later line read passes it
        }
        if (line == name) return skip;
        if (mark) return std::string_view::npos;
        pos = skip;
    }
}

// What a view reads of a section from `s`, as one string to compare.
std::string ReadBody(ByteStream& s, const reading::IssueSection& section) {
    std::string out;
    if (section.kind == reading::SectionKind::Ansi && section.terminator != 0) {
        // The ANSI show: bytes up to the terminator or the end of the file.
        while (!reading::AtEnd(s)) {
            const std::uint8_t b = reading::ReadByte(s);
            out += static_cast<char>(b);
            if (b == section.terminator && out.size() > 1) break;
        }
        return out;
    }
    const reading::CountRead count = reading::ReadCount(s);
    out += std::to_string(static_cast<int>(count.status)) + ":" + std::to_string(count.value);
    if (count.status != reading::CountStatus::Valid) return out;
    const int lines = std::min<int>(count.value, reading::kMaxSectionLines);
    std::string line;
    for (int i = 0; i < lines; ++i) {
        reading::ReadLine(s, reading::kSectionLineRoom, line);
        FUZZ_CHECK(line.size() <= reading::kSectionLineRoom, "a text line longer than 64");
        FUZZ_CHECK(line.find_first_of("\r\x1A") == std::string::npos,
                   "a text line holds its CR or a Ctrl-Z");
        out += '\n';
        out += line;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    // The piece size comes from the file's length, so every input also tries an odd split.
    const std::size_t piece = 1 + size % 7;
    std::vector<reading::IssueSection> names;
    for (const reading::IssueSection& section : reading::kIssueSections) {
        if (names.empty() || file.find(section.name) != std::string_view::npos)
            names.push_back(section);
    }
    // The last line's text, whatever it holds (an empty name, a bare LF, 300 bytes), as a name:
    // the input decides what is looked for, and where it stands.
    const std::size_t lastCr = file.rfind('\r');
    const std::string lastLine(file.substr(lastCr == std::string_view::npos ? 0 : lastCr + 1, 300));
    names.push_back({lastLine, reading::SectionKind::Text, 0});
    for (const reading::IssueSection& section : names) {
        ByteStream whole = reading::MemoryStream(data, size);
        std::uint64_t wholeStart = 0;
        const bool found = reading::FindLine(whole, section.name, &wholeStart);

        PieceStream pieces{data, size, piece};
        current = &pieces;
        ByteStream split;
        split.refill = RefillPiece;
        std::uint64_t splitStart = 0;
        const bool splitFound = reading::FindLine(split, section.name, &splitStart);

        const std::size_t reference = ReferenceLookup(file, section.name);
        FUZZ_CHECK(found == (reference != std::string_view::npos),
                   "the lookup and the reference disagree on finding the section");
        FUZZ_CHECK(splitFound == found, "the lookup differs when the file comes in pieces");
        if (!found) {
            current = nullptr;
            continue;
        }
        FUZZ_CHECK(reading::StreamPosition(whole) == reference,
                   "the lookup stops elsewhere than the reference");
        FUZZ_CHECK(reading::StreamPosition(split) == reference && splitStart == wholeStart,
                   "the lookup stops elsewhere when the file comes in pieces");
        FUZZ_CHECK(wholeStart < reference, "the header starts after its own end");
        FUZZ_CHECK(ReadBody(whole, section) == ReadBody(split, section),
                   "the body reads differently when the file comes in pieces");
        current = nullptr;
    }
    return 0;
}
