#include "desktop/x11/x_connection.h"

#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>

namespace desktop {
namespace {

// Requests about a window that was destroyed meanwhile come back as errors; where it matters the
// reply's status says so, so the default handler's exit is not wanted.
int IgnoreError(::Display*, XErrorEvent*) {
  return 0;
}
// The connection is lost: the exit handler takes it from here, without a word from Xlib.
int QuietIoError(::Display*) {
  return 0;
}

}  // namespace

std::shared_ptr<XConnection> XConnection::Open(std::string* error) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0') {
    *error = "no X display to mirror: DISPLAY is not set";
    return nullptr;
  }
  XSetErrorHandler(IgnoreError);
  XSetIOErrorHandler(QuietIoError);
  ::Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    *error = std::string("cannot reach the X display '") + name + "'";
    return nullptr;
  }
  return std::make_shared<XConnection>(display);
}

XConnection::XConnection(::Display* display)
    : display_(display), screen_(DefaultScreen(display)), root_(RootWindow(display, screen_)) {
  XSetIOErrorExitHandler(display_, OnLost, this);
  // What every role needs of the root: the window tree and the stacking list, its exposures, and
  // its own changes (a monitor set or deleted comes as the root's ConfigureNotify alone).
  SelectInput(root_, this,
              SubstructureNotifyMask | StructureNotifyMask | ExposureMask | PropertyChangeMask);
  int rrError = 0;
  if (XRRQueryExtension(display_, &rrEvent_, &rrError)) {
    XRRSelectInput(display_, root_, RRScreenChangeNotifyMask);
  } else {
    rrEvent_ = -1;
  }
}

XConnection::~XConnection() {
  XCloseDisplay(display_);
}

void XConnection::Flush() {
  if (!lost_) XFlush(display_);
}

void XConnection::Read() {
  // Into Xlib's queue, so that the next wait sleeps again; a closed connection is lost here.
  if (!lost_) XEventsQueued(display_, QueuedAfterReading);
}

void XConnection::Dispatch() {
  while (!lost_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (!lost_) Hand(event, nullptr);
  }
}

void XConnection::Drain(const XListener* skip) {
  XSync(display_, False);
  while (!lost_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (!lost_) Hand(event, skip);
  }
}

void XConnection::Hand(XEvent& event, const XListener* skip) {
  if (rrEvent_ >= 0 && event.type == rrEvent_ + RRScreenChangeNotify) {
    XRRUpdateConfiguration(&event);  // DisplayWidth and DisplayHeight then tell the new size
    ++screenChanges_;
    return;
  }
  if (event.type == ConfigureNotify && event.xconfigure.window == root_) {
    ++screenChanges_;  // the root's own, not one of its children's: no role's business
    return;
  }
  // By index: a listener may come or go while it handles an event.
  for (size_t i = 0; i < listeners_.size(); ++i) {
    if (listeners_[i] != skip) listeners_[i]->Handle(event);
  }
}

void XConnection::Restacked(const std::vector<StackedWindow>& stack) {
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->Restacked(stack);
}

void XConnection::Listen(XListener* listener) {
  listeners_.push_back(listener);
}

void XConnection::Forget(XListener* listener) {
  std::erase(listeners_, listener);
}

void XConnection::SelectInput(Window window, const void* by, long mask) {
  std::erase_if(selections_, [&](const Selection& selection) {
    return selection.window == window && selection.by == by;
  });
  if (mask != 0) selections_.push_back({window, by, mask});
  long together = 0;
  for (const Selection& selection : selections_) {
    if (selection.window == window) together |= selection.mask;
  }
  if (!lost_) XSelectInput(display_, window, together);
}

}  // namespace desktop
