// zukrun: runs the magazine headless from a script, for tests, scripts and screenshots.
//
//   zukrun [-C DIR] SCRIPT        SCRIPT is a file of commands, or - for standard input
//
// Commands, one per line, # comments:
//   key NAME [COUNT]   press a key (Up Down Left Right PgUp PgDn Home End Enter Esc Space Tab
//                      Backspace F1..F10 Alt+F1..Alt+F10 CtrlC, or one printable character)
//   type TEXT          type the characters of TEXT
//   click COL ROW [right]  click the cell at column COL (1-80), row ROW (1-25), counted from 1 as
//                      ANSI counts them, with the left button or the right one
//   drag C1 R1 C2 R2   press the left button on cell (C1, R1), drag to (C2, R2), release there
//   wheel N            turn the mouse wheel N notches (N a whole number other than 0, at most
//                      100 either way): positive scrolls down, toward the end of an article
//   idle               run until the program waits for a key and none is pending
//   sleep MS           let MS milliseconds of emulated time pass
//   screen | attrs | cursor | palette | clock   print the machine's state (clock: the script's
//                      emulated time in ms, sleeps included)
//   echo TEXT          print TEXT alone on a line
//   shot [--scale N] [--aspect=4:3] [--crt] FILE.png
//                      save the screen as the window shows it (cursor and blinking text in their
//                      "on" phase): the VGA's 720x400 pixels, or N times as wide and high (N 1-8),
//                      stretched to 4:3 (540 rows a unit of scale, by whole rows) and with the CRT
//                      look's scanlines (scale 2 and above); FILE is relative to where zukrun
//                      started
//   gif [--scale N] [--aspect=4:3] [--crt] FILE.gif
//                      start recording the screen into an animated GIF, as `shot` draws it but
//                      with the cursor and blinking text in the phase of each moment, every frame
//                      shown for the emulated time it stood (frontends/vga/gif.h)
//   gif end            stop recording; a recording still running when the script is over stops
//                      at the program's end
// After the last command the program runs on until it waits for a key with none pending; then
// zukrun prints "exit N", or "exit running" when the program still ran (it is then ended as on a
// hang-up). Commands after the program has ended act on its final state. Errors in the script: a
// message with the line number, exit status 2.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "control/main_sequence.h"
#include "frontends/headless/headless.h"
#include "frontends/vga/gif.h"
#include "frontends/vga/png.h"
#include "frontends/vga/scale.h"
#include "frontends/vga/vga.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace {

using headless::Step;

int Fail(const std::string& where, const std::string& message) {
    std::fprintf(stderr, "zukrun: %s: %s\n", where.c_str(), message.c_str());
    return 2;
}

// The keystroke for a key name, or 0 (CtrlC gives the break marker through `isBreak`).
std::uint16_t KeystrokeFor(const std::string& name, bool& isBreak) {
    namespace keys = platform::keys;
    static const std::map<std::string, std::uint16_t> kNamed = {
        {"Up", keys::Up},
        {"Down", keys::Down},
        {"Left", keys::Left},
        {"Right", keys::Right},
        {"PgUp", keys::PgUp},
        {"PgDn", keys::PgDn},
        {"Home", keys::Home},
        {"End", keys::End},
        {"Enter", keys::Enter},
        {"Esc", keys::Esc},
        {"Space", keys::Space},
        {"Tab", keys::Tab},
        {"Backspace", keys::Backspace},
    };
    isBreak = name == "CtrlC";
    if (isBreak) return 0;
    if (auto it = kNamed.find(name); it != kNamed.end()) return it->second;
    for (int n = 1; n <= 10; ++n) {
        if (name == "F" + std::to_string(n)) return keys::Function(n);
        if (name == "Alt+F" + std::to_string(n)) return keys::AltFunction(n);
    }
    if (name.size() == 1) return keys::ForChar(name[0]);
    return 0;
}

// A picture or an animation could not be written: zukrun's status is 2 once the script has run.
bool gWriteFailed = false;

void WriteFailed(const std::string& error) {
    std::fprintf(stderr, "zukrun: %s\n", error.c_str());
    gWriteFailed = true;
}

// Saves the displayed screen as a PNG, as `look` shows it.
void Shot(const std::string& path, const vga::Look& look) {
    const std::vector<std::uint8_t> rgba = vga::RenderShot(look);
    std::string error;
    if (!vga::WritePng(path, rgba.data(), vga::OutputWidth(look), vga::OutputHeight(look), error))
        WriteFailed(error);
}

// The animation being recorded (`gif`): it follows the display at every wait of the program.
vga::GifRecorder gRecorder;

