// The terminal front end on a real terminal: zuk3 and the probe program run in a tmux pane, and
// the pane's text, modes and `stty -a` show what a reader would see. Skipped without tmux.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/pty_terminal.h"
#include "tests/support/shell.h"

namespace {

using zuktest::Shell;

bool TmuxAvailable() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Polls `done` until it holds (10 s at most): the tests wait for the event they check, however
// slow the machine.
bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The bytes process `pid` has read so far, from any file.
long BytesRead(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = -1;
    while (in >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

// True when process `pid` is blocked in a read() (its /proc syscall line starts with read's
// number).
bool BlockedInRead(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return static_cast<bool>(in >> number) && number == SYS_read;
}

// True when process `pid` sleeps in a ppoll() without a timeout: the terminal front end waits for
// the person and nothing else (the screen shows all the program drew, no fade runs).
bool WaitsForAKey(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fds, count, timeout;
    return static_cast<bool>(in >> number >> fds >> count >> timeout) && number == SYS_ppoll &&
           timeout == "0x0";
}

// Calls `parameter` with each parameter of each SGR sequence (CSI ... m) that starts in `codes`
// before offset `end`, in order (an empty parameter as 0).
void ForEachSgrParameter(const std::string& codes, std::size_t end,
                         const std::function<void(int)>& parameter) {
    for (std::size_t at = codes.find("\x1b["); at < end; at = codes.find("\x1b[", at + 1)) {
        const std::size_t final = codes.find_first_not_of("0123456789;", at + 2);
        if (final == std::string::npos || codes[final] != 'm') continue;
        std::istringstream params(codes.substr(at + 2, final - at - 2));
        for (std::string p; std::getline(params, p, ';');) parameter(std::atoi(p.c_str()));
    }
}

// How a text shows on a screen captured with its attributes (tmux's capture-pane -e): whether its
// first character is bold and in reverse video; nullopt when no line holds it.
struct Look {
    bool bold = false;
    bool reverse = false;
};
std::optional<Look> LookOf(const std::string& codes, const std::string& text) {
    for (const std::string& line : Lines(codes)) {
        const std::size_t end = line.find(text);
        if (end == std::string::npos) continue;
        Look look;
        ForEachSgrParameter(line, end, [&look](int n) {
            if (n == 0) look = {};
            if (n == 1 || n == 22) look.bold = n == 1;
            if (n == 7 || n == 27) look.reverse = n == 7;
        });
        return look;
    }
    return std::nullopt;
}

// The colours a screen captured with its attributes sets (SGR 30-38, 40-48, 90-107), as text.
std::string ColoursIn(const std::string& codes) {
    std::string found;
    ForEachSgrParameter(codes, std::string::npos, [&found](int n) {
        if ((n >= 30 && n <= 38) || (n >= 40 && n <= 48) || (n >= 90 && n <= 107)) {
            found += std::to_string(n) + " ";
        }
    });
    return found;
}

// A private tmux server with one pane (100x30 unless told) running `command` from a script that
// records the terminal settings before and after it and its exit status. The locale is UTF-8
// (glyphs as Unicode) unless the command says otherwise.
class Pane {
  public:
    // The command may change folders: the script's own files are named in full.
    explicit Pane(const std::string& command, int columns = 100, int rows = 30) {
        char name[] = "/tmp/zukterminal.XXXXXX";
        dir_ = ::mkdtemp(name);
        std::ofstream(dir_ + "/run.sh") << "cd " << dir_ << " || exit 1\n"
                                        << "export LANG=C.UTF-8; unset LC_ALL LC_CTYPE\n"
                                        << "stty -a > " << dir_ << "/stty.before\n"
                                        << "echo 'before the program'\n"
                                        << command << "\n"
                                        << "echo \"status=$?\"\n"
                                        << "stty -a > " << dir_ << "/stty.after\n"
                                        << "echo 'end of run'\n"
                                        << "exec sleep 600\n";
        tmux_ = "env -u TMUX tmux -S " + dir_ + "/socket -f /dev/null";
        Shell(tmux_ + " new-session -d -x " + std::to_string(columns) + " -y " +
              std::to_string(rows) + " 'sh " + dir_ + "/run.sh'");
    }
    ~Pane() {
        Shell(tmux_ + " kill-server");
        Shell("rm -rf " + dir_);
    }
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    std::string Screen() const { return Shell(tmux_ + " capture-pane -p"); }
    // The screen with its attributes and character set shifts as escape sequences.
    std::string ScreenCodes() const { return Shell(tmux_ + " capture-pane -p -e"); }

    // Polls the pane until `text` shows (10 s at most).
    bool WaitFor(const std::string& text) const {
        return WaitUntil([&] { return Screen().find(text) != std::string::npos; });
    }

    // A tmux format of the pane, e.g. "#{alternate_on}".
    std::string Query(const std::string& format) const {
        std::string value = Shell(tmux_ + " display -p '" + format + "'");
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }

    // Polls until the tmux format `format` has `value` (10 s at most).
    bool WaitForQuery(const std::string& format, const std::string& value) const {
        return WaitUntil([&] { return Query(format) == value; });
    }

    void Keys(const std::string& keys) const { Shell(tmux_ + " send-keys " + keys); }

    // The bytes of an SGR mouse report, ESC [ < `report`, as the terminal writes them into the
    // pane when the mouse is used there (with tmux's `mouse on`): "0;20;23M" presses the left
    // button on the pane's column 20, row 23.
    void Mouse(const std::string& report) const {
        std::string hex = " 1b 5b 3c";
        for (const unsigned char c : report) {
            char byte[4];
            std::snprintf(byte, sizeof byte, " %02x", c);
            hex += byte;
        }
        Shell(tmux_ + " send-keys -H" + hex);
    }

    void Resize(int columns, int rows) const {
        Shell(tmux_ + " resize-window -x " + std::to_string(columns) + " -y " +
              std::to_string(rows));
    }

    std::string File(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // From now on every byte the program writes to the pane is appended to the file `name`.
    void Record(const std::string& name) const {
        Shell(tmux_ + " pipe-pane -O 'cat >> " + dir_ + "/" + name + "'");
    }

    // Creates the file `name` (empty) in the pane's folder.
    void Touch(const std::string& name) const { std::ofstream(dir_ + "/" + name).flush(); }

    bool Exists(const std::string& name) const {
        return ::access((dir_ + "/" + name).c_str(), F_OK) == 0;
    }

  private:
    std::string dir_;
    std::string tmux_;
};

// The pane's lines from "before the program" on.
std::vector<std::string> RunLines(const Pane& pane) {
    std::vector<std::string> lines = Lines(pane.Screen());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "before the program") return {lines.begin() + i, lines.end()};
    }
    return lines;
}

// What every way out must leave: the main screen, a visible cursor, no mouse reporting, the same
// terminal settings.
void ExpectTerminalRestored(const Pane& pane) {
    EXPECT_EQ(pane.Query("#{alternate_on}"), "0");
    EXPECT_EQ(pane.Query("#{cursor_flag}"), "1");
    EXPECT_EQ(pane.Query("#{mouse_any_flag} #{mouse_sgr_flag}"), "0 0");
    EXPECT_FALSE(pane.File("stty.before").empty());
    EXPECT_EQ(pane.File("stty.before"), pane.File("stty.after"));
}

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(EndToEnd, MissingDataFileIsAPlainCommandLineMessage) {
    // A copy of zuk3 in an empty folder, so that neither its folder nor the installed issue
    // folder beside it holds the issue; skipped where the issue is installed on this machine.
    if (::access(ZUK3_DATA_DIR "/zuk3.dat", F_OK) == 0) {
        GTEST_SKIP() << "the issue is installed in " ZUK3_DATA_DIR;
    }
    Pane pane("cp " ZUK3_PATH " zuk3 && ./zuk3");
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
    const std::vector<std::string> lines = RunLines(pane);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(pane.Screen()).front(), "before the program");  // nothing was cleared
    EXPECT_EQ(lines[1], "ZUK Data File : ZUK3.DAT not found!");
    EXPECT_EQ(lines[2], "status=0");
    ExpectTerminalRestored(pane);
}

TEST_F(EndToEnd, ClosingPictureStaysOnScreenWithThePromptBelow) {
    Pane pane(PROBE_PATH " picture");
    ASSERT_TRUE(pane.WaitFor("PROBE PICTURE")) << pane.Screen();
    EXPECT_EQ(pane.Query("#{alternate_on}"), "1");
    EXPECT_EQ(pane.Query("#{cursor_flag}"), "0");
    // The 100x30 pane shows the 80x25 screen in its middle: row 12, column 30 at 14, 40.
    const std::vector<std::string> shown = Lines(pane.Screen());
    ASSERT_GE(shown.size(), 14u);
    EXPECT_EQ(shown[0], "");
    EXPECT_EQ(shown[1], "");
    const std::string before = shown[13].substr(0, shown[13].find("PROBE PICTURE"));
    const auto characters =
        std::count_if(before.begin(), before.end(), [](char c) { return (c & 0xC0) != 0x80; });
    EXPECT_EQ(characters, 40) << shown[13];
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
    const std::vector<std::string> lines = RunLines(pane);
    ASSERT_GE(lines.size(), 6u);
    // Rows 1-4 of the closing screen (the cursor stood on row 5), then the shell goes on.
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "  GOODBYE FROM THE PROBE");
    EXPECT_EQ(lines[3], "  ╔══╗ box ░▒▓█");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "status=0");
    EXPECT_TRUE(pane.Exists("hook-ran"));
    ExpectTerminalRestored(pane);
}

