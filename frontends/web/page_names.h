// The site's address of each section of the issue, in one place for the two that must agree on
// it: the site's writer (tools/zuksite), which writes text/NAME.html, and the web page, which names
// the open section in its address (#NAME).
#pragma once

#include <string>
#include <string_view>

namespace web {

// The page name of section `section`: its letters in lower case and its digits, every other run
// of characters made one "-", none at either end ("article.1" -> "article-1").
inline std::string PageName(std::string_view section) {
    std::string name;
    bool gap = false;
    for (const char c : section) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            gap = !name.empty();
            continue;
        }
        if (gap) name += '-';
        gap = false;
        name += letter ? static_cast<char>(c | 0x20) : c;
    }
    return name;
}

}  // namespace web
