// The issue data file's byte rules over a ByteStream. No platform calls: the magazine's reader and
// the zukpack tool link the same code.
#include "reading/issue_format.h"

#include <string.h>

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
    // A name holding a CR or a Ctrl-Z is never a whole line, and one longer than the room is
    // never read whole: for such a name whole lines are passed over unread. The empty name (an
    // empty line) is looked for line by line.
    const bool never =
        name.size() > kLookupRoom || name.find_first_of("\r\x1A") != std::string_view::npos;
    const bool searchable = !never && !name.empty();
    // The window's first Ctrl-Z (or its end), found once per window: the lines before it are
    // searched for the name in one go.
    std::uint64_t scannedOffset = ~std::uint64_t{0};
    std::size_t stop = 0;
    while (!s.eofMark && Fill(s)) {
        if (s.offset != scannedOffset) {
            scannedOffset = s.offset;
            const void* z = std::memchr(s.data + s.pos, kEndOfText, s.size - s.pos);
            stop = z != nullptr ? static_cast<const std::uint8_t*>(z) - s.data : s.size;
        }
        const std::uint8_t* p = s.data + s.pos;  // always the start of a line
        const auto* lastCr =
            static_cast<const std::uint8_t*>(::memrchr(p, kCarriageReturn, stop - s.pos));
        if (lastCr != nullptr && searchable) {
            // The whole lines up to the window's last CR: the name counts where it starts a line
            // (after a CR, or a CR LF) and fills it (a CR follows, or it fills the 255 compared).
            const std::uint8_t* from = p;
            const std::uint8_t* hit = nullptr;
            while (from < lastCr && (hit = static_cast<const std::uint8_t*>(::memmem(
                                         from, lastCr - from, name.data(), name.size())))) {
                const bool afterCr = hit > p && hit[-1] == kCarriageReturn && hit[0] != kLineFeed;
                const bool afterCrLf =
                    hit > p + 1 && hit[-1] == kLineFeed && hit[-2] == kCarriageReturn;
                const bool fills =
                    name.size() == kLookupRoom || hit[name.size()] == kCarriageReturn;
                if ((hit == p || afterCr || afterCrLf) && fills) break;
                from = hit + 1;
                hit = nullptr;
            }
            const std::uint8_t* end = lastCr;
            if (hit != nullptr) {
                if (lineStart != nullptr) *lineStart = s.offset + (hit - s.data);
                end = static_cast<const std::uint8_t*>(std::memchr(
                    hit + name.size(), kCarriageReturn, lastCr - hit - name.size() + 1));
            }
            s.pos = end - s.data + 1;
            if (Fill(s) && s.data[s.pos] == kLineFeed) ++s.pos;
            if (hit != nullptr) return true;
            continue;
        }
        if (lastCr != nullptr && never) {
            s.pos = lastCr - s.data + 1;
            if (Fill(s) && s.data[s.pos] == kLineFeed) ++s.pos;
            continue;
        }
        // The line runs past the window or into a Ctrl-Z (or the name is empty): read it the
        // slow way.
        const std::uint64_t start = StreamPosition(s);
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
