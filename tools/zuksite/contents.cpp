// The issue's pages in menu order, taken from the menus' own tables.
#include "tools/zuksite/contents.h"

#include "frontends/web/page_names.h"
#include "menus/menu_tables.h"

namespace zuksite {

// Leading blanks never set gap because words is still empty, and trailing blanks set it with no
// later character to emit the space; e.g. "  Art  Gallery " gives "Art Gallery".
std::string LabelWords(std::string_view label) {
    std::string words;
    bool gap = false;
    for (const char c : label) {
        if (c == ' ') {
            gap = !words.empty();
            continue;
        }
        if (gap) words += ' ';
        gap = false;
        words += c;
    }
    return words;
}

namespace {

void AddEntries(const menus::MenuTable& menu, const std::string& menuName,
                std::vector<SitePage>& pages) {
    for (const menus::MenuItem& item : menu.items) {
        const menus::MenuAction& action = item.action;
        // A submenu's entries go in at its place, depth first, named by its label words, so
        // entries of a nested submenu carry the innermost submenu's name.
        if (action.kind == menus::ActionKind::SubMenu) {
            AddEntries(*action.subMenu, LabelWords(item.normalLabel), pages);
            continue;
        }
        // Every action that is neither a submenu nor an article is taken as a picture.
        SitePage page{action.section,
                      action.kind == menus::ActionKind::Article ? reading::SectionKind::Text
                                                                : reading::SectionKind::Ansi,
                      action.terminator,
                      web::PageName(action.section),
                      std::string(action.title),
                      std::string(action.author),
                      menuName};
        // A picture's title is its menu label in place of the action's title.
        if (page.kind == reading::SectionKind::Ansi) page.title = LabelWords(item.normalLabel);
        pages.push_back(std::move(page));
    }
}

}  // namespace

std::vector<SitePage> IssuePages() {
    std::vector<SitePage> pages;
    // Entries of the main menu itself get the empty menu name.
    AddEntries(menus::MainMenu, "", pages);
    return pages;
}

}  // namespace zuksite
