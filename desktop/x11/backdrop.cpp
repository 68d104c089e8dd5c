#include "desktop/x11/backdrop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstdio>

#include "desktop/x11/tile_painter.h"

namespace desktop {
namespace {

Atom Intern(::Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

// The 32-bit items of a window's property of the given type; empty when it has none.
std::vector<unsigned long> Property(::Display* display, Window window, Atom name, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actualType, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && actualType == type && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);  // Xlib's longs
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

// The child of the root that holds window (itself, or a window manager's frame round it).
Window TopLevelOf(::Display* display, Window root, Window window) {
  while (true) {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return window;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

// Windows that may be clients: the window manager's list, else the root's children and theirs.
std::vector<Window> Clients(::Display* display, Window root) {
  const std::vector<unsigned long> listed =
      Property(display, root, Intern(display, "_NET_CLIENT_LIST"), XA_WINDOW);
  if (!listed.empty()) return {listed.begin(), listed.end()};
  std::vector<Window> windows;
  const auto addChildren = [&](Window parent) {
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count)) return;
    windows.insert(windows.end(), children, children + count);
    if (children != nullptr) XFree(children);
  };
  addChildren(root);
  for (size_t i = 0, tops = windows.size(); i < tops; ++i) addChildren(windows[i]);
  return windows;
}

}  // namespace

Backdrop::Backdrop(::Display* display, int screen)
    : display_(display), screen_(screen), root_(RootWindow(display, screen)), target_(root_) {
  FindDesktopWindow();
  char selection[32];
  std::snprintf(selection, sizeof(selection), "_NET_WM_CM_S%d", screen);
  const Window compositor = XGetSelectionOwner(display, Intern(display, selection));
  if (compositor != 0) {
    MakeOwnWindow();
    if (own_ != 0) {
      description_ = std::string(visual_ != nullptr
                                     ? "drawing on a window of its own below the others, "
                                       "transparent but for the programs' pixels: a compositing "
                                       "manager holds "
                                     : "drawing on a window of its own below the others, shaped "
                                       "to the programs' pixels: a compositing manager holds ") +
                     selection;
    } else {
      description_ = std::string("drawing on the root window, where a compositor may hide it: ") +
                     selection + " has an owner, but the display cannot shape windows";
    }
    return;
  }
  if (desktop_ != 0) {
    kind_ = BackdropKind::DesktopWindow;
    target_ = desktop_;
    char line[160];
    std::snprintf(line, sizeof(line),
                  "drawing on the desktop window 0x%lx: it covers the screen and no compositing "
                  "manager runs",
                  desktop_);
    description_ = line;
    return;
  }
  description_ = "drawing on the root window: no compositing manager and no desktop window over it";
}

Backdrop::~Backdrop() {
  Release();
}

void Backdrop::Release() {
  if (own_ == 0) return;
  XUnmapWindow(display_, own_);
  XDestroyWindow(display_, own_);
  own_ = 0;
  if (colormap_ != 0) XFreeColormap(display_, colormap_);
  colormap_ = 0;
}

// Every mapped window of type desktop is one the snow never settles on; the first that covers
// the whole screen is the one to draw on.
void Backdrop::FindDesktopWindow() {
  const Atom type = Intern(display_, "_NET_WM_WINDOW_TYPE");
  const Atom desktopType = Intern(display_, "_NET_WM_WINDOW_TYPE_DESKTOP");
  const int width = DisplayWidth(display_, screen_), height = DisplayHeight(display_, screen_);
  for (const Window window : Clients(display_, root_)) {
    const std::vector<unsigned long> types = Property(display_, window, type, XA_ATOM);
    if (std::find(types.begin(), types.end(), desktopType) == types.end()) continue;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes) ||
        attributes.map_state != IsViewable) {
      continue;
    }
    desktopWindows_.push_back(window);
    const Window top = TopLevelOf(display_, root_, window);
    if (top != window) desktopWindows_.push_back(top);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child);
    if (desktop_ == 0 && x <= 0 && y <= 0 && x + attributes.width >= width &&
        y + attributes.height >= height && attributes.c_class == InputOutput) {
      desktop_ = window;
      originX_ = x;
      originY_ = y;
    }
  }
}

