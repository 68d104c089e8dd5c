#include "desktop/mirror/display_root.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <utility>

#include "desktop/mirror/backdrop.h"
#include "desktop/mirror/key_grabs.h"
#include "desktop/mirror/stacking_list.h"
#include "desktop/mirror/x_colours.h"

namespace desktop {
namespace {

// Requests about a window that was destroyed meanwhile come back as errors; where it matters the
// reply's status says so, so the default handler's exit is not wanted. Xlib's handlers are the
// process's, not the connection's; the desktop holds one connection.
int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}
// The connection is lost: the exit handler below takes it from here, without a word from Xlib.
int QuietIoError(Display*) {
  return 0;
}

// A child of the root window as the events tell it, in the root's stacking order.
struct TopLevel {
  Window id = 0;
  Rect frame;  // the outer corner and size, borders included
  bool mapped = false;
  bool inputOnly = false;  // draws nothing: covers nothing
  bool described = false;  // class and title read
  bool desktop = false;    // a desktop window: the backdrop, not a window
  std::string title;
};

Rect OuterFrame(int x, int y, int width, int height, int border) {
  return {x, y, width + 2 * border, height + 2 * border};
}

class XDisplayRoot : public DisplayRoot {
 public:
  explicit XDisplayRoot(Display* display)
      : display_(display),
        screen_(DefaultScreen(display)),
        root_(RootWindow(display, screen_)),
        backdrop_(display, screen_),
        target_(backdrop_.target()),
        colours_(display, screen_),
        keys_(display, root_),
        stacking_(display, root_) {
    XSetIOErrorExitHandler(display_, OnLost, this);
    XGCValues values = {};
    values.graphics_exposures = False;
    values.subwindow_mode = ClipByChildren;  // never over a window, whatever the reference says
    gc_ = XCreateGC(display_, target_, GCGraphicsExposures | GCSubwindowMode, &values);
    XSelectInput(display_, root_, SubstructureNotifyMask | ExposureMask | PropertyChangeMask);
    if (backdrop_.kind() == BackdropKind::DesktopWindow) {
      XSelectInput(display_, target_, ExposureMask);
    }
    notWindows_ = backdrop_.desktopWindows();
    if (backdrop_.ownWindow() != 0) notWindows_.push_back(backdrop_.ownWindow());
    int rrError = 0;
    if (XRRQueryExtension(display_, &rrEvent_, &rrError)) {
      XRRSelectInput(display_, root_, RRScreenChangeNotifyMask);
    } else {
      rrEvent_ = -1;
    }
    ReadTree();
  }

  ~XDisplayRoot() override {
    if (!lost_) keys_.Release();
    if (!lost_) colours_.Free();
    backdrop_.Release();
    // Freed even when the connection is lost: Xlib then sends nothing, but the record is its own.
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
  }

  const char* kind() const override { return "X display"; }
  int width() const override { return DisplayWidth(display_, screen_); }
  int height() const override { return DisplayHeight(display_, screen_); }
  bool lost() const override { return lost_; }
  std::string way() const override { return backdrop_.description(); }
  std::vector<unsigned long> notWindows() const override { return notWindows_; }

  void Wait(int timeoutMs) override {
    if (lost_) return;
    XFlush(display_);
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    if (poll(&connection, 1, std::max(timeoutMs, 0)) <= 0) return;
    // Into Xlib's queue, so that the next wait sleeps again; a closed connection is lost here.
    XEventsQueued(display_, QueuedAfterReading);
  }

  bool Poll() override {
    while (!lost_ && !reread_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (!lost_) Handle(event);
    }
    if (reread_ && !lost_) ReadTree();
    if (!changed_ || lost_) return false;
    changed_ = false;
    KeepBackdropInPlace();
    Publish();
    return true;
  }

  const std::vector<host::WindowSlot>& windows() const override { return windows_; }
  bool FollowsStackingList() const override { return stacking_.offered(); }
  void IgnoreWindows(std::vector<unsigned long> ids) override {
    ignored_ = std::move(ids);
    changed_ = true;
  }

  std::vector<Rect> TakeExposed() override { return std::exchange(exposed_, {}); }
  bool TakeDoubt() override { return std::exchange(doubt_, false); }
  bool TakeResized() override { return std::exchange(resized_, false); }

  void GrabHotkeys(const std::vector<host::InputKey>& hotkeys) override {
    if (!lost_) keys_.Grab(hotkeys, &notes_);
  }
  std::vector<host::InputKey> TakeKeys() override { return std::exchange(pressed_, {}); }
  std::vector<std::string> TakeNotes() override { return std::exchange(notes_, {}); }

