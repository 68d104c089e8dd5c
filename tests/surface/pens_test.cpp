// The drawing pens: the ramp's requests and their order, the fallbacks by nearest palette entry,
// and the release of exactly the pens obtained.
#include "surface/pens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "surface_fixture.h"

namespace {

using Colour = std::array<uint32_t, 3>;

// The index of the request for level L, colour h: level 20 first, colour 15 first.
size_t RequestIndex(int level, int colour) {
  // Level 20 with colour 15 gives 0, and level 5 with colour 0 gives 15 * 16 + 15 = 255, the last
  // of the 256 requests.
  return static_cast<size_t>((20 - level) * 16 + (15 - colour));
}

Colour Asked(const host::PenRequest& request) {
  return {request.red, request.green, request.blue};
}

// Puts 4-bit guns into the top bits of 32-bit ones: 9 becomes 0x90000000.
Colour Guns(uint32_t red, uint32_t green, uint32_t blue) {
  return {red << 28, green << 28, blue << 28};
}

// At contrast 0 the colour makes no difference and a level gives one grey: the expected guns fit
// level * 15 / 20 rounded down, so level 20 gives 15, level 12 gives 9 and level 5 gives 3 (from
// 3.75). At contrast 15 the colours stand apart, as in level 20, colour 0, which is pure red.
TEST(RampPensTest, RequestsEveryCellInOrderWithTheContrastMix) {
  const struct {
    uint8_t contrast;
    int level;
    int colour;
    Colour asked;
  } cases[] = {
      {15, 20, 0, {0xF0000000, 0, 0}}, {15, 5, 0, {0x30000000, 0, 0}}, {15, 20, 12, Guns(0, 9, 9)},
      {15, 20, 15, Guns(3, 0, 7)},     {8, 20, 6, Guns(15, 15, 7)},    {0, 20, 0, Guns(15, 15, 15)},
      {0, 20, 9, Guns(15, 15, 15)},    {0, 20, 15, Guns(15, 15, 15)},  {0, 12, 0, Guns(9, 9, 9)},
      {0, 12, 7, Guns(9, 9, 9)},       {0, 5, 3, Guns(3, 3, 3)},       {0, 5, 15, Guns(3, 3, 3)},
  };
  for (const auto& c : cases) {
    // The contrast is a uint8_t, which a stream would print as a character; hence the int.
    SCOPED_TRACE(testing::Message() << "contrast " << int{c.contrast} << ", level " << c.level
                                    << ", colour " << c.colour);
    // A fresh machine for each case keeps the request log at exactly one ramp, which RequestIndex
    // relies on.
    AttachedScreen screen(kSmallScreen);
    screen.Attach(0);
    auto pens = std::make_unique<RampPens>();
    ObtainRampPens(*pens, screen.surface, c.contrast);

    const auto& requests = screen.machine.log().penRequests;
    ASSERT_EQ(requests.size(), 256u);
    EXPECT_EQ(Asked(requests[RequestIndex(c.level, c.colour)]), c.asked);
    ReleaseRampPens(*pens, screen.surface);
  }
}

// Ties each cell to its logged request: row level - 5, so level 5 is row 0 and level 20 is row 15.
// A refused request (-1) is checked only for its cleared flag, because the cell may then hold a
// fallback pen.
TEST(RampPensTest, CellsHoldTheAnswersAndEveryGunIsLeftJustified) {
  AttachedScreen screen(kSmallScreen);
  screen.Attach(0);
  auto pens = std::make_unique<RampPens>();
  ObtainRampPens(*pens, screen.surface, 15);

  const auto& requests = screen.machine.log().penRequests;
  ASSERT_EQ(requests.size(), 256u);
  for (int level = 20; level >= 5; --level) {
    for (int colour = 15; colour >= 0; --colour) {
      const host::PenRequest& request = requests[RequestIndex(level, colour)];
      // Only the top four bits may be set, as a 4-bit gun shifted up by 28 leaves them.
      for (uint32_t gun : Asked(request)) EXPECT_EQ(gun & 0x0FFFFFFFu, 0u);
      if (request.result != -1) {
        EXPECT_EQ(pens->rampPens[level - 5][colour], request.result);
        EXPECT_EQ(pens->rampObtained[level - 5][colour], 1);
      } else {
        EXPECT_EQ(pens->rampObtained[level - 5][colour], 0);
      }
    }
  }
  ReleaseRampPens(*pens, screen.surface);
}

// A 4-pen screen that refuses every shared pen, with the palette laid out by the test.
class FallbackScreen : public AttachedScreen {
 public:
  // The four entries belong to the desktop and are in place before Attach, so the attached surface
  // meets the palette of the case.
  FallbackScreen(std::array<uint16_t, 4> palette, int8_t backgroundPen)
      : AttachedScreen({16, 27, 2, 10, false}) {
    for (int pen = 0; pen < 4; ++pen) machine.SetPen(pen, palette[pen], host::PenKind::Desktop);
    Attach(backgroundPen);
  }
};

// In the first case pens 0 and 2 are both black, and pen 2 wins because pen 0 is the background.
// In the second, reds 2 and 4 are each one away from 3, so the lower pen is taken. In the third,
// pen 3 matches exactly but is the background; pen 1, one away, beats pen 2, three away.
TEST(RampPensTest, FallbackTakesTheNearestPaletteEntryButTheBackground) {
  // Level 5, colour 0 at contrast 15 asks for (3, 0, 0).
  const struct {
    const char* name;
    std::array<uint16_t, 4> palette;
    int8_t backgroundPen;
    int32_t expected;
  } cases[] = {
      {"an exact match that is not the background", {0x000, 0xFFF, 0x000, 0xFFF}, 0, 2},
      {"equal distances: the lower pen", {0x000, 0xFFF, 0x200, 0x400}, 0, 2},
      {"background elsewhere, skipped though exact", {0xFFF, 0x400, 0x000, 0x300}, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FallbackScreen screen(c.palette, c.backgroundPen);
    auto pens = std::make_unique<RampPens>();
    ObtainRampPens(*pens, screen.surface, 15);

    const auto& requests = screen.machine.log().penRequests;
    ASSERT_EQ(requests.size(), 256u);
    EXPECT_EQ(Asked(requests[RequestIndex(5, 0)]), Guns(3, 0, 0));
    EXPECT_EQ(pens->rampPens[0][0], c.expected);
    for (int pen = 0; pen < 4; ++pen) {
      const RampColour& copy = pens->palette[pen];
      // The palette copy keeps 4-bit guns; packed again as 0xRGB they must equal the entry the
      // test set.
      EXPECT_EQ((copy.red << 8) | (copy.green << 4) | copy.blue, c.palette[pen]);
    }
    // A fallback pen is used without holding a share, so no cell may be marked and the release
    // below has nothing to give back.
    for (const auto& row : pens->rampObtained) {
      EXPECT_TRUE(std::all_of(std::begin(row), std::end(row), [](uint8_t f) { return f == 0; }));
    }
    ReleaseRampPens(*pens, screen.surface);
    EXPECT_TRUE(screen.machine.log().releasedPens.empty());
  }
}

TEST(RampPensTest, ReleasesExactlyTheObtainedPensOnceInRowOrder) {
  AttachedScreen screen(kSmallScreen);
  // Few free entries, so that some cells are shared pens and others fall back.
  for (int pen = 0; pen < 240; ++pen) screen.machine.SetPen(pen, 0x888, host::PenKind::Desktop);
  screen.Attach(0);
  auto pens = std::make_unique<RampPens>();
  ObtainRampPens(*pens, screen.surface, 15);

  // Gathered before the release, in the order it should follow: row 0, which is level 5, comes
  // first, although the requests began with level 20.
  std::vector<uint32_t> expected;
  int fallbacks = 0;
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      if (pens->rampObtained[row][column]) {
        expected.push_back(static_cast<uint32_t>(pens->rampPens[row][column]));
      } else {
        ++fallbacks;
      }
    }
  }
  // Both kinds of cell must occur, or the test would not show that the release tells them apart.
  ASSERT_FALSE(expected.empty());
  ASSERT_GT(fallbacks, 0);

