// The desktop's one connection to an X server (`workbench run --root` on X11), and what the
// roles made on it share: the events, each handed to every role that listens (the pixel sink,
// the window source, the key source), the root window's size as RandR tells it, and the windows
// that belong to the backdrop rather than being windows.
//
// Xlib's error handlers are the process's, not the connection's: the desktop holds one
// connection. Losing it (the server went away) is not fatal here: lost() turns true, and every
// later call does nothing.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/mirror/connection.h"

// After the desktop's headers: Xlib's macros (None, Bool, Status) would change their names.
#include <X11/Xlib.h>

namespace desktop {

// One of the root's children as the window source follows them, bottom first.
struct StackedWindow {
  Window id = 0;
  bool shows = false;  // mapped and drawing
};

// A role made on the connection: it takes the events it wants of every event read.
class XListener {
 public:
  virtual void Handle(const XEvent& event) = 0;
  // The root's children as they now stack, bottom first (after a change the window source saw).
  virtual void Restacked(const std::vector<StackedWindow>&) {}

 protected:
  ~XListener() = default;
};

class XConnection final : public Connection {
 public:
  // Connects to the display named by DISPLAY; null with a one-line reason when there is none or
  // it cannot be reached.
  static std::shared_ptr<XConnection> Open(std::string* error);
  explicit XConnection(::Display* display);
  ~XConnection() override;
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  ::Display* display() const { return display_; }
  int screen() const { return screen_; }
  Window root() const { return root_; }
  // The root window's size, as of the last RandR change read.
  int width() const { return DisplayWidth(display_, screen_); }
  int height() const { return DisplayHeight(display_, screen_); }

  const char* kind() const override { return "X display"; }
  bool lost() const override { return lost_; }
  int fd() const override { return lost_ ? -1 : ConnectionNumber(display_); }
  void Flush() override;
  void Read() override;
  void Dispatch() override;

  void Listen(XListener* listener);
  void Forget(XListener* listener);
  // Asks for mask's events of window on behalf of one role (by); 0 stops asking. A client has one
  // event mask per window, so the server is asked for what every role wants of it together: a
  // role never takes away the events another asked for (a desktop window is the sink's and one
  // of the stacking list's clients).
  void SelectInput(Window window, const void* by, long mask);
  // Once the server has carried out every request, takes the events that wait and hands each
  // to every listener but skip: for a listener that reads afresh all that they would tell it.
  void Drain(const XListener* skip);
  // How many times the screen's configuration changed (a RandR change, a monitor set or taken
  // away, which the server tells as a ConfigureNotify of the root).
  unsigned screenChanges() const { return screenChanges_; }
  // Tells every listener how the root's children now stack.
  void Restacked(const std::vector<StackedWindow>& stack);

  // Windows that are part of the backdrop, not windows the snow settles on: a file manager's
  // desktop windows and a window of the desktop's own, as the pixel sink found or made them.
  const std::vector<Window>& backdropWindows() const { return backdropWindows_; }
  void SetBackdropWindows(std::vector<Window> windows) { backdropWindows_ = std::move(windows); }

 private:
  static void OnLost(::Display*, void* self) { static_cast<XConnection*>(self)->lost_ = true; }
  // Hands one event to the listeners but skip; RandR's own is taken here.
  void Hand(XEvent& event, const XListener* skip);

  ::Display* display_;
  int screen_;
  Window root_;
  bool lost_ = false;
  int rrEvent_ = -1;  // the first event code of RandR, or -1 without it
  unsigned screenChanges_ = 0;
  struct Selection {
    Window window;
    const void* by;
    long mask;
  };

  std::vector<XListener*> listeners_;
  std::vector<Selection> selections_;
  std::vector<Window> backdropWindows_;
};

}  // namespace desktop
