// The plain-text tracker: a glyph copy of the screen moved by the console's StepCursor.
#include "frontends/terminal/plain_text.h"

#include <cstring>

#include "platform/console.h"

namespace terminal {

using platform::kPageCells;
using platform::kTextColumns;

// Cursor() counts from 1 while the tracker counts from 0; only glyph bytes are compared (every
// kCellBytes), so attributes may differ.
bool PlainTextTracker::StillPlain() const {
    const platform::CursorState cursor = platform::Cursor();
    if (cursor.column != column_ + 1 || cursor.row != row_ + 1) return false;
    const std::uint8_t* page = platform::DisplayedTextMemory();
    for (int i = 0; i < kPageCells; ++i) {
        if (page[i * platform::kCellBytes] != glyphs_[i]) return false;
    }
    return true;
}

void PlainTextTracker::Track(std::string_view text) {
    for (char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        // The cell is taken before StepCursor advances column_ and row_, so a drawn byte lands
        // where the cursor was.
        const int cell = row_ * kTextColumns + column_;
        const platform::console::WriteStep step = platform::console::StepCursor(b, column_, row_);
        if (step.draws) glyphs_[cell] = b;
        if (step.scrolls) {
            // A scroll moves every row up one and blanks the bottom row, as the console does.
            std::memmove(glyphs_.data(), glyphs_.data() + kTextColumns, kPageCells - kTextColumns);
            std::memset(glyphs_.data() + kPageCells - kTextColumns, ' ', kTextColumns);
        }
    }
}

std::string PlainTextTracker::PlainLines(std::string_view text, const Glyphs& glyphs) {
    std::string out;
    for (char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b == '\r' || b == '\n' || b == '\b') {
            out += ch;
        } else if (b != 7) {
            out += glyphs.Plain(b);
        }
    }
    return out;
}

}  // namespace terminal
