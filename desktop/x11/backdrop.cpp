#include "desktop/x11/backdrop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "desktop/x11/desktop_picture.h"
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

// Every mapped window of type desktop is one the snow never settles on; the first that covers
// the whole screen is the one our window keeps above.
BackdropScene LookAtDisplay(::Display* display, int screen, Window own) {
  BackdropScene scene;
  char selection[32];
  std::snprintf(selection, sizeof(selection), "_NET_WM_CM_S%d", screen);
  scene.compositor = XGetSelectionOwner(display, Intern(display, selection)) != 0;
  const Window root = RootWindow(display, screen);
  const Atom type = Intern(display, "_NET_WM_WINDOW_TYPE");
  const Atom desktopType = Intern(display, "_NET_WM_WINDOW_TYPE_DESKTOP");
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  for (const Window window : Clients(display, root)) {
    if (window == own) continue;
    const std::vector<unsigned long> types = Property(display, window, type, XA_ATOM);
    if (std::find(types.begin(), types.end(), desktopType) == types.end()) continue;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
      continue;
    }
    scene.desktopWindows.push_back(window);
    const Window top = TopLevelOf(display, root, window);
    if (top != window) scene.desktopWindows.push_back(top);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    if (scene.desktop == 0 && x <= 0 && y <= 0 && x + attributes.width >= width &&
        y + attributes.height >= height && attributes.c_class == InputOutput) {
      scene.desktop = window;
    }
  }
  return scene;
}

Backdrop::Backdrop(::Display* display, int screen, BackdropScene scene)
    : display_(display),
      screen_(screen),
      root_(RootWindow(display, screen)),
      scene_(std::move(scene)),
      target_(root_),
      visual_(DefaultVisual(display, screen)),
      colormap_(DefaultColormap(display, screen)) {
  char line[320];
  if (scene_.compositor && MakeTransparentWindow()) {
    description_ =
        "drawing on a window of its own below the others, transparent but for the programs' "
        "pixels: a compositing manager holds _NET_WM_CM_S" +
        std::to_string(screen);
  } else if (scene_.compositor && MakeShapedWindow()) {
    description_ =
        "drawing on a window of its own below the others, shaped to the programs' pixels: a "
        "compositing manager holds _NET_WM_CM_S" +
        std::to_string(screen) + " and the display has no 32-bit visual";
  } else if (scene_.compositor) {
    description_ = "drawing on the root window, where a compositor may hide it: _NET_WM_CM_S" +
                   std::to_string(screen) + " has an owner, but the display cannot shape windows";
  } else if (scene_.desktop != 0 && MakeCopyingWindow()) {
    std::snprintf(line, sizeof(line),
                  "drawing on a window of its own just above the desktop window 0x%lx, showing "
                  "the file manager's picture under the programs' pixels",
                  scene_.desktop);
    description_ = line;
  } else if (scene_.desktop != 0 && MakeShapedWindow()) {
    std::snprintf(line, sizeof(line),
                  "drawing on a window of its own just above the desktop window 0x%lx, shaped to "
                  "the programs' pixels: the file manager paints what they give back (the "
                  "display lacks Composite or Damage; its icons are not known: the programs "
                  "draw over them)",
                  scene_.desktop);
    description_ = line;
  } else if (scene_.desktop != 0) {
    std::snprintf(line, sizeof(line),
                  "drawing on the root window, below the desktop window 0x%lx that hides it: the "
                  "display cannot shape windows",
                  scene_.desktop);
    description_ = line;
  } else {
    description_ =
        "drawing on the root window: no compositing manager and no desktop window over it";
  }
}

Backdrop::~Backdrop() {
  Release();
}

// Our window goes before the file manager's picture is let go, so that what it covered is
// shown again from that picture, with nothing for the file manager to repaint.
void Backdrop::Release() {
  if (own_ != 0) {
    XUnmapWindow(display_, own_);
    XDestroyWindow(display_, own_);
    own_ = 0;
  }
  if (damage_ != 0) XDamageDestroy(display_, damage_);
  damage_ = 0;
  desktopPicture_.reset();
  if (ownColormap_ != 0) XFreeColormap(display_, ownColormap_);
  ownColormap_ = 0;
}

// Of the screen's own depth and unshaped, over the file manager's window, whose picture the
// server keeps whole in a pixmap (automatic redirection shows it as before). With no background
// of its own, our window shows at first what was there: the file manager's picture.
bool Backdrop::MakeCopyingWindow() {
  if (!WatchDesktop()) return false;
  XSetWindowAttributes attributes = {};
  attributes.background_pixmap = None;
  attributes.override_redirect = True;
  MakeOwnWindow(CopyFromParent, CopyFromParent, CWBackPixmap | CWOverrideRedirect, &attributes);
  kind_ = BackdropKind::CopyingWindow;
  XMapWindow(display_, own_);
  return true;
}

// The desktop window's picture kept whole and its damage followed: of the screen's depth only.
bool Backdrop::WatchDesktop() {
  int eventBase = 0, errorBase = 0, major = 0, minor = 2;
  XWindowAttributes desktop = {};
  if (scene_.desktop == 0 || !XCompositeQueryExtension(display_, &eventBase, &errorBase) ||
      !XCompositeQueryVersion(display_, &major, &minor) || (major == 0 && minor < 2) ||
      !XDamageQueryExtension(display_, &damageEvent_, &errorBase) ||
      !XFixesQueryExtension(display_, &eventBase, &errorBase) ||
      !XGetWindowAttributes(display_, scene_.desktop, &desktop) ||
      desktop.depth != DefaultDepth(display_, screen_)) {
    return false;
  }
  Window child = 0;
  XTranslateCoordinates(display_, scene_.desktop, root_, 0, 0, &sourceX_, &sourceY_, &child);
  sourceX_ = -sourceX_;
  sourceY_ = -sourceY_;
  desktopPicture_ = DesktopPicture::Of(display_, scene_.desktop);
  if (desktopPicture_ == nullptr) return false;
  damage_ = XDamageCreate(display_, scene_.desktop, XDamageReportNonEmpty);
  return true;
}

