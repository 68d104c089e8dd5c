// The window source of a sway session: the windows its IPC socket tells (sway_socket.h), those
// of the output the screen shows on, in the screen's pixels (sway tells logical ones: on an
// output of scale 2 each is two of the screen's).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/mirror/window_source.h"
#include "desktop/wayland/sway_socket.h"

namespace desktop {

class SwaySource final : public WindowSource {
 public:
  SwaySource(std::shared_ptr<SwaySocket> socket, int scale)
      : socket_(std::move(socket)), scale_(scale) {}

  // output empty (the surface was not shown yet, or the compositor names no outputs): the one
  // output sway has, if it has one.
  bool Poll(const std::string& output) override;
  const std::vector<host::WindowSlot>& windows() const override { return windows_; }

 private:
  std::string OutputOf(const std::string& output) const;

  std::shared_ptr<SwaySocket> socket_;
  int scale_;
  unsigned changes_ = 0;  // the socket's count when last looked at
  std::string output_;    // the output whose windows windows_ holds
  std::vector<host::WindowSlot> windows_;
  bool polled_ = false;
};

}  // namespace desktop
