#include "desktop/screen/damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>

namespace {

using desktop::Rect;
using desktop::ScreenDamage;

// A screen of pens, its change marks and its palette, with a detector that has taken it once.
// Pixels are written as WritePixel writes them, the mark after the pixel; Take uses the marks
// unless told to compare everything, and writes what it takes into a picture whose colour of a
// pen is the pen's rgb4.
struct DamageFixture {
  DamageFixture(int width, int height, bool withMarks = true,
                ScreenDamage::Gather gather = ScreenDamage::Gather::Rectangles,
                ScreenDamage::MarkRelease release = ScreenDamage::MarkRelease::OnTake)
      : damage(width, height, gather, release),
        live(size_t(width) * height),
        marks(ChangeMarkCount(live.size())),
        picture(live.size()),
        useMarks(withMarks) {
    for (int pen = 0; pen < host::kPenCount; ++pen) palette[pen] = static_cast<uint16_t>(pen * 7);
    Take();
  }
  void Set(int x, int y, uint8_t pen) {
    const size_t offset = static_cast<size_t>(y) * damage.width() + x;
    live[offset] = pen;
    MarkChanged(marks.data(), offset);
  }
  const std::vector<Rect>& Take() {
    std::copy(palette, palette + host::kPenCount, colours);
    const desktop::ColourPicture out{{picture.data(), damage.width()}, colours};
    return damage.Take(live.data(), palette, useMarks ? marks.data() : nullptr, &out);
  }
  // Whether the picture shows every pixel in the colour of the pen taken for it.
  testing::AssertionResult PictureShowsWhatWasTaken() const {
    for (size_t i = 0; i < picture.size(); ++i) {
      if (picture[i] != palette[damage.shown()[i]]) {
        return testing::AssertionFailure() << "pixel " << i << " is " << picture[i];
      }
    }
    return testing::AssertionSuccess();
  }

  ScreenDamage damage;
  std::vector<uint8_t> live;
  std::vector<uint8_t> marks;
  std::vector<uint32_t> picture;
  bool useMarks;
  uint16_t palette[host::kPenCount] = {};
  uint32_t colours[host::kPenCount] = {};
};

bool Covered(const std::vector<Rect>& rects, int x, int y) {
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.Contains(x, y); });
}

