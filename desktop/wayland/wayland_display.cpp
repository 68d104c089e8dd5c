/*
 * Finds a compositor by connecting to it: a name set in WAYLAND_DISPLAY is the sole candidate,
 * otherwise the sockets in the runtime directory are tried in turn.
 */
#include "desktop/wayland/wayland_display.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace desktop {
namespace {

bool Answers(const std::string& name) {
  wl_display* display = wl_display_connect(name.c_str());
  if (display == nullptr) return false;
  // Connecting shows only that a socket listens; the roundtrip waits until the compositor replies,
  // and is negative on failure.
  const bool answers = wl_display_roundtrip(display) >= 0;
  wl_display_disconnect(display);
  return answers;
}

}  // namespace

std::string AnsweringWaylandDisplay() {
  const char* named = std::getenv("WAYLAND_DISPLAY");
  if (named != nullptr && named[0] != '\0') return Answers(named) ? named : "";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return "";
  std::vector<std::string> sockets;
  std::error_code error;
  // A directory that cannot be opened gives no entries, so the result is empty.
  for (const auto& entry : std::filesystem::directory_iterator(runtime, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("wayland-", 0) == 0 && !name.ends_with(".lock") && entry.is_socket(error)) {
      sockets.push_back(name);
    }
  }
  // Directory order is unspecified; compared as text, wayland-10 comes before wayland-2.
  std::sort(sockets.begin(), sockets.end());
  for (const std::string& name : sockets) {
    if (Answers(name)) return name;
  }
  return "";
}

}  // namespace desktop
