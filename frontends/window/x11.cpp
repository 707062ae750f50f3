// The X server beneath SDL: its errors, a lost connection, the window's real size. See x11.h.
#include "frontends/window/x11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>

namespace window::x11 {

namespace {

// The window watched. Xlib's handlers are the process's, so this is too.
struct Watched {
    ::Window window = 0;  // 0: nothing watched (not X11, or not yet)
    std::uint32_t lostEvent = 0;
    Loss loss = Loss::kNone;
    int width = 0, height = 0;  // the window's size on the X server
};
Watched gWatched;

void Lose(Loss loss) {
    if (gWatched.loss != Loss::kNone) return;
    gWatched.loss = loss;
    SDL_Event event{};
    event.type = gWatched.lostEvent;
    SDL_PushEvent(&event);
}

// A protocol error: harmless to the program, unless it says the window is gone (it was
// destroyed before its DestroyNotify arrived). Nothing is printed.
int OnError(Display* /*display*/, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        error->resourceid == gWatched.window) {
        Lose(Loss::kDestroyed);
    }
    return 0;
}

// The connection is lost: Xlib calls this, then the exit handler below, which returns instead of
// ending the process; the display then answers nothing, and the front end ends the program.
int OnIoError(Display* /*display*/) {
    return 0;
}
void OnIoErrorExit(Display* /*display*/, void* /*data*/) {
    Lose(Loss::kDisconnected);
}

}  // namespace

int Watch(SDL_Window* window, std::uint32_t lostEvent) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return -1;
    }
    gWatched.window = info.info.x11.window;
    gWatched.lostEvent = lostEvent;
    gWatched.loss = Loss::kNone;
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnIoError);
    XSetIOErrorExitHandler(info.info.x11.display, OnIoErrorExit, nullptr);
    // SDL's idea of the size is already wrong for a window made in full screen that no window
    // manager granted.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(info.info.x11.display, gWatched.window, &attributes) != 0) {
        gWatched.width = attributes.width;
        gWatched.height = attributes.height;
    } else {
        SDL_GetWindowSize(window, &gWatched.width, &gWatched.height);
    }
    return ConnectionNumber(info.info.x11.display);
}

void Unwatch() {
    if (gWatched.window == 0) return;
    gWatched.window = 0;
    XSetIOErrorHandler(nullptr);
}

bool Take(const SDL_Event& event) {
    if (gWatched.window == 0 || event.type != SDL_SYSWMEVENT ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == gWatched.window)
        Lose(Loss::kDestroyed);
    if (x.type != ConfigureNotify || x.xconfigure.window != gWatched.window) return false;
    if (x.xconfigure.width == gWatched.width && x.xconfigure.height == gWatched.height)
        return false;
    gWatched.width = x.xconfigure.width;
    gWatched.height = x.xconfigure.height;
    return true;
}

Loss Lost() {
    return gWatched.loss;
}

void ClipToServerSize(int& width, int& height) {
    if (gWatched.window == 0) return;
    width = std::min(width, gWatched.width);
    height = std::min(height, gWatched.height);
}

}  // namespace window::x11
