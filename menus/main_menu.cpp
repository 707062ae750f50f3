// Owns the highlight-bar mechanics shared by the main menu and the submenus: drawing the items,
// the key loop, and opening what an item leads to. The menus keep no state beyond screen::Shared.
#include "menus/main_menu.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "reading/ansi_show.h"
#include "reading/issue_file.h"
#include "reading/viewer.h"
#include "screen/images.h"
#include "screen/shared.h"
#include "screen/snapshots.h"

namespace menus {

namespace console = platform::console;

namespace {

constexpr int kNormalColor = 8;
constexpr int kHighlightColor = 11;

void Redraw(const MenuTable& menu) {
    DrawMenuItems(menu);
    HighlightMenuItem(menu);
}

const MenuItem* ItemOnRow(const MenuTable& menu, std::int16_t row) {
    for (const MenuItem& item : menu.items) {
        if (item.row == row) return &item;
    }
    return nullptr;
}

// Runs what Enter on `item` opens, then selects and redraws the item again.
void OpenItem(const MenuTable& menu, const MenuItem& item) {
    const MenuAction& action = item.action;
    switch (action.kind) {
        case ActionKind::Article:
            screen::SaveScreen(1);
            reading::Reader.SectionName = action.section;
            reading::Viewer.ArticleTitle = action.title;
            reading::Viewer.ArticleAuthor = action.author;
            reading::ViewArticle();
            break;
        case ActionKind::Ansi:
            screen::SaveScreen(1);
            reading::Reader.SectionName = action.section;
            reading::AnsiShow.AnsiTerminator = action.terminator;
            reading::ShowAnsi();
            break;
        case ActionKind::SubMenu:
            screen::Shared.SelectedRow = action.subMenuRow;
            RunSubMenu(*action.subMenu);
            break;
    }
    screen::Shared.SelectedRow = item.row;
    Redraw(menu);
}

// One pass of a menu's key loop: nothing when no key waits.
void KeyPass(const MenuTable& menu) {
    if (!console::KeyPressed()) return;
    screen::Shared.LastKey = console::UpCase(console::ReadKey());
    if (screen::Shared.LastKey == platform::ascii::Esc) screen::Shared.QuitFlag = true;
    if (screen::Shared.LastKey == 0) {
        screen::Shared.LastKey = console::ReadKey();
        if (screen::Shared.LastKey == platform::scan::Up && console::WhereY() != menu.firstRow) {
            --screen::Shared.SelectedRow;
            Redraw(menu);
        }
        if (screen::Shared.LastKey == platform::scan::Down && console::WhereY() != menu.lastRow) {
            ++screen::Shared.SelectedRow;
            Redraw(menu);
        }
    }
    if (screen::Shared.LastKey == platform::ascii::Enter) {
        if (const MenuItem* item = ItemOnRow(menu, screen::Shared.SelectedRow))
            OpenItem(menu, *item);
    }
}

}  // namespace

void DrawMenuItems(const MenuTable& menu) {
    console::TextColor(kNormalColor);
    for (const MenuItem& item : menu.items) {
        console::GotoXY(item.column, item.row);
        console::Write(item.normalLabel);
    }
    console::TextBackground(0);
}

void HighlightMenuItem(const MenuTable& menu) {
    console::TextColor(kHighlightColor);
    if (const MenuItem* item = ItemOnRow(menu, screen::Shared.SelectedRow)) {
        console::GotoXY(item->column, screen::Shared.SelectedRow);
        console::Write(item->highlightLabel);
    }
    console::TextBackground(0);
}

void RunMainMenu() {
    platform::FlushKeyboard();
    Redraw(MainMenu);
    screen::Shared.QuitFlag = false;
    do {
        KeyPass(MainMenu);
    } while (!screen::Shared.QuitFlag);
    console::TextBackground(0);
}

void RunSubMenu(const MenuTable& menu) {
    screen::ShowSubMenuScreen();
    Redraw(menu);
    do {
        KeyPass(menu);
    } while (!screen::Shared.QuitFlag);
    console::TextBackground(0);
    screen::Shared.QuitFlag = false;
    screen::ShowMainMenuScreen();
}

}  // namespace menus
