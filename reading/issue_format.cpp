// The issue data file's byte rules over a ByteStream. No platform calls: the magazine's reader and
// the zukpack tool link the same code.
#include "reading/issue_format.h"

#include <algorithm>
#include <cstring>

namespace reading {

namespace {

// Makes sure an unread byte is in the window, refilling when it has run dry. False at the end.
bool Fill(ByteStream& s) {
    if (s.pos < s.size) return true;
    if (s.refill == nullptr) return false;
    s.offset += s.size;
    s.pos = 0;
    s.size = 0;
    return s.refill(s) && s.size > 0;
}

// How many of the `n` bytes at `p` come before the first CR or Ctrl-Z (n when there is none).
std::size_t LineStop(const std::uint8_t* p, std::size_t n) {
    const void* cr = std::memchr(p, kCarriageReturn, n);
    const std::size_t limit = cr != nullptr ? static_cast<const std::uint8_t*>(cr) - p : n;
    const void* z = std::memchr(p, kEndOfText, limit);
    return z != nullptr ? static_cast<const std::uint8_t*>(z) - p : limit;
}

int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const IssueSection* FindIssueSection(std::string_view name) {
    for (const IssueSection& section : kIssueSections) {
        if (section.name == name) return &section;
    }
    return nullptr;
}

ByteStream MemoryStream(const void* bytes, std::size_t size) {
    ByteStream s;
    s.data = static_cast<const std::uint8_t*>(bytes);
    s.size = bytes != nullptr ? size : 0;
    return s;
}

bool AtEnd(ByteStream& s) {
    return !Fill(s);
}

std::uint8_t ReadByte(ByteStream& s) {
    if (!Fill(s)) return kEndOfText;
    return s.data[s.pos++];
}

void SkipLineEnd(ByteStream& s) {
    if (s.eofMark) return;
    while (Fill(s)) {
        const std::size_t n = s.size - s.pos;
        const std::size_t stop = LineStop(s.data + s.pos, n);
        s.pos += stop;
        if (stop == n) continue;
        if (s.data[s.pos] == kEndOfText) {
            s.eofMark = true;
            return;
        }
        ++s.pos;  // the CR
        if (Fill(s) && s.data[s.pos] == kLineFeed) ++s.pos;
        return;
    }
}

bool ReadLine(ByteStream& s, std::size_t room, std::string& line) {
    line.clear();
    if (s.eofMark || !Fill(s)) return false;
    if (s.data[s.pos] == kEndOfText) {
        s.eofMark = true;
        return false;
    }
    while (line.size() < room && Fill(s)) {
        const std::size_t n = std::min(s.size - s.pos, room - line.size());
        const std::size_t stop = LineStop(s.data + s.pos, n);
        line.append(reinterpret_cast<const char*>(s.data + s.pos), stop);
        s.pos += stop;
        if (stop < n) break;  // a CR or a Ctrl-Z is next
    }
    SkipLineEnd(s);
    return true;
}

bool FindLine(ByteStream& s, std::string_view name, std::uint64_t* lineStart) {
    std::string line;
    // The window's first Ctrl-Z (or its end), found once per window: lines before it need only a
    // search for their CR.
    std::uint64_t scannedOffset = ~std::uint64_t{0};
    std::size_t stop = 0;
    while (!s.eofMark && Fill(s)) {
        if (s.offset != scannedOffset) {
            scannedOffset = s.offset;
            const void* z = std::memchr(s.data + s.pos, kEndOfText, s.size - s.pos);
            stop = z != nullptr ? static_cast<const std::uint8_t*>(z) - s.data : s.size;
        }
        const std::uint64_t start = StreamPosition(s);
        const std::uint8_t* p = s.data + s.pos;
        const auto* cr =
            static_cast<const std::uint8_t*>(std::memchr(p, kCarriageReturn, stop - s.pos));
        if (cr != nullptr) {
            // The whole line is in the window: compare it in place.
            const std::size_t length = std::min<std::size_t>(cr - p, kLookupRoom);
            const bool match = length == name.size() && std::memcmp(p, name.data(), length) == 0;
            s.pos = cr - s.data + 1;
            if (Fill(s) && s.data[s.pos] == kLineFeed) ++s.pos;
            if (match) {
                if (lineStart != nullptr) *lineStart = start;
                return true;
            }
            continue;
        }
        // The line runs past the window or into a Ctrl-Z: read it the slow way.
        if (!ReadLine(s, kLookupRoom, line)) return false;
        if (line == name) {
            if (lineStart != nullptr) *lineStart = start;
            return true;
        }
    }
    return false;
}

CountStatus ParseCountWord(std::string_view word, std::int16_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < word.size() && word[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == word.size()) return CountStatus::NotANumber;
    std::int64_t magnitude = 0;
    bool tooBig = false;
    for (; i < word.size(); ++i) {
        const int digit = DigitValue(word[i], base);
        if (digit < 0) return CountStatus::NotANumber;
        if (!tooBig) {
            magnitude = magnitude * base + digit;
            tooBig = magnitude > 32768;
        }
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (tooBig || signedValue < -32768 || signedValue > 32767) return CountStatus::OutOfRange;
    value = static_cast<std::int16_t>(signedValue);
    return CountStatus::Valid;
}

CountRead ReadCount(ByteStream& s) {
    CountRead count;
    if (s.eofMark) return count;
    while (Fill(s) && s.data[s.pos] <= 32) {
        if (s.data[s.pos] == kEndOfText) {
            s.eofMark = true;
            return count;
        }
        ++s.pos;
    }
    while (count.word.size() < kCountWordRoom && Fill(s) && s.data[s.pos] > 32) {
        count.word += static_cast<char>(s.data[s.pos++]);
    }
    if (count.word.empty()) return count;
    count.status = ParseCountWord(count.word, count.value);
    SkipLineEnd(s);
    return count;
}

}  // namespace reading
