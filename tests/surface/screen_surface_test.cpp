// Attaching to the Workbench screen: the drawing area, background detection, and the order of
// StartAnimation and StopAnimation around a program's own parts.
#include "surface/screen_surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "surface/pens.h"
#include "surface_fixture.h"

namespace {

// Checks what StartAnimation fills in on a ScreenSurface, how the background pen is detected, and
// the order in which the AnimationParts hooks run. The early tests paint a test machine's screen,
// attach, and read the surface's fields, so painting has to come before Attach. The depth tests
// call PenCount, TablePenCount and DetectBackgroundPen on a hand-built one-row bitmap instead. The
// last tests pass a recording set of hooks to StartAnimation and StopAnimation, then compare its
// log with the machine's counters for locks, unlocks and pens.
TEST(ScreenSurfaceTest, DrawingAreaLiesBelowTheTitleBar) {
  AttachedScreen screen({640, 480, 8, 10, true});
  // Rows 10 and 12 disagree with row 11, so only a read of row 11 finds pen 4.
  screen.machine.Fill(0, 10, 640, 1, 7);
  screen.machine.Fill(0, 11, 640, 1, 4);
  screen.machine.Fill(0, 12, 640, 1, 7);
  screen.Attach(-1);

  const ScreenSurface& surface = screen.surface;
  ASSERT_NE(surface.screen, nullptr);
  EXPECT_EQ(surface.rastPort, &surface.screen->RastPort);
  EXPECT_EQ(surface.layerInfo, &surface.screen->LayerInfo);
  EXPECT_EQ(surface.colorMap, surface.screen->ViewPort.ColorMap);
  EXPECT_EQ(surface.left, 0);
  EXPECT_EQ(surface.top, 11);
  EXPECT_EQ(surface.width, 640);
  // The area takes what the title bar leaves: rows 0 to 10 are the bar, so 480 - 11 = 469 rows
  // remain.
  EXPECT_EQ(surface.height, 469);
  EXPECT_EQ(surface.backgroundPen, 4);
  EXPECT_EQ(surface.active, 1);
}

struct DetectionCase {
  const char* name;
  // The detection loop indexes this for each x below kAreaSize with no bounds check, so a row has
  // to hold at least 16 entries.
  std::vector<uint8_t> topRow;  // 16 pens
  // Wider than int8_t because the expected pens go up to 255.
  int16_t expected;
};

// Expands (length, pen) runs from left to right: {{8, 2}, {8, 0}} becomes eight 2s followed by
// eight 0s.
std::vector<uint8_t> Row(std::initializer_list<std::pair<int, uint8_t>> runs) {
  std::vector<uint8_t> row;
  for (const auto& [length, pen] : runs) row.insert(row.end(), length, pen);
  return row;
}

TEST(ScreenSurfaceTest, DetectsTheMostFrequentPenOfTheTopRow) {
  // In both ties the higher pen stands leftmost, so picking the first pen seen would fail. In the
  // second, pens 1 and 2 have 6 pixels each against 4 for pen 0, and 1 is expected.
  const DetectionCase cases[] = {
      {"pens 0 and 2 tie: the lower", Row({{8, 2}, {8, 0}}), 0},
      {"pens 1 and 2 tie above 0: the lower", Row({{6, 2}, {4, 0}, {6, 1}}), 1},
      {"all pen 5", Row({{16, 5}}), 5},
      {"all pen 200", Row({{16, 200}}), 200},
      {"pen 255 wins", Row({{3, 0}, {13, 255}}), 255},
      {"a lone pen loses to pen 0", Row({{15, 0}, {1, 9}}), 0},
  };
  for (const DetectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case keeps pixels and the attached state of one case out of the next;
    // the destructor stops the animation at the end of each pass.
    AttachedScreen screen(kSmallScreen);
    for (int x = 0; x < kAreaSize; ++x) screen.machine.Draw(x, kAreaTop, c.topRow[x]);
    screen.machine.Fill(0, kAreaTop + 1, kAreaSize, 1, 9);  // the second row does not count
    screen.Attach(-1);
    EXPECT_EQ(screen.surface.backgroundPen, c.expected);
  }
}

TEST(ScreenSurfaceTest, GivenBackgroundPenIsTakenAsIs) {
  // Zero is the edge case: it is a given pen, not a request to detect. The row is filled with pen
  // 5, so running detection by mistake would give 5 instead of 3 or 0.
  for (int8_t bgColor : {int8_t{3}, int8_t{0}}) {
    AttachedScreen screen(kSmallScreen);
    screen.machine.Fill(0, kAreaTop, kAreaSize, 1, 5);
    screen.Attach(bgColor);
    EXPECT_EQ(screen.surface.backgroundPen, bgColor);
  }
}

// A surface over a bitmap of one row with any depth, which the machine cannot make.
struct OneRowSurface {
  // A width of 0 means the length of the row; a larger one makes the surface reach past its
  // bitmap.
  explicit OneRowSurface(uint8_t depth, std::vector<uint8_t> row, int32_t width = 0)
      : pixels(std::move(row)) {
    bitMap.BytesPerRow = static_cast<uint16_t>(pixels.size());
    bitMap.Rows = 1;
    bitMap.Depth = depth;
    // The bitmap, rastport and surface point into this same object, so a copy would still refer to
    // the original's members. Build it in place and keep it alive while the surface is used.
    bitMap.Pixels = pixels.data();
    rastPort.BitMap = &bitMap;
    surface.rastPort = &rastPort;
    surface.width = width > 0 ? width : static_cast<int32_t>(pixels.size());
    surface.height = 1;
  }
  std::vector<uint8_t> pixels;
  BitMap bitMap;
  RastPort rastPort;
  ScreenSurface surface;
};

TEST(ScreenSurfaceTest, PenCountFollowsTheDepthAsA16BitValue) {
  // The count is 2 to the power of depth, cut to 16 signed bits: depth 15 gives 32768, which reads
  // as -32768, and depth 16 gives 65536, which reads as 0. The table count is limited to 0 to 256,
  // so 512 becomes 256 and -32768 becomes 0. Depth 32 matters because shifting a 32-bit value by
  // 32 is undefined in C++.
  const struct {
    uint8_t depth;
    int16_t penCount;
    int32_t tablePens;
  } cases[] = {{0, 1, 1},       {1, 2, 2},  {8, 256, 256}, {9, 512, 256}, {14, 16384, 256},
               {15, -32768, 0}, {16, 0, 0}, {24, 0, 0},    {32, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.depth));
    OneRowSurface one(c.depth, Row({{4, 0}}));
    EXPECT_EQ(PenCount(one.surface), c.penCount);
    EXPECT_EQ(TablePenCount(one.surface), c.tablePens);
  }
}