// TERM=dumb, and a terminal whose terminfo entry cannot place the cursor, whatever its name.
TEST_F(EndToEnd, TerminalsThatCannotPlaceTheCursorGetOneLineAndExitCodeOne) {
    const std::string glass =
        "mkdir -p ti && printf 'glass|a terminal without cursor addressing,\\n\\tam, cols#80, "
        "bel=^G, cr=\\\\r,\\n' > glass.src && tic -o ti glass.src\n"
        "TERMINFO=$PWD/ti TERM=glass ";
    for (const auto& [command, message] :
         {std::pair{std::string("TERM=dumb "), "TERM=dumb"},
          std::pair{glass, "(TERM=glass) cannot place the cursor"}}) {
        SCOPED_TRACE(message);
        Pane pane(command + PROBE_PATH " picture");
        ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
        const std::vector<std::string> lines = RunLines(pane);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_NE(lines[1].find(message), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2], "status=1");
        ExpectTerminalRestored(pane);
    }
}

// The Linux console: 16 colours by number, the fade in through its palette, the palette reset on
// the way out. tmux reads each palette sequence as a string that the next escape ends, so the
// pane still shows the picture; its raw bytes show what a console would get.
TEST_F(EndToEnd, LinuxConsoleFadesThroughItsPaletteAndGetsItBackAtTheEnd) {
    Pane pane("while [ ! -f go ]; do sleep 0.02; done\nTERM=linux " PROBE_PATH " picture");
    pane.Record("raw");
    pane.Touch("go");
    // tmux hands the bytes to the recorder on its own time.
    auto recorded = [&pane](const std::string& text) {
        std::string raw;
        WaitUntil([&] { return (raw = pane.File("raw")).find(text) != std::string::npos; });
        return raw;
    };
    // The end of the fade: light grey (the console's 7) at full strength.
    EXPECT_NE(recorded("\x1b]P7aaaaaa").find("\x1b]P7aaaaaa"), std::string::npos);
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
    EXPECT_NE(pane.Screen().find("status=0"), std::string::npos);
    const std::string raw = recorded("status=0");
    // The steps of the fade rewrite the light grey entry; the colours of the cells are numbers.
    std::size_t greys = 0;
    for (std::size_t at = raw.find("\x1b]P7"); at != std::string::npos;
         at = raw.find("\x1b]P7", at + 1)) {
        ++greys;
    }
    EXPECT_GE(greys, 4u);
    EXPECT_EQ(raw.find("38;2;"), std::string::npos);
    EXPECT_EQ(raw.find("38;5;"), std::string::npos);
    // The reset comes after the last palette entry, at the start of the leave string.
    const std::size_t reset = raw.rfind("\x1b]R\x1b[0m");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_GT(reset, raw.rfind("\x1b]P"));
    ExpectTerminalRestored(pane);
}

