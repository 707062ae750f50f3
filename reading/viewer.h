// The article viewer: one text section of the issue data file on a framed full screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "reading/issue_format.h"

namespace reading {

inline constexpr int kPageLines = 15;  // text rows of a page (rows 6 to 20)

struct ViewerState {
    // The viewer's header lines, set by a menu entry before ViewArticle.
    std::string ArticleTitle;
    std::string ArticleAuthor;
    // The section's text, line i in LineBuffer[i - 1]: room for the most lines the reader takes
    // of a section. Empty at program start, a single blank in every entry after a view has closed.
    std::array<std::string, kMaxSectionLines> LineBuffer{};
    // The section's count plus 2, at least 16: the viewer shows lines 1 to LineCount - 1.
    std::int16_t LineCount = 0;
    // Before a draw the page's first line; after it one past the page's last line (16 to
    // LineCount).
    std::int16_t PageEnd = 0;
    // The scroll thumb is held by the mouse (pressed on, not yet released): it follows the pointer.
    bool ThumbHeld = false;
};
// `Viewer = {}` puts them back to their values at program start.
extern ViewerState Viewer;

// Shows the text section SectionName until Esc, then slides snapshot slot 1 back in and frees it.
// Called by the menus with slot 1 saved and SectionName, ArticleTitle, ArticleAuthor set. The
// mouse scrolls too: the wheel three lines a notch, a click on the scroll arrows a line, on the
// track above or below the thumb a page; the thumb can be dragged; a right click is Esc.
void ViewArticle();

// Draws the 15 lines from line PageEnd (at least 1), the position indicator and the scroll thumb;
// leaves PageEnd one past the last line drawn and SelectedRow at 21. Used by ViewArticle.
void DrawPage();

// The row (10 to 16) of the scroll thumb for page end `pageEnd` of `lineCount` lines.
int ScrollThumbRow(int pageEnd, int lineCount);

// The first line of the page a drag of the scroll thumb to `row` (10 to 16) shows, in an article
// of `lineCount` lines (more than 16): the first page in row 10, the last in row 16, and between
// them the first page whose thumb stands in `row`, or the one nearest to it where no page's does.
int ThumbRowPage(int row, int lineCount);

// Sets every LineBuffer entry to a single blank, so no line of an article outlives its view.
void ClearLineBuffer();

}  // namespace reading
