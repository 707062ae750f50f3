// zuk3: the magazine in the user's terminal, or in a window of its own.
//
//   zuk3 [--terminal | --window] [--aspect=4:3] [--crt] [--scale N] [--fullscreen]
//        | --help | --version
//
// Without --terminal or --window it runs in the terminal it was started from, and opens a window
// when it has no terminal but a display (started from a launcher or a file manager). The magazine
// runs in its issue folder (issue_folder.h); a command line it does not know ends with EX_USAGE.
#include <fcntl.h>
#include <sysexits.h>
#include <unistd.h>

#include <charconv>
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

// The window's scale from `text`: a whole number from 1 up, or 0 when it is none.
int ParseScale(std::string_view text) {
    int scale = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    return error == std::errc() && end == text.data() + text.size() && scale >= 1 ? scale : 0;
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
        } else if (arg == "--fullscreen") {
            options.fullScreen = true;
        } else if (arg == "--scale" || arg.starts_with("--scale=")) {
            const bool joined = arg != "--scale";
            if (!joined && i + 1 == argc) {
                std::fprintf(stderr, "zuk3: --scale needs a number; try 'zuk3 --help'\n");
                return EX_USAGE;
            }
            const std::string_view value = joined ? arg.substr(8) : argv[++i];
            options.scale = ParseScale(value);
            if (options.scale == 0) {
                std::fprintf(stderr,
                             "zuk3: --scale takes a whole number from 1 up, not '%.*s'; try "
                             "'zuk3 --help'\n",
                             static_cast<int>(value.size()), value.data());
                return EX_USAGE;
            }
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
