#include "desktop/x11/x_desktop.h"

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

}  // namespace desktop
