// A file manager's icons told from its wallpaper: a picture of the desktop window with an icon
// on it, against what the root names as the wallpaper (nothing, a tile, another program's
// colour, a pixmap since freed); a picture with no backdrop to tell is not taken for icons.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/virtual_display.h"

// Last: Xlib's macros would change the names in the headers above.
// clang-format off
#include "desktop/x11/desktop_icons.h"
// clang-format on
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr int kIconX = 10, kIconY = 12, kIconSize = 8;

enum class Wallpaper { Absent, Tile, Foreign, Freed };
struct IconCase {
  const char* name;
  Wallpaper wallpaper;
  bool tiledPicture;  // the picture shows the tile (else a solid colour)
  bool noise;         // every pixel of the picture another colour
  desktop::DesktopIcons expected;
};

void PrintTo(const IconCase& c, std::ostream* out) {
  *out << c.name;
}

class DesktopIconsTest : public testing::TestWithParam<IconCase> {
 protected:
  void SetUp() override {
    VirtualDisplay::Options options;
    options.screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
    if (!display_.Start(options)) GTEST_SKIP() << "no Xvfb on this machine";
    // A wallpaper since freed is an error the reader expects, as the desktop's handler does.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    x_ = XOpenDisplay(display_.name().c_str());
    ASSERT_NE(x_, nullptr);
    root_ = DefaultRootWindow(x_);
    gc_ = XCreateGC(x_, root_, 0, nullptr);
  }
  void TearDown() override {
    if (x_ == nullptr) return;
    XFreeGC(x_, gc_);
    XCloseDisplay(x_);
  }

  Pixmap MakePixmap(int width, int height, unsigned long colour) {
    const Pixmap pixmap = XCreatePixmap(x_, root_, width, height, DefaultDepth(x_, 0));
    XSetForeground(x_, gc_, colour);
    XFillRectangle(x_, pixmap, gc_, 0, 0, width, height);
    return pixmap;
  }
  // A 4 x 4 tile of two colours in stripes.
  Pixmap MakeTile() {
    const Pixmap tile = MakePixmap(4, 4, 0x336699);
    XSetForeground(x_, gc_, 0x99aacc);
    XFillRectangle(x_, tile, gc_, 0, 0, 4, 2);
    return tile;
  }
  void NameWallpaper(Pixmap pixmap) {
    const unsigned long id = pixmap;
    XChangeProperty(x_, root_, XInternAtom(x_, "_XROOTPMAP_ID", False), XA_PIXMAP, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
  }

  VirtualDisplay display_;
  ::Display* x_ = nullptr;
  Window root_ = 0;
  GC gc_ = nullptr;
};

TEST_P(DesktopIconsTest, TheIconIsWhatDiffersFromTheWallpaper) {
  const IconCase& c = GetParam();
  const Pixmap tile = MakeTile();
  const Pixmap picture = MakePixmap(kWidth, kHeight, 0x336699);
  if (c.tiledPicture) {
    XSetTile(x_, gc_, tile);
    XSetFillStyle(x_, gc_, FillTiled);
    XFillRectangle(x_, picture, gc_, 0, 0, kWidth, kHeight);
    XSetFillStyle(x_, gc_, FillSolid);
  }
  if (c.noise) {
    for (int i = 0; i < kWidth * kHeight; ++i) {
      XSetForeground(x_, gc_, 0x010203u * static_cast<unsigned>(i));
      XDrawPoint(x_, picture, gc_, i % kWidth, i / kWidth);
    }
  }
  XSetForeground(x_, gc_, 0xffffff);
  XFillRectangle(x_, picture, gc_, kIconX, kIconY, kIconSize, kIconSize);
  switch (c.wallpaper) {
    case Wallpaper::Absent:
      break;
    case Wallpaper::Tile:
      NameWallpaper(tile);
      break;
    case Wallpaper::Foreign:
      NameWallpaper(MakePixmap(kWidth, kHeight, 0x2e5077));
      break;
    case Wallpaper::Freed: {
      const Pixmap gone = MakePixmap(8, 8, 0x2e5077);
      NameWallpaper(gone);
      XFreePixmap(x_, gone);
      break;
    }
  }
  XSync(x_, False);

  std::vector<uint8_t> mask;
  ASSERT_EQ(desktop::ReadDesktopIcons(x_, 0, picture, 0, 0, &mask), c.expected);
  if (c.expected != desktop::DesktopIcons::Found) {
    EXPECT_TRUE(mask.empty());
    return;
  }
  ASSERT_EQ(mask.size(), static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool icon =
          x >= kIconX && x < kIconX + kIconSize && y >= kIconY && y < kIconY + kIconSize;
      ASSERT_EQ(mask[static_cast<size_t>(y) * kWidth + x] != 0, icon) << "at " << x << "," << y;
    }
  }
}

TEST_F(DesktopIconsTest, APictureThatIsGoneIsUnreadable) {
  const Pixmap picture = MakePixmap(kWidth, kHeight, 0x336699);
  XFreePixmap(x_, picture);
  std::vector<uint8_t> mask;
  EXPECT_EQ(desktop::ReadDesktopIcons(x_, 0, picture, 0, 0, &mask),
            desktop::DesktopIcons::Unreadable);
}

using desktop::DesktopIcons;
INSTANTIATE_TEST_SUITE_P(
    Wallpapers, DesktopIconsTest,
    testing::Values(
        IconCase{"SolidColourNoWallpaper", Wallpaper::Absent, false, false, DesktopIcons::Found},
        IconCase{"TiledWallpaper", Wallpaper::Tile, true, false, DesktopIcons::Found},
        IconCase{"AnotherProgramsWallpaper", Wallpaper::Foreign, false, false, DesktopIcons::Found},
        IconCase{"AFreedWallpaper", Wallpaper::Freed, false, false, DesktopIcons::Found},
        IconCase{"NothingToTell", Wallpaper::Absent, false, true, DesktopIcons::Unknown}),
    [](const testing::TestParamInfo<IconCase>& param) { return std::string(param.param.name); });

}  // namespace