  ReleaseRampPens(*pens, screen.surface);
  EXPECT_EQ(screen.machine.log().releasedPens, expected);

  // The log of answers is a second witness, independent of the cells' flags. Both lists are sorted
  // because requests and releases run in different orders; duplicates stay in, so a pen handed out
  // several times must be released as often.
  std::vector<uint32_t> answered;
  for (const host::PenRequest& request : screen.machine.log().penRequests) {
    if (request.result != -1) answered.push_back(static_cast<uint32_t>(request.result));
  }
  std::vector<uint32_t> released = screen.machine.log().releasedPens;
  std::sort(answered.begin(), answered.end());
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, answered);

  // A second release must add nothing: the shares are already given back.
  ReleaseRampPens(*pens, screen.surface);
  EXPECT_EQ(screen.machine.log().releasedPens.size(), expected.size());
}

// The attached surface over a bitmap of 16 planes: a screen without palette pens.
struct NoPaletteScreen : AttachedScreen {
  // Copies the real bitmap's fields, changes only the depth, and hangs the copy under a rastport
  // and a surface of its own. Tests pass view, while surface still has the real bitmap. The
  // pointers lead to members of this same object, so a copy of it would still point into the first
  // one.
  NoPaletteScreen() : AttachedScreen({16, 27, 2, 10, false}) {
    Attach(0);
    bitMap = *surface.rastPort->BitMap;
    bitMap.Depth = 16;
    rastPort.BitMap = &bitMap;
    view = surface;
    view.rastPort = &rastPort;
  }
  BitMap bitMap;
  RastPort rastPort;
  ScreenSurface view;
};

