// UpdateStarField on a 640 x 469 drawing area (centre (320, 234), focal length 556 at ZOOM 30),
// FRAMES 20: moves, projections, bands, leaving the volume or the area, retired stars, and the
// drifting rotation rates.
#include "starfield/frame_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/starfield/star_field_fixture.h"

namespace {

using FrameUpdateTest = StarFieldFixture;

// The fields from movedZ on are the values expected after one frame; w is the star's speed class.
struct DrawnCase {
  std::string name;
  int32_t x, y, z, w;  // before the frame
  int32_t movedZ;
  int32_t headX, headY, trailX, trailY;
  int32_t band;
};

// The first star moves from 10000 to 9402, so its head is at 320 + 5000 * 556 / 9402 = 615 and 234
// - 177 = 57; rounding down instead of towards zero would give row 56. In the third case the trail
// end lies at depth 2, hence column 320 + 20 * 556 / 2 = 5880.
TEST_F(FrameUpdateTest, MovesProjectsAndDrawsInTheBandOfItsDepth) {
  const std::vector<DrawnCase> cases = {
      {"y truncated towards zero", 5000, -3000, 10000, 4, 9402, 615, 57, 658, 31, 12},
      {"left of centre", -7000, 0, 20000, 6, 19103, 117, 234, 83, 234, 9},
      {"trail end far outside", 20, 10, 600, 2, 301, 356, 252, 5880, 3014, 15},
      {"trail end behind the viewer stays", 20, 10, 450, 2, 151, 393, 270, 320, 234, 15},
  };
  for (const DrawnCase& c : cases) {
    SCOPED_TRACE(c.name);
    StarRecord& star = PlaceOne(c.x, c.y, c.z, c.w);
    UpdateStarField(field_);
    EXPECT_EQ(star.x, c.x);
    EXPECT_EQ(star.y, c.y);
    EXPECT_EQ(star.z, c.movedZ);
    EXPECT_EQ(star.headX, c.headX);
    EXPECT_EQ(star.headY, c.headY);
    EXPECT_EQ(star.trailX, c.trailX);
    EXPECT_EQ(star.trailY, c.trailY);
    EXPECT_EQ(star.drawn, 1);
    EXPECT_EQ(DepthBand(star.z), c.band);
    EXPECT_EQ(star.segment->startX, c.headX);
    EXPECT_EQ(star.segment->startY, c.headY);
    // The segment takes one pixel per step along its longer axis, both ends included: from (615,
    // 57) to (658, 31) that is 43 + 1 = 44.
    EXPECT_EQ(star.segment->count,
              std::max(std::abs(c.trailX - c.headX), std::abs(c.trailY - c.headY)) + 1);
    EXPECT_EQ(Pixel(c.headX, c.headY), BandPen(c.band));
    // The field is taken down after every case, which must also restore the screen before the next
    // star is placed.
    TearDownStarField(field_);
    EXPECT_TRUE(machine_.LiveEqualsReference());
    ::StopAnimation(surface_, noParts_);
  }
}

// The head moves to depth 450 - 299 = 151, and the trail end one more move ahead would be at -148.
// It cannot be projected there, so the old end point stays in use.
TEST_F(FrameUpdateTest, TheTrailEndIsKeptWhileItWouldBeBehindTheViewer) {
  StarRecord& star = PlaceOne(20, 10, 450, 2);
  star.trailX = 400;
  star.trailY = 300;
  UpdateStarField(field_);
  EXPECT_EQ(star.trailX, 400);
  EXPECT_EQ(star.trailY, 300);
  EXPECT_EQ(star.segment->count, 31);  // (393, 270) to (400, 300)
}

struct LeavingCase {
  std::string name;
  int32_t x, y, z, w;
  bool projected;  // the head is computed before the star leaves
};

// The volume is checked before the projection and the area after it. For the edge cases the depth
// becomes 10000: x -5756 gives column 0 and x 5756 gives column 640, and both count as outside.
// Likewise rows 0 and 469 are out.
TEST_F(FrameUpdateTest, StarsThatLeaveArePlacedAnewWithoutBeingDrawn) {
  const std::vector<LeavingCase> cases = {
      {"head outside the area", 5000, -3000, 1000, 4, true},
      {"beyond the volume's depth", 100, 100, 47000, 2, false},
      {"behind the viewer", 100, 100, 200, 2, false},
      {"beyond the volume's side", 46341, 0, 20000, 2, false},
      {"column 0", -5756, 0, 10598, 4, true},
      {"row 0", 0, -4209, 10598, 4, true},
      {"column width", 5756, 0, 10598, 4, true},
      {"row height", 0, 4227, 10598, 4, true},
  };
  for (const LeavingCase& c : cases) {
    SCOPED_TRACE(c.name);
    StarRecord& star = PlaceOne(c.x, c.y, c.z, c.w);
    // A marker that tells whether the head was written: stars that leave the volume must keep it.
    star.headX = -99;
    draws_.Add(kPlainSpawn);
    UpdateStarField(field_);
    EXPECT_EQ(draws_.remaining(), 0u);
    EXPECT_EQ(star.x, 1);
    EXPECT_EQ(star.y, 1);
    // The new star stands at its spawn depth, so it has not been moved in the frame that placed
    // it.
    EXPECT_EQ(star.z, 46226);
    EXPECT_EQ(star.drawn, 0);
    EXPECT_EQ(star.segment->count, 0);
    EXPECT_EQ(star.headX != -99, c.projected);
    EXPECT_TRUE(machine_.LiveEqualsReference());
    TearDownStarField(field_);
    ::StopAnimation(surface_, noParts_);
  }
}

// The innermost positions that still count, at depth 10000: x -5755 truncates to -319 and gives
// column 1, where -5756 in the test above gives 0. Columns 1 to 639 and rows 1 to 468 are drawn.
TEST_F(FrameUpdateTest, HeadsNextToTheAreaEdgesAreDrawn) {
  struct EdgeCase {
    int32_t x, y;
    int32_t headX, headY;
  };
  const std::vector<EdgeCase> cases = {
      {-5755, 0, 1, 234}, {5738, 0, 639, 234}, {0, -4208, 320, 1}, {0, 4209, 320, 468}};
  for (const EdgeCase& c : cases) {
    StarRecord& star = PlaceOne(c.x, c.y, 10598, 4);
    UpdateStarField(field_);
    EXPECT_EQ(star.headX, c.headX);
    EXPECT_EQ(star.headY, c.headY);
    EXPECT_EQ(star.drawn, 1);
    EXPECT_EQ(Pixel(c.headX, c.headY), BandPen(DepthBand(10000)));
    TearDownStarField(field_);
    ::StopAnimation(surface_, noParts_);
  }
}

TEST_F(FrameUpdateTest, ADrawnStarThatLeavesIsErased) {
  StarRecord& star = PlaceOne(5000, -3000, 10000, 4);
  UpdateStarField(field_);
  ASSERT_EQ(Pixel(615, 57), BandPen(12));
  // The move takes it to 46402, still past the depth limit, so it is replaced while its streak
  // from the first frame is on the screen.
  star.z = 47000;
  draws_.Add(kPlainSpawn);
  UpdateStarField(field_);
  EXPECT_EQ(star.drawn, 0);
  EXPECT_TRUE(machine_.LiveEqualsReference());
}

// The second move ends at 10000 - 2 * 598 = 8804. The head is then at column 635, further out than
// the old one, so pixel (615, 57) has to be restored.
TEST_F(FrameUpdateTest, RedrawingMovesTheStreak) {
  StarRecord& star = PlaceOne(5000, -3000, 10000, 4);
  UpdateStarField(field_);
  UpdateStarField(field_);
  EXPECT_EQ(star.z, 8804);
  EXPECT_EQ(Pixel(star.headX, star.headY), BandPen(DepthBand(8804)));
  EXPECT_EQ(Pixel(615, 57), surface_.backgroundPen);
}

// Stars beyond starCount are erased and placed anew in the first frame after the count drops, then
// skipped, so they take no draws and do not move until the count grows again.
TEST_F(FrameUpdateTest, RetiredStarsAreErasedOnceAndLeftAlone) {
  // The scripted draws only get the field set up; the positions and speed classes are overwritten
  // right below.
  SetUpField(3, {179, 89, 0, 0, 0, 0, 3, 0, 179, 89, 0, 0, 0, 0, 3, 0, 179, 89, 0, 0, 0, 0, 3, 0});
  const int32_t start[3][4] = {{-7000, 0, 20000, 6}, {5000, -3000, 10000, 4}, {20, 10, 600, 2}};
  for (int i = 0; i < 3; ++i) {
    StarRecord& star = field_.stars[i];
    star.x = start[i][0];
    star.y = start[i][1];
    star.z = start[i][2];
    star.speedClass = start[i][3];
  }
  UpdateStarField(field_);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(field_.stars[i].drawn, 1);

  starCount_ = 1;
  // One placement for each of the two stars retired by the lower count.
  draws_.Add(kPlainSpawn);
  draws_.Add(kPlainSpawn);
  UpdateStarField(field_);
  EXPECT_EQ(draws_.remaining(), 0u);
  EXPECT_EQ(field_.stars[0].z, 18206);
  EXPECT_EQ(Pixel(615, 57), surface_.backgroundPen);
  EXPECT_EQ(Pixel(356, 252), surface_.backgroundPen);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(field_.stars[i].drawn, 0);
    EXPECT_EQ(field_.stars[i].z, 46226);
  }