TEST(ScreenSurfaceTest, DetectionCountsOnlyPensWithACounter) {
  // With 2 planes only pens 0 to 3 count, so the twelve 5s and two 7s drop out and pen 1 wins with
  // 2 pixels. With width 40 over 16 pixels, 24 reads miss the bitmap; counted as pen 0 they would
  // beat the sixteen 3s.
  const struct {
    const char* name;
    uint8_t depth;
    std::vector<uint8_t> row;
    int32_t width;
    int16_t expected;
  } cases[] = {
      {"1 plane", 1, Row({{6, 0}, {10, 1}}), 0, 1},
      {"pens past the count are ignored", 2, Row({{12, 5}, {2, 1}, {2, 7}}), 0, 1},
      {"9 planes: pens 0 to 255 count", 9, Row({{16, 200}}), 0, 200},
      {"reads off the bitmap are ignored", 8, Row({{16, 3}}), 40, 3},
      {"15 planes: no pens", 15, Row({{16, 5}}), 0, 0},
      {"16 planes: no pens", 16, Row({{16, 5}}), 0, 0},
      {"24 planes: no pens", 24, Row({{16, 5}}), 0, 0},
      {"32 planes: no pens", 32, Row({{16, 5}}), 0, 0},
      {"one pen", 0, Row({{16, 0}}), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneRowSurface one(c.depth, c.row, c.width);
    EXPECT_EQ(DetectBackgroundPen(one.surface), c.expected);
  }
}

// Records each hook with the screen locks and unlocks counted so far and the surface's state.
class RecordingParts : public AnimationParts {
 public:
  RecordingParts(host::TestMachine& machine, ScreenSurface& surface)
      : machine_(machine), surface_(surface) {}

  void ObtainPens() override {
    // Recording comes before the pen call, so the entry shows the state in which the hook was
    // entered.
    Record("ObtainPens");
    ObtainSnowPen(pen, surface_);
  }
  void SetUpAnimation() override { Record("SetUpAnimation"); }
  void TearDownAnimation() override { Record("TearDownAnimation"); }
  void ReleasePens() override {
    Record("ReleasePens");
    ReleaseSnowPen(pen, surface_);
  }

  std::vector<std::string> calls;
  // Keeps what ObtainPens got until ReleasePens hands it back, across the calls in between.
  SnowPen pen;

 private:
  // Builds one line per hook, such as "ObtainPens locks=1 unlocks=0 active=0 attached", so a
  // single vector comparison checks both the order of the hooks and the state around them.
  void Record(const char* name) {
    const auto& counters = machine_.header().counters;
    calls.push_back(std::string(name) + " locks=" + std::to_string(counters.screenLocks.load()) +
                    " unlocks=" + std::to_string(counters.screenUnlocks.load()) +
                    " active=" + std::to_string(surface_.active) +
                    (surface_.screen != nullptr ? " attached" : " detached"));
  }
  host::TestMachine& machine_;
  // A reference, so each record reads the surface as it is at that moment; the surface has to
  // outlive this object.
  ScreenSurface& surface_;
};

TEST(ScreenSurfaceTest, RestartAndRepeatedStopKeepTheOrderAndReleaseOnce) {
  host::TestMachine machine(kSmallScreen);
  machine.OpenLibraries();
  ToolSettings settings;
  ScreenSurface surface;
  RecordingParts parts(machine, surface);
  const auto& counters = machine.header().counters;

  ASSERT_TRUE(StartAnimation(surface, settings, parts));
  ASSERT_TRUE(StartAnimation(surface, settings, parts));
  StopAnimation(surface, parts);
  // The second stop finds nothing attached and must add no hook call, unlock or pen release.
  StopAnimation(surface, parts);

  // The surface is locked before ObtainPens but becomes active only after it. On the way down it
  // stays active and attached through ReleasePens, and the unlock follows, since the count rises
  // only by the next ObtainPens.
  const std::vector<std::string> expected = {
      "ObtainPens locks=1 unlocks=0 active=0 attached",
      "SetUpAnimation locks=1 unlocks=0 active=1 attached",
      // The restart takes everything down and unlocks before the new lock.
      "TearDownAnimation locks=1 unlocks=0 active=1 attached",
      "ReleasePens locks=1 unlocks=0 active=1 attached",
      "ObtainPens locks=2 unlocks=1 active=0 attached",
      "SetUpAnimation locks=2 unlocks=1 active=1 attached",
      "TearDownAnimation locks=2 unlocks=1 active=1 attached",
      "ReleasePens locks=2 unlocks=1 active=1 attached",
  };
  EXPECT_EQ(parts.calls, expected);
  EXPECT_EQ(counters.screenLocks.load(), 2u);
  EXPECT_EQ(counters.screenUnlocks.load(), 2u);
  EXPECT_EQ(surface.active, 0);
  EXPECT_EQ(surface.screen, nullptr);

  // Every shared pen obtained was given back once.
  std::vector<uint32_t> obtained;
  for (const host::PenRequest& request : machine.log().penRequests) {
    // A result of -1 stands for a request that yielded no pen, so there is nothing to give back
    // for it.
    if (request.result != -1) obtained.push_back(static_cast<uint32_t>(request.result));
  }
  EXPECT_EQ(obtained.size(), 2u);
  // Comparing whole vectors checks the pen numbers and their order, so a double release or a wrong
  // pen fails even where the totals agree.
  EXPECT_EQ(machine.log().releasedPens, obtained);
  EXPECT_EQ(counters.pensReleased.load(), 2u);
}

TEST(ScreenSurfaceTest, NoScreenMeansNothingSetUp) {
  host::TestMachine machine(kSmallScreen);
  machine.OpenLibraries();
  ToolSettings settings;
  ScreenSurface surface;
  RecordingParts parts(machine, surface);

  machine.SetScreenOpen(false);
  EXPECT_FALSE(StartAnimation(surface, settings, parts));
  EXPECT_EQ(surface.active, 0);
  EXPECT_EQ(surface.screen, nullptr);
  // Stopping after a failed start must be harmless: no hooks run, and no unlock happens for a lock
  // that was never taken.
  StopAnimation(surface, parts);
  EXPECT_TRUE(parts.calls.empty());
  EXPECT_EQ(machine.header().counters.screenUnlocks.load(), 0u);

  // A restart that finds no screen still takes the running animation down first.
  machine.SetScreenOpen(true);
  ASSERT_TRUE(StartAnimation(surface, settings, parts));
  machine.SetScreenOpen(false);
  EXPECT_FALSE(StartAnimation(surface, settings, parts));
  EXPECT_EQ(surface.active, 0);
  // The four calls are the two of the successful start and the two that took it down; the failed
  // restart adds none of its own.
  EXPECT_EQ(parts.calls.size(), 4u);
  EXPECT_EQ(machine.header().counters.screenUnlocks.load(), 1u);
  EXPECT_EQ(machine.log().releasedPens.size(), 1u);
}

}  // namespace
