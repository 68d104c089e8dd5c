// The desktop's SDL window on an X display can be lost: closed by the window manager (SDL
// reports that as a close), destroyed by another client, its connection killed, or the X server
// gone. None of these may end the desktop by an X error, which Xlib's own handlers would do
// with exit(1), leaving the programs running and the machine behind. Guarded, each marks the
// window lost instead; the display then reports it closed, and the desktop quits as
// `workbench quit` does.
#pragma once

struct SDL_Window;

namespace desktop {

// Installs the X handlers for the window's connection; nothing for a window of another video
// driver. One window at a time: Xlib's error handlers belong to the whole process.
void GuardX11Window(SDL_Window* window);
// Whether the guarded window has been lost. Once it is, nothing more may be asked of SDL's
// video: the connection may be gone.
bool X11WindowLost();

}  // namespace desktop
