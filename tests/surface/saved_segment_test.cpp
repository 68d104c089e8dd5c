// Saved segments: the points and ramp entries of each walk, every pixel of a small screen after
// drawing and erasing, skipped points, array reuse, locking and the rastport's state.
#include "surface/saved_segment.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <utility>
#include <vector>

#include "surface_fixture.h"

namespace {

// Pens 100 to 115 are clear of the background 0, the window pen 7 and the rastport's 9 and 4, so a
// pixel's value tells which ramp entry drew it.
constexpr int32_t kRampBase = 100;  // ramp entry j is pen 100 + j

// Coordinates are relative to the drawing area; ExpectScreen adds the title bar's height.
struct Point {
  int x, y;
  int entry;  // the ramp entry drawn there
};

class SavedSegmentTest : public testing::Test {
 protected:
  SavedSegmentTest() : screen(kSmallScreen) {
    // The title bar shows the background pen too, so only the area check keeps lines off it.
    screen.machine.Fill(0, 0, kAreaSize, kAreaTop + kAreaSize, 0);
    screen.Attach(0);
    pool = CreatePool(0, 10000, 10000);
    canvas.surface = &screen.surface;
    canvas.pool = pool;
    for (int32_t j = 0; j < 16; ++j) ramp[j] = kRampBase + j;
    SetABPenDrMd(screen.surface.rastPort, 9, 4, JAM2);
  }
  // A test may end with its line still drawn, and then the array is still held. It goes back by
  // its capacity, not its count, at two bytes an entry, and before the pool it came from is
  // deleted.
  ~SavedSegmentTest() override {
    if (segment.capacity > 0) FreePooled(pool, segment.savedPens, segment.capacity * 2u);
    DeletePool(pool);
  }

  void Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    DrawSegment(canvas, &segment, x1, y1, x2, y2, ramp, 16);
  }
  uint32_t locks() { return screen.machine.header().counters.layerLocks.load(); }

  // Every pixel of the screen is as the desktop drew it, but the points given.
  void ExpectScreen(const std::vector<Point>& points,
                    const std::map<std::pair<int, int>, uint8_t>& others = {}) {
    std::map<std::pair<int, int>, uint8_t> expected = others;
    // The map is keyed by screen coordinates: the others come that way already, while the points
    // are shifted down below the bar.
    for (const Point& p : points) expected[{p.x, p.y + kAreaTop}] = kRampBase + p.entry;
    for (int y = 0; y < kAreaTop + kAreaSize; ++y) {
      for (int x = 0; x < kAreaSize; ++x) {
        const auto found = expected.find({x, y});
        const uint8_t want =
            found != expected.end() ? found->second : screen.machine.ReferencePixel(x, y);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(screen.machine.LivePixel(x, y), want) << "screen point " << x << ", " << y;
      }
    }
  }
  // The count is asserted first, so that a wrong one never leads to reading past the array. An
  // entry of -1 stands for a point that was not drawn.
  void ExpectSavedPens(const std::vector<int16_t>& pens) {
    ASSERT_EQ(segment.count, static_cast<int16_t>(pens.size()));
    EXPECT_EQ(std::vector<int16_t>(segment.savedPens, segment.savedPens + segment.count), pens);
  }
  void ExpectRastPortUnchanged() {
    EXPECT_EQ(GetAPen(screen.surface.rastPort), 9u);
    EXPECT_EQ(GetBPen(screen.surface.rastPort), 4u);
    EXPECT_EQ(GetDrMd(screen.surface.rastPort), JAM2);
  }

  AttachedScreen screen;
  MemPool* pool = nullptr;
  SegmentCanvas canvas;
  SavedSegment segment;
  int32_t ramp[16] = {};
};