  UpdateStarField(field_);  // no draws scripted: the retired stars take none
  for (int i = 1; i < 3; ++i) EXPECT_EQ(field_.stars[i].z, 46226);
  EXPECT_EQ(field_.stars[0].z, 17309);

  starCount_ = 0;
  draws_.Add(kPlainSpawn);
  UpdateStarField(field_);
  EXPECT_TRUE(machine_.LiveEqualsReference());

  // Grown again, every star goes on from its placement.
  starCount_ = 3;
  UpdateStarField(field_);
  for (int i = 0; i < 3; ++i) {
    // Each star resumes with a single move of 748, however many frames it sat out.
    EXPECT_EQ(field_.stars[i].z, 46226 - 748);
    EXPECT_EQ(field_.stars[i].drawn, 1);
  }
}

// The second frame erases the old segment and draws the new one under one lock, so two frames with
// one star take two locks.
TEST_F(FrameUpdateTest, EachSegmentTakesTheLayerLockUnlessDoNotLock) {
  for (uint16_t doNotLock : {0, 1}) {
    settings_.DONOTLOCK = doNotLock;
    PlaceOne(5000, -3000, 10000, 4);
    const uint32_t locks = machine_.header().counters.layerLocks;
    UpdateStarField(field_);
    UpdateStarField(field_);
    EXPECT_EQ(machine_.header().counters.layerLocks - locks, doNotLock ? 0u : 2u);
    EXPECT_EQ(Pixel(field_.stars[0].headX, field_.stars[0].headY), BandPen(12));
    TearDownStarField(field_);
    ::StopAnimation(surface_, noParts_);
  }
}