// While the program runs the terminal reports the buttons, drags and the wheel in SGR form,
// whatever mouse modes an earlier program left on (here every motion, in UTF-8 form).
TEST_F(EndToEnd, TheMouseIsReportedOnlyWhileTheProgramRuns) {
    Pane pane("printf '\\033[?1003h\\033[?1005h'\n" PROBE_PATH " picture");
    ASSERT_TRUE(pane.WaitFor("PROBE PICTURE")) << pane.Screen();
    EXPECT_EQ(pane.Query("#{mouse_button_flag} #{mouse_sgr_flag} #{mouse_all_flag} "
                         "#{mouse_standard_flag} #{mouse_utf8_flag}"),
              "1 1 0 0 0");
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
    ExpectTerminalRestored(pane);
}

// Clicks, a right click and the wheel reach the magazine through the terminal's reports, on the
// screen centred in the 100x30 pane (its cell (1, 1) is the pane's (11, 3)).
TEST_F(EndToEnd, TheMouseWalksTheMagazine) {
    Pane pane("(cd " ZUK_ISSUE_DIR " && exec " ZUK3_PATH ")");
    ASSERT_TRUE(pane.WaitFor("No Sound")) << pane.Screen();
    pane.Mouse("0;20;23M");  // No Sound, at (10, 21)
    pane.Mouse("0;20;23m");
    ASSERT_TRUE(pane.WaitFor("press any key")) << pane.Screen();
    pane.Mouse("2;50;15M");  // a right click is a key here
    pane.Mouse("2;50;15m");
    // The labels show once the menu runs (a click in the fade before them is flushed, as a key).
    ASSERT_TRUE(pane.WaitFor("Introduction")) << pane.Screen();
    pane.Mouse("0;15;5M");  // Articles, at (5, 3)
    pane.Mouse("0;15;5m");
    ASSERT_TRUE(pane.WaitFor("Zemrick on Vexil")) << pane.Screen();
    pane.Mouse("0;70;7M");  // its first article, at (60, 5)
    pane.Mouse("0;70;7m");
    ASSERT_TRUE(pane.WaitFor("[16/")) << pane.Screen();
    pane.Mouse("65;40;12M");  // the wheel, a notch down: three lines
    ASSERT_TRUE(pane.WaitFor("[19/")) << pane.Screen();
    // Three right clicks at once, taken in turn as Esc: out of the article, the submenu and the
    // magazine.
    for (int i = 0; i < 3; ++i) {
        pane.Mouse("2;40;12M");
        pane.Mouse("2;40;12m");
    }
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
    EXPECT_NE(pane.Screen().find("status=0"), std::string::npos) << pane.Screen();
    ExpectTerminalRestored(pane);
}

