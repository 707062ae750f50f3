// Until the article viewer and the ANSI show are built, an entry that opens a view returns at
// once: the screen the menu saved slides back in and the slot is freed.
#include "reading/ansi_show.h"
#include "reading/viewer.h"
#include "screen/snapshots.h"

namespace reading {

std::string ArticleTitle;
std::string ArticleAuthor;
std::uint8_t AnsiTerminator = 0;

namespace {
void CloseViewNotYetBuilt() {
    screen::RestoreScreen(1, screen::kSlideUp);
    screen::DisposeScreen(1);
}
}  // namespace

void ViewArticle() { CloseViewNotYetBuilt(); }
void ShowAnsi() { CloseViewNotYetBuilt(); }
void ResetViewerState() {
    ArticleTitle.clear();
    ArticleAuthor.clear();
}
void ResetAnsiShowState() { AnsiTerminator = 0; }

}  // namespace reading