void StartGif(const std::string& path, const vga::Look& look) {
    std::string error;
    if (!gRecorder.Start(path, look, headless::StepTime(), platform::CurrentDisplay(), error))
        WriteFailed(error);
}

void StopGif() {
    std::string error;
    if (gRecorder.recording() && !gRecorder.Stop(headless::StepTime(), error)) WriteFailed(error);
}

void PrintLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) std::cout << line << '\n';
    std::cout.flush();
}

bool ParseNumber(const std::string& text, unsigned long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9)
        return false;
    value = std::stoul(text);
    return true;
}

// The mouse commands' arguments: `count` cells (pairs of a column 1-80 and a row 1-25), then, for
// a click, the word "right" or nothing. False when they are not that.
bool ParseCells(const std::string& rest, int count, std::vector<int>& cells, bool& right) {
    std::istringstream words(rest);
    std::string word;
    cells.clear();
    right = false;
    while (words >> word) {
        unsigned long value = 0;
        if (static_cast<int>(cells.size()) < 2 * count) {
            const unsigned long most =
                cells.size() % 2 == 0 ? platform::kTextColumns : platform::kTextRows;
            if (!ParseNumber(word, value) || value < 1 || value > most) return false;
            cells.push_back(static_cast<int>(value));
        } else if (count == 1 && word == "right" && !right) {
            right = true;
        } else {
            return false;
        }
    }
    return static_cast<int>(cells.size()) == 2 * count;
}

// The largest turn of the wheel one command takes.
constexpr long kMaxWheelNotches = 100;

// The largest scale a shot takes: 5760x4320 pixels at 4:3.
constexpr unsigned long kMaxShotScale = 8;

