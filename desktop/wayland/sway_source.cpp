/*
 * Turns the windows read over sway's socket into one screen's list, scaled to its pixels. Poll
 * rebuilds the list only when the socket's change count or the output differs from the last time,
 * and returns true on the first call or when the new list differs from the one kept.
 */
#include "desktop/wayland/sway_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace desktop {

std::string SwaySource::OutputOf(const std::string& output) const {
  if (!output.empty()) return output;
  const std::vector<std::string> outputs = socket_->windows().Outputs();
  // With several outputs nothing tells which is meant, so the name stays empty.
  return outputs.size() == 1 ? outputs[0] : std::string();
}

bool SwaySource::Poll(const std::string& output) {
  bool changed = !polled_;
  polled_ = true;
  const std::string shownOn = OutputOf(output);
  if (socket_->changes() == changes_ && shownOn == output_) return changed;
  changes_ = socket_->changes();
  output_ = shownOn;
  std::vector<host::WindowSlot> windows = socket_->windows().WindowsOn(output_);
  for (host::WindowSlot& window : windows) {
    const auto scaled = [&](int16_t value) {
      // Held to 16 bits: 20000 at scale 2 would be 40000 and becomes 32767 instead of wrapping to
      // a negative value.
      return static_cast<int16_t>(std::clamp(value * scale_, INT16_MIN, INT16_MAX));
    };
    window.x = scaled(window.x);
    window.y = scaled(window.y);
    window.width = scaled(window.width);
    window.height = scaled(window.height);
  }
  const auto same = [](const host::WindowSlot& a, const host::WindowSlot& b) {
    return a.id == b.id && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           std::strcmp(a.title, b.title) == 0;
  };
  if (!std::equal(windows.begin(), windows.end(), windows_.begin(), windows_.end(), same)) {
    windows_ = std::move(windows);
    changed = true;
  }
  return changed;
}

}  // namespace desktop
