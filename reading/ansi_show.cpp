// The ANSI art show. The picture's bytes go to standard output unchanged and one at a time, as
// they are read; the console's ANSI driver draws them (or, when standard output is redirected,
// they land in the file). The program never looks at a sequence itself. Owns AnsiShow and the
// marquee.
#include "reading/ansi_show.h"

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "reading/issue_file.h"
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
// it, and each byte is handed on as soon as it is written. A failed write ends the program with
// its error number.
void WriteAnsiOutput(std::uint8_t byte) {
    if (const int result = platform::dos::WriteStdout(&byte, 1); result != 0) {
        platform::RunError(result);
    }
}

// Copies the section body up to its terminator, which is not written. The first byte is written
// without being compared; a body that runs into the end of the file ends there. LastKey holds the
// byte in hand, so after a show it holds the terminator.
void CopySectionBody() {
    if (IssueFileAtEnd()) return;
    screen::Shared.LastKey = ReadSectionByte();
    do {
        WriteAnsiOutput(screen::Shared.LastKey);
        if (IssueFileAtEnd()) return;
        screen::Shared.LastKey = ReadSectionByte();
    } while (screen::Shared.LastKey != AnsiShow.AnsiTerminator);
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
    do {
        for (int k = 0; k < kMarqueeFrames; ++k) {
            console::Write(MarqueeFrame(k));
            MarqueeStep();
        }
    } while (!console::KeyPressed());

    platform::FlushKeyboard();
    screen::RestoreScreen(1, screen::kSlideUp);
    screen::DisposeScreen(1);
}

}  // namespace reading
