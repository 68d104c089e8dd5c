#include "desktop/wayland/damage_boxes.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace desktop {
namespace {

Rect Span(const Rect& a, const Rect& b) {
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

int64_t AreaOf(const Rect& r) {
  return static_cast<int64_t>(r.width) * r.height;
}

Rect Widened(const Rect& r, int by) {
  return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

}  // namespace

void DamageBoxes::Add(const Rect& area) {
  if (area.Empty()) return;
  int nearest = -1;
  int64_t growth = std::numeric_limits<int64_t>::max();
  for (int i = 0; i < count_; ++i) {
    const int64_t more = AreaOf(Span(boxes_[i], area)) - AreaOf(boxes_[i]);
    if (more == 0) return;  // already inside
    if (more < growth && !Intersect(Widened(boxes_[i], kNear), area).Empty()) {
      nearest = i;
      growth = more;
    }
  }
  if (nearest >= 0) {
    Join(nearest, area);
    return;
  }
  // A box of its own; one too many, and the two that cost least together become one.
  boxes_[count_++] = area;
  if (count_ <= kMost) return;
  int first = 0, second = 1;
  int64_t cost = std::numeric_limits<int64_t>::max();
  for (int i = 0; i < count_; ++i) {
    for (int j = i + 1; j < count_; ++j) {
      const int64_t more =
          AreaOf(Span(boxes_[i], boxes_[j])) - AreaOf(boxes_[i]) - AreaOf(boxes_[j]);
      if (more < cost) {
        first = i;
        second = j;
        cost = more;
      }
    }
  }
  const Rect taken = boxes_[second];
  boxes_[second] = boxes_[--count_];
  Join(first, taken);
}

// Grows box `into` by area, and folds into it every box it then overlaps.
void DamageBoxes::Join(int into, const Rect& area) {
  Rect grown = Span(boxes_[into], area);
  for (int i = count_ - 1; i >= 0; --i) {
    if (i == into || Intersect(grown, boxes_[i]).Empty()) continue;
    grown = Span(grown, boxes_[i]);
    boxes_[i] = boxes_[--count_];
    if (into == count_) into = i;  // the last box moved into the slot of the folded one
    i = count_;                    // the grown box may now reach boxes already passed
  }
  boxes_[into] = grown;
}

}  // namespace desktop
