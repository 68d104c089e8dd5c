#include "desktop/x11/x_tree.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <utility>

#include "desktop/x11/stacking_list.h"

namespace desktop {
namespace {

Rect OuterFrame(int x, int y, int width, int height, int border) {
  return {x, y, width + 2 * border, height + 2 * border};
}

}  // namespace

XWindowTree::XWindowTree(std::shared_ptr<XConnection> connection)
    : connection_(std::move(connection)),
      display_(connection_->display()),
      root_(connection_->root()) {
  connection_->Listen(this);
  ReadTree();
}

XWindowTree::~XWindowTree() {
  connection_->Forget(this);
}

bool XWindowTree::Poll(const std::string&) {
  if (reread_ && !connection_->lost()) ReadTree();
  if (!changed_ || connection_->lost()) return false;
  changed_ = false;
  TellStack();
  Publish();
  return true;
}

// Reads every child of the root afresh. The events queued so far are taken first by the other
// roles alone: the tree read after them tells all they said of the root's children.
void XWindowTree::ReadTree() {
  reread_ = false;
  connection_->Drain(this);
  changed_ = true;
  tops_.clear();
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (connection_->lost() ||
      !XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) {
    return;
  }
  for (unsigned int i = 0; i < count; ++i) {
    TopLevel top;
    top.id = children[i];
    if (Describe(top)) tops_.push_back(top);  // bottom first, as the server lists them
  }
  if (children != nullptr) XFree(children);
}

// Reads a window's geometry, state, class and title; false when it has gone.
bool XWindowTree::Describe(TopLevel& top) {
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
std::string XWindowTree::Title(Window window) {
  std::string title = WindowName(display_, window);
  if (!title.empty()) return title;
  Window parent = 0;
  for (const Window child : Children(display_, window, &parent)) {
    if (title.empty()) title = WindowName(display_, child);
  }
  return title;
}

XWindowTree::TopLevel* XWindowTree::Find(Window id) {
  for (TopLevel& top : tops_) {
    if (top.id == id) return &top;
  }
  return nullptr;
}

// Moves a window in the stack to index place of the stack without it.
void XWindowTree::Restack(TopLevel* top, size_t place) {
  const TopLevel moved = *top;
  tops_.erase(tops_.begin() + static_cast<ptrdiff_t>(IndexOf(top)));
  tops_.insert(tops_.begin() + static_cast<ptrdiff_t>(std::min(place, tops_.size())), moved);
}

void XWindowTree::Handle(const XEvent& event) {
  if (reread_) return;  // the tree is read again before anything else is taken
  // Only the root's children: a client's own structure events are the stacking list's.
  if (event.type < CreateNotify || event.type > CirculateNotify || event.xany.window != root_) {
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
    default:
      return;
  }
  changed_ = true;
}

// The window the event is about, or null after asking for a new read: we missed its arrival.
XWindowTree::TopLevel* XWindowTree::Known(Window id) {
  TopLevel* top = Find(id);
  if (top == nullptr) reread_ = true;
  return top;
}

void XWindowTree::OnCreate(const XCreateWindowEvent& event) {
  if (event.parent != root_ || Find(event.window) != nullptr) return;
  TopLevel top;
  top.id = event.window;
  top.frame = OuterFrame(event.x, event.y, event.width, event.height, event.border_width);
  tops_.push_back(top);  // a new window is created on top of its siblings
}

void XWindowTree::Remove(Window id) {
  if (TopLevel* top = Find(id)) tops_.erase(tops_.begin() + static_cast<ptrdiff_t>(IndexOf(top)));
}

void XWindowTree::OnMap(Window id) {
  TopLevel* top = Known(id);
  if (top == nullptr) return;
  if (!Describe(*top)) {
    reread_ = true;  // mapped and gone already: its destruction is on its way
    return;
  }
  top->mapped = true;
}

void XWindowTree::OnConfigure(const XConfigureEvent& event) {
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

void XWindowTree::OnReparent(const XReparentEvent& event) {
  if (event.parent != root_) {
    Remove(event.window);
    return;
  }
  if (Find(event.window) != nullptr) return;
  TopLevel top;
  top.id = event.window;
  if (Describe(top)) tops_.push_back(top);  // a reparented window goes on top
}

// Tells the other roles how the root's children stack (the sink keeps a window of its own in
// its place).
void XWindowTree::TellStack() {
  stack_.clear();
  for (const TopLevel& top : tops_) stack_.push_back({top.id, top.mapped && !top.inputOnly});
  connection_->Restacked(stack_);
}

void XWindowTree::Publish() {
  windows_.clear();
  for (auto top = tops_.rbegin(); top != tops_.rend(); ++top) {
    if (!top->mapped || top->inputOnly || top->frame.Empty()) continue;
    if (!top->described && !Describe(*top)) continue;
    if (top->desktop) continue;
    windows_.push_back(WindowSlotOf(top->id, top->frame, top->title));
  }
}

}  // namespace desktop
