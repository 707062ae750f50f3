// The GDM module check: the module walked as a loader reads it, every count and offset doubted.
#include "platform/gdm_check.h"

#include "platform/gdm_format.h"

namespace platform::music {
namespace {

using gdm::Get16;
using gdm::Get32;

// Sample flags the engine plays: loop, use the default volume, use the default pan. The others
// (16-bit, packed, stereo, reserved) are formats it does not.
constexpr std::uint8_t kSampleHasPan = 0x08;
constexpr std::uint8_t kPlayableFlags = gdm::kSampleLoops | gdm::kSampleHasVolume | kSampleHasPan;

// The channels the module has: up to the last pan-map entry in use (at least one).
unsigned Channels(std::span<const std::uint8_t> b) {
    unsigned channels = 1;
    for (unsigned ch = 0; ch < gdm::kChannelSlots; ++ch)
        if (b[gdm::kPanMap + ch] != gdm::kUnusedChannel) channels = ch + 1;
    return channels;
}

// The cells of the pattern whose packed data is b[at, end): what is wrong, or nullptr.
const char* PatternDefect(std::span<const std::uint8_t> b, std::size_t at, std::size_t end,
                          unsigned channels) {
    int rows = 0;
    while (at < end) {
        const std::uint8_t flag = b[at++];
        if (flag == gdm::kEndOfRow) {
            ++rows;
            continue;
        }
        if (rows == gdm::kPatternRows) return "a pattern has more than 64 rows";
        if ((flag & gdm::kCellChannel) >= channels)
            return "a cell on a channel the module does not have";
        if (flag & gdm::kCellNote) {
            if (end - at < 2) return "a note runs past the end of its pattern";
            at += 2;
        }
        if (flag & gdm::kCellEffects) {
            std::uint8_t effect = 0;
            do {
                if (end - at < 2) return "an effect runs past the end of its pattern";
                effect = b[at];
                at += 2;
            } while (effect & gdm::kEffectMore);
        }
    }
    return rows > gdm::kPatternRows ? "a pattern has more than 64 rows" : nullptr;
}

}  // namespace

const char* ModuleDefect(std::span<const std::uint8_t> b) {
    const std::uint64_t size = b.size();
    if (size < gdm::kHeaderBytes) return "shorter than its header";

    const unsigned patterns = b[gdm::kLastPattern] + 1u;
    const unsigned samples = b[gdm::kLastSample] + 1u;
    if (b[gdm::kLastOrder] == 255) return "256 orders";
    const std::uint64_t orders = b[gdm::kLastOrder] + 1u, orderList = Get32(b, gdm::kOrderOffset);
    if (orderList + orders > size) return "the order list runs past the end of the file";
    for (std::uint64_t i = 0; i < orders; ++i) {
        const std::uint8_t pattern = b[orderList + i];
        if (pattern >= patterns && pattern < gdm::kFirstOrderMarker) return "an order names no pattern";
    }

    const std::uint64_t headers = Get32(b, gdm::kSampleHeaderOffset);
    if (headers + samples * gdm::kSampleHeaderBytes > size)
        return "the sample headers run past the end of the file";
    std::uint64_t data = Get32(b, gdm::kSampleDataOffset);
    for (unsigned i = 0; i < samples; ++i) {
        const std::size_t at = headers + i * gdm::kSampleHeaderBytes;
        const std::uint64_t length = Get32(b, at + gdm::kSampleLength);
        const std::uint8_t flags = b[at + gdm::kSampleFlags];
        if (flags & ~kPlayableFlags) return "a sample is 16-bit, stereo or packed";
        // A loop ends at most one past the sample's last byte, as the original tracker wrote it.
        const std::uint64_t begin = Get32(b, at + gdm::kSampleLoopBegin), loopEnd = Get32(b, at + gdm::kSampleLoopEnd);
        if ((flags & gdm::kSampleLoops) && (begin >= loopEnd || begin >= length || loopEnd > length + 1))
            return "a sample loops outside itself";
        data += length;
    }
    if (data > size) return "the sample data runs past the end of the file";

    std::uint64_t at = Get32(b, gdm::kPatternOffset);
    const unsigned channels = Channels(b);
    for (unsigned p = 0; p < patterns; ++p) {
        if (at + gdm::kPatternLengthBytes > size) return "the patterns run past the end of the file";
        const std::uint32_t length = Get16(b, at);  // counts its own two bytes
        if (length < gdm::kPatternLengthBytes || at + length > size) return "a pattern runs past the end of the file";
        if (const char* defect = PatternDefect(b, at + gdm::kPatternLengthBytes, at + length, channels)) return defect;
        at += length;
    }
    return nullptr;
}

}  // namespace platform::music
