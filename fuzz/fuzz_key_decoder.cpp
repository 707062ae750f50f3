// The terminal key decoder on any input. Bytes arriving in one read, or in uneven reads a
// millisecond apart (well inside the wait that tells a lone ESC from a sequence), must give the
// same keys, before and after the pending ESC times out; and no keystroke is the empty one (0),
// which the BIOS buffer cannot tell from "no key".
#include <cstdint>
#include <vector>

#include "frontends/terminal/key_decoder.h"
#include "fuzz/fuzz_check.h"

namespace {

using terminal::KeyEvent;

void CheckKeys(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) {
        FUZZ_CHECK(e.kind != KeyEvent::Keystroke || e.keystroke != 0, "an empty keystroke");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t cut = data[0];
    ++data;
    --size;

    terminal::KeyDecoder whole;
    std::vector<KeyEvent> once;
    whole.Feed(data, size, 0, once);

    terminal::KeyDecoder split;
    std::vector<KeyEvent> pieces;
    std::uint32_t state = cut * 2654435761u + 7;
    std::uint64_t nowMs = 0;
    for (std::size_t i = 0; i < size; ++nowMs) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = 1 + (state >> 16) % (cut % 16 + 1);
        const std::size_t n = piece < size - i ? piece : size - i;
        split.Feed(data + i, n, nowMs, pieces);
        i += n;
    }
    FUZZ_CHECK(once == pieces, "keys differ when the bytes come in several reads");

    // Long after the last byte: a pending ESC has become a key in both.
    const std::uint64_t later = nowMs + terminal::kEscapeWaitMs + 1000;
    whole.Tick(later, once);
    split.Tick(later, pieces);
    FUZZ_CHECK(once == pieces, "keys differ once a pending ESC has timed out");
    FUZZ_CHECK(whole.Deadline() == 0 && split.Deadline() == 0, "an ESC still pending");
    CheckKeys(once);
    return 0;
}
