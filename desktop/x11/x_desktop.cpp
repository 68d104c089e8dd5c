/*
 * Builds the desktop's roles on a single X connection and lists the screen's monitors.
 * OpenXDesktop opens the connection and shares it with each role. The monitor source compares the
 * connection's count of screen changes with the count it last saw, and asks XMonitors for a fresh
 * list when told to. XDisplayIsXwayland stands apart: it opens a connection of its own and closes
 * it before returning.
 */
#include "desktop/x11/x_desktop.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>

#include "desktop/x11/key_grabs.h"
#include "desktop/x11/x_pixel_sink.h"
#include "desktop/x11/x_windows.h"

namespace desktop {
namespace {

// The monitors, asked for again after the screen's configuration changed.
class XMonitorSource final : public MonitorSource {
 public:
  explicit XMonitorSource(std::shared_ptr<XConnection> connection)
      : connection_(std::move(connection)), seen_(connection_->screenChanges()) {}

  // Takes over the count as it reports, so several changes since the last call come out as one and
  // the next call is false until another is read.
  bool TakeChanged() override {
    if (connection_->lost() || connection_->screenChanges() == seen_) return false;
    seen_ = connection_->screenChanges();
    return true;
  }
  // None left (a root made smaller than its one output's mode turns the output off): the whole
  // root is the one screen, unnamed.
  std::vector<Monitor> Monitors() override {
    std::vector<Monitor> monitors = XMonitors(*connection_);
    if (monitors.empty())
      monitors.push_back({"", {0, 0, connection_->width(), connection_->height()}, true});
    return monitors;
  }

 private:
  std::shared_ptr<XConnection> connection_;
  unsigned seen_;
};

}  // namespace

std::vector<Monitor> XMonitors(const XConnection& connection) {
  std::vector<Monitor> monitors;
  int event = 0, error = 0, major = 0, minor = 0;
  ::Display* display = connection.display();
  // Version 1.5 counts as 105: 1.4 gives 104 and is turned away, 1.6 gives 106 and passes.
  if (!XRRQueryExtension(display, &event, &error) || !XRRQueryVersion(display, &major, &minor) ||
      major * 100 + minor < 105) {
    return monitors;  // before RandR 1.5 there are no monitors to ask for
  }
  int count = 0;
  XRRMonitorInfo* found = XRRGetMonitors(display, connection.root(), True, &count);
  const Rect root{0, 0, connection.width(), connection.height()};
  for (int i = 0; i < count; ++i) {
    Monitor monitor;
    char* name = XGetAtomName(display, found[i].name);
    monitor.name = name != nullptr ? name : "monitor" + std::to_string(i + 1);
    if (name != nullptr) XFree(name);
    // Cut to the root: a monitor 400 wide at x 1800 on a root 1920 wide keeps 120 columns. One
    // wholly outside comes out empty and is dropped below.
    monitor.area = Intersect({found[i].x, found[i].y, found[i].width, found[i].height}, root);
    monitor.primary = found[i].primary != 0;
    if (!monitor.area.Empty()) monitors.push_back(monitor);
  }
  if (found != nullptr) XRRFreeMonitors(found);
  return monitors;
}

bool OpenXDesktop(RealDesktop* desktop, std::string* error) {
  std::shared_ptr<XConnection> connection = XConnection::Open(error);
  if (!connection) return false;
  // The sink first: the window source leaves out the backdrop's windows it finds or makes.
  desktop->connections = {connection};
  desktop->sink = std::make_shared<XPixelSink>(connection);
  desktop->windows = std::make_unique<XWindowSource>(connection);
  desktop->keys = std::make_unique<XKeySource>(connection);
  desktop->monitors = XMonitors(*connection);
  // With no monitors at the start, the list stays empty and no source is made to follow changes.
  if (!desktop->monitors.empty())
    desktop->monitorSource = std::make_shared<XMonitorSource>(connection);
  return true;
}

bool XDisplayIsXwayland() {
  ::Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  int opcode = 0, event = 0, error = 0;
  bool xwayland = XQueryExtension(display, "XWAYLAND", &opcode, &event, &error);
  if (!xwayland && XRRQueryExtension(display, &event, &error)) {
    XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display));
    for (int i = 0; resources != nullptr && i < resources->noutput && !xwayland; ++i) {
      XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
      // Only the first eight characters count, so XWAYLAND0 and XWAYLAND12 both match. The first
      // match ends the loop, after its output info is freed.
      xwayland = output != nullptr && std::strncmp(output->name, "XWAYLAND", 8) == 0;
      if (output != nullptr) XRRFreeOutputInfo(output);
    }
    if (resources != nullptr) XRRFreeScreenResources(resources);
  }
  XCloseDisplay(display);
  return xwayland;
}

}  // namespace desktop
