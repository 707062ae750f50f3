// zuk3's --help and --version answers.
#include "usage.h"

#include <cstdio>
#include <string_view>

namespace zuk3 {
namespace {

// The usage text as one literal: ZUK3_DATA_DIR is joined into it by string-literal concatenation,
// so the installed folder it names is the one the build defines, the same folder the issue-folder
// search tries last.
constexpr const char* kUsage =
    "Usage: zuk3 [--terminal | --window] [--aspect=4:3] [--crt] [--scale N] [--fullscreen]\n"
    "            | --help | --version\n"
    "ZUK issue #3, a text-mode electronic magazine of 1996.\n"
    "\n"
    "  --terminal    read it in this terminal (the default when there is one)\n"
    "  --window      read it in a window of its own, as a VGA screen showed it (the default\n"
    "                when started without a terminal but with a display)\n"
    "  --aspect=4:3  in the window, pixels 1.35 times taller, as a 4:3 monitor showed them\n"
    "                (some rows drawn twice, none blurred)\n"
    "  --crt         in the window, dark scanlines between the VGA's rows, as on a CRT (at\n"
    "                twice the VGA's size and more)\n"
    "  --scale N     the window at N times the VGA's 720x400 pixels (1 up to what the screen\n"
    "                holds; less when the window is made smaller); without it, the largest\n"
    "                whole scale that fits\n"
    "  --fullscreen  the window starts in full screen (Alt+Enter toggles it)\n"
    "\n"
    "The issue folder holds zuk3.dat (the articles and pictures), zuk3.gdm (the music) and\n"
    "the sound cards' driver files GUS.MSE, SB1X.MSE, SB2X.MSE, SBPRO.MSE, SB16.MSE and\n"
    "PAS.MSE. zuk3 reads the issue in the current folder when it holds zuk3.dat, else in its\n"
    "own folder (a build of the sources makes build/issue/), else in the installed one:\n"
    "  " ZUK3_DATA_DIR
    "\n"
    "Each driver file names the host sound outputs its card tries, in order\n"
    "(output = pulseaudio, sdl, oss, nosound); the README and man 6 zuk3 tell the format.\n"
    "\n"
    "Keys: Up/Down move the highlight, Enter opens, Esc goes back (Esc in the main menu\n"
    "ends the magazine). In an article: Up/Down, PgUp/PgDn, Home/End; Esc closes it.\n"
    "Ctrl-C acts as Ctrl-Break: the magazine ends at once.\n"
    "Mouse: a click opens an item, a right click is Esc, the wheel moves the highlight and\n"
    "scrolls an article; a click on its scroll bar's arrows or track scrolls, and its thumb\n"
    "can be dragged. A click goes on where a key does. In a terminal Shift+drag selects text\n"
    "in most terminals; inside tmux the mouse needs tmux's 'set -g mouse on'.\n"
    "\n"
    "Exit status:\n"
    "  0        the magazine ended by itself (also with its own message: no zuk3.dat, Esc in\n"
    "           the sound setup, a sound driver or the music that would not load)\n"
    "  1        no terminal that can place the cursor, no window, or the window lost\n"
    "           (destroyed by another program, or its display gone)\n"
    "  2-106    an I/O error, numbered as its run-time error report (2: a file cannot be\n"
    "           opened, 106: a malformed number in zuk3.dat)\n"
    "  64       a command line zuk3 does not know, or a --scale the screen does not hold\n"
    "  255      Ctrl-C\n"
    "  128+N    ended by signal N, as the shell reports it: 129 when the terminal hangs up\n"
    "           or the window is closed, 143 on SIGTERM\n";

}  // namespace

// Runs before main reads any option, so an information request wins over options main would
// reject: "zuk3 --bogus --help" prints the usage and returns true rather than ending with
// EX_USAGE.
bool AnsweredInformationRequest(int argc, char** argv) {
    // Starts at 1 to skip the program name; the first request met decides, so "zuk3 --version
    // --help" prints only the version line.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Only whole arguments match: "--help=x" or "--helper" fall through here and main later
        // rejects them as unknown options.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (arg == "--version") {
            // ZUK3_VERSION is given by the build and printed with %s, so it has to expand to a
            // string.
            std::printf("zuk3 %s\n", ZUK3_VERSION);
            return true;
        }
    }
    // No request among the arguments, or none at all (argc 1): nothing is printed, and main goes
    // on to parse the options itself.
    return false;
}

}  // namespace zuk3
