// SpawnStar with scripted draws: where the star lands, which attempts are thrown away, and the
// speed class for every WARP.
#include "starfield/star_spawn.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/starfield/star_field_fixture.h"

namespace {

class SpawnStarTest : public StarFieldFixture {
 protected:
  // One star set up with its placement scripted, then marked so that what SpawnStar leaves
  // alone can be seen.
  StarRecord& Prepared() {
    SetUpField(1, {179, 89, 0, 0, 0, 0, 3, 0});
    StarRecord& star = field_.stars[0];
    star.headX = 77;
    star.headY = 88;
    star.trailX = 1;
    star.trailY = 2;
    star.drawn = 1;
    return star;
  }
};

struct SpawnCase {
  std::string name;
  std::vector<int32_t> draws;  // every draw SpawnStar must take, in order
  int32_t x, y, z;
  int32_t speedClass;
};

TEST_F(SpawnStarTest, PlacesTheStarAsTheDrawsSay) {
  const std::vector<SpawnCase> cases = {
      {"straight ahead", {179, 89, 0, 0, 0, 0, 3}, 1, 1, 46226, 5},
      {"jittered", {179, 89, 10, 20, 30, 0, 3}, 11, 21, 46256, 5},
      // a = 359, e = 359: x = -642 + 642 and y = -645 + 645, so no d6 before the next d1.
      {"on the depth axis", {178, 88, 641, 644, 0, 179, 89, 0, 0, 0, 0, 3}, 1, 1, 46226, 5},
      {"elevation 90 is never kept",
       {179, 179, 0, 0, 0, 0, 179, 89, 0, 0, 0, 0, 3},
       1,
       1,
       46226,
       5},
      {"elevation 89 kept for d6 mod 215 of 1", {179, 178, 0, 0, 0, 216, 0}, 1, 46011, 646, 2},
      {"elevation 89 dropped for 2",
       {179, 178, 0, 0, 0, 2, 179, 89, 0, 0, 0, 0, 3},
       1,
       1,
       46226,
       5},
      {"elevation 0 dropped for 214",
       {179, 89, 0, 0, 0, 214, 179, 89, 5, 5, 5, 213, 4},
       6,
       6,
       46231,
       6},
  };
  for (const SpawnCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDraws script;
    for (int32_t d : c.draws) script.Add({d});
    StarRecord& star = Prepared();
    SavedSegment* segment = star.segment;
    field_.draws = script.Source();
    SpawnStar(field_, 0);
    EXPECT_EQ(script.remaining(), 0u);
    EXPECT_EQ(star.x, c.x);
    EXPECT_EQ(star.y, c.y);
    EXPECT_EQ(star.z, c.z);
    EXPECT_EQ(star.speedClass, c.speedClass);
    EXPECT_EQ(star.trailX, 320);
    EXPECT_EQ(star.trailY, 234);
    EXPECT_EQ(star.drawn, 0);
    EXPECT_EQ(star.headX, 77);
    EXPECT_EQ(star.headY, 88);
    EXPECT_EQ(star.segment, segment);
    TearDownStarField(field_);
    ::StopAnimation(surface_, noParts_);
    field_.draws = draws_.Source();
  }
}

TEST_F(SpawnStarTest, SpeedClassRunsFromTwoToWarpPlusOne) {
  struct WarpCase {
    uint8_t warp;
    int32_t d7;
    int32_t speedClass;
  };
  // WARP 0 counts as 1; WARP 9 reaches class 10, which the tables hold.
  const std::vector<WarpCase> cases = {{1, 0, 2},  {1, 12345, 2}, {5, 4, 6}, {5, 5, 2},
                                       {8, 7, 9},  {8, 8, 2},     {0, 0, 2}, {0, 999, 2},
                                       {9, 8, 10}, {9, 9, 2}};
  StarRecord& star = Prepared();
  for (const WarpCase& c : cases) {
    settings_.WARP = c.warp;
    ScriptedDraws script{179, 89, 0, 0, 0, 0, c.d7};
    field_.draws = script.Source();
    SpawnStar(field_, 0);
    EXPECT_EQ(star.speedClass, c.speedClass) << "WARP " << int{c.warp} << " d7 " << c.d7;
    EXPECT_EQ(script.remaining(), 0u);
  }
}

}  // namespace
