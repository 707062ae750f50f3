// The article viewer: one text section of the issue data file on a framed full screen.
#pragma once

#include <string>

namespace reading {

// The viewer's header lines, set by a menu entry before ViewArticle.
extern std::string ArticleTitle;
extern std::string ArticleAuthor;

// Shows the text section SectionName until Esc, then slides snapshot slot 1 back in and frees it.
// Called by the menus with slot 1 saved and SectionName, ArticleTitle, ArticleAuthor set.
void ViewArticle();

void ResetViewerState();

}  // namespace reading
