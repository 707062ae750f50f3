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

// Header offsets.
constexpr int kPanMap = 81, kMasterVolume = 113, kHeaderSpeed = 114, kHeaderBpm = 115;
constexpr int kOriginalFormat = 116, kOrderOffset = 118, kLastOrder = 122;
constexpr int kPatternOffset = 123, kLastPattern = 127, kSampleHeaderOffset = 128;
constexpr int kSampleDataOffset = 132, kLastSample = 136;
constexpr std::uint8_t kFlagLoop = 0x01, kFlagDefaultVolume = 0x04;

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}
void PutText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& s, std::size_t n) {
    std::memcpy(b.data() + at, s.data(), std::min(n, s.size()));
}
std::uint32_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
    return Get16(b, at) | (Get16(b, at + 2) << 16);
}
std::string GetText(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    return s.substr(0, s.find('\0'));
}

std::vector<std::uint8_t> PackPattern(const Pattern& p) {
    std::vector<std::uint8_t> data = {0, 0};  // the length word, filled in below
    int lastRow = 0;  // at least one row: OpenMPT skips a pattern of no bytes
    for (int r = 0; r < kRows; ++r)
        for (const Cell& c : p.rows[r])
            if (c != Cell{}) lastRow = r;
    for (int r = 0; r <= lastRow; ++r) {
        for (std::size_t ch = 0; ch < p.rows[r].size(); ++ch) {
            const Cell& c = p.rows[r][ch];
            const bool note = c.note != 0;
            std::vector<std::pair<std::uint8_t, std::uint8_t>> effects;
            if (c.volume >= 0)
                effects.emplace_back(kSetVolume, static_cast<std::uint8_t>(c.volume));
            if (c.effect != 0) effects.emplace_back(c.effect, c.param);
            if (!note && effects.empty()) continue;
            data.push_back(
                static_cast<std::uint8_t>(ch | (note ? 0x20 : 0) | (effects.empty() ? 0 : 0x40)));
            if (note) {
                data.push_back(c.note);
                data.push_back(c.instrument);
            }
            for (std::size_t e = 0; e < effects.size(); ++e) {
                const bool more = e + 1 < effects.size();
                data.push_back(
                    static_cast<std::uint8_t>(effects[e].first | (more ? 0x20 : 0) | (e << 6)));
                data.push_back(effects[e].second);
            }
        }
        data.push_back(0);
    }
    Put16(data, 0, static_cast<std::uint32_t>(data.size()));
    return data;
}

}  // namespace

std::vector<std::uint8_t> WriteGdm(const Song& song, const std::vector<Sample>& samples) {
    std::vector<std::uint8_t> out(kHeaderSize, 0);
    std::memcpy(out.data(), "GDM\xFE", 4);
    PutText(out, 4, song.title, 32);
    PutText(out, 36, song.musician, 32);
    std::memcpy(out.data() + 68, "\r\n\x1A", 3);
    std::memcpy(out.data() + 71, "GMFS", 4);
    out[75] = 1;  // format version 1.0
    out[76] = 0;
    Put16(out, 77, 0);  // tracker: 2GDM
    out[79] = 1;
    out[80] = 0;
    for (int ch = 0; ch < kMaxChannels; ++ch)
        out[kPanMap + ch] = ch < static_cast<int>(song.pans.size()) ? song.pans[ch] : 255;
    out[kMasterVolume] = 64;
    out[kHeaderSpeed] = static_cast<std::uint8_t>(song.speed);
    out[kHeaderBpm] = static_cast<std::uint8_t>(song.bpm);
    Put16(out, kOriginalFormat, 3);  // S3M rules in OpenMPT

    Put32(out, kOrderOffset, static_cast<std::uint32_t>(out.size()));
    out[kLastOrder] = static_cast<std::uint8_t>(song.orders.size() - 1);
    for (const int o : song.orders) out.push_back(static_cast<std::uint8_t>(o));

    Put32(out, kSampleHeaderOffset, static_cast<std::uint32_t>(out.size()));
    out[kLastSample] = static_cast<std::uint8_t>(samples.size() - 1);
    for (const Sample& s : samples) {
        const std::size_t at = out.size();
        out.resize(at + kSampleHeaderSize, 0);
        PutText(out, at, s.name, 32);
        Put32(out, at + 45, static_cast<std::uint32_t>(s.data.size()));
        Put32(out, at + 49, s.loop ? s.loopBegin : 0);
        Put32(out, at + 53, s.loop ? s.loopEnd : 0);
        out[at + 57] = static_cast<std::uint8_t>(kFlagDefaultVolume | (s.loop ? kFlagLoop : 0));
        Put16(out, at + 58, s.c4Rate);
        out[at + 60] = s.volume;
        out[at + 61] = 255;  // no sample pan: the channel pan applies
    }

    Put32(out, kPatternOffset, static_cast<std::uint32_t>(out.size()));
    out[kLastPattern] = static_cast<std::uint8_t>(song.patterns.size() - 1);
    for (const Pattern& p : song.patterns) {
        const std::vector<std::uint8_t> packed = PackPattern(p);
        out.insert(out.end(), packed.begin(), packed.end());
    }

    Put32(out, kSampleDataOffset, static_cast<std::uint32_t>(out.size()));
    for (const Sample& s : samples) out.insert(out.end(), s.data.begin(), s.data.end());
    if (out.size() < kMinFileSize) out.resize(kMinFileSize, 0);
    return out;
}

