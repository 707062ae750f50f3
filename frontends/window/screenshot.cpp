// The window's screenshot key: the pictures folder, the file's name, the title that says where.
#include "frontends/window/screenshot.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "frontends/vga/png.h"
#include "frontends/vga/vga.h"

namespace window {

namespace {

// Two seconds in host-time nanoseconds; Take sets until_ this far past the host time of the key
// press.
constexpr std::int64_t kTitleNanos = 2'000'000'000;  // how long the title says where
// SaveNewPicture tries the names n = 1 to 1000; once all 1000 exist for one second, it gives up
// with a message.
constexpr int kMostInASecond = 1000;                 // names tried for one second's pictures

// Unset and relative values both come back as "", so callers treat them alike, as no folder.
std::string Absolute(const char* path) {
    return path != nullptr && path[0] == '/' ? path : "";
}

// A missing path, or one that stat cannot reach, counts as no folder too.
bool IsFolder(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder a line of user-dirs.dirs gives XDG_PICTURES_DIR, or "" when the line is about
// something else or the value is neither "$HOME/..." nor absolute.
std::string PicturesLine(const std::string& line, const std::string& home) {
    // Example: `XDG_PICTURES_DIR="$HOME/Img"` with home "/h" gives "/h/Img"; `"/data/img"` gives
    // "/data/img".
    static constexpr char kName[] = "XDG_PICTURES_DIR";
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, sizeof kName - 1, kName) != 0) return "";
    at = line.find_first_not_of(" \t", at + sizeof kName - 1);
    if (at == std::string::npos || line[at] != '=') return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line[at] != '"') return "";
    ++at;
    std::string folder;
    // "$HOME" counts only when a '/' or the closing quote follows it, so "$HOMEX/..." falls to the
    // next test and is refused, since it does not start with '/'.
    if (line.compare(at, 5, "$HOME") == 0 && at + 5 < line.size() &&
        (line[at + 5] == '/' || line[at + 5] == '"')) {
        // A "$HOME" line without an absolute HOME names no folder.
        if (home.empty()) return "";
        folder = home;
        at += 5;
    } else if (line[at] != '/') {
        return "";
    }
    // Copies up to the closing quote, or to the line's end if the quote is missing.
    for (; at < line.size() && line[at] != '"'; ++at) {
        // A backslash is dropped and the character after it is taken as it is, so \" puts a quote
        // into the path.
        if (line[at] == '\\' && at + 1 < line.size()) ++at;
        folder += line[at];
    }
    return folder;
}

}  // namespace

std::string PicturesFolder(const Environment& env) {
    if (std::string folder = Absolute(env("XDG_PICTURES_DIR")); !folder.empty()) return folder;
    const std::string home = Absolute(env("HOME"));
    std::string config = Absolute(env("XDG_CONFIG_HOME"));
    // XDG_CONFIG_HOME, when unset or relative, defaults to $HOME/.config.
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (!config.empty()) {
        // As xdg-user-dirs reads it: the last line that names the folder counts.
        std::ifstream dirs(config + "/user-dirs.dirs");
        std::string found;
        for (std::string line; std::getline(dirs, line);) {
            if (std::string folder = PicturesLine(line, home); !folder.empty()) found = folder;
        }
        if (!found.empty()) return found;
    }
    if (!home.empty() && IsFolder(home + "/Pictures")) return home + "/Pictures";
    // If getcwd fails, for example because the path exceeds 4096 bytes, "." stands for the current
    // folder.
    std::vector<char> here(4096);
    return ::getcwd(here.data(), here.size()) != nullptr ? here.data() : ".";
}

std::string PictureName(const std::tm& when, int n) {
    char name[64];
    std::strftime(name, sizeof name, "zuk3-%Y-%m-%d-%H-%M-%S", &when);
    // The first picture has no number; n = 3 gives "...-05-3.png".
    return std::string(name) + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
}

std::string SaveNewPicture(const std::string& folder, std::time_t when, const std::uint8_t* rgba,
                           int width, int height, std::string& error) {
    std::tm local{};
    localtime_r(&when, &local);
    // Adds a '/' unless the folder already ends in one; an empty folder leaves bare names,
    // relative to the current folder.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (int n = 1; n <= kMostInASecond; ++n) {
        const std::string path = prefix + PictureName(local, n);
        // A new file only: an existing name, or a link, is left alone for the next name.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = path + ": " + std::strerror(errno);
            return "";
        }
        std::FILE* file = ::fdopen(fd, "wb");
        // When fdopen fails, the descriptor is still ours to close; once it succeeds, fclose
        // closes it.
        bool ok = file != nullptr && vga::WritePng(file, path, rgba, width, height, error);
        if (file == nullptr) {
            error = path + ": " + std::strerror(errno);
            ::close(fd);
        } else if (std::fclose(file) != 0 && ok) {
            // A failed fclose is reported only when the PNG was written, so WritePng's own message
            // is kept.
            error = path + ": " + std::strerror(errno);
            ok = false;
        }
        if (ok) return path;
        ::unlink(path.c_str());
        return "";
    }
    error = prefix + PictureName(local, 1) + ": " + std::to_string(kMostInASecond) +
            " pictures of that second are there already";
    return "";
}

bool ScreenshotKey::Is(const SDL_Keysym& key) {
    // Either Ctrl key counts and Shift is allowed; Alt refuses the key.
    return key.scancode == SDL_SCANCODE_F5 && (key.mod & KMOD_CTRL) != 0 &&
           (key.mod & KMOD_ALT) == 0;
}

void ScreenshotKey::Take(SDL_Window* window, const vga::Look& look, std::int64_t host) {
    const std::vector<std::uint8_t> rgba = vga::RenderShot(look);
    std::string error;
    const std::string path = SaveNewPicture(PicturesFolder(), std::time(nullptr), rgba.data(),
                                            vga::OutputWidth(look), vga::OutputHeight(look), error);
    if (path.empty()) {
        std::fprintf(stderr, "zuk3: cannot save the picture: %s\n", error.c_str());
        return;
    }
    const std::string title = SDL_GetWindowTitle(window);
    // A second picture within the two seconds keeps the title from before the first one, not the
    // "saved" one, unless the window has changed its title since.
    if (until_ < 0 || title != saying_) before_ = title;
    // The window's name (its title up to any " - ..."), then where the picture went.
    saying_ = before_.substr(0, before_.find(" - ")) + " - saved " + path;
    SDL_SetWindowTitle(window, saying_.c_str());
    until_ = host + kTitleNanos;
}

void ScreenshotKey::Tick(SDL_Window* window, std::int64_t host, std::int64_t& wake) {
    if (until_ < 0) return;
    if (host < until_) {
        // Brings the host's wake forward so that it comes back in time to restore the title.
        if (wake < 0 || until_ < wake) wake = until_;
        return;
    }
    // Restores the title only if the window still shows ours.
    if (saying_ == SDL_GetWindowTitle(window)) SDL_SetWindowTitle(window, before_.c_str());
    until_ = -1;
}

}  // namespace window