// With every request unanswered and no palette entry to fall back on, -1 marks a cell without a
// pen; the release must not take it for one.
TEST(RampPensTest, WithoutCandidatesCellsStayWithoutPen) {
  NoPaletteScreen screen;
  auto pens = std::make_unique<RampPens>();
  ObtainRampPens(*pens, screen.view, 15);
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      EXPECT_EQ(pens->rampPens[row][column], -1);
      EXPECT_EQ(pens->rampObtained[row][column], 0);
    }
  }
  ReleaseRampPens(*pens, screen.view);
  EXPECT_TRUE(screen.machine.log().releasedPens.empty());
}

// In the first case white pen 0 is the background, so the other white, pen 2, beats pen 1. In the
// second, 0xEFF is one step from white and 0xDFF two. In the third, one step in green counts the
// same as one in blue, and the lower pen wins.
TEST(SnowPenTest, FallbackTakesTheFirstNearestToWhiteButTheBackground) {
  const struct {
    const char* name;
    std::array<uint16_t, 4> palette;
    int8_t backgroundPen;
    int16_t expected;
  } cases[] = {
      {"a white background is never chosen", {0xFFF, 0xEFF, 0xFFF, 0x000}, 0, 2},
      {"the background elsewhere", {0x000, 0xEFF, 0xDFF, 0xFFF}, 3, 1},
      {"equal distances: the lower pen", {0x000, 0xFEF, 0xFFE, 0x000}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FallbackScreen screen(c.palette, c.backgroundPen);
    SnowPen pen;
    ObtainSnowPen(pen, screen.surface);
    EXPECT_EQ(pen.snowPen, c.expected);
    EXPECT_EQ(pen.snowPenObtained, 0);
    ReleaseSnowPen(pen, screen.surface);
    EXPECT_TRUE(screen.machine.log().releasedPens.empty());
  }
}

TEST(SnowPenTest, SharedPenIsAskedAsWhiteAndReleasedOnce) {
  AttachedScreen screen(kSmallScreen);
  // Leaves pen 255 as the one free entry, so the answer expected below is certain.
  for (int pen = 0; pen < 255; ++pen) screen.machine.SetPen(pen, 0x000, host::PenKind::Desktop);
  screen.Attach(0);
  SnowPen pen;
  ObtainSnowPen(pen, screen.surface);

  const auto& requests = screen.machine.log().penRequests;
  ASSERT_EQ(requests.size(), 1u);
  // White is asked with the top 16 bits of each gun set, unlike the ramp's four. The outer
  // parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(Asked(requests[0]), (Colour{0xFFFF0000, 0xFFFF0000, 0xFFFF0000}));
  EXPECT_EQ(pen.snowPen, 255);
  EXPECT_EQ(pen.snowPenObtained, 1);

  ReleaseSnowPen(pen, screen.surface);
  // The second call must not give the share back again.
  ReleaseSnowPen(pen, screen.surface);
  EXPECT_EQ(screen.machine.log().releasedPens, std::vector<uint32_t>{255});
}

// Neither a shared pen nor a fallback is to be had: the pen is -1 and not marked as obtained, so
// the release does nothing.
TEST(SnowPenTest, WithoutCandidatesThereIsNoSnowPen) {
  NoPaletteScreen screen;
  SnowPen pen;
  ObtainSnowPen(pen, screen.view);
  EXPECT_EQ(pen.snowPen, -1);
  EXPECT_EQ(pen.snowPenObtained, 0);
  ReleaseSnowPen(pen, screen.view);
  EXPECT_TRUE(screen.machine.log().releasedPens.empty());
}

}  // namespace
