// The X server beneath SDL, where SDL shows the window through X11. Xlib ends the process on a
// protocol error or a lost display connection, with raw messages of its own: these handlers keep
// the process alive and tell the window front end, which ends the program its own way. SDL does
// not tell when another program destroyed the window, nor that the window kept its size when the
// window manager refused the full screen SDL asked for (SDL then takes it for the screen's size):
// the window's own X events, which SDL hands over as SDL_SYSWMEVENT, tell both. Called by the
// window front end only; where SDL does not use X11 (Wayland, KMS/DRM) every call does nothing.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace window::x11 {

// Why the window is gone, if it is.
enum class Loss { kNone, kDestroyed, kDisconnected };

// Called once the window is made (with SDL_SYSWMEVENT enabled before, so that none of its X
// events is missed): from now on no X error ends the process, and losing the window (destroyed
// by another program) or the display connection pushes one SDL event of type `lostEvent`, and
// Lost() says which it was. Returns the X connection's file descriptor, for a wait of the front
// end's own (never in SDL, which wakes its wait through a second connection that Xlib would end
// the process for when the display is gone); -1 where SDL does not use X11.
int Watch(SDL_Window* window, std::uint32_t lostEvent);
// Called once SDL has closed the display: the watch forgets the window, and Xlib's default I/O
// error handler is back.
void Unwatch();

// Called with every SDL_SYSWMEVENT: notes the window's destruction and its size on the X server.
// True when that size changed.
bool Take(const SDL_Event& event);

Loss Lost();

// Clips `width` x `height` (SDL's idea of the window's size) to the window's size on the X
// server: smaller after a refused full screen.
void ClipToServerSize(int& width, int& height);

}  // namespace window::x11