// Rectangles inside the screen, none empty, no two overlapping.
testing::AssertionResult WellFormed(const std::vector<Rect>& rects, int width, int height) {
  for (size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    if (r.Empty() || r.x < 0 || r.y < 0 || r.x + r.width > width || r.y + r.height > height) {
      return testing::AssertionFailure() << "rectangle " << i << " at " << r.x << "," << r.y
                                         << " size " << r.width << "x" << r.height;
    }
    for (size_t j = 0; j < i; ++j) {
      if (!desktop::Intersect(r, rects[j]).Empty()) {
        return testing::AssertionFailure() << "rectangles " << j << " and " << i << " overlap";
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(ScreenDamage, TheFirstTakeAndOneAfterInvalidateAreTheWholeScreen) {
  ScreenDamage damage(70, 13);
  std::vector<uint8_t> live(70 * 13, 4);
  const uint16_t palette[host::kPenCount] = {};
  ASSERT_EQ(damage.Take(live.data(), palette).size(), 1u);
  EXPECT_EQ(damage.Take(live.data(), palette).size(), 0u) << "nothing changed since";
  damage.Invalidate();
  const std::vector<Rect>& whole = damage.Take(live.data(), palette);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].width, 70);
  EXPECT_EQ(whole[0].height, 13);
  EXPECT_EQ(damage.shown()[70 * 13 - 1], 4);
}

TEST(ScreenDamage, OneChangedPixelIsOneRectangleOfThatPixel) {
  // Corners and the edges of tiles, on a screen whose size is not a multiple of the tile.
  const std::pair<int, int> points[] = {{0, 0},  {69, 0}, {0, 12}, {69, 12},
                                        {31, 7}, {32, 8}, {64, 3}, {33, 11}};
  for (const auto& [x, y] : points) {
    DamageFixture fixture(70, 13);
    fixture.Set(x, y, 9);
    const std::vector<Rect> rects = fixture.Take();
    ASSERT_EQ(rects.size(), 1u) << x << "," << y;
    EXPECT_EQ(rects[0].x, x);
    EXPECT_EQ(rects[0].y, y);
    EXPECT_EQ(rects[0].width, 1);
    EXPECT_EQ(rects[0].height, 1);
    EXPECT_EQ(fixture.damage.shown()[y * 70 + x], 9);
    EXPECT_TRUE(fixture.Take().empty()) << "taken once, the change is gone";
  }
}

TEST(ScreenDamage, NearChangesShareARectangleAndDistantOnesDoNot) {
  // Far enough that one rectangle over both would add more than a rectangle costs.
  const int farX = 40 + ScreenDamage::kRectanglePixels / ScreenDamage::kTileHeight +
                   2 * ScreenDamage::kTileWidth;
  DamageFixture fixture(farX + 10, 3 * ScreenDamage::kTileHeight);
  fixture.Set(30, 0, 1);  // in neighbouring tiles of the first band: one rectangle
  fixture.Set(40, 1, 1);
  fixture.Set(farX, ScreenDamage::kTileHeight - 1, 1);  // far to the right: a second one
  fixture.Set(35, 2 * ScreenDamage::kTileHeight, 1);    // the third band: a third
  const std::vector<Rect> rects = fixture.Take();
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ((std::vector<int>{rects[0].x, rects[0].y, rects[0].width, rects[0].height}),
            (std::vector<int>{30, 0, 11, 2}));
  EXPECT_EQ(rects[1].x, farX);
  EXPECT_EQ(rects[2].y, 2 * ScreenDamage::kTileHeight);
  EXPECT_TRUE(WellFormed(rects, farX + 10, 3 * ScreenDamage::kTileHeight));
}

TEST(ScreenDamage, APenGivenANewColourChangesExactlyItsPixels) {
  DamageFixture fixture(100, 30);
  fixture.Set(5, 5, 9);
  fixture.Set(90, 25, 9);
  fixture.Set(50, 15, 10);
  fixture.Take();
  fixture.palette[9] = 0xF00;
  fixture.palette[200] = 0x0F0;  // on no pixel
  const std::vector<Rect> rects = fixture.Take();
  EXPECT_TRUE(Covered(rects, 5, 5));
  EXPECT_TRUE(Covered(rects, 90, 25));
  EXPECT_FALSE(Covered(rects, 50, 15));
  EXPECT_EQ(rects.size(), 2u);
  EXPECT_EQ(fixture.damage.palette()[9], 0xF00);
  EXPECT_TRUE(fixture.Take().empty());

  fixture.palette[201] = 0x00F;
  EXPECT_TRUE(fixture.Take().empty()) << "a pen no pixel shows changes nothing";
}

TEST(ScreenDamage, WithMarksOnlyTheMarkedPartsAreComparedAndTheMarksAreCleared) {
  DamageFixture fixture(100, 20);
  fixture.Set(70, 3, 5);
  fixture.live[10 * 100 + 20] = 6;  // written without its mark
  const std::vector<Rect> rects = fixture.Take();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].x, 70);
  EXPECT_TRUE(std::all_of(fixture.marks.begin(), fixture.marks.end(),
                          [](uint8_t mark) { return mark == 0; }));
  EXPECT_TRUE(fixture.Take().empty());
  fixture.Set(70, 3, 5);  // marked, but the pen it had
  EXPECT_TRUE(fixture.Take().empty());

  // Compared whole, the unmarked change is found.
  const std::vector<Rect>& all = fixture.damage.Take(fixture.live.data(), fixture.palette);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].x, 20);
  EXPECT_EQ(all[0].y, 10);
}

