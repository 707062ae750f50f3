// Owns the contents tables: every menu's items, where they stand, what they read and what they
// open. The sections named here are checked against the issue's list when this file compiles.
#include "menus/menu_tables.h"

#include <array>

#include "reading/issue_format.h"

namespace menus {

namespace {

using reading::SectionKind;

// The issue's entry for section `name` of kind `kind`. Any other name stops the build: the throw
// cannot be evaluated at compile time.
consteval const reading::IssueSection& IssueSection(std::string_view name, SectionKind kind) {
    // Searches the issue's list at compile time; both name and kind must match, so a text section
    // named in Ansi, or a picture section named in Article, finds nothing here. The reference
    // returned points into kIssueSections itself.
    for (const reading::IssueSection& section : reading::kIssueSections) {
        if (section.name == name && section.kind == kind) return section;
    }
    // Only a section missing from the list reaches this throw, so the constant evaluation that
    // fails is the table entry that named it.
    throw "a menu entry opens a section the issue does not have (or not of this kind)";
}

// Builds an action with no section, title or author, which is why Opening never counts it. `row`
// is the SelectedRow the submenu starts on; each use below passes that table's firstRow, e.g. 5
// for ArticlesMenu.
constexpr MenuAction Open(const MenuTable& menu, std::int16_t row) {
    return MenuAction{ActionKind::SubMenu, &menu, row, {}, {}, {}, 0};
}
consteval MenuAction Article(std::string_view section, std::string_view title,
                             std::string_view author) {
    const reading::IssueSection& entry = IssueSection(section, SectionKind::Text);
    // The section view is taken from the issue's entry rather than from the argument. Articles
    // carry no terminator, so it stays 0.
    return MenuAction{ActionKind::Article, nullptr, 0, entry.name, title, author, 0};
}
// A picture ends at its section's terminator byte, as the issue's list gives it.
consteval MenuAction Ansi(std::string_view section) {
    const reading::IssueSection& entry = IssueSection(section, SectionKind::Ansi);
    // Pictures carry no title or author; the section name and the terminator both come from the
    // matched entry.
    return MenuAction{ActionKind::Ansi, nullptr, 0, entry.name, {}, {}, entry.terminator};
}

// clang-format off
//                                 col row  normal label                        highlight label                     action
constexpr std::array kIntroductionItems = {
    MenuItem{52,  7, " Introduction to Issue #3",         " Introduction to Issue #3",         Article("intro.zuk",   "ZUK Issue #3 Introduction", "Nyxmantle")},
    MenuItem{52,  8, "     Programmers Notes",            "     Programmers Notes",            Article("notes.zuk",   "Programmers Notes",         "korvel dunstan")},
    MenuItem{52,  9, "   February Contributors",          "   February Contributors",          Article("credits.zuk", "ZUK Credits",               "ZUK Staff")},
    MenuItem{52, 10, " Contacting the ZUK staff ",        " Contacting the ZUK staff",         Article("contact.zuk", "How to contribute",         "ZUK Staff")},
};
// Pins the item count; the four rows 7 to 10 are the bounds IntroductionMenu repeats below.
static_assert(kIntroductionItems.size() == 4);

// Nine articles, one per row from 5 to 13. Where a normal label is longer than its highlight
// label, its extra trailing spaces stay in colour 8 while the item is highlighted.
constexpr std::array kArticlesItems = {
    MenuItem{52,  5, "    Zemrick on Vexil",              "    Zemrick on Vexil",              Article("article.1", "Zemrick on Vexil",       "Zemrick")},
    MenuItem{52,  6, "  Quasar Constructions   ",         "  Quasar Constructions",            Article("article.2", "Quasar Constructions",   "Zemrick")},
    MenuItem{52,  7, "  SW's Farewell letter  ",          "  SW's farewell letter",            Article("article.3", "Farewell Letter",        "Silent Warpaint")},
    MenuItem{52,  8, "    Internet Security  ",           "    Internet Security",             Article("article.4", "The Internet",           "Grimhold")},
    MenuItem{52,  9, "      Art Payment?  ",              "      Art Payment?",                Article("article.5", "Payment for Art",        "Korvel Dunstan")},
    MenuItem{52, 10, "   ZUK Rumor Wall(tm)   ",          "   ZUK Rumor Wall(tm)",             Article("article.6", "Rumor Wall",             "Korvel Dunstan + NyxMantle")},
    MenuItem{52, 11, "      Emag Reviews  ",              "      Emag Reviews",                Article("article.7", "Electronic Magazines",   "NyxMantle")},
    MenuItem{52, 12, " History of Forum Hacks",           " History of Forum Hacks",           Article("article.8", "History of Forum Hacks", "Emberfox")},
    MenuItem{52, 13, "      Live with it  ",              "      Live with it",                Article("article.9", "Live with it!",          "Rackus")},
};
static_assert(kArticlesItems.size() == 9);

// Interviews and pack reviews start at column 48, four columns left of the others, with labels up
// to 32 characters wide.
constexpr std::array kInterviewsItems = {
    MenuItem{48,  7, " Interview with Silent Warpaint ",  " Interview with Silent Warpaint ",  Article("iv.1", "Interview with Silent Warpaint", "Korvel Dunstan")},
    MenuItem{48,  8, "      Interview with Kreel      ",  "      Interview with Kreel",        Article("iv.2", "Interview with Kreel",           "Korvel Dunstan")},
    MenuItem{48,  9, "    Interview with Quintaver    ",  "    Interview with Quintaver",      Article("iv.3", "Interview with Quintaver",       "NyxMantle")},
};
static_assert(kInterviewsItems.size() == 3);

// Six reviews on rows 7 to 12, matching PackReviewsMenu's bounds.
constexpr std::array kPackReviewsItems = {
    MenuItem{48,  7, " GLoW - January '96 (glow0196)",    " GLoW - January '96 (glow0196)",    Article("review.1", "GLoW 12/95",   "NyxMantle")},
    MenuItem{48,  8, " oPX - December '95 (opx1295?)",    " oPX - December '95 (opx1295?)",    Article("review.2", "oPX 11/95",    "Korvel Dunstan")},
    MenuItem{48,  9, "Vantor - December '95 (vantor05)",  "Vantor - December '95 (vantor05)",  Article("review.3", "Vantor 12/95", "Korvel Dunstan")},
    MenuItem{48, 10, " Kyte - February '96 (kyte0296)",   " Kyte - February '96 (kyte0296)",   Article("review.4", "Kyte 2/96",    "NyxMantle")},
    MenuItem{48, 11, "  Zud - February '96 (zud9602)",    "  Zud - February '96 (zud9602)",    Article("review.5", "Zud 2/96",     "NyxMantle")},
    MenuItem{48, 12, "Vantor - February '96 (vantor06)",  "Vantor - February '96 (vantor06)",  Article("review.6", "Vantor 2/96",  "NyxMantle")},
};
static_assert(kPackReviewsItems.size() == 6);

// These entries open pictures through Ansi, so each section must be of the Ansi kind in the
// issue's list; they sit on rows 6 to 10 at column 50.
constexpr std::array kBestAnsisItems = {
    MenuItem{50,  6, "#1    Kreel - The Cinders ",        "#1    Kreel - The Cinders    ",     Ansi("ansi.1")},
    MenuItem{50,  7, "#2    Pallidus - Voltspire",        "#2    Pallidus - Voltspire   ",     Ansi("ansi.2")},
    MenuItem{50,  8, "#3   Vortex#303 - Qarthenon  ",     "#3   Vortex#303 - Qarthenon  ",     Ansi("ansi.3")},
    MenuItem{50,  9, "#4     Lord Zarov - Fume ",         "#4     Lord Zarov - Fume     ",     Ansi("ansi.4")},
    MenuItem{50, 10, "#5     Sparkjaw - Kinetx",          "#5     Sparkjaw - Kinetx     ",     Ansi("ansi.5")},
};
static_assert(kBestAnsisItems.size() == 5);
// clang-format on

}  // namespace

// clang-format off
//                               items               first last
const MenuTable IntroductionMenu{kIntroductionItems, 7,    10};
// firstRow and lastRow are the rows of each table's first and last item, e.g. 5 and 13 for the
// nine articles. The static_asserts above check only the counts, so moving a table's rows means
// editing these bounds too.
const MenuTable ArticlesMenu    {kArticlesItems,     5,    13};
const MenuTable InterviewsMenu  {kInterviewsItems,   7,     9};
const MenuTable PackReviewsMenu {kPackReviewsItems,  7,    12};
const MenuTable BestAnsisMenu   {kBestAnsisItems,    6,    10};
// clang-format on

namespace {
// clang-format off
//                        col row  normal label          highlight label     action
constexpr std::array kMainItems = {
    MenuItem{2, 2, "  Introduction  ",  "  Introduction",   Open(IntroductionMenu, 7)},
    MenuItem{2, 3, "    Articles    ",  "    Articles  ",   Open(ArticlesMenu, 5)},
    MenuItem{2, 4, "   Interviews   ",  "   Interviews ",   Open(InterviewsMenu, 7)},
    MenuItem{2, 5, "  Pack Reviews  ",  "  Pack Reviews",   Open(PackReviewsMenu, 7)},
    MenuItem{2, 6, "  WWW Reviews   ",  "  WWW Reviews ",   Article("www.rev",     "Web Site Reviews",   "NyxMantle")},
    MenuItem{2, 7, "  BBS Reviews   ",  "  BBS Reviews ",   Article("bbs.rev",     "BBS Reviews",        "Korvel Dunstan")},
    MenuItem{2, 8, "Program Reviews ",  "Program Reviews",  Article("program.rev", "Art Viewer Reviews", "Korvel Dunstan")},
    MenuItem{2, 9, "   Best ANSIs   ",  "   Best ANSIs ",   Open(BestAnsisMenu, 6)},
};
// clang-format on

// How many entries of `items` open section `name`.
template <std::size_t N>
consteval int Opening(const std::array<MenuItem, N>& items, std::string_view name) {
    int count = 0;
    for (const MenuItem& item : items) {
        if (item.action.kind != ActionKind::SubMenu && item.action.section == name) ++count;
    }
    return count;
}

// Every section of the issue has exactly one entry that opens it.
consteval bool EverySectionOpenedOnce() {
    // For each issue section, adds up its matches over all six item arrays. No entry gives 0 and a
    // duplicate gives 2, and either makes the static_assert below fail. An entry naming a section
    // that is not in the list is already stopped by IssueSection, so both directions are covered.
    for (const reading::IssueSection& section : reading::kIssueSections) {
        const int entries =
            Opening(kMainItems, section.name) + Opening(kIntroductionItems, section.name) +
            Opening(kArticlesItems, section.name) + Opening(kInterviewsItems, section.name) +
            Opening(kPackReviewsItems, section.name) + Opening(kBestAnsisItems, section.name);
        if (entries != 1) return false;
    }
    return true;
}
static_assert(EverySectionOpenedOnce(), "a section of the issue is opened by no entry, or by two");

}  // namespace

// Eight items on rows 2 to 9; row 2 is the SelectedRow that RunMainMenu is first called with.
const MenuTable MainMenu{kMainItems, 2, 9};

}  // namespace menus