void Backdrop::MakeOwnWindow() {
  int eventBase = 0, errorBase = 0;
  if (!XShapeQueryExtension(display_, &eventBase, &errorBase)) return;
  own_ = MakeArgbWindow();
  if (own_ == 0) {
    // No background: the server paints nothing of its own where the shape grows, just before
    // we draw there. No exposures either: under a compositor its contents are kept.
    XSetWindowAttributes attributes = {};
    attributes.background_pixmap = None;
    attributes.override_redirect = True;
    own_ =
        XCreateWindow(display_, root_, 0, 0, static_cast<unsigned>(DisplayWidth(display_, screen_)),
                      static_cast<unsigned>(DisplayHeight(display_, screen_)), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixmap | CWOverrideRedirect, &attributes);
    // Nothing of it shows until the programs draw.
    XShapeCombineRectangles(display_, own_, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  }
  kind_ = BackdropKind::OwnWindow;
  target_ = own_;
  // Clicks and keys pass through it to whatever is below.
  XShapeCombineRectangles(display_, own_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XStoreName(display_, own_, "workbench backdrop");
  XClassHint classHint = {const_cast<char*>("workbench"), const_cast<char*>("Workbench")};
  XSetClassHint(display_, own_, &classHint);
  XWMHints hints = {};
  hints.flags = InputHint;
  hints.input = False;
  XSetWMHints(display_, own_, &hints);
  // For pagers, taskbars and compositors that look at it: a desktop's backdrop, on every
  // workspace, below the others and listed nowhere.
  const unsigned long type = Intern(display_, "_NET_WM_WINDOW_TYPE_DESKTOP");
  XChangeProperty(display_, own_, Intern(display_, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
  const unsigned long states[] = {
      Intern(display_, "_NET_WM_STATE_BELOW"), Intern(display_, "_NET_WM_STATE_SKIP_TASKBAR"),
      Intern(display_, "_NET_WM_STATE_SKIP_PAGER"), Intern(display_, "_NET_WM_STATE_STICKY")};
  XChangeProperty(display_, own_, Intern(display_, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(states), 4);
  const unsigned long everyWorkspace = 0xFFFFFFFFul;
  XChangeProperty(display_, own_, Intern(display_, "_NET_WM_DESKTOP"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&everyWorkspace), 1);
  // In its place before it shows, so that it never covers a window even for a moment.
  Place(HighestDesktop());
  XMapWindow(display_, own_);
}

// A 32-bit window, transparent all over, whose pen pixels are the screen's with the alpha bits
// set; 0 when the display has no such visual or the screen's pixels are laid out otherwise.
Window Backdrop::MakeArgbWindow() {
  XVisualInfo info = {};
  const Visual* screenVisual = DefaultVisual(display_, screen_);
  if (!XMatchVisualInfo(display_, screen_, 32, TrueColor, &info) ||
      screenVisual->c_class != TrueColor || info.red_mask != screenVisual->red_mask ||
      info.green_mask != screenVisual->green_mask || info.blue_mask != screenVisual->blue_mask) {
    return 0;
  }
  colormap_ = XCreateColormap(display_, root_, info.visual, AllocNone);
  XSetWindowAttributes attributes = {};
  attributes.colormap = colormap_;
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;  // transparent
  attributes.override_redirect = True;
  const Window window = XCreateWindow(
      display_, root_, 0, 0, static_cast<unsigned>(DisplayWidth(display_, screen_)),
      static_cast<unsigned>(DisplayHeight(display_, screen_)), 0, 32, InputOutput, info.visual,
      CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect, &attributes);
  visual_ = info.visual;
  alphaBits_ = 0xFFFFFFFFul & ~(info.red_mask | info.green_mask | info.blue_mask);
  return window;
}

bool Backdrop::KeepInPlace(const std::vector<StackedWindow>& stack) {
  if (own_ == 0) return false;
  const auto own = std::find_if(stack.begin(), stack.end(),
                                [&](const StackedWindow& window) { return window.id == own_; });
  const auto desktopShows = [&](const StackedWindow& w) { return w.shows && IsDesktop(w.id); };
  const auto otherShows = [&](const StackedWindow& w) { return w.shows && !IsDesktop(w.id); };
  if (own != stack.end() && std::none_of(stack.begin(), own, otherShows) &&
      std::none_of(own + 1, stack.end(), desktopShows)) {
    return false;
  }
  const auto highest = std::find_if(stack.rbegin(), stack.rend(), desktopShows);
  Place(highest == stack.rend() ? 0 : highest->id);
  return true;
}

void Backdrop::Send(const PixelBatch& batch, GC gc,
                    const std::function<unsigned long(uint8_t)>& pixelOf) {
  rectangles_.clear();
  for (const PixelRun& run : batch.clears) {
    if (shaped()) {
      rectangles_.push_back({run.x, run.y, run.length, 1});
    } else {
      XClearArea(display_, target_, run.x - originX_, run.y - originY_, run.length, 1,
                 repaintsItself() ? True : False);
    }
  }
  Reshape(false);
  if (shaped()) {
    rectangles_.clear();
    for (const uint8_t pen : batch.pens) {
      for (const PixelRun& run : batch.fills[pen]) {
        rectangles_.push_back({run.x, run.y, run.length, 1});
      }
    }
    Reshape(true);
  }
  for (const uint8_t pen : batch.pens) Fill(batch.fills[pen], gc, pixelOf(pen));
}

// Adds the rectangles gathered to the shape of our own window (shown) or cuts them out of it.
void Backdrop::Reshape(bool shown) {
  if (own_ == 0 || rectangles_.empty()) return;
  XShapeCombineRectangles(display_, own_, ShapeBounding, 0, 0, rectangles_.data(),
                          static_cast<int>(rectangles_.size()), shown ? ShapeUnion : ShapeSubtract,
                          Unsorted);
}

// Fills runs in one colour.
void Backdrop::Fill(const std::vector<PixelRun>& fills, GC gc, unsigned long pixel) {
  rectangles_.clear();
  points_.clear();
  for (const PixelRun& run : fills) {
    const auto x = static_cast<int16_t>(run.x - originX_);
    const auto y = static_cast<int16_t>(run.y - originY_);
    if (run.length == 1) {
      points_.push_back({x, y});
    } else {
      rectangles_.push_back({x, y, run.length, 1});
    }
  }
  DrawInOneColour(display_, target_, gc, pixel, points_, rectangles_);
}

bool Backdrop::IsDesktop(Window id) const {
  return std::find(desktopWindows_.begin(), desktopWindows_.end(), id) != desktopWindows_.end();
}

// The highest of the root's children that holds a desktop window, or 0.
Window Backdrop::HighestDesktop() const {
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window highest = 0;
  if (!XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count; ++i) {
    if (IsDesktop(children[i])) highest = children[i];
  }
  if (children != nullptr) XFree(children);
  return highest;
}

// Just above the given desktop window's top-level window, or at the bottom.
void Backdrop::Place(Window desktop) {
  if (desktop == 0) {
    XLowerWindow(display_, own_);
    return;
  }
  XWindowChanges changes = {};
  changes.sibling = TopLevelOf(display_, root_, desktop);
  changes.stack_mode = Above;
  XConfigureWindow(display_, own_, CWSibling | CWStackMode, &changes);
}

}  // namespace desktop