TEST_F(EndToEnd, CtrlCIsCtrlBreak) {
    Pane pane(PROBE_PATH " picture");
    ASSERT_TRUE(pane.WaitFor("PROBE PICTURE")) << pane.Screen();
    pane.Keys("C-c");
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
    const std::vector<std::string> lines = RunLines(pane);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(0, 2), "^C");
    EXPECT_EQ(lines[2], "status=255");
    ExpectTerminalRestored(pane);
}

TEST_F(EndToEnd, CtrlCActsWhileTheProgramWaitsWithoutReadingKeys) {
    Pane pane(PROBE_PATH " busy");
    ASSERT_TRUE(pane.WaitFor("BUSY")) << pane.Screen();
    pane.Keys("C-c");
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
    const std::vector<std::string> lines = RunLines(pane);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "BUSY");
    EXPECT_EQ(lines[3], "^C");  // where the cursor stood
    EXPECT_EQ(lines[4], "status=255");
    ExpectTerminalRestored(pane);
}

// 40 Downs in one burst while the program does not read: the ring takes 15, the front end keeps
// the rest for it; a flush of the keyboard drops both.
TEST_F(EndToEnd, BurstOfKeysIsKeptBeyondTheRingAndDroppedByAFlush) {
    const std::string downs = [] {
        std::string keys;
        for (int i = 0; i < 40; ++i) keys += " Down";
        return keys;
    }();
    for (const auto& [mode, marker, expected] :
         {std::tuple{"count", "COUNTING", "40"}, std::tuple{"flush", "FLUSHED", "0"}}) {
        SCOPED_TRACE(mode);
        Pane pane(std::string(PROBE_PATH " ") + mode);
        ASSERT_TRUE(pane.WaitFor("COUNTING")) << pane.Screen();
        pane.Keys(downs);
        ASSERT_TRUE(pane.WaitFor(marker)) << pane.Screen();
        pane.Keys("x");
        ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
        EXPECT_EQ(pane.File("count"), expected);
    }
}