DesktopIcons Backdrop::ReadIcons(std::vector<uint8_t>* mask) const {
  if (source() == 0) return DesktopIcons::Unreadable;
  return ReadDesktopIcons(display_, screen_, source(), sourceX_, sourceY_, mask);
}

Pixmap Backdrop::source() const {
  return desktopPicture_ != nullptr ? desktopPicture_->pixmap() : 0;
}

void Backdrop::Restore(const Rect& area, GC gc) {
  if (kind_ != BackdropKind::CopyingWindow || area.width <= 0 || area.height <= 0) return;
  XCopyArea(display_, source(), own_, gc, area.x + sourceX_, area.y + sourceY_,
            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), area.x, area.y);
}

bool Backdrop::TakeDesktopDamage(const XEvent& event, std::vector<Rect>* areas) {
  if (damage_ == 0 || event.type != damageEvent_ + XDamageNotify) return false;
  const XserverRegion parts = XFixesCreateRegion(display_, nullptr, 0);
  XDamageSubtract(display_, damage_, None, parts);
  int count = 0;
  XRectangle* boxes = XFixesFetchRegion(display_, parts, &count);
  for (int i = 0; i < count; ++i) {
    areas->push_back(
        {boxes[i].x - sourceX_, boxes[i].y - sourceY_, boxes[i].width, boxes[i].height});
  }
  if (boxes != nullptr) XFree(boxes);
  XFixesDestroyRegion(display_, parts);
  return true;
}

// Of the screen's own depth, shown only where its shape lets it: nothing at first.
bool Backdrop::MakeShapedWindow() {
  int eventBase = 0, errorBase = 0;
  if (!XShapeQueryExtension(display_, &eventBase, &errorBase)) return false;
  // No background: the server paints nothing of its own where the shape grows, just before we
  // draw there.
  XSetWindowAttributes attributes = {};
  attributes.background_pixmap = None;
  attributes.override_redirect = True;
  MakeOwnWindow(CopyFromParent, CopyFromParent, CWBackPixmap | CWOverrideRedirect, &attributes);
  XShapeCombineRectangles(display_, own_, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  kind_ = BackdropKind::ShapedWindow;
  XMapWindow(display_, own_);
  return true;
}

// 32 bits of premultiplied alpha and colour: 0 shows what lies below, a pen's colour with every
// alpha bit set shows that colour.
bool Backdrop::MakeTransparentWindow() {
  int eventBase = 0, errorBase = 0;
  XVisualInfo info = {};
  if (!XShapeQueryExtension(display_, &eventBase, &errorBase) ||
      !XMatchVisualInfo(display_, screen_, 32, TrueColor, &info)) {
    return false;
  }
  ownColormap_ = XCreateColormap(display_, root_, info.visual, AllocNone);
  XSetWindowAttributes attributes = {};
  attributes.colormap = ownColormap_;
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  attributes.override_redirect = True;
  MakeOwnWindow(32, info.visual, CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect,
                &attributes);
  visual_ = info.visual;
  colormap_ = ownColormap_;
  opaque_ = 0xFFFFFFFFul & ~(info.red_mask | info.green_mask | info.blue_mask);
  kind_ = BackdropKind::TransparentWindow;
  WatchDesktop();  // for its icons: the compositor shows the file manager's window itself
  XMapWindow(display_, own_);
  return true;
}

// The window of our own, the screen's size, unmapped and in its place in the stack.
void Backdrop::MakeOwnWindow(int depth, Visual* visual, unsigned long mask,
                             XSetWindowAttributes* set) {
  own_ =
      XCreateWindow(display_, root_, 0, 0, static_cast<unsigned>(DisplayWidth(display_, screen_)),
                    static_cast<unsigned>(DisplayHeight(display_, screen_)), 0, depth, InputOutput,
                    visual, mask, set);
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
  const bool shaped = kind_ == BackdropKind::ShapedWindow;
  rectangles_.clear();
  for (const PixelRun& run : batch.clears) {
    if (shaped) {
      rectangles_.push_back({run.x, run.y, run.length, 1});
    } else {
      XClearArea(display_, target_, run.x, run.y, run.length, 1, False);
    }
  }
  if (shaped) {
    Reshape(false);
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

// Fills runs in one colour; single pixels as points, which cost the server less than rectangles
// of one pixel.
void Backdrop::Fill(const std::vector<PixelRun>& fills, GC gc, unsigned long pixel) {
  rectangles_.clear();
  points_.clear();
  for (const PixelRun& run : fills) {
    if (run.length == 1) {
      points_.push_back({run.x, run.y});
    } else {
      rectangles_.push_back({run.x, run.y, run.length, 1});
    }
  }
  DrawInOneColour(display_, target_, gc, pixel, points_, rectangles_);
}

bool Backdrop::IsDesktop(Window id) const {
  const std::vector<Window>& windows = scene_.desktopWindows;
  return std::find(windows.begin(), windows.end(), id) != windows.end();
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
