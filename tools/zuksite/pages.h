// The HTML of the site's pages: the contents at the site's root (contents.html), and one page per
// section in text/ (text/NAME.html), which links to the sections before and after it in menu
// order, to the contents and to the magazine's page at its address for the section (../#NAME).
// Every page is UTF-8 with its language, a title, a description and one <h1>; the look is the
// stylesheet's, text/zuk3.css (no inline styles).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/zuksite/contents.h"

namespace zuksite {

inline constexpr char kStylesheet[] = "zuk3.css";  // in text/, beside the pages

// The page of pages[index], a text section, showing `lines` (CP437, as the viewer shows them).
std::string TextPage(const std::vector<SitePage>& pages, std::size_t index,
                     const std::vector<std::string>& lines);

// The page of pages[index], a picture: its picture NAME.png, with its title as the alt text.
std::string PicturePage(const std::vector<SitePage>& pages, std::size_t index);

// The contents: every page, grouped by the menus that offer them, in menu order.
std::string ContentsPage(const std::vector<SitePage>& pages);

}  // namespace zuksite
