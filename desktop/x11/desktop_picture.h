// A file manager's desktop window redirected with Composite (automatically: the server still
// shows it as before), so that its whole picture stays in a pixmap even where other windows
// cover it, for every backdrop that copies from it or reads its icons. A client redirects a
// window once, and a sink that replaces another is made before the other goes: the redirection
// ends with the last holder.
#pragma once

#include <memory>

#include "desktop/x11/x_connection.h"

namespace desktop {

class DesktopPicture {
 public:
  // Null when the window has no picture to name (it went meanwhile).
  static std::shared_ptr<DesktopPicture> Of(::Display* display, Window window);

  DesktopPicture(::Display* display, Window window);
  ~DesktopPicture();
  DesktopPicture(const DesktopPicture&) = delete;
  DesktopPicture& operator=(const DesktopPicture&) = delete;

  Pixmap pixmap() const { return pixmap_; }

 private:
  ::Display* display_;
  Window window_;
  Pixmap pixmap_ = 0;
};

}  // namespace desktop
