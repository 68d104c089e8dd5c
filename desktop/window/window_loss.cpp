#include "desktop/window/window_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

namespace desktop {
namespace {

// Xlib calls its handlers without a word of context, so what they need is kept here.
std::atomic<bool> lost{false};
Window guardedWindow = 0;

// A request about the window after it was destroyed fails; other errors are left unsaid, as a
// window that still shows is no reason to end.
int OnXError(Display*, XErrorEvent* error) {
  if (error->resourceid == guardedWindow) lost = true;
  return 0;
}

// Xlib calls this on a broken connection, then the exit handler, which would exit.
int OnIoError(Display*) {
  lost = true;
  return 0;
}

void OnIoErrorExit(Display*, void*) {
  lost = true;
}

// A window destroyed by another client: SDL passes its X event on when asked to.
int OnEvent(void*, SDL_Event* event) {
  if (event->type == SDL_SYSWMEVENT && event->syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = event->syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == guardedWindow) lost = true;
  }
  return 1;
}

}  // namespace

void GuardX11Window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  guardedWindow = info.info.x11.window;
  lost = false;
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnIoError);
  XSetIOErrorExitHandler(info.info.x11.display, OnIoErrorExit, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_AddEventWatch(OnEvent, nullptr);
}

bool X11WindowLost() {
  return lost.load();
}

}  // namespace desktop