// Takes the options off the front of the arguments of `command` (shot or gif) into `look`; `rest`
// keeps the file name. Returns "" or what is wrong.
std::string ParseLookOptions(const std::string& command, std::string& rest, vga::Look& look) {
    while (rest.rfind("--", 0) == 0) {
        std::istringstream words(rest);
        std::string option;
        words >> option;
        if (option == "--scale") {
            std::string number;
            unsigned long scale = 0;
            words >> number;
            if (!ParseNumber(number, scale) || scale < 1 || scale > kMaxShotScale)
                return "--scale takes a whole number from 1 to " + std::to_string(kMaxShotScale);
            look.scale = static_cast<int>(scale);
        } else if (option == "--aspect=4:3") {
            look.aspect43 = true;
        } else if (option == "--crt") {
            look.crt = true;
        } else {
            return "unknown " + command + " option '" + option + "'";
        }
        rest.clear();  // stays empty when the option was the last word
        std::getline(words >> std::ws, rest);
    }
    if (rest.empty())
        return command + " [--scale N] [--aspect=4:3] [--crt] FILE" +
               (command == "gif" ? ".gif" : ".png");
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::string scriptName;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-C" && i + 1 < argc) {
            dir = argv[++i];
        } else if (scriptName.empty()) {
            scriptName = arg;
        } else {
            return Fail("usage", "zukrun [-C DIR] SCRIPT");
        }
    }
    if (scriptName.empty()) return Fail("usage", "zukrun [-C DIR] SCRIPT");

    std::ifstream file;
    std::istream* in = &std::cin;
    if (scriptName != "-") {
        file.open(scriptName);
        if (!file) return Fail(scriptName, "cannot read the script");
        in = &file;
    }

    std::string cwd;
    if (char* here = ::getcwd(nullptr, 0)) {
        cwd = here;
        std::free(here);
    }
    std::vector<Step> steps;
    bool recording = false;  // a `gif` without its `gif end` so far
    std::string line;
    for (int lineNo = 1; std::getline(*in, line); ++lineNo) {
        const std::string where =
            (scriptName == "-" ? std::string("-") : scriptName) + ":" + std::to_string(lineNo);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::istringstream words(line.substr(start));
        std::string command;
        words >> command;
        std::string rest;
        std::getline(words, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);

        if (command == "key") {
            std::istringstream args(rest);
            std::string name, countText, extra;
            args >> name >> countText >> extra;
            unsigned long count = 1;
            if (name.empty() || !extra.empty() ||
                (!countText.empty() && !ParseNumber(countText, count))) {
                return Fail(where, "key NAME [COUNT]");
            }
            bool isBreak = false;
            const std::uint16_t keystroke = KeystrokeFor(name, isBreak);
            if (keystroke == 0 && !isBreak) return Fail(where, "unknown key '" + name + "'");
            for (unsigned long n = 0; n < count; ++n) {
                steps.push_back(isBreak ? headless::CtrlBreak() : headless::Key(keystroke));
            }
        } else if (command == "click") {
            std::vector<int> cell;
            bool right = false;
            if (!ParseCells(rest, 1, cell, right))
                return Fail(where, "click COL ROW [right] (COL 1-80, ROW 1-25)");
            const auto button = right ? platform::MouseButton::Right : platform::MouseButton::Left;
            for (Step& step : headless::Click(cell[0], cell[1], button))
                steps.push_back(std::move(step));
        } else if (command == "drag") {
            std::vector<int> cells;
            bool right = false;
            if (!ParseCells(rest, 2, cells, right))
                return Fail(where, "drag C1 R1 C2 R2 (columns 1-80, rows 1-25)");
            for (Step& step : headless::Drag(cells[0], cells[1], cells[2], cells[3]))
                steps.push_back(std::move(step));
        } else if (command == "wheel") {
            const bool down = rest.rfind('-', 0) != 0;
            unsigned long notches = 0;
            if (!ParseNumber(down ? rest : rest.substr(1), notches) || notches == 0 ||
                notches > kMaxWheelNotches)
                return Fail(where, "wheel N (N from -100 to 100, not 0)");
            const long signedNotches =
                down ? static_cast<long>(notches) : -static_cast<long>(notches);
            steps.push_back(headless::Wheel(static_cast<int>(signedNotches)));
        } else if (command == "type") {
            for (Step& step : headless::Type(rest)) steps.push_back(std::move(step));
        } else if (command == "idle" && rest.empty()) {
            steps.push_back(headless::Idle());
        } else if (command == "sleep") {
            unsigned long ms = 0;
            if (!ParseNumber(rest, ms)) return Fail(where, "sleep MS");
            steps.push_back(headless::Sleep(static_cast<unsigned>(ms)));
        } else if (command == "screen" && rest.empty()) {
            steps.push_back(headless::Call([] { PrintLines(headless::ScreenRows()); }));
        } else if (command == "attrs" && rest.empty()) {
            steps.push_back(headless::Call([] { PrintLines(headless::AttrRows()); }));
        } else if (command == "cursor" && rest.empty()) {
            steps.push_back(headless::Call([] { PrintLines({headless::CursorText()}); }));
        } else if (command == "palette" && rest.empty()) {
            steps.push_back(headless::Call([] { PrintLines(headless::PaletteLines()); }));
        } else if (command == "clock" && rest.empty()) {
            steps.push_back(headless::Call([] {
                PrintLines({std::to_string(headless::StepTime() / platform::kNanosPerMs)});
            }));
        } else if (command == "gif" && rest == "end") {
            if (!recording) return Fail(where, "gif end: no gif is being recorded");
            recording = false;
            steps.push_back(headless::Call(StopGif));
        } else if (command == "shot" || command == "gif") {
            const bool gif = command == "gif";
            vga::Look look;
            if (const std::string why = ParseLookOptions(command, rest, look); !why.empty())
                return Fail(where, why);
            if (gif && recording) return Fail(where, "a gif is being recorded: gif end first");
            if (look.crt && !vga::ShowsScanlines(look))
                std::fprintf(stderr, "zukrun: %s: --crt draws no scanlines at scale 1\n",
                             where.c_str());
            // Resolved now: the program runs in DIR.
            const std::string path = rest[0] == '/' || cwd.empty() ? rest : cwd + "/" + rest;
            if (gif) {
                recording = true;
                steps.push_back(headless::Call([path, look] { StartGif(path, look); }));
            } else {
                steps.push_back(headless::Call([path, look] { Shot(path, look); }));
            }
        } else if (command == "echo") {
            steps.push_back(headless::Call([rest] { PrintLines({rest}); }));
        } else {
            return Fail(where, "unknown command '" + line.substr(start) + "'");
        }
    }

    if (!dir.empty() && ::chdir(dir.c_str()) != 0)
        return Fail(dir, "cannot change to that directory");

    const headless::Result result =
        headless::Run(&control::ZukMain, std::move(steps), {}, [](platform::Nanos now) {
            if (gRecorder.recording()) gRecorder.Show(now, platform::CurrentDisplay());
        });
    StopGif();  // a recording the script did not end ends with the program
    for (const std::string& line : result.messages)
        std::fprintf(stderr, "zukrun: %s\n", line.c_str());
    std::cout << (result.ended ? "exit " + std::to_string(result.code)
                               : std::string("exit running"))
              << '\n';
    return gWriteFailed ? 2 : 0;
}