TEST_F(EndToEnd, TerminationSignalRunsTheExitPathAndEndsWithTheSignal) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Pane pane(PROBE_PATH " picture");
        ASSERT_TRUE(pane.WaitFor("PROBE PICTURE")) << pane.Screen();
        const int pid = std::atoi(pane.File("pid").c_str());
        ASSERT_GT(pid, 0);
        ::kill(pid, sig);
        ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
        // The whole last screen stays, the shell right below it.
        const std::vector<std::string> lines = RunLines(pane);
        ASSERT_GE(lines.size(), 27u);
        EXPECT_NE(lines[12].find(" PROBE PICTURE "), std::string::npos) << lines[12];
        EXPECT_NE(lines[25].find("▒"), std::string::npos) << lines[25];  // a picture row
        EXPECT_EQ(lines[26].find("▒"), std::string::npos) << lines[26];  // the shell's line
        EXPECT_NE(pane.Screen().find("status=" + std::to_string(128 + sig)), std::string::npos);
        EXPECT_TRUE(pane.Exists("hook-ran"));
        ExpectTerminalRestored(pane);
    }
}

// A crash (here abort()) puts the terminal back before the process dies of it.
TEST_F(EndToEnd, ACrashLeavesTheTerminalAsItWas) {
    Pane pane("ulimit -c 0\n" PROBE_PATH " crash");
    ASSERT_TRUE(pane.WaitFor("PROBE PICTURE")) << pane.Screen();
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
    EXPECT_NE(pane.Screen().find("status=" + std::to_string(128 + SIGABRT)), std::string::npos)
        << pane.Screen();
    EXPECT_FALSE(pane.Exists("hook-ran"));
    ExpectTerminalRestored(pane);
}

TEST_F(EndToEnd, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
    // A shell with job control: the stopped program's settings are recorded, and a line typed
    // into the shell brings it back with fg.
    Pane pane("set -m\n" PROBE_PATH
              " picture\n"
              "echo \"stopped=$?\"\n"
              "stty -a > stty.stopped\n"
              "read line\n"
              "fg >/dev/null");
    ASSERT_TRUE(pane.WaitFor("PROBE PICTURE")) << pane.Screen();
    pane.Keys("C-z");
    ASSERT_TRUE(pane.WaitFor("stopped=148")) << pane.Screen();
    EXPECT_EQ(pane.Query("#{alternate_on}"), "0");
    EXPECT_EQ(pane.Query("#{cursor_flag}"), "1");
    EXPECT_EQ(pane.File("stty.stopped"), pane.File("stty.before"));

    pane.Keys("Enter");
    ASSERT_TRUE(pane.WaitForQuery("#{alternate_on}", "1"));
    ASSERT_TRUE(pane.WaitFor("PROBE PICTURE")) << pane.Screen();  // repainted in full
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
    EXPECT_NE(pane.Screen().find("status=0"), std::string::npos);
    ExpectTerminalRestored(pane);
}

// A suspended program that the shell ends (`kill %1` sends SIGTERM, then SIGCONT) ends at once,
// without taking the terminal again, nor printing its last screen there: the shell has it.
TEST_F(EndToEnd, KillingTheSuspendedProgramEndsItWithoutTheTerminal) {
    // bash, whose kill sends a stopped job SIGCONT after the SIGTERM. (Whether bash prints its
    // "Terminated" notice before the loop sees the job gone varies: the end is what counts.)
    Pane pane("bash -c 'set -m; " PROBE_PATH
              " picture; echo \"stopped=$?\"; kill %1; i=0;"
              " while jobs %1 >/dev/null 2>&1 && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done;"
              " echo \"gone after $i\"'");
    ASSERT_TRUE(pane.WaitFor("PROBE PICTURE")) << pane.Screen();
    pane.Keys("C-z");
    ASSERT_TRUE(pane.WaitFor("stopped=148")) << pane.Screen();
    ASSERT_TRUE(pane.WaitFor("gone after")) << pane.Screen();
    EXPECT_EQ(pane.Screen().find("gone after 100"), std::string::npos) << pane.Screen();
    EXPECT_EQ(pane.Screen().find("PROBE PICTURE"), std::string::npos) << pane.Screen();
    EXPECT_TRUE(pane.Exists("hook-ran"));
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
    ExpectTerminalRestored(pane);
}

