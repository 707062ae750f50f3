// The issue as the site's pages: one page per section, in the order of the magazine's menus,
// with the words the menus and the viewer's header give it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reading/issue_format.h"

namespace zuksite {

struct SitePage {
    std::string_view section;  // the section's name in the data file: "article.1"
    reading::SectionKind kind;
    std::uint8_t terminator;  // pictures: the byte that ends the section
    std::string name;         // the page's name: text/NAME.html, and the magazine page's #NAME
    std::string title;        // the viewer's header title; a picture's menu label
    std::string author;       // the viewer's header author; empty for a picture
    std::string menu;         // the submenu that holds the entry; empty for the main menu's own
};

// A menu label as words: its blanks trimmed and each run of them made one.
std::string LabelWords(std::string_view label);

// Every section of the issue once, in the order the menus offer them: the main menu's entries
// from the top, a submenu's entries where the main menu opens it.
std::vector<SitePage> IssuePages();

}  // namespace zuksite
