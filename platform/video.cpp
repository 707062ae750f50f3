// Text memory, the VGA DAC and status ports, and the video BIOS.
#include "platform/video.h"

#include <cstring>

#include "platform/display.h"
#include "platform/machine_state.h"

namespace platform {

using detail::M;

namespace {

// The status port follows the display's frame timing (platform/display.h), with each line's
// last fifth in horizontal blanking. Times are counted in units of 1/(70*449) ns, in which one
// line lasts exactly 1e9 units. 70 frames take exactly one second, so the status repeats every
// kPeriod ns: only the time within the second is turned into units, which keeps the arithmetic
// exact for any time a 64-bit nanosecond clock can hold (the time itself in units would not fit
// in 64 bits after 6.8 days).
constexpr std::uint64_t kLinesPerFrame = FrameTiming::kLinesPerFrame;
constexpr std::uint64_t kUnitsPerNano = FrameTiming::kFramesPerSecond * kLinesPerFrame;
constexpr std::uint64_t kLineUnits = 1'000'000'000;
constexpr std::uint64_t kHBlankStart = kLineUnits * 4 / 5;
constexpr Nanos kPeriod = kNanosPerSecond;  // 31430 lines, 70 whole frames
static_assert(kPeriod * kUnitsPerNano ==
              FrameTiming::kFramesPerSecond * kLinesPerFrame * kLineUnits);

std::uint8_t StatusAtUnits(std::uint64_t units) {
    const std::uint64_t line = (units / kLineUnits) % kLinesPerFrame;
    const bool hblank = units % kLineUnits >= kHBlankStart;
    std::uint8_t status = 0;
    if (line >= FrameTiming::kRetraceStart && line < FrameTiming::kRetraceEnd)
        status |= kStatusVerticalRetrace;
    if (line >= FrameTiming::kVisibleLines || hblank) status |= kStatusDisplayDisabled;
    return status;
}

std::uint8_t StatusAt(Nanos t) {
    return StatusAtUnits(t % kPeriod * kUnitsPerNano);
}

// The first time after `t` at which the status byte differs from its value at `t`; kForever when
// that time lies beyond what the clock can hold.
Nanos NextStatusChange(Nanos t) {
    const Nanos periodStart = t - t % kPeriod;
    const std::uint64_t units = t % kPeriod * kUnitsPerNano;
    const std::uint8_t current = StatusAtUnits(units);
    std::uint64_t lineStart = units / kLineUnits * kLineUnits;
    for (;;) {
        for (std::uint64_t candidate : {lineStart + kHBlankStart, lineStart + kLineUnits}) {
            if (candidate > units && StatusAtUnits(candidate) != current) {
                const Nanos offset = (candidate + kUnitsPerNano - 1) / kUnitsPerNano;
                return offset > kForever - periodStart ? kForever : periodStart + offset;
            }
        }
        lineStart += kLineUnits;
    }
}

void AdvanceDacIndex(std::uint8_t& index, std::uint8_t& component) {
    if (++component == 3) {
        component = 0;
        ++index;
    }
}

}  // namespace

std::uint8_t* TextMemory(std::uint16_t segment) {
    return segment == kMonoTextSegment ? M.videoRam.data() : M.videoRam.data() + 0x8000;
}

std::uint8_t* DisplayedTextMemory() {
    return TextMemory(M.videoMode == 7 ? kMonoTextSegment : kColorTextSegment);
}

namespace detail {

std::uint8_t* VisiblePage() {
    return DisplayedTextMemory();
}

void ScrollUp(int top, int bottom, std::uint8_t attr) {
    std::uint8_t* page = VisiblePage();
    std::memmove(page + top * kRowBytes, page + (top + 1) * kRowBytes,
                 static_cast<std::size_t>(bottom - top) * kRowBytes);
    std::uint8_t* last = page + bottom * kRowBytes;
    for (int c = 0; c < kTextColumns; ++c) {
        last[c * 2] = ' ';
        last[c * 2 + 1] = attr;
    }
    DisplayChanged();
}

}  // namespace detail

std::uint8_t InPort(std::uint16_t port) {
    switch (port) {
        case kInputStatusPort: {
            // A status read right after another one is a poll loop: let time run to the next
            // change of the status instead of spinning.
            if (M.lastEvent == detail::LastEvent::StatusRead)
                WaitUntil(NextStatusChange(M.now), false);
            M.lastEvent = detail::LastEvent::StatusRead;
            return StatusAt(M.now);
        }
        case kDacDataPort: {
            detail::Touch();
            const std::uint8_t value =
                detail::Dac::Component(M.dac.entries[M.dac.readIndex], M.dac.readComponent);
            AdvanceDacIndex(M.dac.readIndex, M.dac.readComponent);
            return value;
        }
        default:
            detail::Touch();
            return 0xFF;
    }
}

void OutPort(std::uint16_t port, std::uint8_t value) {
    detail::Touch();
    switch (port) {
        case kDacReadIndexPort:
            M.dac.readIndex = value;
            M.dac.readComponent = 0;
            break;
        case kDacWriteIndexPort:
            M.dac.writeIndex = value;
            M.dac.writeComponent = 0;
            break;
        case kDacDataPort:
            detail::Dac::Component(M.dac.entries[M.dac.writeIndex], M.dac.writeComponent) =
                value & 0x3F;
            AdvanceDacIndex(M.dac.writeIndex, M.dac.writeComponent);
            detail::DisplayChanged();
            break;
        default:
            break;
    }
}

void DisableInterrupts() {
    detail::Touch();
}

void EnableInterrupts() {
    detail::Touch();
}

void VideoBios(Registers& r) {
    detail::Touch();
    const bool vga = M.config.adapter == Adapter::Vga;
    switch (r.ah()) {
        case 0x01:
            M.cursorStart = r.ch();
            M.cursorEnd = r.cl();
            detail::DisplayChanged();
            break;
        case 0x02:
            if (r.dh() < kTextRows && r.dl() < kTextColumns) {
                M.cursor.MoveTo(r.dl(), r.dh());
                detail::DisplayChanged();
            }
            break;
        case 0x03:
            r.dx = static_cast<std::uint16_t>(M.cursor.row() << 8 | M.cursor.column());
            r.cx = static_cast<std::uint16_t>(M.cursorStart << 8 | M.cursorEnd);
            break;
        case 0x09: {  // character and attribute at the cursor, CX times, cursor unmoved
            std::uint8_t* page = detail::VisiblePage();
            int cell = M.cursor.row() * kTextColumns + M.cursor.column();
            for (int n = 0; n < r.cx && cell < kPageCells; ++n, ++cell) {
                page[cell * 2] = r.al();
                page[cell * 2 + 1] = r.bl();
            }
            detail::DisplayChanged();
            break;
        }
        case 0x0F:
            r.ax = static_cast<std::uint16_t>(kTextColumns << 8 | M.videoMode);
            r.bx &= 0x00FF;  // page 0
            break;
        case 0x1C:  // save/restore video state: VGA only
            if (vga && r.al() == 0) r.ax = (r.ax & 0xFF00) | 0x1C, r.bx = 2;
            break;
        case 0x12:  // alternate select: EGA and VGA
            if (!vga) break;
            if (r.bl() == 0x32) {
                r.ax = (r.ax & 0xFF00) | 0x12;
            } else if (r.bl() == 0x10) {
                r.bx = 0x0003;  // colour, 256 KiB
                r.cx = 0x0009;  // feature bits 0, switch setting 9
            }
            break;
        default:
            break;
    }
}

std::uint8_t ColorToDacEntry(int color) {
    static constexpr std::uint8_t kMap[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                              56, 57, 58, 59, 60, 61, 62, 63};
    return kMap[color & 15];
}

Rgb DacEntry(int index) {
    return M.dac.entries[static_cast<std::size_t>(index) % kDacEntries];
}

CursorState Cursor() {
    return CursorState{M.cursor.column() + 1, M.cursor.row() + 1, M.cursorStart, M.cursorEnd};
}

std::uint64_t DisplayGeneration() {
    return M.displayGeneration;
}

}  // namespace platform