// A screen of this size puts the centre of the area at (960, 529).
class WideFrameUpdate : public StarFieldFixture {
 protected:
  WideFrameUpdate() : StarFieldFixture({1920, 1070, 8, 10, true}) {}
};

// The star moves to depth 40000 and its trail end lies at 38803; the products for x 500 still fit
// in 32 bits.
TEST_F(WideFrameUpdate, ANarrowViewProjectsBeyondThirtyTwoBitProducts) {
  settings_.ZOOM = 1;
  StarRecord& star = PlaceOne(500, 200, 40598, 4);
  ASSERT_EQ(field_.focalLength, 68480);
  UpdateStarField(field_);
  EXPECT_EQ(star.headX, 500 * 68480 / 40000 + 960);
  EXPECT_EQ(star.headY, 200 * 68480 / 40000 + 529);
  EXPECT_EQ(star.trailX, 500 * 68480 / 38803 + 960);
  EXPECT_EQ(star.drawn, 1);

  // 40000 x 68480 leaves the 32-bit range; projected whole, the head lies far to the right.
  star.x = 40000;
  // One move brings this to 46000, inside the volume, so the star is projected and leaves only
  // because its head is outside the area.
  star.z = 46598;
  draws_.Add(kPlainSpawn);
  UpdateStarField(field_);
  EXPECT_EQ(star.headX, static_cast<int32_t>(int64_t{40000} * 68480 / 46000 + 960));
  EXPECT_EQ(star.drawn, 0);
}

// Bands are 2896 deep, counted from depth 5: 2901 is the first depth of band 14, and 5 + 15 * 2896
// = 43445 the first of band 0. Depths below 5 stay in band 15.
TEST(DepthBand, SixteenBandsNearestBrightest) {
  const std::vector<std::pair<int32_t, int32_t>> cases = {{46340, 0}, {43445, 0}, {43444, 1},
                                                          {2901, 14}, {2900, 15}, {5, 15},
                                                          {4, 15},    {1, 15},    {23170, 8}};
  for (auto [z, band] : cases) EXPECT_EQ(DepthBand(z), band) << "depth " << z;
}

class RotationTest : public StarFieldFixture {
 protected:
  // The field has no stars, so the scripted draws can only go to the rotation rates.
  void SetUpRotation(uint8_t frames) {
    settings_.ROTATE = 1;
    settings_.FRAMES = frames;
    SetUpField(0, {});
  }
};

