// The SDL side of the desktop's window: reaching a real display, opening a window that fits it,
// and getting pictures into the window at the cost of what changed.
//
// Two presenters: with an accelerated renderer (a GPU behind OpenGL), the changed rectangles go
// into a texture and the GPU scales it into the window; otherwise the presenter writes the
// window's own surface, scaled, and sends only the changed rectangles of it to the display (an
// X11 shared-memory image). A software rasteriser behind OpenGL counts as no acceleration: it
// would redraw the whole window on the processor for every change.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/screen/damage.h"
#include "desktop/screen/letterbox.h"
#include "desktop/window/window_loss.h"

namespace desktop {

// SDL's video, started on a real display for the object's lifetime.
class VideoSession {
 public:
  // The driver SDL_VIDEODRIVER names, or else the first of SDL's drivers that has a display to
  // reach (x11 with DISPLAY, wayland with WAYLAND_DISPLAY, KMSDRM on a console); never the
  // offscreen or dummy drivers, which show nothing. Null with a one-line reason when none works.
  static std::unique_ptr<VideoSession> Start(std::string* reason);
  ~VideoSession();
  VideoSession(const VideoSession&) = delete;
  VideoSession& operator=(const VideoSession&) = delete;

 private:
  VideoSession() = default;
};

// A lost window's connection may be gone (window_loss.h): what SDL made on it is then left as it
// is, to the end of the process, and only our own objects go.
struct WindowDeleter {
  void operator()(SDL_Window* window) const {
    if (!X11WindowLost()) SDL_DestroyWindow(window);
  }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;

// Waits for input to the window. On X11 it waits on the display's connection itself: SDL's own
// wait reads the connection before and after waiting, and at fifty refreshes a second that is
// most of what an idle desktop costs. Elsewhere SDL waits.
class InputWait {
 public:
  explicit InputWait(SDL_Window* window);
  // Up to timeoutMs milliseconds; false when no input can have arrived (SDL need not look).
  bool Wait(int timeoutMs);

 private:
  void* display_ = nullptr;  // the X connection (an Xlib Display), or null for another driver
};

// Shows a picture of the screen's size, one 32-bit colour a pixel in the presenter's own format
// (see Colour), letter-boxed in the window. The desktop writes the picture on the presenter's
// canvas, which is the window's own image wherever it can be, so that nothing is copied twice.
//
//   if (presenter.Prepare()) ... draw the whole picture again ...
//   ... write the changed pixels on presenter.canvas() ...
//   presenter.Show(changed);
class Presenter {
 public:
  virtual ~Presenter() = default;
  // The canvas value of a colour.
  virtual uint32_t Colour(uint8_t red, uint8_t green, uint8_t blue) const = 0;
  // Gets ready for a refresh. True when the canvas holds nothing yet (the first time, or after
  // the window was resized): the whole picture must be drawn on it before Show.
  virtual bool Prepare() = 0;
  // Where the picture goes: valid from Prepare to Show.
  virtual Canvas canvas() = 0;
  // Sends the changed rectangles (screen pixels) of the canvas and presents them; with none it
  // does nothing, unless the window needs its picture again (see WindowChanged).
  virtual void Show(const std::vector<Rect>& changed) = 0;
  // The window was resized, or part of it uncovered: the next Show paints all of it.
  virtual void WindowChanged() = 0;
  // Where the picture is in the window, as last painted.
  virtual const Letterbox& layout() const = 0;
  // What it presents with, for the desktop's log: "opengl", "window surface", ...
  virtual std::string name() const = 0;
};

// The presenter for the window: an accelerated renderer's when there is one, else the window
// surface's. May replace *window (a window that an OpenGL renderer was tried on is made anew).
// Null with a one-line reason when neither works.
std::unique_ptr<Presenter> MakePresenter(WindowHandle* window, int width, int height,
                                         std::string* error);

}  // namespace desktop
