#include "desktop/screen/letterbox.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using desktop::FittingScale;
using desktop::Letterbox;
using desktop::Rect;

std::vector<int> Fields(const Rect& r) {
  return {r.x, r.y, r.width, r.height};
}

TEST(Letterbox, TheLargestWholeScaleCentredBetweenBars) {
  struct Case {
    int windowWidth, windowHeight;
    Rect picture;
  };
  const Case cases[] = {
      {320, 200, {0, 0, 320, 200}},       // the screen's own size
      {640, 400, {0, 0, 640, 400}},       // twice it
      {700, 500, {30, 50, 640, 400}},     // twice, bars all round
      {1000, 410, {180, 5, 640, 400}},    // the height allows only twice
      {959, 1000, {159, 300, 640, 400}},  // the width allows only twice
      {160, 200, {0, 50, 160, 100}},      // smaller than the screen: shrunk to the width
      {320, 100, {80, 0, 160, 100}},      // shrunk to the height
  };
  for (const Case& c : cases) {
    const Letterbox box = Letterbox::Fit(320, 200, c.windowWidth, c.windowHeight);
    EXPECT_EQ(Fields(box.picture), Fields(c.picture)) << c.windowWidth << " x " << c.windowHeight;
  }
}

TEST(Letterbox, TheMouseMapsBackToTheScreenPixelUnderIt) {
  const Letterbox box = Letterbox::Fit(320, 200, 700, 500);  // twice, at (30, 50)
  EXPECT_EQ(box.ScreenX(30), 0);
  EXPECT_EQ(box.ScreenX(31), 0);
  EXPECT_EQ(box.ScreenX(32), 1);
  EXPECT_EQ(box.ScreenX(669), 319);
  EXPECT_EQ(box.ScreenY(50), 0);
  EXPECT_EQ(box.ScreenY(449), 199);
  // On the bars and beyond the window: the nearest edge.
  EXPECT_EQ(box.ScreenX(0), 0);
  EXPECT_EQ(box.ScreenX(699), 319);
  EXPECT_EQ(box.ScreenX(-40), 0);
  EXPECT_EQ(box.ScreenY(499), 199);
  EXPECT_EQ(box.ScreenY(5000), 199);
  // Before the window has shown anything its letterbox is empty: a click there is at 0, 0.
  const Letterbox unfitted{};
  EXPECT_EQ(unfitted.ScreenX(100), 0);
  EXPECT_EQ(unfitted.ScreenY(100), 0);
}

// WindowRect and ScreenX/ScreenY agree: the window pixels painted for a screen rectangle are
// exactly those that show its pixels, at whole scales and shrunk alike.
TEST(Letterbox, WindowRectHoldsExactlyThePixelsThatShowTheRectangle) {
  const std::pair<int, int> windows[] = {{320, 200}, {700, 500}, {1280, 800}, {211, 97}, {50, 400}};
  const Rect rects[] = {{0, 0, 320, 200}, {0, 0, 1, 1}, {319, 199, 1, 1}, {17, 3, 40, 9}};
  for (const auto& [w, h] : windows) {
    const Letterbox box = Letterbox::Fit(320, 200, w, h);
    for (const Rect& r : rects) {
      const Rect painted = box.WindowRect(r);
      for (int x = box.picture.x; x < box.picture.x + box.picture.width; ++x) {
        const bool shows = box.ScreenX(x) >= r.x && box.ScreenX(x) < r.x + r.width;
        EXPECT_EQ(shows, x >= painted.x && x < painted.x + painted.width)
            << "column " << x << " in " << w << " x " << h;
      }
      for (int y = box.picture.y; y < box.picture.y + box.picture.height; ++y) {
        const bool shows = box.ScreenY(y) >= r.y && box.ScreenY(y) < r.y + r.height;
        EXPECT_EQ(shows, y >= painted.y && y < painted.y + painted.height)
            << "row " << y << " in " << w << " x " << h;
      }
    }
  }
}

TEST(Letterbox, FittingScaleLowersTheScaleUntilTheWindowFits) {
  EXPECT_EQ(FittingScale(320, 200, 8, 800, 600), 2);
  EXPECT_EQ(FittingScale(1024, 768, 2, 1600, 1200), 1);
  EXPECT_EQ(FittingScale(1024, 768, 2, 2048, 1536), 2);
  EXPECT_EQ(FittingScale(1024, 768, 1, 1000, 2000), 0) << "not even scale 1 fits";
}

}  // namespace
