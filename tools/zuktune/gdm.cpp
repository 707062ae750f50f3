// The GDM writer and its reader. The writer keeps to the subset that libmikmod 3.3.11, OpenMPT
// and libxmp load alike: version 1.0, original format S3M, counts stored minus one, contiguous
// channels with 255 after the last, unsigned 8-bit samples with the default-volume flag, the
// volume in effect slot 0 and at most one other effect in slot 1, files of at least 256 bytes.
#include <algorithm>
#include <cstring>
#include <set>

#include "tools/zuktune/tune.h"

namespace zuktune {
namespace {

using gdm::Get16;
using gdm::Get32;
using gdm::Put16;
using gdm::Put32;

// At most n bytes are copied and no terminator: a longer string is cut at n, and a shorter one
// leaves the rest of the field as the zeros the buffer was made with.
void PutText(std::vector<std::uint8_t>& b, std::size_t at, std::string_view s, std::size_t n) {
    std::memcpy(b.data() + at, s.data(), std::min(n, s.size()));
}
// Reads the whole field and stops at the first NUL, so a name that fills all n bytes reads back
// whole.
std::string GetText(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    return s.substr(0, s.find('\0'));
}

std::vector<std::uint8_t> PackPattern(const Pattern& p) {
    // The length counts these reserved bytes too, since Put16 at the end writes data.size().
    std::vector<std::uint8_t> data(gdm::kPatternLengthBytes, 0);  // the length, filled in below
    int lastRow = 0;  // at least one row: OpenMPT skips a pattern of no bytes
    // lastRow is the last row holding any non-empty cell, and rows after it are not stored: with
    // cells only in rows 0 and 10, rows 0..10 are written, each ended by kEndOfRow, and the reader
    // leaves the rest empty.
    for (int r = 0; r < gdm::kPatternRows; ++r)
        for (const Cell& c : p.rows[r])
            if (c != Cell{}) lastRow = r;
    for (int r = 0; r <= lastRow; ++r) {
        for (std::size_t ch = 0; ch < p.rows[r].size(); ++ch) {
            const Cell& c = p.rows[r][ch];
            const bool note = c.note != 0;
            std::vector<std::pair<std::uint8_t, std::uint8_t>> effects;
            // A negative volume means none; any other becomes a set-volume effect placed before
            // the cell's own effect, so it takes slot 0.
            if (c.volume >= 0)
                effects.emplace_back(kSetVolume, static_cast<std::uint8_t>(c.volume));
            if (c.effect != 0) effects.emplace_back(c.effect, c.param);
            // An empty cell writes nothing; the row's end marker alone stands for it.
            if (!note && effects.empty()) continue;
            // The lead byte holds the channel number together with the note and effects flags, and
            // the reader gets the channel back by masking with kCellChannel.
            data.push_back(static_cast<std::uint8_t>(ch | (note ? gdm::kCellNote : 0) |
                                                     (effects.empty() ? 0 : gdm::kCellEffects)));
            if (note) {
                data.push_back(c.note);
                data.push_back(c.instrument);
            }
            for (std::size_t e = 0; e < effects.size(); ++e) {
                // Every effect but the last has kEffectMore set and carries its slot index; the
                // reader keeps reading pairs until one lacks the flag.
                const bool more = e + 1 < effects.size();
                data.push_back(static_cast<std::uint8_t>(effects[e].first |
                                                         (more ? gdm::kEffectMore : 0) |
                                                         (e << gdm::kEffectSlotShift)));
                data.push_back(effects[e].second);
            }
        }
        data.push_back(gdm::kEndOfRow);
    }
    Put16(data, 0, static_cast<std::uint32_t>(data.size()));
    return data;
}

}  // namespace

std::vector<std::uint8_t> WriteGdm(const Song& song, const std::vector<Sample>& samples) {
    // The header starts zero-filled, so any field not set below stays zero.
    std::vector<std::uint8_t> out(gdm::kHeaderBytes, 0);
    PutText(out, gdm::kMagic, gdm::kMagicText, gdm::kMagicText.size());
    PutText(out, gdm::kTitle, song.title, gdm::kNameBytes);
    PutText(out, gdm::kMusician, song.musician, gdm::kNameBytes);
    PutText(out, gdm::kDosEof, gdm::kDosEofText, gdm::kDosEofText.size());
    PutText(out, gdm::kSecondMagic, gdm::kSecondMagicText, gdm::kSecondMagicText.size());
    out[gdm::kFormatMajor] = 1;  // format version 1.0
    out[gdm::kFormatMinor] = 0;
    Put16(out, gdm::kTrackerId, 0);  // tracker: 2GDM
    out[gdm::kTrackerMajor] = 1;
    out[gdm::kTrackerMinor] = 0;
    // Channels beyond song.pans are marked unused; the reader counts channels only up to the first
    // unused mark, so the used ones must come first.
    for (int ch = 0; ch < gdm::kChannelSlots; ++ch) {
        out[gdm::kPanMap + ch] =
            ch < static_cast<int>(song.pans.size()) ? song.pans[ch] : gdm::kUnusedChannel;
    }
    out[gdm::kMasterVolume] = 64;
    out[gdm::kSpeed] = static_cast<std::uint8_t>(song.speed);
    out[gdm::kBpm] = static_cast<std::uint8_t>(song.bpm);
    Put16(out, gdm::kOriginalFormat, 3);  // S3M rules in OpenMPT

    // Each offset is the file's size just before that part is appended, so the parts follow each
    // other: orders, sample headers, patterns, sample data.
    Put32(out, gdm::kOrderOffset, static_cast<std::uint32_t>(out.size()));
    // Example: 3 orders are stored as 2, and ReadGdm adds 1 back.
    out[gdm::kLastOrder] = static_cast<std::uint8_t>(song.orders.size() - 1);
    for (const int o : song.orders) out.push_back(static_cast<std::uint8_t>(o));

    Put32(out, gdm::kSampleHeaderOffset, static_cast<std::uint32_t>(out.size()));
    out[gdm::kLastSample] = static_cast<std::uint8_t>(samples.size() - 1);
    for (const Sample& s : samples) {
        const std::size_t at = out.size();
        out.resize(at + gdm::kSampleHeaderBytes, 0);
        PutText(out, at + gdm::kSampleName, s.name, gdm::kNameBytes);
        Put32(out, at + gdm::kSampleLength, static_cast<std::uint32_t>(s.data.size()));
        // Loop points are written only for a looping sample, and the reader reads them only when
        // the loop flag is set.
        Put32(out, at + gdm::kSampleLoopBegin, s.loop ? s.loopBegin : 0);
        Put32(out, at + gdm::kSampleLoopEnd, s.loop ? s.loopEnd : 0);
        out[at + gdm::kSampleFlags] =
            static_cast<std::uint8_t>(gdm::kSampleHasVolume | (s.loop ? gdm::kSampleLoops : 0));
        Put16(out, at + gdm::kSampleC4Rate, s.c4Rate);
        out[at + gdm::kSampleVolume] = s.volume;
        out[at + gdm::kSamplePan] = 255;  // no sample pan: the channel pan applies
    }

    Put32(out, gdm::kPatternOffset, static_cast<std::uint32_t>(out.size()));
    out[gdm::kLastPattern] = static_cast<std::uint8_t>(song.patterns.size() - 1);
    for (const Pattern& p : song.patterns) {
        const std::vector<std::uint8_t> packed = PackPattern(p);
        out.insert(out.end(), packed.begin(), packed.end());
    }

    Put32(out, gdm::kSampleDataOffset, static_cast<std::uint32_t>(out.size()));
    // The samples' data lies back to back in sample order with no offset of its own; the reader
    // finds each one by adding up the lengths before it.
    for (const Sample& s : samples) out.insert(out.end(), s.data.begin(), s.data.end());
    if (out.size() < gdm::kMinFileBytes) out.resize(gdm::kMinFileBytes, 0);
    return out;
}

bool ReadGdm(std::span<const std::uint8_t> b, Song& song, std::vector<Sample>& samples,
             std::string& error) {
    // Both outputs are reset first, so after a failure they hold whatever was read before the
    // error.
    song = Song{};
    samples.clear();
    const auto fail = [&](std::string message) {
        error = std::move(message);
        return false;
    };
    if (b.size() < gdm::kHeaderBytes) return fail("shorter than the header");
    if (GetText(b, gdm::kMagic, gdm::kMagicText.size()) != gdm::kMagicText ||
        GetText(b, gdm::kSecondMagic, gdm::kSecondMagicText.size()) != gdm::kSecondMagicText)
        return fail("not a GDM module");
    song.title = GetText(b, gdm::kTitle, gdm::kNameBytes);
    song.musician = GetText(b, gdm::kMusician, gdm::kNameBytes);
    song.speed = b[gdm::kSpeed];
    song.bpm = b[gdm::kBpm];
    int channels = 0;
    // Channels are counted up to the first unused mark, and any later slots are ignored; the names
    // are made up as "channel 1", "channel 2", and so on.
    while (channels < gdm::kChannelSlots && b[gdm::kPanMap + channels] != gdm::kUnusedChannel) {
        song.pans.push_back(b[gdm::kPanMap + channels]);
        song.channelNames.push_back("channel " + std::to_string(channels + 1));
        ++channels;
    }
    const auto within = [&](std::size_t at, std::size_t n) { return at + n <= b.size(); };

    const std::size_t orderAt = Get32(b, gdm::kOrderOffset), orders = b[gdm::kLastOrder] + 1u;
    if (!within(orderAt, orders)) return fail("order list past the end");
    const std::size_t patterns = b[gdm::kLastPattern] + 1u;
    for (std::size_t i = 0; i < orders; ++i) {
        // Each order is checked against the count of patterns, so PlayOrder can index patterns by
        // order without a check.
        if (b[orderAt + i] >= patterns) return fail("order refers to a missing pattern");
        song.orders.push_back(b[orderAt + i]);
    }

    const std::size_t headerAt = Get32(b, gdm::kSampleHeaderOffset);
    const std::size_t count = b[gdm::kLastSample] + 1u;
    // dataAt moves on by each sample's length, matching the back-to-back layout WriteGdm writes.
    std::size_t dataAt = Get32(b, gdm::kSampleDataOffset);
    if (!within(headerAt, count * gdm::kSampleHeaderBytes))
        return fail("sample headers past the end");
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = headerAt + i * gdm::kSampleHeaderBytes;
        Sample s;
        s.name = GetText(b, at + gdm::kSampleName, gdm::kNameBytes);
        const std::uint32_t length = Get32(b, at + gdm::kSampleLength);
        const std::uint8_t flags = b[at + gdm::kSampleFlags];
        s.loop = (flags & gdm::kSampleLoops) != 0;
        if (s.loop) {
            s.loopBegin = Get32(b, at + gdm::kSampleLoopBegin);
            s.loopEnd = Get32(b, at + gdm::kSampleLoopEnd);
        }
        s.c4Rate = static_cast<std::uint16_t>(Get16(b, at + gdm::kSampleC4Rate));
        s.volume = b[at + gdm::kSampleVolume];
        if (!within(dataAt, length)) return fail("sample data past the end");
        s.data.assign(b.begin() + static_cast<std::ptrdiff_t>(dataAt),
                      b.begin() + static_cast<std::ptrdiff_t>(dataAt + length));
        dataAt += length;
        samples.push_back(std::move(s));
    }