// The tick counts to FRAMES and restarts at 0 on the frame that draws, in the order roll, yaw,
// pitch. The new changes are added in that same frame, so rates that start at 0 end equal to them.
TEST_F(RotationTest, ChangesAreDrawnEveryFramesthFrame) {
  SetUpRotation(20);
  for (int frame = 1; frame < 20; ++frame) {
    UpdateStarField(field_);
    EXPECT_EQ(field_.rotationTick, frame);
    EXPECT_EQ(field_.rollSpeed, 0.0);
  }
  draws_.Add({4, 0, 2});
  UpdateStarField(field_);
  EXPECT_EQ(draws_.remaining(), 0u);
  EXPECT_EQ(field_.rotationTick, 0);
  EXPECT_DOUBLE_EQ(field_.rollChange, 0.00075);
  EXPECT_DOUBLE_EQ(field_.yawChange, -0.0001);
  EXPECT_DOUBLE_EQ(field_.pitchChange, 0.0001);
  EXPECT_DOUBLE_EQ(field_.rollSpeed, 0.00075);
  EXPECT_DOUBLE_EQ(field_.yawSpeed, -0.0001);
  EXPECT_DOUBLE_EQ(field_.pitchSpeed, 0.0001);
}

// Each change is (draw % 5 - 1) times a step, so it runs from -1 to 3 steps and replaces the
// previous one. Setting the tick to 19 makes every call a drawing one.
TEST_F(RotationTest, ChangeValuesAtTwentyFrames) {
  SetUpRotation(20);
  for (int32_t d = 0; d < 5; ++d) {
    field_.rotationTick = 19;
    draws_.Add({d + 5, d, d + 10});  // only the remainder by 5 counts
    UpdateRotationRates(field_);
    EXPECT_DOUBLE_EQ(field_.rollChange, (d - 1) * 0.00025) << d;
    EXPECT_DOUBLE_EQ(field_.yawChange, (d - 1) * 0.0001) << d;
    EXPECT_DOUBLE_EQ(field_.pitchChange, (d - 1) * 0.0001) << d;
  }
}

// The first changes come on frame 20 and are then added every frame, 61 times in 80 frames. Pitch
// is the slowest, at -0.0001 a frame: three rounds would reach only -0.0041, short of its bound of
// -0.005.
TEST_F(RotationTest, RatesAreClampedToTheirBounds) {
  SetUpRotation(20);
  for (int second = 0; second < 4; ++second) {
    draws_.Add({4, 4, 0});
    for (int frame = 0; frame < 20; ++frame) UpdateRotationRates(field_);
  }
  EXPECT_EQ(field_.rollSpeed, 0.4 / 20);
  EXPECT_EQ(field_.yawSpeed, 0.1 / 20);
  EXPECT_EQ(field_.pitchSpeed, -0.1 / 20);
}

// Roll gains 0.3 a frame here, so the second frame would reach 0.6 and is held at 0.4.
TEST_F(RotationTest, AtOneFrameASecondEveryFrameDrawsChanges) {
  SetUpRotation(1);
  draws_.Add({4, 4, 4, 4, 4, 4});
  UpdateStarField(field_);
  EXPECT_DOUBLE_EQ(field_.rollSpeed, 0.3);
  UpdateStarField(field_);
  EXPECT_EQ(draws_.remaining(), 0u);
  EXPECT_EQ(field_.rollSpeed, 0.4);
  EXPECT_EQ(field_.yawSpeed, 0.1);
}

// With FRAMES 1 every frame would draw if rotation were on, so the empty script shows that nothing
// is drawn.
TEST_F(RotationTest, NoRotationTakesNoDrawsAndKeepsTheTick) {
  settings_.FRAMES = 1;
  SetUpField(0, {});
  field_.rotationTick = 0;
  for (int frame = 0; frame < 5; ++frame) UpdateStarField(field_);
  EXPECT_EQ(field_.rotationTick, 0);
  EXPECT_EQ(field_.rollChange, 0.0);
}

// The star moves first, by 299, and is then turned. Each turn works on the truncated result of the
// one before, so another order would give other coordinates.
TEST_F(RotationTest, TurnsYawThenPitchThenRollFromTheValuesBefore) {
  settings_.ROTATE = 1;
  StarRecord& star = PlaceOne(1000, 2000, 30000, 2);
  field_.yawSpeed = 0.003;
  field_.pitchSpeed = -0.004;
  field_.rollSpeed = 0.01;
  UpdateStarField(field_);

  double x = 1000, y = 2000, z = 30000 - 299;
  // Both new values are computed before either is stored; storing a first would feed the turned
  // value into b.
  auto turn = [](double& a, double& b, double rate) {
    const double newA = std::trunc(a * std::cos(rate) - b * std::sin(rate));
    const double newB = std::trunc(b * std::cos(rate) + a * std::sin(rate));
    a = newA;
    b = newB;
  };
  turn(x, z, 0.003);
  turn(y, z, -0.004);
  turn(x, y, 0.01);
  EXPECT_EQ(star.x, static_cast<int32_t>(x));
  EXPECT_EQ(star.y, static_cast<int32_t>(y));
  EXPECT_EQ(star.z, static_cast<int32_t>(z));
  EXPECT_EQ(star.drawn, 1);
}

}  // namespace