  void Send(const MirrorBatch& batch, const uint16_t* palette) override {
    if (lost_) return;
    backdrop_.Send(batch, gc_, [&](uint8_t pen) { return colours_.PixelOf(palette[pen]); });
    XFlush(display_);
  }

  void Sync() override {
    if (!lost_) XSync(display_, False);
  }

 private:
  static void OnLost(Display*, void* self) { static_cast<XDisplayRoot*>(self)->lost_ = true; }

  // Reads every child of the root afresh. The window events queued so far are dropped first:
  // the tree read after them tells all they said; the exposures among them are lost, hence the
  // doubt. Key presses and the keyboard's changes are kept.
  void ReadTree() {
    reread_ = false;
    XSync(display_, False);
    while (!lost_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (!lost_ && (event.type == KeyPress || event.type == MappingNotify || IsResize(event))) {
        Handle(event);
      }
    }
    doubt_ = true;
    changed_ = true;
    tops_.clear();
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (lost_ || !XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
      TopLevel top;
      top.id = children[i];
      if (Describe(top)) tops_.push_back(top);  // bottom first, as the server lists them
    }
    if (children != nullptr) XFree(children);
    stacking_.Read();
  }

  // Reads a window's geometry, state, class and title; false when it has gone.
  bool Describe(TopLevel& top) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, top.id, &attributes)) return false;
    top.frame = OuterFrame(attributes.x, attributes.y, attributes.width, attributes.height,
                           attributes.border_width);
    top.mapped = attributes.map_state != IsUnmapped;
    top.inputOnly = attributes.c_class == InputOnly;
    top.described = true;
    if (top.mapped && !top.inputOnly) {
      top.title = Title(top.id);
      top.desktop = IsDesktopWindow(display_, top.id);
    }
    return true;
  }

  // The window's name, or, for a window manager's frame, the name of a client inside it.
  std::string Title(Window window) {
    std::string title = WindowName(display_, window);
    if (!title.empty()) return title;
    Window parent = 0;
    for (const Window child : Children(display_, window, &parent)) {
      if (title.empty()) title = WindowName(display_, child);
    }
    return title;
  }

  TopLevel* Find(Window id) {
    for (TopLevel& top : tops_) {
      if (top.id == id) return &top;
    }
    return nullptr;
  }
  size_t IndexOf(const TopLevel* top) const { return static_cast<size_t>(top - tops_.data()); }

  // Moves a window in the stack to index place of the stack without it.
  void Restack(TopLevel* top, size_t place) {
    const TopLevel moved = *top;
    tops_.erase(tops_.begin() + static_cast<ptrdiff_t>(IndexOf(top)));
    tops_.insert(tops_.begin() + static_cast<ptrdiff_t>(std::min(place, tops_.size())), moved);
  }

  bool IsResize(const XEvent& event) const {
    return rrEvent_ >= 0 && event.type == rrEvent_ + RRScreenChangeNotify;
  }

  void Handle(XEvent& event) {
    if (IsResize(event)) {
      XRRUpdateConfiguration(&event);  // DisplayWidth and DisplayHeight then tell the new size
      resized_ = true;
      return;
    }
    if (stacking_.Handle(event)) changed_ = true;
    // A client's own structure events are the stacking list's; the tree is the root's children.
    if (event.type >= CreateNotify && event.type <= CirculateNotify && event.xany.window != root_) {
      return;
    }
    switch (event.type) {
      case CreateNotify:
        OnCreate(event.xcreatewindow);
        break;
      case DestroyNotify:
        Remove(event.xdestroywindow.window);
        break;
      case MapNotify:
        OnMap(event.xmap.window);
        break;
      case UnmapNotify:
        if (TopLevel* top = Known(event.xunmap.window)) top->mapped = false;
        break;
      case ConfigureNotify:
        OnConfigure(event.xconfigure);
        break;
      case ReparentNotify:
        OnReparent(event.xreparent);
        break;
      case CirculateNotify:
        if (TopLevel* top = Known(event.xcirculate.window)) {
          Restack(top, event.xcirculate.place == PlaceOnTop ? tops_.size() : 0);
        }
        break;
      case GravityNotify:
        if (TopLevel* top = Known(event.xgravity.window)) {
          top->frame.x = event.xgravity.x;
          top->frame.y = event.xgravity.y;
        }
        break;
      case KeyPress:
        if (const std::optional<host::InputKey> key = keys_.Press(event.xkey)) {
          pressed_.push_back(*key);
        }
        return;
      case MappingNotify:
        if (event.xmapping.request != MappingPointer) {
          XMappingEvent mapping = event.xmapping;
          XRefreshKeyboardMapping(&mapping);
          keys_.Remap();
        }
        return;
      case Expose:
        if (event.xexpose.window == target_) {
          exposed_.push_back({event.xexpose.x + backdrop_.originX(),
                              event.xexpose.y + backdrop_.originY(), event.xexpose.width,
                              event.xexpose.height});
        }
        return;
      default:
        return;
    }
    changed_ = true;
  }

  // The window the event is about, or null after asking for a new read: we missed its arrival.
  TopLevel* Known(Window id) {
    TopLevel* top = Find(id);
    if (top == nullptr) reread_ = true;
    return top;
  }

  void OnCreate(const XCreateWindowEvent& event) {
    if (event.parent != root_ || Find(event.window) != nullptr) return;
    TopLevel top;
    top.id = event.window;
    top.frame = OuterFrame(event.x, event.y, event.width, event.height, event.border_width);
    tops_.push_back(top);  // a new window is created on top of its siblings
  }

  void Remove(Window id) {
    if (TopLevel* top = Find(id)) tops_.erase(tops_.begin() + static_cast<ptrdiff_t>(IndexOf(top)));
  }

  void OnMap(Window id) {
    TopLevel* top = Known(id);
    if (top == nullptr) return;
    if (!Describe(*top)) {
      reread_ = true;  // mapped and gone already: its destruction is on its way
      return;
    }
    top->mapped = true;
  }

  void OnConfigure(const XConfigureEvent& event) {
    TopLevel* top = Known(event.window);
    if (top == nullptr) return;
    top->frame = OuterFrame(event.x, event.y, event.width, event.height, event.border_width);
    if (event.above == None) {
      Restack(top, 0);
      return;
    }
    const TopLevel* sibling = Find(event.above);
    if (sibling == nullptr) {
      reread_ = true;
      return;
    }
    const size_t below = IndexOf(sibling);
    const size_t place = IndexOf(top) < below ? below : below + 1;  // after the erase
    Restack(top, place);
  }

  void OnReparent(const XReparentEvent& event) {
    if (event.parent != root_) {
      Remove(event.window);
      return;
    }
    if (Find(event.window) != nullptr) return;
    TopLevel top;
    top.id = event.window;
    if (Describe(top)) tops_.push_back(top);  // a reparented window goes on top
  }

  // Keeps the window of our own, if there is one, in its place in the stack as it now stands.
  void KeepBackdropInPlace() {
    if (backdrop_.ownWindow() == 0) return;
    stack_.clear();
    for (const TopLevel& top : tops_) stack_.push_back({top.id, top.mapped && !top.inputOnly});
    backdrop_.KeepInPlace(stack_);
  }

  bool Ignored(unsigned long id) const {
    return std::find(ignored_.begin(), ignored_.end(), id) != ignored_.end() ||
           std::find(notWindows_.begin(), notWindows_.end(), id) != notWindows_.end();
  }

  void Publish() {
    windows_.clear();
    if (stacking_.offered()) {
      for (const host::WindowSlot& slot : stacking_.Windows()) {
        if (!Ignored(static_cast<uint32_t>(slot.id))) windows_.push_back(slot);
      }
      return;
    }
    for (auto top = tops_.rbegin(); top != tops_.rend(); ++top) {
      if (!top->mapped || top->inputOnly || top->frame.Empty() || Ignored(top->id)) continue;
      if (!top->described && !Describe(*top)) continue;
      if (top->desktop) continue;
      windows_.push_back(WindowSlotOf(top->id, top->frame, top->title));
    }
  }

  Display* display_;
  int screen_;
  Window root_;
  Backdrop backdrop_;
  Window target_;  // where the pixels go
  XColours colours_;
  GC gc_ = nullptr;
  bool lost_ = false;
  bool reread_ = false;
  bool changed_ = false;
  bool doubt_ = false;
  bool resized_ = false;
  int rrEvent_ = -1;            // the first event code of RandR, or -1 without it
  std::vector<TopLevel> tops_;  // bottom first
  std::vector<StackedWindow> stack_;
  std::vector<host::WindowSlot> windows_;
  std::vector<Rect> exposed_;
  KeyGrabs keys_;
  StackingList stacking_;
  std::vector<unsigned long> ignored_;     // as IgnoreWindows asked
  std::vector<unsigned long> notWindows_;  // the backdrop's: desktop windows and our own
  std::vector<host::InputKey> pressed_;
  std::vector<std::string> notes_;
};

}  // namespace

std::unique_ptr<DisplayRoot> DisplayRoot::Open(std::string* error) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0') {
    *error = "no X display to mirror: DISPLAY is not set";
    return nullptr;
  }
  XSetErrorHandler(IgnoreError);
  XSetIOErrorHandler(QuietIoError);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    *error = std::string("cannot reach the X display '") + name + "'";
    return nullptr;
  }
  return std::make_unique<XDisplayRoot>(display);
}

}  // namespace desktop
