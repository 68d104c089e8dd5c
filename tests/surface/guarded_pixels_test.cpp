// Single snow pixels: what each operation writes and returns, that the rastport keeps its pens
// and mode, and when the layer-info lock is taken.
#include "surface/guarded_pixels.h"

#include <gtest/gtest.h>

#include "surface_fixture.h"

namespace {

constexpr int16_t kSnow = 1;
constexpr int kX = 5;
constexpr int kY = 3;

class GuardedPixelsTest : public testing::Test {
 protected:
  // The whole screen, title bar included, is filled with the background pen 0 before attaching.
  // Pens 9 and 4 differ from the snow pen, so an operation that leaves its own pen behind in the
  // rastport is noticed.
  GuardedPixelsTest() : screen(kSmallScreen) {
    screen.machine.Fill(0, 0, kAreaSize, kAreaTop + kAreaSize, 0);
    screen.Attach(0);
    pen.snowPen = kSnow;
    pixels.surface = &screen.surface;
    pixels.pen = &pen;
    SetABPenDrMd(rastPort(), 9, 4, JAM2);
  }

  RastPort* rastPort() { return screen.surface.rastPort; }
  // These counters run on for the life of the machine, so a test with several steps compares
  // differences or the running total.
  uint32_t locks() { return screen.machine.header().counters.layerLocks.load(); }
  uint32_t unlocks() { return screen.machine.header().counters.layerUnlocks.load(); }
  // The pixel at (kX, kY), as the desktop would paint it.
  void Paint(uint8_t p) { screen.machine.Draw(kX, kAreaTop + kY, p); }

  void ExpectRastPortUnchanged() {
    EXPECT_EQ(GetAPen(rastPort()), 9u);
    EXPECT_EQ(GetBPen(rastPort()), 4u);
    EXPECT_EQ(GetDrMd(rastPort()), JAM2);
  }
  // Every pixel of the screen but (kX, kY) is as the desktop drew it.
  void ExpectOnlyThePointChanged() {
    // Compares the live screen with the desktop's own drawing, title bar rows included. The point
    // itself is left out, so each test has to check that one separately.
    for (int y = 0; y < kAreaTop + kAreaSize; ++y) {
      for (int x = 0; x < kAreaSize; ++x) {
        if (x == kX && y == kAreaTop + kY) continue;
        ASSERT_EQ(screen.machine.LivePixel(x, y), screen.machine.ReferencePixel(x, y))
            << x << ", " << y;
      }
    }
  }

