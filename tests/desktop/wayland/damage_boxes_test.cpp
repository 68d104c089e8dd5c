/*
 * Checks DamageBoxes by adding changed rectangles and comparing the boxes it returns with the
 * changes that went in. A table of small cases pins the exact box count and total area, while a
 * larger run of pseudo-random changes checks properties that hold whatever the grouping. Both go
 * through ExpectCovered, and Area then bounds how much unchanged screen the boxes take in.
 */
#include "desktop/wayland/damage_boxes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using desktop::DamageBoxes;
using desktop::Rect;

// Compares far edges as x + width and y + height, so a change touching the box's border from
// within still counts as inside.
bool Inside(const Rect& area, const Rect& box) {
  return area.x >= box.x && area.y >= box.y && area.x + area.width <= box.x + box.width &&
         area.y + area.height <= box.y + box.height;
}

// Each change lies in a box, no two boxes overlap, and the boxes are at most kMost.
void ExpectCovered(const DamageBoxes& boxes, const std::vector<Rect>& changes, const char* what) {
  const auto all = boxes.boxes();
  EXPECT_LE(all.size(), static_cast<size_t>(DamageBoxes::kMost)) << what;
  for (const Rect& change : changes) {
    if (change.Empty()) continue;
    bool covered = false;
    for (const Rect& box : all) covered = covered || Inside(change, box);
    EXPECT_TRUE(covered) << what << ": " << change.x << "," << change.y;
  }
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) {
      EXPECT_TRUE(desktop::Intersect(all[i], all[j]).Empty()) << what << ": boxes overlap";
    }
  }
}

// Plain summing counts no pixel twice only because the boxes are disjoint, which ExpectCovered
// checks first.
int64_t Area(const DamageBoxes& boxes) {
  int64_t area = 0;
  for (const Rect& box : boxes.boxes()) area += static_cast<int64_t>(box.width) * box.height;
  return area;
}

TEST(DamageBoxes, HoldEveryChangeTightlyInAFewBoxes) {
  struct Case {
    const char* what;
    std::vector<Rect> changes;
    size_t boxes;  // as many boxes as this
    int64_t area;  // of this many pixels in all
  };
  // Areas are those of the bounding boxes: the neighbours span x 10 to 12 and y 10 to 11, so 3 x 2
  // = 6 pixels for two changed ones.
  const Case cases[] = {
      {"nothing", {}, 0, 0},
      {"one pixel is one pixel, not its tile", {{40, 20, 1, 1}}, 1, 1},
      {"a run", {{40, 20, 7, 1}}, 1, 7},
      {"neighbours share a box", {{10, 10, 1, 1}, {12, 11, 1, 1}}, 1, 6},
      {"far apart, a box each", {{0, 0, 1, 1}, {500, 300, 2, 1}}, 2, 3},
      {"inside a box, no growth", {{0, 0, 10, 10}, {3, 3, 2, 2}}, 1, 100},
      {"empty changes are nothing", {{5, 5, 0, 1}, {5, 5, 3, 0}}, 0, 0},
      {"a box grown over another takes it in",
       {{0, 0, 1, 1}, {200, 0, 1, 1}, {100, 0, 1, 1}, {0, 0, 201, 1}},
       1,
       201},
  };
  for (const Case& c : cases) {
    DamageBoxes boxes;
    for (const Rect& change : c.changes) boxes.Add(change);
    ExpectCovered(boxes, c.changes, c.what);
    EXPECT_EQ(boxes.boxes().size(), c.boxes) << c.what;
    EXPECT_EQ(Area(boxes), c.area) << c.what;
    EXPECT_EQ(boxes.Any(), c.boxes > 0) << c.what;
  }
}

TEST(DamageBoxes, ManyScatteredChangesStayWithinTheMostAndAreAllCovered) {
  // A star field's worth of single pixels and short runs over a 1920 x 1080 screen, in no order.
  std::vector<Rect> changes;
  // The fixed seed gives the same changes on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % below);
  };
  // The largest x is 1915 and the longest run 4, so a run ends at column 1919 at most.
  for (int i = 0; i < 5000; ++i) changes.push_back({next(1916), next(1080), 1 + next(4), 1});
  DamageBoxes boxes;
  for (const Rect& change : changes) boxes.Add(change);
  ExpectCovered(boxes, changes, "scattered");
  boxes.Clear();
  EXPECT_FALSE(boxes.Any());
  // Four clusters far apart keep four boxes, each no larger than its cluster.
  changes.clear();
  // Offsets run from 0 to 59, which keeps each cluster within 60 x 60 pixels and gives the area
  // limit below.
  for (const Rect corner : {Rect{0, 0}, Rect{1800, 0}, Rect{0, 1000}, Rect{1800, 1000}}) {
    for (int i = 0; i < 50; ++i)
      changes.push_back({corner.x + next(60), corner.y + next(60), 1, 1});
  }
  for (const Rect& change : changes) boxes.Add(change);
  ExpectCovered(boxes, changes, "clusters");
  EXPECT_EQ(boxes.boxes().size(), 4u);
  EXPECT_LE(Area(boxes), 4 * 60 * 60);
}

}  // namespace