// A read that blocks (here the kernel's log, a regular file whose read waits for news, as a hung
// network file would) ends on every ending signal, on Ctrl-C and on Ctrl-\.
TEST_F(EndToEnd, AReadThatBlocksEndsOnEverySignalAndOnCtrlC) {
    if (::access("/proc/kmsg", R_OK) != 0) GTEST_SKIP() << "/proc/kmsg cannot be read here";
    struct Way {
        const char* what;
        int sig;          // sent to the program, or 0
        const char* key;  // typed, or nullptr
        int status;
    };
    for (const Way& way : {Way{"SIGTERM", SIGTERM, nullptr, 128 + SIGTERM},
                           Way{"SIGHUP", SIGHUP, nullptr, 128 + SIGHUP},
                           Way{"SIGINT", SIGINT, nullptr, 128 + SIGINT},
                           Way{"Ctrl-C", 0, "C-c", 255}, Way{"Ctrl-\\", 0, "'C-\\'", 131}}) {
        SCOPED_TRACE(way.what);
        // The shell running the script is in the program's process group: Ctrl-\ reaches it too.
        Pane pane("trap : QUIT\nulimit -c 0\n" PROBE_PATH " read /proc kmsg");
        ASSERT_TRUE(pane.WaitFor("READING")) << pane.Screen();
        const int pid = std::atoi(pane.File("pid").c_str());
        // What the log had is read: the program waits in a read for news.
        ASSERT_TRUE(WaitUntil([pid] { return BlockedInRead(pid); }));
        if (way.sig != 0) {
            ::kill(pid, way.sig);
        } else {
            pane.Keys(way.key);
        }
        ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
        EXPECT_NE(pane.Screen().find("status=" + std::to_string(way.status)), std::string::npos)
            << pane.Screen();
        ExpectTerminalRestored(pane);
    }
}

// At 80x24 the screen does not fit: keys typed while the notice shows are typed blind and do not
// reach the magazine (an Esc there would end it at the sound setup); once the window fits, the
// setup screen shows and the magazine goes on. Ctrl-C acts at any size.
TEST_F(EndToEnd, KeysTypedWhileTheWindowIsTooSmallDoNotAct) {
    Pane pane("(cd " ZUK_ISSUE_DIR " && exec " ZUK3_PATH ")", 80, 24);
    ASSERT_TRUE(pane.WaitFor("Please make this window at least 80x25")) << pane.Screen();
    const int zuk = std::atoi(Shell("pgrep -n -x zuk3 -P " + pane.Query("#{pane_pid}")).c_str());
    ASSERT_GT(zuk, 0);
    // Esc, then Down, which ends the Esc at once (no wait for a sequence that may follow it):
    // four bytes, all read while the notice stands.
    const long before = BytesRead(zuk);
    pane.Keys("Escape Down");
    ASSERT_TRUE(WaitUntil([&] { return BytesRead(zuk) >= before + 4; }));
    pane.Resize(80, 25);
    ASSERT_TRUE(pane.WaitFor("february 1996")) << pane.Screen();
    // Had the Esc reached the sound setup, the magazine would end there with status 0.
    pane.Resize(80, 24);
    ASSERT_TRUE(pane.WaitFor("Please make this window at least 80x25")) << pane.Screen();
    pane.Keys("C-c");
    ASSERT_TRUE(pane.WaitFor("status=255")) << pane.Screen();
}

// A window far too small still says what size it needs: the notice wraps to the width it has.
TEST_F(EndToEnd, TheSizeNoticeWrapsToATinyWindow) {
    Pane pane(PROBE_PATH " picture", 30, 5);
    ASSERT_TRUE(pane.WaitFor("(it is 30x5).")) << pane.Screen();
    const std::vector<std::string> lines = Lines(pane.Screen());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Please make this window at");
    EXPECT_EQ(lines[1], "least 80x25 (it is 30x5).");
    pane.Keys("C-c");
    ASSERT_TRUE(pane.WaitFor("status=255")) << pane.Screen();
}

