// The byte-level rules of the issue data file zuk3.dat, as pure functions over a byte stream.
// The magazine's reader (issue_file.h) runs them over its file buffer; the packing tool zukpack
// runs the same functions over a file in memory, so both agree on every byte.
//
// The rules in brief: a line ends at CR, and an LF right after that CR belongs to the line end
// (a bare LF is an ordinary character). A Ctrl-Z stops every line read in front of it for good,
// while byte reads pass it. A section starts at the first line equal to its name; a text section
// has a count line and that many text lines, an ANSI section raw bytes up to its terminator byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace reading {

inline constexpr std::uint8_t kCarriageReturn = 13;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kEndOfText = 26;  // Ctrl-Z

inline constexpr std::size_t kLookupRoom = 255;      // characters of a line the lookup compares
inline constexpr std::size_t kSectionLineRoom = 64;  // characters of a text line the viewer keeps
inline constexpr std::size_t kCountWordRoom = 32;    // bytes of the count word that are collected
inline constexpr int kMaxSectionLines = 500;         // text lines the viewer can hold

enum class SectionKind : std::uint8_t { Text, Ansi };

// A section the issue's contents open: its header name, its kind and, for an ANSI picture, the
// byte that ends it.
struct IssueSection {
    std::string_view name;
    SectionKind kind;
    std::uint8_t terminator;  // 1-5 for ANSI sections, 0 for text sections
};

// The thirty sections the menus open; every one must be in the data file. This is the one list of
// them: the menus' tables are checked against it when they compile, and a test holds the issue's
// index (issue/index.txt, which the picture generator also reads) to it.
// clang-format off
inline constexpr std::array<IssueSection, 30> kIssueSections = {{
    // name           kind               terminator
    {"intro.zuk",     SectionKind::Text, 0},
    {"notes.zuk",     SectionKind::Text, 0},
    {"credits.zuk",   SectionKind::Text, 0},
    {"contact.zuk",   SectionKind::Text, 0},
    {"article.1",     SectionKind::Text, 0},
    {"article.2",     SectionKind::Text, 0},
    {"article.3",     SectionKind::Text, 0},
    {"article.4",     SectionKind::Text, 0},
    {"article.5",     SectionKind::Text, 0},
    {"article.6",     SectionKind::Text, 0},
    {"article.7",     SectionKind::Text, 0},
    {"article.8",     SectionKind::Text, 0},
    {"article.9",     SectionKind::Text, 0},
    {"iv.1",          SectionKind::Text, 0},
    {"iv.2",          SectionKind::Text, 0},
    {"iv.3",          SectionKind::Text, 0},
    {"review.1",      SectionKind::Text, 0},
    {"review.2",      SectionKind::Text, 0},
    {"review.3",      SectionKind::Text, 0},
    {"review.4",      SectionKind::Text, 0},
    {"review.5",      SectionKind::Text, 0},
    {"review.6",      SectionKind::Text, 0},
    {"www.rev",       SectionKind::Text, 0},
    {"bbs.rev",       SectionKind::Text, 0},
    {"program.rev",   SectionKind::Text, 0},
    {"ansi.1",        SectionKind::Ansi, 1},
    {"ansi.2",        SectionKind::Ansi, 2},
    {"ansi.3",        SectionKind::Ansi, 3},
    {"ansi.4",        SectionKind::Ansi, 4},
    {"ansi.5",        SectionKind::Ansi, 5},
}};
// clang-format on

// The entry of kIssueSections named `name` (exact, case included), or nullptr.
const IssueSection* FindIssueSection(std::string_view name);

// A forward-only window on a byte stream. The bytes data[pos, size) are unread; when they run out
// `refill` (if set) loads the next piece by setting `data` and `size` (pos and offset are kept by
// the stream functions) and returns false at the end of the stream. A stream without `refill` is
// a block of memory.
struct ByteStream {
    const std::uint8_t* data = nullptr;
    std::size_t pos = 0;
    std::size_t size = 0;
    std::uint64_t offset = 0;  // stream position of data[0]
    bool eofMark = false;  // a line read has stopped in front of a Ctrl-Z: no line read passes it
    bool (*refill)(ByteStream& stream) = nullptr;
};

// A stream over `size` bytes of memory.
ByteStream MemoryStream(const void* bytes, std::size_t size);

// The stream position of the next byte.
inline std::uint64_t StreamPosition(const ByteStream& s) {
    return s.offset + s.pos;
}

// True when no byte is left (refills first).
bool AtEnd(ByteStream& s);

// The next byte, whatever its value (CR, LF and Ctrl-Z included); 26 at the end, where it stays.
std::uint8_t ReadByte(ByteStream& s);

// Reads one line: copies up to `room` bytes until a CR, a Ctrl-Z or the end, then skips the rest
// of the line with its line end (a Ctrl-Z stops the skip and sets eofMark). Returns false, with an
// empty line, when the read starts at the end or in front of the Ctrl-Z: no line is there.
bool ReadLine(ByteStream& s, std::size_t room, std::string& line);

// Skips bytes up to and including the next CR and one LF right after it; stops in front of a
// Ctrl-Z (setting eofMark) and at the end.
void SkipLineEnd(ByteStream& s);

// The lookup: reads lines with room for kLookupRoom characters until one equals `name`. Returns
// true with the stream just past that line's end (and the line's start in `lineStart`), false
// when the scan reaches the end or a Ctrl-Z. Searches each buffered window for the name at
// memmem speed, whatever the lines' lengths.
bool FindLine(ByteStream& s, std::string_view name, std::uint64_t* lineStart = nullptr);

enum class CountStatus : std::uint8_t {
    Absent,      // nothing before the end of the file or a Ctrl-Z: the count is 0
    Valid,       // a whole number within 16-bit signed
    NotANumber,  // any other word: run-time error 106
    OutOfRange,  // a number outside -32768..32767: run-time error 106
};

// Parses a count word: an optional sign, then decimal digits or "$" and hex digits.
CountStatus ParseCountWord(std::string_view word, std::int16_t& value);

struct CountRead {
    CountStatus status = CountStatus::Absent;
    std::int16_t value = 0;  // valid only for CountStatus::Valid
    std::string word;        // the collected word, at most kCountWordRoom bytes
};

// Reads a text section's count: skips bytes of value 32 or less (not Ctrl-Z), collects a word of
// up to kCountWordRoom bytes above 32, parses it, then skips the rest of its line.
CountRead ReadCount(ByteStream& s);

}  // namespace reading
