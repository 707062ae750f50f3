// The ANSI art show. The picture's bytes go to standard output unchanged and one at a time, as
// they are read; the console's ANSI driver draws them (or, when standard output is redirected,
// they land in the file). The program never looks at a sequence itself. Owns AnsiShow and the
// marquee.
#include "reading/ansi_show.h"

#include <cstring>
#include <span>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/showing.h"
#include "reading/issue_file.h"
#include "screen/mouse.h"
#include "screen/shared.h"
#include "screen/snapshots.h"

namespace reading {

namespace console = platform::console;

AnsiShowState AnsiShow;

namespace {

constexpr int kMarqueeRow = 24;
constexpr int kBracketColumn = 30;
constexpr int kMarqueeColumn = 31;
constexpr unsigned kMarqueeStepMs = 100;
constexpr std::string_view kBracketLine = "[                      ]";
static_assert(kBracketLine.size() == kMarqueeText.size() + 2);

// The picture's channel, AnsiOutput, is standard output itself: nothing is opened or closed for
// it, and the bytes are handed on as soon as they are written. A failed write ends the program
// with its error number.
void WriteAnsiOutput(const std::uint8_t* bytes, std::size_t count) {
    if (const int result = platform::dos::WriteStdout(bytes, count); result != 0) {
        platform::RunError(result);
    }
}

// Copies the section body up to its terminator, which is not written. The first byte is written
// without being compared; a body that runs into the end of the file ends there. LastKey holds the
// byte in hand, so after a show it holds the terminator (or the last byte of the file). The bytes
// between go out a buffer of the reader at a time, exactly as byte by byte, so a picture of any
// size streams at the speed of the console's driver.
void CopySectionBody() {
    if (IssueFileAtEnd()) return;
    screen::Shared.LastKey = ReadSectionByte();
    WriteAnsiOutput(&screen::Shared.LastKey, 1);
    for (;;) {
        const std::span<const std::uint8_t> run = BufferedSectionBytes();
        if (run.empty()) return;
        const auto* stop = static_cast<const std::uint8_t*>(
            std::memchr(run.data(), AnsiShow.AnsiTerminator, run.size()));
        const std::size_t count = stop != nullptr ? stop - run.data() : run.size();
        if (count > 0) {
            WriteAnsiOutput(run.data(), count);
            screen::Shared.LastKey = run[count - 1];
        }
        SkipSectionBytes(count);
        if (stop != nullptr) {
            screen::Shared.LastKey = ReadSectionByte();  // the terminator
            return;
        }
    }
}

}  // namespace

std::string MarqueeFrame(int k) {
    const std::string text(kMarqueeText);
    return text.substr(static_cast<std::size_t>(k)) + text.substr(0, static_cast<std::size_t>(k));
}

void MarqueeStep() {
    console::Delay(kMarqueeStepMs);
    console::GotoXY(kMarqueeColumn, kMarqueeRow);
}

void ShowAnsi() {
    platform::ShowingSection(Reader.SectionName);
    // From the first show on, console text goes through the video BIOS.
    console::SetDirectVideo(false);
    console::ClrScr();

    if (FindSection()) {
        CopySectionBody();
    } else {
        console::Write(MissingSectionMessage());
    }

    console::GotoXY(kBracketColumn, kMarqueeRow);
    console::TextColor(1);
    console::Write(kBracketLine);
    console::GotoXY(kMarqueeColumn, kMarqueeRow);
    console::TextColor(15);
    CloseIssueFile();

    // Whole cycles only: a key is noticed after frame 21 of the cycle it came in, and not read.
    // A click is a key here.
    do {
        for (int k = 0; k < kMarqueeFrames; ++k) {
            console::Write(MarqueeFrame(k));
            MarqueeStep();
        }
    } while (!console::KeyPressed() && screen::TakeClickAsKey() == 0);

    platform::FlushKeyboard();
    platform::FlushMouse();  // the clicks go with the keys
    screen::RestoreScreen(1, screen::kSlideUp);
    screen::DisposeScreen(1);
    platform::ShowingSection({});
}

}  // namespace reading
