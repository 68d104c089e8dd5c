// The bare root's sink, which clears a changed tile's box at once and draws the pens in it again,
// or, where the root names its wallpaper, fills every given-back pixel from it: either way, pixels
// given back show the root's own picture (a pattern, a tiled wallpaper, a wallpaper of one colour),
// the pens left beside them still show, and nothing is drawn over a window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Its Xlib comes last, after the headers whose names Xlib's macros would change.
#include <X11/Xatom.h>

#include "tests/support/root_desktop.h"

namespace {

using desktop::PixelBatch;
using desktop::PixelRun;

struct Drawn {
  int x, y, length;
  uint8_t pen;  // 0: given back
};

constexpr uint32_t kPenColours[] = {0, 0xFF0000, 0x00FF00, 0x0000FF};

// What the root shows of its own: the server's pattern, or a wallpaper whose pixmap the root
// names, as wallpaper setters leave it.
enum class RootPicture { Pattern, TiledWallpaper, SolidWallpaper };

const char* Name(RootPicture picture) {
  switch (picture) {
    case RootPicture::Pattern:
      return "Pattern";
    case RootPicture::TiledWallpaper:
      return "TiledWallpaper";
    case RootPicture::SolidWallpaper:
      return "SolidWallpaper";
  }
  return "";
}

// A pixmap of width x height, each pixel its own colour from seed (one colour for all without
// pattern), made the root's background and named in _XROOTPMAP_ID; the root is painted with it.
void SetWallpaper(Display* display, int width, int height, uint32_t seed, bool pattern) {
  const Window root = DefaultRootWindow(display);
  const Pixmap pixmap = XCreatePixmap(display, root, width, height, 24);
  const GC gc = XCreateGC(display, pixmap, 0, nullptr);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      XSetForeground(display, gc, pattern ? seed + 0x0F1B23u * (y * width + x) : seed);
      XDrawPoint(display, pixmap, gc, x, y);
    }
  }
  XFreeGC(display, gc);
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  const Atom property = XInternAtom(display, "_XROOTPMAP_ID", False);
  XChangeProperty(display, root, property, XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pixmap), 1);
  XSync(display, False);
}

class RootPainting : public testing::TestWithParam<RootPicture> {
 protected:
  void SetUp() override {
    VirtualDisplay::Options options;
    options.screen = "160x96x24";
    options.serverArgs = {"-retro"};  // a pattern shows a pixel given back as the root's own
    if (!display_.Start(options)) GTEST_SKIP() << "no Xvfb on this machine";
    client_ = std::make_unique<Client>(display_.name());
    ASSERT_TRUE(client_->ok());
    window_ = client_->Open(70, 40, 20, 10, "cover");  // frame 70..91 x 40..51
    if (GetParam() != RootPicture::Pattern) {
      SetWallpaper(client_->display(), 7, 5, 0x203040, GetParam() == RootPicture::TiledWallpaper);
    }
    client_->Sync();
    const char* saved = std::getenv("DISPLAY");
    if (saved != nullptr) savedDisplay_ = saved;
    setenv("DISPLAY", display_.name().c_str(), 1);
    std::string error;
    connection_ = desktop::XConnection::Open(&error);
    ASSERT_TRUE(connection_) << error;
    sink_ = std::make_unique<desktop::XPixelSink>(connection_);
    ASSERT_EQ(0u, sink_->way().rfind("drawing on the root window:", 0)) << sink_->way();
    before_ = display_.Picture();
  }
  void TearDown() override {
    sink_.reset();
    connection_.reset();
    if (savedDisplay_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", savedDisplay_.c_str(), 1);
    }
  }

  // Sends the runs as one batch, remembers what each pixel should show, and waits.
  void Send(const std::vector<Drawn>& runs) {
    PixelBatch batch;
    for (const Drawn& run : runs) {
      const PixelRun pixels{static_cast<int16_t>(run.x), static_cast<int16_t>(run.y),
                            static_cast<uint16_t>(run.length)};
      if (run.pen == 0) {
        batch.clears.push_back(pixels);
      } else {
        if (batch.fills[run.pen].empty()) batch.pens.push_back(run.pen);
        batch.fills[run.pen].push_back(pixels);
      }
      for (int x = run.x; x < run.x + run.length; ++x) wanted_[{x, run.y}] = run.pen;
    }
    sink_->Send(batch, palette_);
    sink_->Sync();
  }

