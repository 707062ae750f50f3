// The console's ANSI driver on any byte stream. Text memory is a heap block of exactly one page,
// so a write outside it is caught by AddressSanitizer; the cursor must stay on the page (or the
// one row below it the driver may leave it on); and the stream fed in one call, byte by byte and
// in uneven pieces must leave the same page, cursor and driver state.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "platform/ansi_driver.h"

namespace {

constexpr std::size_t kPageBytes = 80 * 25 * 2;

using platform::ansi::Cursor;
using platform::ansi::Driver;

bool SameDriver(const Driver& a, const Driver& b) {
    return a.attr == b.attr && a.wrap == b.wrap && a.state == b.state &&
           a.paramIndex == b.paramIndex && std::memcmp(a.params, b.params, sizeof a.params) == 0 &&
           a.quote == b.quote && a.saved.column == b.saved.column && a.saved.row == b.saved.row &&
           a.carpos == b.carpos;
}

struct Screen {
    std::unique_ptr<std::uint8_t[]> page{new std::uint8_t[kPageBytes]};
    Driver driver{};
    Cursor cursor{};

    explicit Screen(Cursor start) : cursor(start) {
        for (std::size_t i = 0; i < kPageBytes; i += 2) {
            page[i] = ' ';
            page[i + 1] = 0x07;
        }
    }
    bool operator==(const Screen& other) const {
        return std::memcmp(page.get(), other.page.get(), kPageBytes) == 0 &&
               cursor.column == other.cursor.column && cursor.row == other.cursor.row &&
               SameDriver(driver, other.driver);
    }
};

void CheckCursor(const Cursor& c) {
    FUZZ_CHECK(c.column >= 0 && c.column < 80, "cursor column off the page");
    FUZZ_CHECK(c.row >= 0 && c.row <= 25, "cursor row off the page and the row below it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // Three bytes of set-up: where the cursor starts (the machine hands in any cell, or the row
    // below the page) and how the stream is cut into pieces.
    const Cursor start{data[0] % 80, data[1] % 26};
    const std::uint8_t cut = data[2];
    data += 3;
    size -= 3;

    Screen once(start);
    platform::ansi::FeedBytes(once.driver, data, size, once.page.get(), once.cursor);
    CheckCursor(once.cursor);

    Screen single(start);
    for (std::size_t i = 0; i < size; ++i) {
        platform::ansi::Feed(single.driver, data[i], single.page.get(), single.cursor);
        CheckCursor(single.cursor);
    }
    FUZZ_CHECK(once == single, "one call and byte by byte leave different screens");

    Screen pieces(start);
    std::uint32_t state = cut * 2654435761u + 1;
    for (std::size_t i = 0; i < size;) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = 1 + (state >> 16) % (cut % 32 + 1);
        const std::size_t n = piece < size - i ? piece : size - i;
        platform::ansi::FeedBytes(pieces.driver, data + i, n, pieces.page.get(), pieces.cursor);
        CheckCursor(pieces.cursor);
        i += n;
    }
    FUZZ_CHECK(once == pieces, "one call and uneven pieces leave different screens");
    return 0;
}
