// The GDM module check: the module walked as a loader reads it, every count and offset doubted.
#include "platform/gdm_check.h"

namespace platform::music {
namespace {

// clang-format off
// Offsets in the 157-byte header and in a 62-byte sample header.
constexpr std::size_t kHeaderBytes = 157;
constexpr std::size_t kPanMap = 81, kChannelSlots = 32;
constexpr std::size_t kOrderOffset = 118, kLastOrder = 122, kPatternOffset = 123;
constexpr std::size_t kLastPattern = 127, kSampleHeaderOffset = 128, kSampleDataOffset = 132;
constexpr std::size_t kLastSample = 136;
constexpr std::size_t kSampleHeaderBytes = 62;
constexpr std::size_t kSampleLength = 45, kLoopBegin = 49, kLoopEnd = 53, kSampleFlags = 57;
// Sample flags: loop, use the default volume, use the default pan. The others (16-bit, packed,
// stereo, reserved) are formats the engine does not play.
constexpr std::uint8_t kLoop = 0x01, kPlayableFlags = 0x01 | 0x04 | 0x08;
// A packed cell: the channel byte's "note and sample follow" and "effects follow" bits, and an
// effect byte's "another effect follows" bit.
constexpr std::uint8_t kNoteFollows = 0x20, kEffectsFollow = 0x40, kMoreEffects = 0x20;
constexpr std::uint8_t kChannelBits = 0x1F;
constexpr int kRowsPerPattern = 64;
constexpr std::uint8_t kOrderMarkers = 254;  // 254 and 255 mark skipped and ending orders
// clang-format on

std::uint32_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
    return Get16(b, at) | (Get16(b, at + 2) << 16);
}

// The channels the module has: up to the last pan-map entry in use (at least one).
unsigned Channels(std::span<const std::uint8_t> b) {
    unsigned channels = 1;
    for (unsigned ch = 0; ch < kChannelSlots; ++ch)
        if (b[kPanMap + ch] != 255) channels = ch + 1;
    return channels;
}

// The cells of the pattern whose packed data is b[at, end): what is wrong, or nullptr.
const char* PatternDefect(std::span<const std::uint8_t> b, std::size_t at, std::size_t end,
                          unsigned channels) {
    int rows = 0;
    while (at < end) {
        const std::uint8_t flag = b[at++];
        if (flag == 0) {
            ++rows;
            continue;
        }
        if (rows == kRowsPerPattern) return "a pattern has more than 64 rows";
        if ((flag & kChannelBits) >= channels)
            return "a cell on a channel the module does not have";
        if (flag & kNoteFollows) {
            if (end - at < 2) return "a note runs past the end of its pattern";
            at += 2;
        }
        if (flag & kEffectsFollow) {
            std::uint8_t effect = 0;
            do {
                if (end - at < 2) return "an effect runs past the end of its pattern";
                effect = b[at];
                at += 2;
            } while (effect & kMoreEffects);
        }
    }
    return rows > kRowsPerPattern ? "a pattern has more than 64 rows" : nullptr;
}

}  // namespace

const char* ModuleDefect(std::span<const std::uint8_t> b) {
    const std::uint64_t size = b.size();
    if (size < kHeaderBytes) return "shorter than its header";

    const unsigned patterns = b[kLastPattern] + 1u;
    const unsigned samples = b[kLastSample] + 1u;
    if (b[kLastOrder] == 255) return "256 orders";
    const std::uint64_t orders = b[kLastOrder] + 1u, orderList = Get32(b, kOrderOffset);
    if (orderList + orders > size) return "the order list runs past the end of the file";
    for (std::uint64_t i = 0; i < orders; ++i) {
        const std::uint8_t pattern = b[orderList + i];
        if (pattern >= patterns && pattern < kOrderMarkers) return "an order names no pattern";
    }

    const std::uint64_t headers = Get32(b, kSampleHeaderOffset);
    if (headers + samples * kSampleHeaderBytes > size)
        return "the sample headers run past the end of the file";
    std::uint64_t data = Get32(b, kSampleDataOffset);
    for (unsigned i = 0; i < samples; ++i) {
        const std::size_t at = headers + i * kSampleHeaderBytes;
        const std::uint64_t length = Get32(b, at + kSampleLength);
        const std::uint8_t flags = b[at + kSampleFlags];
        if (flags & ~kPlayableFlags) return "a sample is 16-bit, stereo or packed";
        // A loop ends at most one past the sample's last byte, as the original tracker wrote it.
        const std::uint64_t begin = Get32(b, at + kLoopBegin), loopEnd = Get32(b, at + kLoopEnd);
        if ((flags & kLoop) && (begin >= loopEnd || begin >= length || loopEnd > length + 1))
            return "a sample loops outside itself";
        data += length;
    }
    if (data > size) return "the sample data runs past the end of the file";

    std::uint64_t at = Get32(b, kPatternOffset);
    const unsigned channels = Channels(b);
    for (unsigned p = 0; p < patterns; ++p) {
        if (at + 2 > size) return "the patterns run past the end of the file";
        const std::uint32_t length = Get16(b, at);  // counts its own two bytes
        if (length < 2 || at + length > size) return "a pattern runs past the end of the file";
        if (const char* defect = PatternDefect(b, at + 2, at + length, channels)) return defect;
        at += length;
    }
    return nullptr;
}

}  // namespace platform::music
