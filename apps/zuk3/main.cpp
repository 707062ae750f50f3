// zuk3: the magazine in the user's terminal, or in a window of its own.
//
//   zuk3 [--terminal | --window] [--aspect=4:3] [--crt] | --help | --version
//
// Without --terminal or --window it runs in the terminal it was started from, and opens a window
// when it has no terminal but a display (started from a launcher or a file manager). The magazine
// runs in its issue folder (issue_folder.h); a command line it does not know ends with EX_USAGE.
#include <fcntl.h>
#include <sysexits.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "control/main_sequence.h"
#include "frontends/terminal/terminal.h"
#include "frontends/window/window.h"
#include "issue_folder.h"
#include "usage.h"

namespace {

bool HaveTerminal() {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return false;
    ::close(tty);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (zuk3::AnsweredInformationRequest(argc, argv)) return 0;
    bool inWindow = false, inTerminal = false;
    window::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--window") {
            inWindow = true;
        } else if (arg == "--terminal") {
            inTerminal = true;
        } else if (arg == "--aspect=4:3") {
            options.crtAspect = true;
        } else if (arg == "--crt") {
            options.crt = true;
        } else {
            std::fprintf(stderr, "zuk3: unknown option '%s'; try 'zuk3 --help'\n", argv[i]);
            return EX_USAGE;
        }
    }
    if (inWindow && inTerminal) {
        std::fprintf(stderr,
                     "zuk3: --terminal and --window exclude each other; try 'zuk3 --help'\n");
        return EX_USAGE;
    }
    zuk3::EnterIssueFolder();
    if (!inTerminal && !inWindow) inWindow = !HaveTerminal() && window::DisplayAvailable();
    if (inWindow) return window::RunInWindow(&control::ZukMain, "zuk3", options);
    return terminal::RunInTerminal(&control::ZukMain, "zuk3");
}
