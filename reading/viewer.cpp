// The article viewer. The section is loaded whole into LineBuffer before the first page is drawn,
// so the data file is closed while the reader reads; every scroll key redraws the whole page.
// Owns Viewer: the header lines, LineBuffer and the page position.
#include "reading/viewer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/showing.h"
#include "reading/issue_file.h"
#include "reading/issue_format.h"
#include "screen/images.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/shared.h"
#include "screen/snapshots.h"

namespace reading {

namespace console = platform::console;

ViewerState Viewer;

namespace {

constexpr int kFirstTextRow = 6;
constexpr int kTextColumn = 9;
constexpr int kThumbColumn = 77;
constexpr int kThumbTop = 10;
constexpr int kThumbBottom = 16;
constexpr std::int16_t kMinLineCount = 16;
// The scroll keys' steps back from PageEnd, which a draw leaves one past the page's last line, to
// the first line of the page drawn next.
constexpr int kOneLineDown = kPageLines - 1;  // the page from its second line
constexpr int kOneLineUp = kPageLines + 1;    // the page from the line above its first
constexpr int kOnePageUp = 2 * kPageLines;    // the page above
constexpr char kShade = static_cast<char>(178);
constexpr int kWheelLines = 3;  // the lines a notch of the mouse wheel scrolls
constexpr std::string_view kBlankRow =
    "                                                                ";  // 64 blanks
static_assert(kBlankRow.size() == kSectionLineRoom);

// The message for a section the data file lacks, as page lines of at most 64 characters.
int LoadMissingSectionMessage() {
    const std::string message = MissingSectionMessage();
    int lines = 0;
    for (std::size_t at = 0; at < message.size() && lines < kMaxSectionLines;
         at += kSectionLineRoom) {
        Viewer.LineBuffer[lines++] = message.substr(at, kSectionLineRoom);
    }
    return lines;
}

// Reads the section's lines into LineBuffer and closes the file; returns the count N (a missing
// section shows its message instead).
int LoadSection() {
    int count = 0;
    if (FindSection()) {
        count = ReadSectionCount();  // at most 500
        for (int i = 1; i <= count; ++i) Viewer.LineBuffer[i - 1] = ReadSectionLine();
    } else {
        count = LoadMissingSectionMessage();
    }
    CloseIssueFile();
    return count;
}

// Line `number` (1-based) of LineBuffer; blank outside 1 to 500 (a 500-line section shows one
// line past the buffer).
const std::string& BufferedLine(int number) {
    static const std::string kNoLine;
    if (number < 1 || number > kMaxSectionLines) return kNoLine;
    return Viewer.LineBuffer[static_cast<std::size_t>(number - 1)];
}

// The track cells Home and End put down before their page is drawn.
void DrawTrack(int fromRow, int toRow) {
    console::TextColor(1);
    console::TextBackground(7);
    for (int row = fromRow; row <= toRow; ++row) {
        console::GotoXY(kThumbColumn, row);
        console::Write(kShade);
    }
}

// The six scroll keys, tested one after another on the same byte `key`, while the article is
// longer than a page.
void ScrollByKey(std::uint8_t key) {
    if (Viewer.LineCount > kMinLineCount) {
        if (key == platform::scan::Down && Viewer.PageEnd < Viewer.LineCount) {
            Viewer.PageEnd -= kOneLineDown;
            DrawPage();
        }
        if (key == platform::scan::Up) {
            Viewer.PageEnd -= kOneLineUp;
            DrawPage();
        }
        // PgDn draws the page from PageEnd on while that page's last line is one the viewer shows.
        if (key == platform::scan::PgDn && Viewer.PageEnd + kPageLines - 1 < Viewer.LineCount)
            DrawPage();
        if (key == platform::scan::PgUp) {
            Viewer.PageEnd -= kOnePageUp;
            DrawPage();
        }
        if (key == platform::scan::Home) {
            DrawTrack(kThumbTop + 1, kThumbBottom);
            Viewer.PageEnd = 1;
            DrawPage();
        }
        if (key == platform::scan::End) {
            DrawTrack(kThumbTop, kThumbBottom - 1);
            Viewer.PageEnd = static_cast<std::int16_t>(Viewer.LineCount - kPageLines);
            DrawPage();
        }
    }
}

// One pass of the key loop: reads a single byte, so an extended key takes two passes and only
// its scan code can match. The scan codes are also the letters P, H, Q, I, G and O, which
// therefore scroll too.
void KeyPass() {
    while (!console::KeyPressed()) {
    }
    screen::Shared.LastKey = console::UpCase(console::ReadKey());
    const std::uint8_t key = screen::Shared.LastKey;
    ScrollByKey(key);
    if (key == platform::ascii::Esc) screen::Shared.QuitFlag = true;
}

// A scroll key the mouse stands for, as if read: in LastKey, then acted on.
void ScrollAsKey(std::uint8_t key) {
    screen::Shared.LastKey = key;
    ScrollByKey(key);
}

// The thumb held by the mouse, dragged to `row`: the page whose thumb stands there is drawn
// (ThumbRowPage), unless it is the page shown.
void DragThumbTo(int row) {
    if (Viewer.LineCount <= kMinLineCount) return;
    const int first = ThumbRowPage(std::clamp(row, kThumbTop, kThumbBottom), Viewer.LineCount);
    if (first == Viewer.PageEnd - kPageLines) return;
    Viewer.PageEnd = static_cast<std::int16_t>(first);
    DrawPage();
}

// A click on the scroll gauge in column 77: the arrows (rows 9 and 17) are Up and Down, the
// track above or below the thumb PgUp and PgDn, and the thumb itself is held for dragging.
void ClickScrollGauge(int row) {
    const int thumbRow = ScrollThumbRow(Viewer.PageEnd, Viewer.LineCount);
    if (row == kThumbTop - 1) ScrollAsKey(platform::scan::Up);
    if (row == kThumbBottom + 1) ScrollAsKey(platform::scan::Down);
    if (row >= kThumbTop && row < thumbRow) ScrollAsKey(platform::scan::PgUp);
    if (row > thumbRow && row <= kThumbBottom) ScrollAsKey(platform::scan::PgDn);
    if (row == thumbRow) Viewer.ThumbHeld = true;
}

// One pass of the mouse loop, answering the next mouse event as the keys it stands for: the wheel
// is three Downs or Ups a notch, a click on the scroll gauge scrolls (ClickScrollGauge), the
// thumb follows the pointer while held, and a right click is Esc. A click on the page does
// nothing. False when no event came before the keys waiting: the key pass runs.
bool MousePass() {
    platform::MouseEvent event;
    if (!platform::TakeMouseEvent(event)) return false;
    using Kind = platform::MouseEvent::Kind;
    const bool left = event.button == platform::MouseButton::Left;
    if (event.kind == Kind::Wheel) {
        const std::uint8_t key = event.notches > 0 ? platform::scan::Down : platform::scan::Up;
        for (int line = 0; line < kWheelLines * std::abs(event.notches); ++line) ScrollAsKey(key);
    } else if (event.kind == Kind::Press && !left) {
        screen::Shared.LastKey = platform::ascii::Esc;
        screen::Shared.QuitFlag = true;
    } else if (event.kind == Kind::Press && event.column == kThumbColumn) {
        ClickScrollGauge(event.row);
    } else if (event.kind == Kind::Move && Viewer.ThumbHeld) {
        DragThumbTo(event.row);
    } else if (event.kind == Kind::Release && left) {
        Viewer.ThumbHeld = false;
    }
    return true;
}

}  // namespace

int ThumbRowPage(int row, int lineCount) {
    const int lastPage = lineCount - kPageLines;
    if (row <= kThumbTop) return 1;
    if (row >= kThumbBottom) return lastPage;
    // The least page end P whose share of the article, P / lineCount in sevenths, reaches `row`.
    const int share = row - kThumbTop + 1;
    const int pageEnd = (share * lineCount + 6) / 7;
    return std::clamp(pageEnd - kPageLines, 1, lastPage);
}

int ScrollThumbRow(int pageEnd, int lineCount) {
    // The share of the article passed, pageEnd / lineCount, in sevenths: below 2/7 the top cell,
    // from 7/7 on the bottom one.
    int row = kThumbTop;
    for (int share = 2; share <= 7; ++share) {
        if (7 * pageEnd >= share * lineCount) row = kThumbTop + share - 1;
    }
    return row;
}

void DrawPage() {
    if (Viewer.PageEnd < 1) Viewer.PageEnd = 1;
    console::TextColor(15);
    console::TextBackground(1);
    for (screen::Shared.SelectedRow = kFirstTextRow;
         screen::Shared.SelectedRow < kFirstTextRow + kPageLines; ++screen::Shared.SelectedRow) {
        console::GotoXY(kTextColumn, screen::Shared.SelectedRow);
        console::Write(kBlankRow);
        console::GotoXY(kTextColumn, screen::Shared.SelectedRow);
        // The line's bytes as glyphs: acted on, a BS in an article line would step into the
        // frame and a bare LF scroll the whole screen.
        console::WriteGlyphs(BufferedLine(Viewer.PageEnd));
        console::WriteLine();
        ++Viewer.PageEnd;
    }

    console::TextColor(15);
    console::TextBackground(7);
    console::GotoXY(65, 23);
    console::Write("[");
    console::WriteNumber(Viewer.PageEnd);
    console::Write("/");
    console::WriteNumber(Viewer.LineCount);
    console::Write("]   ");

    const int thumbRow = ScrollThumbRow(Viewer.PageEnd, Viewer.LineCount);
    console::TextColor(15);
    console::TextBackground(1);
    console::GotoXY(kThumbColumn, thumbRow);
    console::Write(kShade);
    for (int row = kThumbTop; row <= kThumbBottom; ++row) {
        if (row == thumbRow) continue;
        console::GotoXY(kThumbColumn, row);
        console::TextColor(1);
        console::TextBackground(7);
        console::Write(kShade);
    }
    console::TextBackground(0);
}

void ClearLineBuffer() {
    Viewer.LineBuffer.fill(" ");
}

void ViewArticle() {
    platform::ShowingSection(Reader.SectionName);
    // The old screen darkens, the frame comes up from black and flashes from the tint.
    screen::FadeOut(20);
    screen::ShowViewerScreen();
    screen::FadeIn(1);
    screen::FadeFromTint(100, 16, 32, 20);

    console::TextColor(0);
    console::TextBackground(7);
    console::GotoXY(12, 2);
    console::Write(Viewer.ArticleTitle);
    console::GotoXY(12, 3);
    console::Write(Viewer.ArticleAuthor);

    screen::Shared.QuitFlag = false;
    const int count = LoadSection();
    Viewer.LineCount = static_cast<std::int16_t>(std::max(count + 2, int{kMinLineCount}));

    Viewer.PageEnd = 1;
    DrawPage();
    Viewer.ThumbHeld = false;
    do {
        // The mouse's event when it came first, else the keys.
        screen::WaitForKeyOrMouse();
        if (!MousePass()) KeyPass();
    } while (!screen::Shared.QuitFlag);

    screen::Shared.QuitFlag = false;
    ClearLineBuffer();
    screen::RestoreScreen(1, screen::kSlideUp);
    screen::DisposeScreen(1);
    platform::ShowingSection({});
}

}  // namespace reading
