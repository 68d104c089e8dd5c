// Set-up and teardown: the trig tables, the projection constants, the per-class tables, the
// first generation of stars, and what a setting that cannot be allocated leaves.
#include "starfield/star_field.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "shell/random.h"
#include "tests/starfield/star_field_fixture.h"

namespace {

using StarFieldSetUp = StarFieldFixture;

// The tables hold 215 times the sine or cosine, cut towards zero: sin 30 is 107.5 and gives 107,
// sin 359 is -3.75 and gives -3, not -4. A field of no stars is enough here, because set-up builds
// the tables whatever the count.
TEST_F(StarFieldSetUp, TrigTablesHoldTruncatedScaledValues) {
  SetUpField(0, {});
  const std::vector<std::pair<int, int>> sines = {{0, 0},    {1, 3},    {30, 107}, {45, 152},
                                                  {60, 186}, {90, 215}, {180, 0},  {270, -215},
                                                  {359, -3}, {181, -3}};
  for (auto [i, value] : sines) EXPECT_EQ(field_.sinTable[i], value) << "sin " << i;
  const std::vector<std::pair<int, int>> cosines = {{0, 215}, {1, 214},    {30, 186}, {89, 3},
                                                    {90, 0},  {180, -215}, {270, 0},  {359, 214}};
  for (auto [j, value] : cosines) EXPECT_EQ(field_.cosTable[j], value) << "cos " << j;
  // The cosine table is the sine table read 90 degrees on, wrapping at 360: cosTable[300] equals
  // sinTable[30], which is 107.
  for (int j = 0; j < 360; ++j) EXPECT_EQ(field_.cosTable[j], field_.sinTable[(j + 90) % 360]);
}

// The focal length is half the width times cosTable[ZOOM] / sinTable[ZOOM], in integers. ZOOM 30
// gives 320 * 186 / 107 = 556 and ZOOM 89 gives 320 * 3 / 214 = 4. The true tangent would give 554
// for ZOOM 30, so these values depend on the truncated tables.
TEST_F(StarFieldSetUp, CentreAndFocalLengthFollowZoom) {
  Attach();
  ASSERT_EQ(surface_.width, 640);
  // The drawing area is 11 rows shorter than the 480-row screen, so the vertical centre is 469 / 2
  // = 234, not 240.
  ASSERT_EQ(surface_.height, 469);
  const std::vector<std::pair<uint8_t, int32_t>> zooms = {
      {30, 556}, {1, 22826}, {60, 184}, {89, 4}};
  settings_.MAX_OBJECTS = 0;
  for (auto [zoom, focalLength] : zooms) {
    settings_.ZOOM = zoom;
    SetUpStarField(field_);
    EXPECT_EQ(field_.centreX, 320);
    EXPECT_EQ(field_.centreY, 234);
    EXPECT_EQ(field_.focalLength, focalLength) << "ZOOM " << int{zoom};
    TearDownStarField(field_);
  }
}

class WideStarFieldSetUp : public StarFieldFixture {
 protected:
  WideStarFieldSetUp() : StarFieldFixture({1920, 1070, 8, 10, true}) {}
};

// Half the width is 960 and half the height 529. The expected 1668 is 960 * 186 / 107, whereas the
// smaller half would give 919.
TEST_F(WideStarFieldSetUp, FocalLengthComesFromTheLargerHalfSide) {
  SetUpField(0, {});
  ASSERT_EQ(surface_.height, 1059);
  EXPECT_EQ(field_.centreX, 960);
  EXPECT_EQ(field_.centreY, 529);
  EXPECT_EQ(field_.focalLength, 1668);
}

struct ClassTableCase {
  uint8_t frames;
  std::array<int32_t, 9> moveDZ;  // classes 1 to 9
};

// The trail length grows with about the square of the class and does not depend on FRAMES. The
// step per frame is trailDZ[w] * 40 / (FRAMES * w), cut towards zero: class 3 at FRAMES 20 moves
// -673 * 40 / 60 = -448. Dividing by the class leaves a speed that rises about linearly with it.
TEST_F(StarFieldSetUp, ClassTablesForFramesOneTwentyAndTwoHundred) {
  Attach();
  settings_.MAX_OBJECTS = 0;
  const std::array<int32_t, 9> trailDZ = {-74,   -299,  -673,  -1197, -1870,
                                          -2693, -3665, -4788, -6059};
  const std::vector<ClassTableCase> cases = {
      {20, {-148, -299, -448, -598, -748, -897, -1047, -1197, -1346}},
      {1, {-2960, -5980, -8973, -11970, -14960, -17953, -20942, -23940, -26928}},
      {200, {-14, -29, -44, -59, -74, -89, -104, -119, -134}},
  };
  for (const ClassTableCase& c : cases) {
    settings_.FRAMES = c.frames;
    SetUpStarField(field_);
    EXPECT_EQ(field_.trailDZ[0], 0);
    EXPECT_EQ(field_.moveDZ[0], 0);
    for (int w = 1; w <= 9; ++w) {
      EXPECT_EQ(field_.trailDZ[w], trailDZ[w - 1]) << "FRAMES " << int{c.frames} << " class " << w;
      EXPECT_EQ(field_.moveDZ[w], c.moveDZ[w - 1]) << "FRAMES " << int{c.frames} << " class " << w;
      // The sideways entries stay 0, so without rotation a star moves, and its trail points, along
      // the depth axis only.
      EXPECT_EQ(field_.trailDX[w], 0);
      EXPECT_EQ(field_.trailDY[w], 0);
      EXPECT_EQ(field_.moveDX[w], 0);
      EXPECT_EQ(field_.moveDY[w], 0);
    }
    // Class 10, which only WARP 9 gives, follows the same formulas.
    EXPECT_EQ(field_.trailDZ[10], -7481);
    // The 10 in the divisor is the class, not a constant of the formula. At FRAMES 20 this is
    // -299240 / 200 = -1496.
    EXPECT_EQ(field_.moveDZ[10], -7481 * 40 / (c.frames * 10));
    TearDownStarField(field_);
  }
}

// After the seven placement draws an eighth replaces the star's depth with the draw plus 1, so
// 46339 gives 46340 and 12345 gives 12346. The first star would otherwise stay at its placement
// depth of 46226. The speed class is the seventh draw modulo WARP, plus 2: 3 gives 5 and 1 gives
// 3.
TEST_F(StarFieldSetUp, FirstGenerationIsPlacedOverEveryDepth) {
  // Two stars: each placement's seven draws, then the depth draw.
  SetUpField(2, {179, 89, 0, 0, 0, 0, 3, 46339, 179, 89, 10, 20, 30, 0, 1, 12345});
  EXPECT_EQ(draws_.remaining(), 0u);
  ASSERT_EQ(field_.starTotal, 2u);
  EXPECT_EQ(field_.spawnJitter, 808);
  const StarRecord& first = field_.stars[0];
  EXPECT_EQ(first.x, 1);
  EXPECT_EQ(first.y, 1);
  EXPECT_EQ(first.z, 46340);
  EXPECT_EQ(first.speedClass, 5);
  const StarRecord& second = field_.stars[1];
  EXPECT_EQ(second.x, 11);
  EXPECT_EQ(second.y, 21);
  EXPECT_EQ(second.z, 12346);
  EXPECT_EQ(second.speedClass, 3);
  for (uint32_t i = 0; i < 2; ++i) {
    const StarRecord& star = field_.stars[i];
    EXPECT_EQ(star.drawn, 0);
    EXPECT_EQ(star.trailX, 320);
    EXPECT_EQ(star.trailY, 234);
    ASSERT_NE(star.segment, nullptr);
    // A count of 0 means there are no points to erase, and a capacity of 0 that no pen array is
    // held yet.
    EXPECT_EQ(star.segment->count, 0);
    EXPECT_EQ(star.segment->capacity, 0);
  }
  // A segment remembers the points of one streak, so two stars sharing one would lose track of
  // each other's pixels.
  EXPECT_NE(field_.stars[0].segment, field_.stars[1].segment);
}

TEST_F(StarFieldSetUp, RotationRestsAfterSetUpButItsTickIsKept) {
  Attach();
  settings_.MAX_OBJECTS = 0;
  // Non-zero values are planted first, so that a set-up which left the rates alone would fail the
  // test.
  field_.rotationTick = 7;
  field_.rollSpeed = field_.yawSpeed = field_.pitchSpeed = 0.01;
  field_.rollChange = field_.yawChange = field_.pitchChange = 0.001;
  SetUpStarField(field_);
  EXPECT_EQ(field_.rotationTick, 7);
  for (double value : {field_.rollSpeed, field_.yawSpeed, field_.pitchSpeed, field_.rollChange,
                       field_.yawChange, field_.pitchChange}) {
    // Exact comparison is meant: the frame update turns the view for a rate that differs from 0.0
    // at all.
    EXPECT_EQ(value, 0.0);
  }
}

class RealDrawsSetUp : public StarFieldFixture {
 protected:
  // Default draws have no function set, which selects the program's own generator in place of the
  // script wired up by the base constructor.
  RealDrawsSetUp() { field_.draws = RandomDraws{}; }
};

TEST_F(RealDrawsSetUp, ManyStarsStartUndrawnWithinTheDepthRange) {
  SetUpField(1000, {});
  ASSERT_EQ(field_.starTotal, 1000u);
  for (uint32_t i = 0; i < field_.starTotal; ++i) {
    const StarRecord& star = field_.stars[i];
    EXPECT_EQ(star.drawn, 0);
    EXPECT_GE(star.z, 1);
    // With draws that differ from run to run only the bounds can be checked. Depth must start at 1
    // because the projection divides by it, and classes 2 to 6 are what WARP 5 allows.
    EXPECT_LE(star.z, 46340);
    EXPECT_GE(star.speedClass, 2);
    EXPECT_LE(star.speedClass, 6);
    EXPECT_EQ(star.segment->count, 0);
  }
}

TEST_F(RealDrawsSetUp, TeardownRightAfterSetUpWritesNoPixel) {
  SetUpField(1000, {});
  // The fixture's destructor takes the field down again, so teardown must accept a field whose
  // pointers are already null.
  TearDownStarField(field_);
  EXPECT_TRUE(machine_.LiveEqualsReference());
  EXPECT_EQ(field_.stars, nullptr);
  EXPECT_EQ(field_.starPool, nullptr);
}

// Negative counts must end like 0: no array, no pool, and not one random draw taken.
TEST_F(StarFieldSetUp, NoStarsForZeroOrAnUnallocatableCount) {
  Attach();
  for (int32_t count : {0, -1, INT32_MIN}) {
    settings_.MAX_OBJECTS = count;
    SetUpStarField(field_);
    EXPECT_EQ(field_.starTotal, 0u) << count;
    EXPECT_EQ(field_.stars, nullptr) << count;
    EXPECT_EQ(field_.starPool, nullptr) << count;
    TearDownStarField(field_);
  }
  EXPECT_EQ(draws_.taken(), 0u);
  EXPECT_TRUE(machine_.LiveEqualsReference());
}

}  // namespace
