// Owns the highlight-bar mechanics shared by the main menu and the submenus: drawing the items,
// the key loop with the mouse's answers in it, and opening what an item leads to. The menus keep no
// state beyond screen::Shared.
#include "menus/main_menu.h"

#include <algorithm>
#include <cstdlib>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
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

// Up or Down, the scan code in LastKey: the highlight moves one item unless the cursor, which
// stands on the highlighted row, is on the first or the last item's row.
void MoveHighlight(const MenuTable& menu) {
    if (screen::Shared.LastKey == platform::scan::Up && console::WhereY() != menu.firstRow) {
        --screen::Shared.SelectedRow;
        Redraw(menu);
    }
    if (screen::Shared.LastKey == platform::scan::Down && console::WhereY() != menu.lastRow) {
        ++screen::Shared.SelectedRow;
        Redraw(menu);
    }
}

// One pass of a menu's key loop: nothing when no key waits.
void KeyPass(const MenuTable& menu) {
    if (!console::KeyPressed()) return;
    screen::Shared.LastKey = console::UpCase(console::ReadKey());
    if (screen::Shared.LastKey == platform::ascii::Esc) screen::Shared.QuitFlag = true;
    if (screen::Shared.LastKey == 0) {
        screen::Shared.LastKey = console::ReadKey();
        MoveHighlight(menu);
    }
    if (screen::Shared.LastKey == platform::ascii::Enter) {
        if (const MenuItem* item = ItemOnRow(menu, screen::Shared.SelectedRow))
            OpenItem(menu, *item);
    }
}

// The item whose label covers the cell (column, row), the normal or the highlight one, or none.
const MenuItem* ItemAt(const MenuTable& menu, int column, int row) {
    const MenuItem* item = ItemOnRow(menu, static_cast<std::int16_t>(row));
    if (item == nullptr || column < item->column) return nullptr;
    const std::size_t width = std::max(item->normalLabel.size(), item->highlightLabel.size());
    return static_cast<std::size_t>(column - item->column) < width ? item : nullptr;
}

// One pass of a menu's mouse loop, answering the next mouse event as the keys it stands for
// (LastKey holds that key after it): a click on an item moves the highlight there and opens it
// as Enter does, a right click is Esc, a wheel notch is Up or Down. A click elsewhere, a release
// or a drag does nothing. False when no event came before the keys waiting: the key pass runs.
bool MousePass(const MenuTable& menu) {
    platform::MouseEvent event;
    if (!platform::TakeMouseEvent(event)) return false;
    if (event.kind == platform::MouseEvent::Kind::Press) {
        if (event.button == platform::MouseButton::Right) {
            screen::Shared.LastKey = platform::ascii::Esc;
            screen::Shared.QuitFlag = true;
        } else if (const MenuItem* item = ItemAt(menu, event.column, event.row)) {
            screen::Shared.SelectedRow = item->row;
            Redraw(menu);
            screen::Shared.LastKey = platform::ascii::Enter;
            OpenItem(menu, *item);
        }
    }
    if (event.kind == platform::MouseEvent::Kind::Wheel) {
        screen::Shared.LastKey = event.notches > 0 ? platform::scan::Down : platform::scan::Up;
        for (int notch = 0; notch < std::abs(event.notches); ++notch) MoveHighlight(menu);
    }
    return true;
}

// One pass of a menu's loop: the mouse's event when it came first, else the keys.
void MenuPass(const MenuTable& menu) {
    if (!MousePass(menu)) KeyPass(menu);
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
    platform::FlushMouse();  // the clicks go with the keys
    Redraw(MainMenu);
    screen::Shared.QuitFlag = false;
    do {
        MenuPass(MainMenu);
    } while (!screen::Shared.QuitFlag);
    console::TextBackground(0);
}

void RunSubMenu(const MenuTable& menu) {
    screen::ShowSubMenuScreen();
    Redraw(menu);
    do {
        MenuPass(menu);
    } while (!screen::Shared.QuitFlag);
    console::TextBackground(0);
    screen::Shared.QuitFlag = false;
    screen::ShowMainMenuScreen();
}

}  // namespace menus