    std::size_t at = Get32(b, gdm::kPatternOffset);
    for (std::size_t p = 0; p < patterns; ++p) {
        if (!within(at, gdm::kPatternLengthBytes)) return fail("pattern past the end");
        // The stored length includes its own bytes, so an end below at + kPatternLengthBytes is a
        // length too small to hold itself.
        const std::size_t end = at + Get16(b, at);
        if (end < at + gdm::kPatternLengthBytes || !within(at, end - at))
            return fail("pattern length past the end");
        // Every row is made up front with one cell per channel, so rows that are not stored stay
        // empty; the pattern is named by its index.
        Pattern pattern{std::to_string(p), std::vector<Row>(gdm::kPatternRows, Row(channels))};
        std::size_t i = at + gdm::kPatternLengthBytes;
        // The row moves on at each end-of-row marker; a pattern whose bytes end without one still
        // ends at `end`.
        for (int row = 0; i < end; ++row) {
            if (row >= gdm::kPatternRows) return fail("pattern with more than 64 rows");
            for (std::uint8_t ch; i < end && (ch = b[i++]) != gdm::kEndOfRow;) {
                // The row holds only `channels` cells, so a cell for a later channel is rejected
                // rather than indexed.
                if ((ch & gdm::kCellChannel) >= channels) return fail("cell in an unused channel");
                Cell& c = pattern.rows[row][ch & gdm::kCellChannel];
                if (ch & gdm::kCellNote) {
                    if (!within(i, 2) || i + 2 > end) return fail("cell past the pattern's end");
                    c.note = b[i++];
                    c.instrument = b[i++];
                }
                if (ch & gdm::kCellEffects) {
                    for (bool more = true; more;) {
                        if (i + 2 > end) return fail("effect past the pattern's end");
                        const std::uint8_t fx = b[i++], param = b[i++];
                        more = (fx & gdm::kEffectMore) != 0;
                        // A set-volume effect in any slot goes to the volume; any other effect
                        // overwrites effect and param, so of two such effects the later one is
                        // kept.
                        if ((fx & gdm::kEffectNumber) == kSetVolume) {
                            c.volume = static_cast<std::int8_t>(param);
                        } else {
                            c.effect = fx & gdm::kEffectNumber;
                            c.param = param;
                        }
                    }
                }
            }
        }
        song.patterns.push_back(std::move(pattern));
        at = end;
    }
    return true;
}

