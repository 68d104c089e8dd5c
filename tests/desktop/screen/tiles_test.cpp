/*
 * Checks that marked rectangles come back as runs of whole tiles, joined along a row and clipped
 * to the picture, and that marking everything and clearing work.
 */
#include "desktop/screen/tiles.h"

#include <gtest/gtest.h>

namespace {

using desktop::Rect;
using desktop::TileSet;

// Order counts too, so the expected runs are listed top to bottom, then left to right; with both
// ends given, std::equal returns false on differing lengths.
bool SameRects(const std::vector<Rect>& a, const std::vector<Rect>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Rect& p, const Rect& q) {
    return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
  });
}

// A 100 x 40 picture: tiles of 32 x 16, the last column 4 wide and the last row 8 high.
TEST(TileSet, RunsCoverTheMarksClippedToThePicture) {
  struct Case {
    const char* what;
    std::vector<Rect> marks;
    std::vector<Rect> wanted;
  };
  // The mark reaching in from outside spans y 30 to 79, so it touches the rows at 16 and 32, which
  // stay two runs because rows are not joined downwards.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one pixel", {{40, 20, 1, 1}}, {{32, 16, 32, 16}}},
      {"neighbours join", {{0, 0, 1, 1}, {33, 0, 1, 1}}, {{0, 0, 64, 16}}},
      {"a gap keeps them apart", {{0, 0, 1, 1}, {70, 0, 1, 1}}, {{0, 0, 32, 16}, {64, 0, 32, 16}}},
      {"the corner tile is clipped", {{99, 39, 1, 1}}, {{96, 32, 4, 8}}},
      {"outside the picture", {{-50, -50, 10, 10}, {100, 0, 5, 5}}, {}},
      {"reaching in from outside", {{-10, 30, 20, 50}}, {{0, 16, 32, 16}, {0, 32, 32, 8}}},
      {"the whole row", {{0, 17, 100, 1}}, {{0, 16, 100, 16}}},
  };
  for (const Case& c : cases) {
    // A new set for each case keeps earlier marks out.
    TileSet tiles(100, 40);
    for (const Rect& mark : c.marks) tiles.Mark(mark);
    EXPECT_EQ(tiles.Any(), !c.wanted.empty()) << c.what;
    EXPECT_TRUE(SameRects(tiles.Runs(), c.wanted)) << c.what;
  }
}

TEST(TileSet, AllAndClear) {
  TileSet tiles(100, 40);
  tiles.MarkAll();
  EXPECT_TRUE(SameRects(tiles.Runs(), {{0, 0, 100, 16}, {0, 16, 100, 16}, {0, 32, 100, 8}}));
  tiles.Mark({5, 5, 1, 1});  // marked twice: still marked once
  tiles.Clear();
  EXPECT_FALSE(tiles.Any());
  EXPECT_TRUE(tiles.Runs().empty());
}

}  // namespace