// A terminal without colours (a VT100, a VT220) gets no colour, only attributes by one rule: a
// background other than black is reverse video, a foreground of 9-15 bold. So every screen can be
// read, and a highlighted entry stands out: the setup dialog's in reverse video, the menus' bold
// against plain. Where the locale is not UTF-8, the screens are 7-bit, their box lines from the
// terminal's line-drawing set; in a UTF-8 one they are Unicode as ever.
TEST_F(EndToEnd, ATerminalWithoutColoursShowsEveryScreenByAttributes) {
    struct Case {
        const char* environment;
        const char* boxLine;  // the top of the setup dialog's frame, in the pane's text
        bool walk;            // through every screen, or the first only
    };
    for (const Case& c : {Case{"TERM=vt100 LANG=C", "lqqqqqqq", true},
                          Case{"TERM=vt220 COLORTERM=truecolor", "┌───────", false}}) {
        SCOPED_TRACE(c.environment);
        Pane pane(std::string("cd " ZUK_ISSUE_DIR " && ") + c.environment + " " ZUK3_PATH, 80, 25);
        ASSERT_TRUE(pane.WaitFor("Select Sound Card")) << pane.Screen();
        const int zuk =
            std::atoi(Shell("pgrep -n -x zuk3 -P " + pane.Query("#{pane_pid}")).c_str());
        ASSERT_GT(zuk, 0);
        // Waits until the screen is still, then checks it: no colour, `shown` on it.
        auto screen = [&](const std::string& shown) {
            EXPECT_TRUE(WaitUntil([&] { return WaitsForAKey(zuk); }));
            const std::string codes = pane.ScreenCodes();
            EXPECT_NE(pane.Screen().find(shown), std::string::npos) << pane.Screen();
            EXPECT_EQ(ColoursIn(codes), "") << shown;
            return codes;
        };
        auto look = [](const std::string& codes, const std::string& text) {
            const std::optional<Look> l = LookOf(codes, text);
            EXPECT_TRUE(l.has_value()) << text;
            return l.value_or(Look{}).bold * 2 + l.value_or(Look{}).reverse;  // bold 2, reverse 1
        };
        std::string codes = screen("Select Sound Card");
        EXPECT_EQ(look(codes, "Gravis Ultrasound"), 3);  // white on blue
        EXPECT_EQ(look(codes, "SoundBlaster 1.0"), 0);   // light grey on black
        EXPECT_NE(pane.Screen().find(c.boxLine), std::string::npos) << pane.Screen();
        if (!c.walk) {
            pane.Keys("C-c");
            ASSERT_TRUE(pane.WaitFor("status=255")) << pane.Screen();
            continue;
        }
        const std::string text = pane.Screen();
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char ch) { return ch > 0; }));
        pane.Keys("Down Down Down Down Down Down Enter");
        ASSERT_TRUE(pane.WaitFor("press any key")) << pane.Screen();
        screen("press any key");
        pane.Keys("Space");
        ASSERT_TRUE(pane.WaitFor("Introduction")) << pane.Screen();
        codes = screen("Introduction");
        EXPECT_EQ(look(codes, "Introduction"), 2);  // bright cyan
        EXPECT_EQ(look(codes, "Articles"), 0);      // dark grey
        pane.Keys("Enter");
        ASSERT_TRUE(pane.WaitFor("Programmers Notes")) << pane.Screen();
        codes = screen("Programmers Notes");
        EXPECT_EQ(look(codes, "Introduction to Issue #3"), 2);
        EXPECT_EQ(look(codes, "Programmers Notes"), 0);
        pane.Keys("Enter");
        ASSERT_TRUE(pane.WaitFor("ZUK Issue #3 Introduction")) << pane.Screen();
        codes = screen("Esc exit");
        EXPECT_EQ(look(codes, "ZUK Issue #3 Introduction"), 1);  // black on light grey
        pane.Keys("Escape");
        screen("Programmers Notes");
        pane.Keys("Escape");
        screen("Introduction");
        pane.Keys("Escape");
        ASSERT_TRUE(pane.WaitFor("status=0")) << pane.Screen();
        // The closing screen stays on the main screen, without colours too.
        EXPECT_EQ(ColoursIn(pane.ScreenCodes()), "");
        ExpectTerminalRestored(pane);
    }
}

TEST_F(EndToEnd, RedirectedStandardOutputGoesToTheFileUnchanged) {
    Pane pane(PROBE_PATH " stdout > out.txt");
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
    EXPECT_EQ(pane.File("out.txt"), "to standard output\r\n");
    EXPECT_NE(pane.Screen().find("status=0"), std::string::npos);
    EXPECT_NE(pane.Screen().find("terminal_probe: the pictures went to standard output"),
              std::string::npos);
    ExpectTerminalRestored(pane);
}