// Released only once their pixels are sent, the marks a Take found still read as set to whoever
// looks at the segment until then (the next desktop, after this one was killed), and a pixel
// written again in between keeps its mark for the next Take.
TEST(ScreenDamage, MarksKeptUntilReleasedStaySetAndMissNoWriteInBetween) {
  DamageFixture fixture(100, 20, true, ScreenDamage::Gather::Stretches,
                        ScreenDamage::MarkRelease::Explicit);
  fixture.Set(70, 3, 5);
  fixture.Set(10, 12, 6);
  ASSERT_FALSE(fixture.Take().empty());
  const size_t first = (3 * 100 + 70) >> kChangeMarkShift;
  const size_t second = (12 * 100 + 10) >> kChangeMarkShift;
  EXPECT_EQ(fixture.marks[first], ScreenDamage::kTakenMark);
  EXPECT_EQ(fixture.marks[second], ScreenDamage::kTakenMark);

  fixture.Set(71, 3, 7);  // written after the take, before the release
  fixture.damage.ReleaseMarks(fixture.marks.data());
  EXPECT_EQ(fixture.marks[first], 1);
  EXPECT_EQ(fixture.marks[second], 0);
  const std::vector<Rect> again = fixture.Take();
  EXPECT_TRUE(Covered(again, 71, 3));
  fixture.damage.ReleaseMarks(fixture.marks.data());
  EXPECT_TRUE(std::all_of(fixture.marks.begin(), fixture.marks.end(),
                          [](uint8_t mark) { return mark == 0; }));
}

// Random rounds of scattered pixels, lines and recoloured pens, judged against a plain
// comparison: every changed pixel covered, the copy equal to the screen and the picture in its
// colours after each round. With
// marks and without; on screens whose rows do not end where a mark does, too.
TEST(ScreenDamage, RandomChangesAreAllCoveredAndTaken) {
  std::mt19937 random(7);
  constexpr auto kRectangles = ScreenDamage::Gather::Rectangles;
  constexpr auto kStretches = ScreenDamage::Gather::Stretches;
  for (const auto& [width, height, useMarks, gather] :
       {std::tuple{97, 61, true, kRectangles}, std::tuple{97, 61, false, kRectangles},
        std::tuple{64, 16, true, kRectangles}, std::tuple{5, 3, true, kRectangles},
        std::tuple{5, 3, false, kRectangles}, std::tuple{97, 61, true, kStretches},
        std::tuple{97, 61, false, kStretches}, std::tuple{5, 3, true, kStretches}}) {
    DamageFixture fixture(width, height, useMarks, gather);
    for (int round = 0; round < 200; ++round) {
      const std::vector<uint8_t> before = fixture.live;
      const std::vector<uint16_t> colours(fixture.palette, fixture.palette + host::kPenCount);
      const int changes = static_cast<int>(random() % 40);
      for (int i = 0; i < changes; ++i) {
        const int x = static_cast<int>(random() % width), y = static_cast<int>(random() % height);
        const int length = static_cast<int>(random() % 3 == 0 ? random() % width : 1);
        for (int k = 0; k < length && x + k < width; ++k)
          fixture.Set(x + k, y, static_cast<uint8_t>(random() % 12));
      }
      if (random() % 10 == 0) fixture.palette[random() % 12] ^= 0x111;
      const std::vector<Rect> rects = fixture.Take();
      if (gather == kRectangles) {
        ASSERT_TRUE(WellFormed(rects, width, height)) << "round " << round;
      } else {
        ASSERT_TRUE(std::all_of(rects.begin(), rects.end(),
                                [](const Rect& r) { return r.height == 1 && r.width > 0; }))
            << "round " << round;
      }
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const size_t i = static_cast<size_t>(y) * width + x;
          const bool changed = before[i] != fixture.live[i] ||
                               colours[fixture.live[i]] != fixture.palette[fixture.live[i]];
          if (changed) {
            ASSERT_TRUE(Covered(rects, x, y))
                << x << "," << y << " round " << round << (useMarks ? " with marks" : "")
                << (gather == kStretches ? " in stretches" : "");
          }
        }
      }
      ASSERT_EQ(0, std::memcmp(fixture.damage.shown(), fixture.live.data(), fixture.live.size()));
      ASSERT_TRUE(fixture.PictureShowsWhatWasTaken()) << "round " << round;
    }
  }
}

}  // namespace
