#include "desktop/x11/x_desktop.h"

#include <X11/extensions/Xrandr.h>

#include <cstring>

#include "desktop/x11/key_grabs.h"
#include "desktop/x11/x_pixel_sink.h"
#include "desktop/x11/x_windows.h"

namespace desktop {

bool OpenXDesktop(RealDesktop* desktop, std::string* error) {
  std::shared_ptr<XConnection> connection = XConnection::Open(error);
  if (!connection) return false;
  // The sink first: the window source leaves out the backdrop's windows it finds or makes.
  desktop->connections = {connection};
  desktop->sink = std::make_shared<XPixelSink>(connection);
  desktop->windows = std::make_unique<XWindowSource>(connection);
  desktop->keys = std::make_unique<XKeySource>(connection);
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
      xwayland = output != nullptr && std::strncmp(output->name, "XWAYLAND", 8) == 0;
      if (output != nullptr) XRRFreeOutputInfo(output);
    }
    if (resources != nullptr) XRRFreeScreenResources(resources);
  }
  XCloseDisplay(display);
  return xwayland;
}

}  // namespace desktop