// Standard output piped into the same terminal draws over the screen: the screen is repainted.
TEST_F(EndToEnd, PipedStandardOutputIsPaintedOver) {
    Pane pane(PROBE_PATH " pipe | cat");
    ASSERT_TRUE(pane.WaitFor("PIPED PICTURE")) << pane.Screen();
    EXPECT_TRUE(WaitUntil([&pane] {
        const std::string screen = pane.Screen();
        return screen.find("to standard output") == std::string::npos &&
               screen.find("PIPED PICTURE") != std::string::npos;
    })) << pane.Screen();
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor("end of run")) << pane.Screen();
}

}  // namespace

namespace {

// A terminal that stopped reading (a stopped terminal emulator, a frozen connection): once its
// buffer is full every write waits, yet an ending signal or Ctrl-C ends the program within a
// moment. The pty here is the test's own, and nothing reads what the program writes to it, nor
// answers: after a wait for the first answer, the endless fades fill it.
TEST(StalledTerminal, TheProgramStillEndsOnASignalAndOnCtrlC) {
    for (const bool ctrlC : {false, true}) {
        SCOPED_TRACE(ctrlC ? "Ctrl-C" : "SIGTERM");
        char dir[] = "/tmp/zukstalled.XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        int master = -1;
        winsize size{30, 100, 0, 0};
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("TERM", "xterm-256color", 1);
            if (::chdir(dir) != 0) ::_exit(127);
            ::execl(PROBE_PATH, "terminal_probe", "fades", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The fades fill the pty: the terminal's side takes no more.
        const int terminalSide = ::open(::ptsname(master), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(terminalSide, 0);
        EXPECT_TRUE(WaitUntil([terminalSide] {
            pollfd p{terminalSide, POLLOUT, 0};
            return ::poll(&p, 1, 0) == 0;
        }));
        ::close(terminalSide);
        if (ctrlC) {
            ASSERT_EQ(::write(master, "\x03", 1), 1);
        } else {
            ::kill(pid, SIGTERM);
        }
        int status = 0;
        pid_t ended = 0;
        WaitUntil([&] { return (ended = ::waitpid(pid, &status, WNOHANG)) != 0; });
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ::close(master);
        Shell(std::string("rm -rf ") + dir);
        ASSERT_EQ(ended, pid) << "the program still waited for the terminal";
        if (ctrlC) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        }
    }
}

// Every frame asks the terminal whether it has taken it (a status request), and the next frame
// waits for the answer; a terminal that never answers still gets every screen, the last one
// after a wait. Here the terminal is libvterm on the test's own pty, answering or not.
TEST(StatusRequests, TheLastScreenArrivesWhetherTheTerminalAnswersOrNot) {
    // The picture's title, yellow on red at the end of the fade.
    const std::string faded = "50 FFFF55/AA0000 000|52 FFFF55/AA0000 000|";
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answers" : "never answers");
        char dir[] = "/tmp/zukstatus.XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        const zuktest::PtyProgram probe = zuktest::StartOnPty(
            dir, {PROBE_PATH, "picture"},
            {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8", "TMUX"}, 100, 30);
        zuktest::TerminalScreen screen(30, 100);
        if (answers)
            screen.answer = [&](std::string_view a) { zuktest::WriteAll(probe.master, a); };
        std::string received;
        bool ended = false;
        auto take = [&] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(probe.master, buffer, sizeof buffer)) != 0;) {
                if (n < 0) {
                    ended = errno != EAGAIN;
                    return;
                }
                received.append(buffer, static_cast<std::size_t>(n));
                screen.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            }
        };
        EXPECT_TRUE(WaitUntil([&] {
            take();
            return screen.Cells().find(faded) != std::string::npos;
        }));
        EXPECT_NE(received.find("\x1b[?2026l\x1b[5n"), std::string::npos);
        zuktest::WriteAll(probe.master, "x");
        EXPECT_TRUE(WaitUntil([&] {
            take();
            return ended;
        }));
        int status = -1;
        ::waitpid(probe.pid, &status, 0);
        ::close(probe.master);
        Shell(std::string("rm -rf ") + dir);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST(NoTerminal, SaysSoInOneLineAndExitsWithOne) {
    // A new session without a controlling terminal: /dev/tty cannot be opened. Without a display
    // either, there is nowhere to run.
    const std::string out = Shell("env -u DISPLAY -u WAYLAND_DISPLAY setsid -w " ZUK3_PATH
                                  " </dev/null 2>&1; echo \"status=$?\"");
    EXPECT_EQ(out, "zuk3: no terminal to run in: start it from a terminal window\nstatus=1\n");
}

}  // namespace
