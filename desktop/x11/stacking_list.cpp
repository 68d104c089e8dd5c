/*
 * Turns a window manager's published list into window slots for the mirror, doing the costly reads
 * as late as it can. Events enter through Handle, and Takes sorts them: some make it read the list
 * or a client's description again, others only mark clients stale. Either way changed_ is raised,
 * and the next Poll measures the stale clients and rebuilds windows_ from clients_. Properties,
 * names and geometry are fetched by free helpers that treat a vanished window as an ordinary
 * result.
 */
#include "desktop/x11/stacking_list.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace desktop {
namespace {

// The 32-bit items of a window's property of that type; nullopt when it has none or has gone.
std::optional<std::vector<unsigned long>> Property(Display* display, Window window, Atom property,
                                                   Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format,
                         &count, &after, &data) != Success) {
    return std::nullopt;
  }
  std::optional<std::vector<unsigned long>> items;
  // A property that is absent or of another type still returns Success, with a different actual
  // type and no items. One of the right type with no items gives an empty vector instead of
  // nullopt, a difference ListedIds relies on. Xlib hands 32-bit items over as longs, hence the
  // pointer type.
  if (actualType == type && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.emplace(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

std::vector<unsigned long> Items(Display* display, Window window, Atom property, Atom type) {
  return Property(display, window, property, type).value_or(std::vector<unsigned long>());
}

bool HasType(Display* display, Window window, Atom wanted) {
  const std::vector<unsigned long> types =
      Items(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM);
  return std::find(types.begin(), types.end(), wanted) != types.end();
}

// The window the structure event is about (not the one it was reported on), or 0.
Window Subject(const XEvent& event) {
  switch (event.type) {
    case ConfigureNotify:
      return event.xconfigure.window;
    case MapNotify:
      return event.xmap.window;
    case UnmapNotify:
      return event.xunmap.window;
    case ReparentNotify:
      return event.xreparent.window;
    case GravityNotify:
      return event.xgravity.window;
    case CirculateNotify:
      return event.xcirculate.window;
    case DestroyNotify:
      return event.xdestroywindow.window;
    default:
      return 0;
  }
}

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536.
int16_t Clamp16(long value) {
  return static_cast<int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

std::vector<Window> Children(Display* display, Window window, Window* parent) {
  Window rootReturn = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> list;
  // On failure *parent is left untouched, so a caller that reads it must set it to 0 beforehand.
  if (!XQueryTree(display, window, &rootReturn, parent, &children, &count)) return list;
  list.assign(children, children + count);
  if (children != nullptr) XFree(children);
  return list;
}

std::string WindowName(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  std::string name;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256,
                         False, utf8, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && type == utf8 && format == 8) {
    name.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  char* text = nullptr;
  // The older name is requested only when the first gave nothing, an empty _NET_WM_NAME included.
  if (name.empty() && XFetchName(display, window, &text) && text != nullptr) name = text;
  if (text != nullptr) XFree(text);
  return name;
}

host::WindowSlot WindowSlotOf(Window id, const Rect& frame, const std::string& title) {
  host::WindowSlot slot;
  slot.used = 1;
  slot.id = static_cast<int32_t>(id);
  slot.x = Clamp16(frame.x);
  slot.y = Clamp16(frame.y);
  slot.width = Clamp16(frame.width);
  slot.height = Clamp16(frame.height);
  // copy adds no terminator and stops one byte short of the field, so the last byte keeps the
  // value it had when the slot was made.
  title.copy(slot.title, sizeof(slot.title) - 1);
  return slot;
}

bool IsDesktopWindow(Display* display, Window window) {
  const Atom desktop = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  if (HasType(display, window, desktop)) return true;
  Window parent = 0;
  for (const Window child : Children(display, window, &parent)) {
    if (HasType(display, child, desktop)) return true;
  }
  return false;
}

StackingList::StackingList(std::shared_ptr<XConnection> connection)
    : connection_(std::move(connection)),
      display_(connection_->display()),
      root_(connection_->root()),
      check_(XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False)),
      list_(XInternAtom(display_, "_NET_CLIENT_LIST_STACKING", False)),
      extents_(XInternAtom(display_, "_NET_FRAME_EXTENTS", False)),
      type_(XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False)),
      typeDesktop_(XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DESKTOP", False)),
      name_(XInternAtom(display_, "_NET_WM_NAME", False)) {
  connection_->Listen(this);
  Read();
}

StackingList::~StackingList() {
  connection_->Forget(this);
  for (const Client& client : clients_) connection_->SelectInput(client.id, this, 0);
  if (manager_ != 0) connection_->SelectInput(manager_, this, 0);
}

bool StackingList::Poll(const std::string&) {
  // The flag is lowered before anything is read, and a false return leaves windows_ as the last
  // rebuild made it. changed_ starts out true, so the first Poll builds the list without waiting
  // for an event.
  if (!std::exchange(changed_, false) || connection_->lost()) return false;
  windows_.clear();
  // clients_ runs bottom first and windows_ front first, hence the backward walk: A, B, C becomes
  // C, B, A.
  for (auto client = clients_.rbegin(); client != clients_.rend(); ++client) {
    // Geometry waits until here so that a burst of moves between two polls costs one read per
    // client.
    if (client->stale) ReadGeometry(*client);
    if (!client->shows || client->desktop || client->frame.Empty()) continue;
    windows_.push_back(WindowSlotOf(client->id, client->frame, client->title));
  }
  return true;
}

// A manager that went away may leave its properties behind: its check window, which names
// itself, tells that it still runs.
bool StackingList::ManagerAlive() {
  const std::vector<unsigned long> named = Items(display_, root_, check_, XA_WINDOW);
  if (named.size() != 1) return false;
  const std::vector<unsigned long> self = Items(display_, named[0], check_, XA_WINDOW);
  if (self.size() != 1 || self[0] != named[0]) return false;
  manager_ = named[0];
  return true;
}

std::vector<Window> StackingList::ListedIds() {
  const std::optional<std::vector<unsigned long>> ids = Property(display_, root_, list_, XA_WINDOW);
  // This can withdraw the offer but never make it. An empty list keeps the offer standing, with no
  // windows.
  offered_ = offered_ && ids.has_value();
  if (!ids) return {};
  return {ids->begin(), ids->end()};
}

void StackingList::Read() {
  offered_ = ManagerAlive();
  if (offered_) {
    connection_->SelectInput(manager_, this,
                             StructureNotifyMask);  // its end: the list goes with it
    ReadList(true);
  }
  // Tested again rather than as an else, because ReadList may have withdrawn the offer through
  // ListedIds.
  if (!offered_) {
    for (const Client& client : clients_) connection_->SelectInput(client.id, this, 0);
    clients_.clear();
  }
}

// Rebuilds clients_ in the order of the new list, so a mere restacking is picked up too. With A, B
// known and B, C listed, B is copied with its state, C is described and A's events are given up.
// clients_ must stay whole until the final move, since Find points into it and the second loop
// looks there for clients that left.
void StackingList::ReadList(bool anew) {
  const std::vector<Window> ids = ListedIds();
  std::vector<Client> listed;
  for (const Window id : ids) {
    Client* known = Find(id);
    if (known != nullptr && !anew) {
      listed.push_back(*known);
      continue;
    }
    Client client;
    client.id = id;
    Describe(client);
    listed.push_back(client);
  }
  for (const Client& client : clients_) {
    if (std::find(ids.begin(), ids.end(), client.id) == ids.end()) {
      connection_->SelectInput(client.id, this, 0);
    }
  }
  clients_ = std::move(listed);
}

// Reads what changes seldom (the frame that holds it, its type and name) and asks for its events.
void StackingList::Describe(Client& client) {
  // Events are asked for before the reads, so a change made after a value was read is still
  // reported.
  connection_->SelectInput(client.id, this, PropertyChangeMask | StructureNotifyMask);
  Window window = client.id;
  // Climbs to the root's direct child: a client inside frame F ends with F as top, an unframed one
  // with itself. parent is set to 0 on each pass so that a failed query ends the climb.
  while (true) {
    Window parent = 0;
    Children(display_, window, &parent);
    if (parent == 0 || parent == root_) break;
    window = parent;
  }
  client.top = window;
  client.desktop = HasType(display_, client.id, typeDesktop_);
  client.title = WindowName(display_, client.id);
  client.stale = true;
}

// The client's outer corner on the root and its size, borders included, grown by the extents
// of the frame the manager drew round it.
void StackingList::ReadGeometry(Client& client) {
  // Cleared even if the read below fails, so a vanished window is not queried again at every poll.
  client.stale = false;
  XWindowAttributes attributes;
  Window child = 0;
  int x = 0, y = 0;
  // A window's origin lies inside its border, so the outer corner is at minus the border width on
  // both axes.
  if (!XGetWindowAttributes(display_, client.id, &attributes) ||
      !XTranslateCoordinates(display_, client.id, root_, -attributes.border_width,
                             -attributes.border_width, &x, &y, &child)) {
    client.shows = false;
    return;
  }
  client.shows = attributes.map_state == IsViewable && attributes.c_class != InputOnly;
  std::vector<unsigned long> extents = Items(display_, client.id, extents_, XA_CARDINAL);
  // Missing extents count as zero, which leaves an undecorated client at its own outer size.
  extents.resize(4, 0);  // left, right, top, bottom
  const long left = static_cast<long>(extents[0]), right = static_cast<long>(extents[1]);
  const long top = static_cast<long>(extents[2]), bottom = static_cast<long>(extents[3]);
  // With width 800, border 1, side extents of 4 and an outer corner at x 100, the frame starts at
  // 96 and is 800 + 2 + 8 = 810 wide.
  const int border = 2 * attributes.border_width;
  client.frame = {static_cast<int>(x - left), static_cast<int>(y - top),
                  static_cast<int>(attributes.width + border + left + right),
                  static_cast<int>(attributes.height + border + top + bottom)};
}

// The pointer holds only until clients_ is next replaced by ReadList or cleared by Read.
StackingList::Client* StackingList::Find(Window id) {
  for (Client& client : clients_) {
    if (client.id == id) return &client;
  }
  return nullptr;
}

void StackingList::MarkFrame(Window top) {
  for (Client& client : clients_) {
    if (client.top == top) client.stale = true;
  }
}

void StackingList::Handle(const XEvent& event) {
  // Takes may send requests, so nothing is handled once the connection is lost.
  if (connection_->lost()) return;
  if (Takes(event)) changed_ = true;
}

// Whether the event may have changed the windows.
bool StackingList::Takes(const XEvent& event) {
  if (event.type == PropertyNotify) {
    const XPropertyEvent& property = event.xproperty;
    if (property.window == root_) {
      if (property.atom == check_) Read();
      if (property.atom == list_ && offered_) ReadList(false);
      return property.atom == check_ || (property.atom == list_ && offered_);
    }
    Client* client = Find(property.window);
    if (client == nullptr) return false;
    if (property.atom == type_ || property.atom == name_ || property.atom == XA_WM_NAME) {
      Describe(*client);
    } else if (property.atom == extents_) {
      client->stale = true;
    } else {
      return false;
    }
    return true;
  }
  const Window subject = Subject(event);
  if (subject == 0 || !offered_) return false;
  // The check window's end means that manager is gone. Read then either finds another one or
  // empties clients_.
  if (event.type == DestroyNotify && subject == manager_) {
    Read();
    return true;
  }
  if (Client* client = Find(subject)) {
    if (event.type == ReparentNotify) {
      Describe(*client);  // into a frame of the manager's, or out of one
    } else {
      // A destroyed client is marked as well: its next geometry read fails, which hides it until
      // the list drops it.
      client->stale = true;
    }
  }
  // A frame that moves carries its client along without changing the client's position inside it,
  // so clients are also matched by top. A subject that matches no client still counts as a change,
  // and costs a rebuild with no extra geometry reads.
  MarkFrame(subject);
  return true;
}

}  // namespace desktop
