// The GDM module layout, as far as this system reads and writes it: the 157-byte header and its
// channel table, the 62-byte sample headers, the packed patterns, and the little-endian numbers
// they are made of. The module writer (zuktune), the music engine's checks, the magazine's channel
// count and the tests all use these names.
//
// A file is the header, then the blocks the header locates by absolute offset: the order list
// (one pattern number per order), the sample headers, the patterns and the sample data (one run,
// sample 1 first). Counts are stored minus one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform::gdm {

inline constexpr std::size_t kHeaderBytes = 157;
inline constexpr std::size_t kMinFileBytes = 256;  // libxmp 4.5 refuses smaller files

// Header fields: the offset of each field used, with the bytes of the fixed ones.
inline constexpr std::size_t kMagic = 0;  // 4 bytes
inline constexpr std::string_view kMagicText = "GDM\xFE";
inline constexpr std::size_t kTitle = 4, kMusician = 36;  // 32 bytes each, NUL-padded
inline constexpr std::size_t kNameBytes = 32;
inline constexpr std::size_t kDosEof = 68;  // 3 bytes
inline constexpr std::string_view kDosEofText = "\r\n\x1A";
inline constexpr std::size_t kSecondMagic = 71;  // 4 bytes
inline constexpr std::string_view kSecondMagicText = "GMFS";
inline constexpr std::size_t kFormatMajor = 75, kFormatMinor = 76;
inline constexpr std::size_t kTrackerId = 77;  // 16 bits
inline constexpr std::size_t kTrackerMajor = 79, kTrackerMinor = 80;
inline constexpr std::size_t kPanMap = 81;  // the channel table: kChannelSlots bytes
inline constexpr std::size_t kMasterVolume = 113, kSpeed = 114, kBpm = 115;
inline constexpr std::size_t kOriginalFormat = 116;                               // 16 bits
inline constexpr std::size_t kOrderOffset = 118;                                  // 32 bits
inline constexpr std::size_t kLastOrder = 122;                                    // orders - 1
inline constexpr std::size_t kPatternOffset = 123;                                // 32 bits
inline constexpr std::size_t kLastPattern = 127;                                  // patterns - 1
inline constexpr std::size_t kSampleHeaderOffset = 128, kSampleDataOffset = 132;  // 32 bits
inline constexpr std::size_t kLastSample = 136;                                   // samples - 1

// The channel table: one pan byte per channel, 0 (left) .. 15 (right), 16 surround; channels are
// contiguous from 0 and every later slot holds kUnusedChannel.
inline constexpr int kChannelSlots = 32;
inline constexpr std::uint8_t kMaxPan = 15, kSurroundPan = 16, kUnusedChannel = 255;

// Orders libmikmod skips while loading instead of playing a pattern.
inline constexpr std::uint8_t kFirstOrderMarker = 254;

// A sample header: offsets inside its record.
inline constexpr std::size_t kSampleHeaderBytes = 62;
inline constexpr std::size_t kSampleName = 0;        // 32 bytes, NUL-padded
inline constexpr std::size_t kSampleLength = 45;     // 32 bits, bytes of data
inline constexpr std::size_t kSampleLoopBegin = 49;  // 32 bits
inline constexpr std::size_t kSampleLoopEnd = 53;    // 32 bits, one past the loop
inline constexpr std::size_t kSampleFlags = 57;
inline constexpr std::size_t kSampleC4Rate = 58;                             // 16 bits, Hz
inline constexpr std::size_t kSampleVolume = 60;                             // 0..64
inline constexpr std::size_t kSamplePan = 61;                                // 255: none
inline constexpr std::uint8_t kSampleLoops = 0x01, kSampleHasVolume = 0x04;  // flag bits

// A pattern: a 16-bit length that counts itself, then rows of cells, each row ended by a 0 byte.
// A cell starts with its channel byte; with kCellNote a note byte and an instrument byte follow;
// with kCellEffects effect/parameter pairs follow, kEffectMore set on all but the last, the
// effect's slot in the bits above kEffectMore.
inline constexpr std::size_t kPatternLengthBytes = 2;
inline constexpr int kPatternRows = 64;
inline constexpr std::uint8_t kEndOfRow = 0;
inline constexpr std::uint8_t kCellChannel = 0x1F, kCellNote = 0x20, kCellEffects = 0x40;
inline constexpr std::uint8_t kEffectNumber = 0x1F, kEffectMore = 0x20;
inline constexpr int kEffectSlotShift = 6;

// Little-endian numbers at byte `at`; the caller checks that they lie inside `bytes`.
inline std::uint32_t Get16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8);
}
inline std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return Get16(bytes, at) | (Get16(bytes, at + 2) << 16);
}
inline void Put16(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void Put32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    Put16(bytes, at, value);
    Put16(bytes, at + 2, value >> 16);
}

}  // namespace platform::gdm