  // Every pixel as before but where a pen is wanted outside the window.
  void ExpectScreen() {
    const XwdPicture now = display_.Picture();
    ASSERT_FALSE(now.empty());
    for (int y = 0; y < now.height; ++y) {
      for (int x = 0; x < now.width; ++x) {
        const auto found = wanted_.find({x, y});
        const bool covered = x >= 70 && x < 92 && y >= 40 && y < 52;
        const uint8_t pen = found == wanted_.end() || covered ? 0 : found->second;
        const uint32_t expected = pen == 0 ? before_.At(x, y) : kPenColours[pen];
        ASSERT_EQ(expected, now.At(x, y)) << "at " << x << "," << y << ", pen " << int{pen};
      }
    }
  }

  VirtualDisplay display_;
  std::unique_ptr<Client> client_;
  Window window_ = 0;
  std::string savedDisplay_;
  std::shared_ptr<desktop::XConnection> connection_;
  std::unique_ptr<desktop::XPixelSink> sink_;
  XwdPicture before_;
  std::map<std::pair<int, int>, uint8_t> wanted_;
  uint16_t palette_[256] = {0, 0xF00, 0x0F0, 0x00F};
};

TEST_P(RootPainting, GivenBackPixelsShowTheRootsPictureAndThePensBesideThemStay) {
  // Single pixels and runs in one tile, a run across two tiles, one into the window.
  Send({{3, 2, 1, 1},
        {5, 2, 3, 2},
        {4, 7, 1, 3},
        {28, 9, 9, 1},
        {9, 14, 1, 2},
        {60, 45, 20, 3},
        {100, 80, 1, 2}});
  ExpectScreen();
  // Given back among pens that stay, in the tile and the one beside it.
  Send({{5, 2, 2, 0}, {4, 7, 1, 0}, {30, 9, 4, 0}, {65, 45, 3, 0}, {100, 80, 1, 0}});
  ExpectScreen();
  // Given back and drawn again in one batch; then all of it given back.
  Send({{5, 2, 2, 3}, {3, 2, 1, 0}, {12, 12, 5, 1}});
  ExpectScreen();
  std::vector<Drawn> all;
  for (const auto& [at, pen] : wanted_) {
    if (pen != 0) all.push_back({at.first, at.second, 1, 0});
  }
  Send(all);
  EXPECT_EQ(before_, display_.Picture());
}

TEST_P(RootPainting, AnExposedPenIsNotDrawnAgainWithItsTile) {
  Send({{40, 20, 6, 1}});
  // A window shown over the pens and taken away: the server paints the pattern there, and the
  // mirror, told of it, finds nothing to send for a pixel that wants no pen.
  const Window over = client_->Open(38, 18, 10, 5, "over");
  XDestroyWindow(client_->display(), over);
  client_->Sync();
  for (int i = 0; i < 100 && sink_->TakeExposed().empty(); ++i) {
    connection_->Dispatch();
    usleep(10000);
  }
  for (int x = 40; x < 46; ++x) wanted_[{x, 20}] = 0;
  // A pen beside them in the same tile: its box reaches over the exposed pixels.
  Send({{39, 20, 1, 2}, {47, 20, 1, 2}});
  ExpectScreen();
}

TEST_P(RootPainting, ANewWallpaperIsWhatPixelsGivenBackShow) {
  if (GetParam() == RootPicture::Pattern) GTEST_SKIP() << "the root names no wallpaper here";
  Send({{10, 10, 4, 1}, {50, 30, 2, 3}});
  // The setter paints the root with the new one, over the pens: the sink tells it as the whole
  // screen exposed, so that the mirror sends every pen again.
  SetWallpaper(client_->display(), 5, 3, 0x605040, true);
  before_ = display_.Picture();
  std::vector<desktop::Rect> exposed;
  for (int i = 0; i < 100 && exposed.empty(); ++i) {
    connection_->Dispatch();
    exposed = sink_->TakeExposed();
    usleep(10000);
  }
  ASSERT_EQ(1u, exposed.size());
  EXPECT_EQ(160, exposed[0].width);
  EXPECT_EQ(96, exposed[0].height);
  wanted_.clear();
  Send({{10, 10, 4, 1}, {50, 30, 2, 3}});
  Send({{11, 10, 2, 0}, {51, 30, 1, 0}});
  ExpectScreen();
}

INSTANTIATE_TEST_SUITE_P(Roots, RootPainting,
                         testing::Values(RootPicture::Pattern, RootPicture::TiledWallpaper,
                                         RootPicture::SolidWallpaper),
                         [](const testing::TestParamInfo<RootPicture>& param) {
                           return Name(param.param);
                         });

}  // namespace
