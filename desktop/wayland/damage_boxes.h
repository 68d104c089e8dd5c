// What one commit tells the compositor it damaged: a few boxes that hold every change of the
// commit tightly. wlroots (sway) redraws an output's damage rectangle by rectangle, but takes
// the bounding box of all of them once there are more than 20 (this frame's and the previous
// one's together): a few tight boxes keep what it redraws to where the changes are, where one
// rectangle per changed tile would have it redraw everything between them.
#pragma once

#include <array>
#include <span>

#include "desktop/screen/geometry.h"

namespace desktop {

class DamageBoxes {
 public:
  // Boxes at most; with the previous commit's, well within wlroots' 20.
  static constexpr int kMost = 4;
  // A change this near a box (in pixels) joins it rather than starting one of its own.
  static constexpr int kNear = 32;

  // Takes in a change: into the near box it grows least, else into a box of its own, the two
  // boxes that cost least together then joined when there would be too many.
  void Add(const Rect& area);
  bool Any() const { return count_ > 0; }
  // The boxes, no two overlapping.
  std::span<const Rect> boxes() const { return {boxes_.data(), static_cast<size_t>(count_)}; }
  void Clear() { count_ = 0; }

 private:
  void Join(int into, const Rect& area);

  std::array<Rect, kMost + 1> boxes_{};  // one more while two are being joined
  int count_ = 0;
};

}  // namespace desktop