// The ramp is spread over the points: point j of n gets entry j * 16 / n, rounded down. Five
// points give 0, 3, 6, 9, 12 and six give 0, 2, 5, 8, 10, 13. One pixel array serves all the
// cases, as each ends with an erase.
TEST_F(SavedSegmentTest, WalksDrawTheirPointsAlongTheRampAndEraseExactly) {
  const struct {
    const char* name;
    int32_t x1, y1, x2, y2;
    std::vector<Point> points;
  } cases[] = {
      {"x-major", 0, 0, 4, 2, {{0, 0, 0}, {1, 1, 3}, {2, 1, 6}, {3, 2, 9}, {4, 2, 12}}},
      {"x-major towards -x", 3, 0, 0, 1, {{3, 0, 0}, {2, 0, 4}, {1, 1, 8}, {0, 1, 12}}},
      {"equal lengths are x-major", 0, 0, 2, 2, {{0, 0, 0}, {1, 1, 5}, {2, 2, 10}}},
      {"one point", 5, 5, 5, 5, {{5, 5, 0}}},
      {"y-major", 2, 0, 3, 5, {{2, 0, 0}, {2, 1, 2}, {2, 2, 5}, {3, 3, 8}, {3, 4, 10}, {3, 5, 13}}},
      {"y-major towards -y", 15, 15, 14, 12, {{15, 15, 0}, {15, 14, 4}, {14, 13, 8}, {14, 12, 12}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Draw(c.x1, c.y1, c.x2, c.y2);
    std::vector<int16_t> pens;
    for (const Point& p : c.points) pens.push_back(static_cast<int16_t>(kRampBase + p.entry));
    ExpectSavedPens(pens);
    EXPECT_EQ(segment.startX, c.x1);
    EXPECT_EQ(segment.startY, c.y1);
    ExpectScreen(c.points);
    ExpectRastPortUnchanged();

    EraseSegment(canvas, &segment);
    // Erasing also gives the array back, hence the null pointer and zero capacity; the second
    // erase below meets an empty segment and must change nothing.
    EXPECT_EQ(segment.count, 0);
    EXPECT_EQ(segment.capacity, 0);
    EXPECT_EQ(segment.savedPens, nullptr);
    EXPECT_TRUE(screen.machine.LiveEqualsReference());
    EraseSegment(canvas, &segment);
    EXPECT_TRUE(screen.machine.LiveEqualsReference());
    ExpectRastPortUnchanged();
  }
}

// For 4 across and 2 down the error starts at 2 * 2 - 4 = 0, with 2 * 2 = 4 added on a straight
// step and 2 * (2 - 4) = -4 on a diagonal one. An error of 0 or more moves diagonally, so the
// errors 0, -4, 0, -4 lead through (1,1), (2,1), (3,2), (4,2). The diag fields hold only the extra
// move along the minor axis.
TEST_F(SavedSegmentTest, StoresTheWalkParameters) {
  Draw(0, 0, 4, 2);
  EXPECT_EQ(segment.stepX, 1);
  EXPECT_EQ(segment.stepY, 0);
  EXPECT_EQ(segment.diagX, 0);
  EXPECT_EQ(segment.diagY, 1);
  EXPECT_EQ(segment.error, 0);
  EXPECT_EQ(segment.errorStep, 4);
  EXPECT_EQ(segment.errorDiagStep, -4);

  // The major axis is now y, going up: 2 * 1 - 5 = -3, 2 * 1 = 2 and 2 * (1 - 5) = -8.
  Draw(3, 5, 2, 0);
  EXPECT_EQ(segment.count, 6);
  EXPECT_EQ(segment.stepX, 0);
  EXPECT_EQ(segment.stepY, -1);
  EXPECT_EQ(segment.diagX, -1);
  EXPECT_EQ(segment.diagY, 0);
  EXPECT_EQ(segment.error, -3);
  EXPECT_EQ(segment.errorStep, 2);
  EXPECT_EQ(segment.errorDiagStep, -8);
}

TEST_F(SavedSegmentTest, PointsOutsideTheAreaAreSkipped) {
  // Up through the title bar, which shows the background pen here.
  Draw(3, 2, 3, -3);
  // Points off the area are saved as -1 but still use up their share of the ramp: the colours are
  // those of a six-point line, not of a three-point one.
  ExpectSavedPens({100, 102, 105, -1, -1, -1});
  ExpectScreen({{3, 2, 0}, {3, 1, 2}, {3, 0, 5}});

  // Off the right edge.
  Draw(13, 4, 18, 4);
  ExpectSavedPens({100, 102, 105, -1, -1, -1});
  ExpectScreen({{13, 4, 0}, {14, 4, 2}, {15, 4, 5}});

  EraseSegment(canvas, &segment);
  EXPECT_TRUE(screen.machine.LiveEqualsReference());
}

TEST_F(SavedSegmentTest, WindowPixelsAreSkippedAndLeftByTheErase) {
  screen.machine.Draw(2, kAreaTop + 1, 7);  // a window's pixel on the line's third point
  Draw(0, 0, 4, 2);
  // The third point would have had entry 6; its neighbours keep their own entries.
  ExpectSavedPens({100, 103, -1, 109, 112});
  ExpectScreen({{0, 0, 0}, {1, 1, 3}, {3, 2, 9}, {4, 2, 12}});

  screen.machine.Cover(3, kAreaTop + 2, 7);  // a window moved over the fourth point
  EraseSegment(canvas, &segment);
  // Cover changes the live screen but not the reference, so this pixel is listed apart; the one
  // put there with Draw is already in the reference. The erase leaves the covered point because it
  // no longer shows the line's pen.
  ExpectScreen({}, {{{3, kAreaTop + 2}, 7}});
}

TEST_F(SavedSegmentTest, RedrawErasesTheOldLineFirst) {
  Draw(0, 0, 4, 4);
  Draw(0, 4, 4, 0);  // crosses the old line at (2, 2)
  // Had the old line still been there, its pen at (2, 2) would not be background and the third
  // entry would be -1.
  ExpectSavedPens({100, 103, 106, 109, 112});
  ExpectScreen({{0, 4, 0}, {1, 3, 3}, {2, 2, 6}, {3, 1, 9}, {4, 0, 12}});
}

TEST_F(SavedSegmentTest, ArrayGrowsOnlyWhenTooShort) {
  Draw(0, 0, 9, 0);
  EXPECT_EQ(segment.capacity, 10);
  const int16_t* first = segment.savedPens;

  Draw(0, 1, 3, 1);
  EXPECT_EQ(segment.count, 4);
  EXPECT_EQ(segment.capacity, 10);
  // The shorter line reuses the same array; count shrinks to 4 while capacity stays at 10.
  EXPECT_EQ(segment.savedPens, first);
  ExpectScreen({{0, 1, 0}, {1, 1, 4}, {2, 1, 8}, {3, 1, 12}});

  Draw(0, 2, 11, 2);
  EXPECT_EQ(segment.count, 12);
  // Twelve points do not fit in ten, so the array is replaced by one of exactly twelve.
  EXPECT_EQ(segment.capacity, 12);
  std::vector<Point> points;
  for (int j = 0; j < 12; ++j) points.push_back({j, 2, j * 16 / 12});
  ExpectScreen(points);
}

TEST_F(SavedSegmentTest, EachCallLocksOnceUnlessDoNotLock) {
  Draw(0, 0, 4, 2);
  Draw(1, 0, 5, 2);
  EraseSegment(canvas, &segment);
  // The second draw erases the first line and draws its own under a single lock: two draws and an
  // erase make three.
  EXPECT_EQ(locks(), 3u);
  EXPECT_EQ(screen.machine.header().counters.layerUnlocks.load(), 3u);
  ExpectRastPortUnchanged();

  canvas.doNotLock = 1;
  Draw(0, 0, 4, 2);
  EraseSegment(canvas, &segment);
  // Still the three from before: neither call took a lock.
  EXPECT_EQ(locks(), 3u);
  EXPECT_TRUE(screen.machine.LiveEqualsReference());
}

TEST_F(SavedSegmentTest, RampCellsWithoutPenDrawNothing) {
  // Sixteen points on sixteen entries put entry j at x = j, so each odd column stays untouched and
  // is saved as -1.
  for (int32_t j = 1; j < 16; j += 2) ramp[j] = -1;
  Draw(0, 0, 15, 0);
  std::vector<int16_t> pens;
  std::vector<Point> points;
  for (int j = 0; j < 16; ++j) {
    pens.push_back(j % 2 == 0 ? static_cast<int16_t>(kRampBase + j) : int16_t{-1});
    if (j % 2 == 0) points.push_back({j, 0, j});
  }
  ExpectSavedPens(pens);
  ExpectScreen(points);
  EraseSegment(canvas, &segment);
  EXPECT_TRUE(screen.machine.LiveEqualsReference());
}

// A major axis of 16384 is already refused, as twice that, 32768, exceeds a signed 16-bit value.
// The last case spans 4294967295, more than 32 bits with a sign can hold, so the length test
// itself must not overflow.
TEST_F(SavedSegmentTest, LinesTooLongForA16BitWalkAreNotDrawn) {
  const struct {
    const char* name;
    int32_t x1, y1, x2, y2;
  } cases[] = {
      {"dx beyond 16 bits", 0, 0, 40000, 0},
      {"major axis of 16384", 0, 3, 16384, 4},
      {"dy of -16384", 0, 0, 1, -16384},
      {"the whole 32-bit range", INT32_MIN, 0, INT32_MAX, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A line is drawn first because a refused one must still erase its predecessor and leave the
    // count at 0.
    Draw(0, 0, 4, 2);
    Draw(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(segment.count, 0);
    EXPECT_TRUE(screen.machine.LiveEqualsReference());
    ExpectRastPortUnchanged();
  }
  EraseSegment(canvas, &segment);
}

TEST_F(SavedSegmentTest, LongestLineEndsOnItsEndpoint) {
  // 16384 points from far off the left edge; only the last 16 fall inside, on row 0 after the
  // eight diagonal steps, and the last one gets the ramp's last entry.
  Draw(-16368, 8, 15, 0);
  // The major axis is 15 + 16368 = 16383, one below the refused length, and both ends count as
  // points.
  EXPECT_EQ(segment.count, 16384);
  std::vector<Point> points;
  for (int x = 0; x < 16; ++x) {
    // The index along the whole line, not the visible part: x = 0 is point 16368 and x = 15 is
    // point 16383, and both give entry 15.
    const int j = x + 16368;
    points.push_back({x, 0, j * 16 / 16384});
  }
  ExpectScreen(points);
  EraseSegment(canvas, &segment);
  EXPECT_TRUE(screen.machine.LiveEqualsReference());
}

}  // namespace