bool ReadGdm(std::span<const std::uint8_t> b, Song& song, std::vector<Sample>& samples,
             std::string& error) {
    song = Song{};
    samples.clear();
    const auto fail = [&](std::string message) {
        error = std::move(message);
        return false;
    };
    if (b.size() < static_cast<std::size_t>(kHeaderSize)) return fail("shorter than the header");
    if (std::memcmp(b.data(), "GDM\xFE", 4) != 0 || std::memcmp(b.data() + 71, "GMFS", 4) != 0)
        return fail("not a GDM module");
    song.title = GetText(b, 4, 32);
    song.musician = GetText(b, 36, 32);
    song.speed = b[kHeaderSpeed];
    song.bpm = b[kHeaderBpm];
    int channels = 0;
    while (channels < kMaxChannels && b[kPanMap + channels] != 255) {
        song.pans.push_back(b[kPanMap + channels]);
        song.channelNames.push_back("channel " + std::to_string(channels + 1));
        ++channels;
    }
    const auto within = [&](std::size_t at, std::size_t n) { return at + n <= b.size(); };

    const std::size_t orderAt = Get32(b, kOrderOffset), orders = b[kLastOrder] + 1u;
    if (!within(orderAt, orders)) return fail("order list past the end");
    const std::size_t patterns = b[kLastPattern] + 1u;
    for (std::size_t i = 0; i < orders; ++i) {
        if (b[orderAt + i] >= patterns) return fail("order refers to a missing pattern");
        song.orders.push_back(b[orderAt + i]);
    }

    const std::size_t headerAt = Get32(b, kSampleHeaderOffset), count = b[kLastSample] + 1u;
    std::size_t dataAt = Get32(b, kSampleDataOffset);
    if (!within(headerAt, count * kSampleHeaderSize)) return fail("sample headers past the end");
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = headerAt + i * kSampleHeaderSize;
        Sample s;
        s.name = GetText(b, at, 32);
        const std::uint32_t length = Get32(b, at + 45);
        const std::uint8_t flags = b[at + 57];
        s.loop = (flags & kFlagLoop) != 0;
        if (s.loop) {
            s.loopBegin = Get32(b, at + 49);
            s.loopEnd = Get32(b, at + 53);
        }
        s.c4Rate = static_cast<std::uint16_t>(Get16(b, at + 58));
        s.volume = b[at + 60];
        if (!within(dataAt, length)) return fail("sample data past the end");
        s.data.assign(b.begin() + static_cast<std::ptrdiff_t>(dataAt),
                      b.begin() + static_cast<std::ptrdiff_t>(dataAt + length));
        dataAt += length;
        samples.push_back(std::move(s));
    }

    std::size_t at = Get32(b, kPatternOffset);
    for (std::size_t p = 0; p < patterns; ++p) {
        if (!within(at, 2)) return fail("pattern past the end");
        const std::size_t end = at + Get16(b, at);
        if (end < at + 2 || !within(at, end - at)) return fail("pattern length past the end");
        Pattern pattern{std::to_string(p), std::vector<Row>(kRows, Row(channels))};
        std::size_t i = at + 2;
        for (int row = 0; i < end; ++row) {
            if (row >= kRows) return fail("pattern with more than 64 rows");
            for (std::uint8_t ch; i < end && (ch = b[i++]) != 0;) {
                if ((ch & 0x1F) >= channels) return fail("cell in an unused channel");
                Cell& c = pattern.rows[row][ch & 0x1F];
                if (ch & 0x20) {
                    if (!within(i, 2) || i + 2 > end) return fail("cell past the pattern's end");
                    c.note = b[i++];
                    c.instrument = b[i++];
                }
                if (ch & 0x40) {
                    for (bool more = true; more;) {
                        if (i + 2 > end) return fail("effect past the pattern's end");
                        const std::uint8_t fx = b[i++], param = b[i++];
                        more = (fx & 0x20) != 0;
                        if ((fx & 0x1F) == kSetVolume) {
                            c.volume = static_cast<std::int8_t>(param);
                        } else {
                            c.effect = fx & 0x1F;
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
    int speed = song.speed, bpm = song.bpm;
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
            if (c.effect == kSpeed) speed = c.param;
            if (c.effect == kTempo) bpm = c.param;
            if (c.effect == kJump) nextOrder = c.param;
            if (c.effect == kBreak) brk = true;
        }
        now += speed * 2.5 / bpm;
        if (nextOrder >= 0) {
            order = nextOrder;
            row = 0;
        } else if (brk || row == kRows - 1) {
            ++order;
            row = 0;
        } else {
            ++row;
        }
    }
    t.length = now;
    return t;
}

}  // namespace zuktune