  AttachedScreen screen;
  SnowPen pen;
  GuardedPixels pixels;
};

// The result is the pen that was replaced, or -1 when nothing was written. Without force only the
// background gives way; with force pen 7 is replaced and returned, and the snow pen itself comes
// back as 1. A refused plot still takes and releases the lock once, since the pixel has to be read
// first.
TEST_F(GuardedPixelsTest, PlotWritesTheSnowPenOnlyWhereAllowed) {
  const struct {
    const char* name;
    uint8_t under;
    uint8_t force;
    int32_t result;
    uint8_t after;
  } cases[] = {
      {"background", 0, 0, 0, kSnow},
      {"another pen", 7, 0, -1, 7},
      {"another pen, forced", 7, 1, 7, kSnow},
      {"the snow pen itself", kSnow, 0, -1, kSnow},
      {"the snow pen itself, forced", kSnow, 1, kSnow, kSnow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paint(c.under);
    const uint32_t locksBefore = locks();
    const uint32_t unlocksBefore = unlocks();
    EXPECT_EQ(PlotOnBackground(pixels, kX, kY, c.force), c.result);
    EXPECT_EQ(screen.AreaPixel(kX, kY), c.after);
    EXPECT_EQ(locks() - locksBefore, 1u);
    EXPECT_EQ(unlocks() - unlocksBefore, 1u);
    ExpectRastPortUnchanged();
    ExpectOnlyThePointChanged();
  }
}

// RestorePixel answers 1 when it wrote the old pen back and 0 when the pixel no longer shows the
// snow pen, in which case it leaves the pixel alone.
TEST_F(GuardedPixelsTest, RestoreGivesBackOnlyTheSnowPen) {
  Paint(7);
  ASSERT_EQ(PlotOnBackground(pixels, kX, kY, 1), 7);
  EXPECT_EQ(IsSnowPixel(pixels, kX, kY), 1);
  EXPECT_EQ(RestorePixel(pixels, kX, kY, 7), 1);
  EXPECT_EQ(screen.AreaPixel(kX, kY), 7);
  EXPECT_EQ(IsSnowPixel(pixels, kX, kY), 0);
  ExpectRastPortUnchanged();

  // A window moved over the flake: the pixel is the window's now.
  ASSERT_EQ(PlotOnBackground(pixels, kX, kY, 1), 7);
  screen.machine.Cover(kX, kAreaTop + kY, 3);
  EXPECT_EQ(RestorePixel(pixels, kX, kY, 7), 0);
  EXPECT_EQ(screen.AreaPixel(kX, kY), 3);
  ExpectRastPortUnchanged();
  // The IsSnowPixel calls in between add nothing to the count.
  EXPECT_EQ(locks(), 4u);  // two plots, two restores
  EXPECT_EQ(unlocks(), 4u);
}

TEST_F(GuardedPixelsTest, IsSnowPixelTakesNoLock) {
  // Here the desktop itself painted the snow pen: the test goes by the pixel's pen, not by who
  // drew it.
  Paint(kSnow);
  EXPECT_EQ(IsSnowPixel(pixels, kX, kY), 1);
  EXPECT_EQ(IsSnowPixel(pixels, kX + 1, kY), 0);
  EXPECT_EQ(locks(), 0u);
}

TEST_F(GuardedPixelsTest, BatchTakesTheLockOnceAndSingleAccessesNone) {
  LockSurface(pixels);
  // batchLocked is a flag, not a depth: the second call locks nothing more, the first unlock ends
  // the batch, and the second unlock finds nothing to release.
  LockSurface(pixels);
  EXPECT_EQ(pixels.batchLocked, 1);
  EXPECT_EQ(PlotOnBackground(pixels, kX, kY, 0), 0);
  EXPECT_EQ(RestorePixel(pixels, kX, kY, 0), 1);
  UnlockSurface(pixels);
  UnlockSurface(pixels);
  EXPECT_EQ(pixels.batchLocked, 0);
  EXPECT_EQ(locks(), 1u);
  EXPECT_EQ(unlocks(), 1u);
}

TEST_F(GuardedPixelsTest, DoNotLockTakesNoLockAtAll) {
  pixels.doNotLock = 1;
  LockSurface(pixels);
  // The flag stays 0 because no lock was taken; the unlock below must therefore release nothing.
  EXPECT_EQ(pixels.batchLocked, 0);
  EXPECT_EQ(PlotOnBackground(pixels, kX, kY, 0), 0);
  EXPECT_EQ(IsSnowPixel(pixels, kX, kY), 1);
  EXPECT_EQ(RestorePixel(pixels, kX, kY, 0), 1);
  UnlockSurface(pixels);
  // The pixel was restored just before, so even a forced plot finds the background and returns 0.
  EXPECT_EQ(PlotOnBackground(pixels, kX, kY, 1), 0);
  EXPECT_EQ(RestorePixel(pixels, kX, kY, 0), 1);
  EXPECT_EQ(locks(), 0u);
  EXPECT_EQ(unlocks(), 0u);
}

TEST_F(GuardedPixelsTest, WithoutSnowPenNothingIsDrawnOrTakenBack) {
  // With -1 as the snow pen, even force must not draw.
  pen.snowPen = -1;
  EXPECT_EQ(PlotOnBackground(pixels, kX, kY, 0), -1);
  EXPECT_EQ(PlotOnBackground(pixels, kX, kY, 1), -1);
  EXPECT_EQ(RestorePixel(pixels, kX, kY, 7), 0);
  // Off the bitmap a read gives -1, which must not pass for the missing pen.
  EXPECT_EQ(IsSnowPixel(pixels, kX, -100), 0);
  EXPECT_EQ(RestorePixel(pixels, kX, -100, 7), 0);
  ExpectOnlyThePointChanged();
  // The check above skips this very point, so it is read here.
  EXPECT_EQ(screen.AreaPixel(kX, kY), 0);
  ExpectRastPortUnchanged();
}

}  // namespace
