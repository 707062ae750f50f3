// The window's screenshot key, Ctrl+F5: the VGA screen as it stands, as zukrun's `shot` saves it
// (vga::RenderShot), written as a PNG into the reader's pictures folder under a name with the date
// and time that never replaces a file; the window's title says where for two seconds. The magazine
// never knew the key: the window keeps it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "frontends/vga/scale.h"

struct SDL_Window;
struct SDL_Keysym;

namespace window {

// Looks up an environment variable: nullptr when it is not set.
using Environment = std::function<const char*(const char*)>;

// The reader's pictures folder, as the XDG user directories name it, the first of:
//   1. $XDG_PICTURES_DIR, an absolute path
//   2. XDG_PICTURES_DIR in ${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs, written "$HOME/..."
//      or as an absolute path, in double quotes with \ before a character taken as it is (as
//      xdg-user-dirs-update writes it)
//   3. $HOME/Pictures, when it is a folder
//   4. the current folder
// A relative path in a variable or in the file counts as none. `env` looks the variables up.
std::string PicturesFolder(const Environment& env = std::getenv);

// The name of the `n`th picture (from 1) taken in the second `when` (local time):
// "zuk3-2026-12-14-15-04-05.png", then "zuk3-2026-12-14-15-04-05-2.png" and so on.
std::string PictureName(const std::tm& when, int n);

// Writes `rgba` (width x height RGBA pixels) as a PNG into `folder`, under PictureName(when, n)
// for the first n that names nothing there: never over a file, nor through a link. Returns the
// path written, or "" with a message in `error`.
std::string SaveNewPicture(const std::string& folder, std::time_t when, const std::uint8_t* rgba,
                           int width, int height, std::string& error);

// The key as the window meets it: the window calls Is for every key, Take for the screenshot key,
// and Tick at every present.
class ScreenshotKey {
  public:
    // True for Ctrl+F5 (without Alt).
    static bool Is(const SDL_Keysym& key);
    // Saves the screen as it stands, in `look`, into PicturesFolder() and says where in `window`'s
    // title for two seconds from host time `host`. A picture that cannot be written: one line on
    // stderr saying why, and nothing else changes.
    void Take(SDL_Window* window, const vga::Look& look, std::int64_t host);
    // Puts the title back once its two seconds are over (unless the window has set another one
    // since); until then lowers `wake` (a host time, -1 for none) to that moment.
    void Tick(SDL_Window* window, std::int64_t host, std::int64_t& wake);

  private:
    std::string before_;  // the title to put back
    std::string saying_;  // the title that says where the picture went
    std::int64_t until_ = -1;
};

}  // namespace window
