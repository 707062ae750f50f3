// Shared by the view tests: fixture data files built from sections, and a small program that
// shows a submenu, saves it in slot 1 and opens one view, as a menu entry does.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "control/main_sequence.h"
#include "frontends/headless/headless.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "reading/ansi_show.h"
#include "reading/issue_file.h"
#include "reading/viewer.h"
#include "screen/images.h"
#include "screen/palette.h"
#include "screen/snapshots.h"
#include "tests/support/golden.h"

namespace viewtest {

// A text section: header, count line, the lines, each ended by CR LF.
inline std::string TextSection(const std::string& name, const std::vector<std::string>& lines,
                               int count) {
    std::string out = name + "\r\n" + std::to_string(count) + "\r\n";
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}
inline std::string TextSection(const std::string& name, const std::vector<std::string>& lines) {
    return TextSection(name, lines, static_cast<int>(lines.size()));
}

// An ANSI section: header, the body, the terminator byte, and a line end when a section follows.
inline std::string AnsiSection(const std::string& name, const std::string& body,
                               std::uint8_t terminator, bool followed = true) {
    return name + "\r\n" + body + static_cast<char>(terminator) + (followed ? "\r\n" : "");
}

// Lines "Line 1" to "Line n".
inline std::vector<std::string> NumberedLines(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) lines.push_back("Line " + std::to_string(i));
    return lines;
}

// The bytes of one of the pictures, issue/ansi/ansi.N.ans.
inline std::string PictureBytes(int n) {
    std::ifstream in(std::string(ZUK_SOURCE_DIR) + "/issue/ansi/ansi." + std::to_string(n) + ".ans",
                     std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

enum class View { Article, Ansi };

// What ViewProgram opens, and what it saw around the view.
struct ViewRun {
    View view = View::Article;
    std::string section;
    std::string title = "A Test Title";
    std::string author = "by the Tester";
    std::uint8_t terminator = 0;
    int background = 0;      // the text background the menu leaves
    bool keyBefore = false;  // a key already waiting when the view opens
    // Filled in by the program:
    std::string savedScreen;  // the screen the menu saved in slot 1
    platform::Nanos startTime = 0;
    platform::Nanos endTime = 0;  // when the view returned
    int keysAfter = -1;           // keystrokes left in the BIOS buffer then
    std::uint8_t attrAfter = 0;
    bool directVideoAfter = true;
};

// The program the tests run: the Articles submenu as the menus draw it, slot 1 saved, one view.
inline void ViewProgram(ViewRun& run) {
    control::ResetProgramState();
    reading::Viewer = {};
    reading::AnsiShow = {};
    screen::InitScreenService();
    screen::ReadPalette(screen::Palette.SavedPalette);
    platform::console::TextColor(11);
    platform::console::TextBackground(run.background);
    screen::HideCursor();
    screen::ShowSubMenuScreen();
    platform::console::GotoXY(52, 5);
    platform::console::Write("    Zemrick on Vexil");
    screen::SaveScreen(1);
    run.savedScreen = zuktest::CurrentScreen();
    if (run.keyBefore) platform::PushKeystroke(platform::keys::Space);
    reading::Reader.SectionName = run.section;
    run.startTime = platform::Now();
    if (run.view == View::Article) {
        reading::Viewer.ArticleTitle = run.title;
        reading::Viewer.ArticleAuthor = run.author;
        reading::ViewArticle();
    } else {
        reading::AnsiShow.AnsiTerminator = run.terminator;
        reading::ShowAnsi();
    }
    run.endTime = platform::Now();
    run.keysAfter = platform::KeystrokesWaiting();
    run.attrAfter = platform::console::TextAttr();
    run.directVideoAfter = platform::console::DirectVideo();
}

// Runs ViewProgram for `run` with `steps` on the headless machine.
inline headless::Result RunView(ViewRun& run, std::vector<headless::Step> steps,
                                platform::MachineConfig config = {}) {
    return headless::Run([&run] { ViewProgram(run); }, std::move(steps), config);
}

inline double Ms(platform::Nanos t) {
    return static_cast<double>(t) / platform::kNanosPerMs;
}

}  // namespace viewtest