Timeline PlayOrder(const Song& song) {
    Timeline t;
    double now = 0;
    // Speed and tempo start at the song's values and carry over from row to row as speed and tempo
    // effects change them.
    int speed = song.speed, bpm = song.bpm;
    // `seen` holds each order and row reached; reaching one twice means playback would repeat
    // forever, so the walk stops there and marks the song as looping.
    std::set<std::pair<int, int>> seen;
    int order = 0, row = 0;
    while (order < static_cast<int>(song.orders.size())) {
        if (!seen.insert({order, row}).second) {
            t.loops = true;
            break;
        }
        t.rows.push_back({order, row, now});
        const Pattern& p = song.patterns[static_cast<std::size_t>(song.orders[order])];
        int nextOrder = -1;
        bool brk = false;
        for (const Cell& c : p.rows[row]) {
            // Within a row, a later channel's effect of the same kind wins over an earlier one's.
            if (c.effect == kSpeed) speed = c.param;
            if (c.effect == kTempo) bpm = c.param;
            if (c.effect == kJump) nextOrder = c.param;
            if (c.effect == kBreak) brk = true;
        }
        // A row lasts `speed` ticks of 2.5/bpm seconds each: speed 6 at 125 bpm gives 6 * 2.5 /
        // 125 = 0.12 s.
        now += speed * 2.5 / bpm;
        // A jump wins over a break in the same row; both go to row 0, and the break's parameter is
        // not used.
        if (nextOrder >= 0) {
            order = nextOrder;
            row = 0;
        } else if (brk || row == gdm::kPatternRows - 1) {
            ++order;
            row = 0;
        } else {
            ++row;
        }
    }
    // The length is the time when the last row ends, or, for a looping song, when the first repeat
    // would start.
    t.length = now;
    return t;
}

}  // namespace zuktune
