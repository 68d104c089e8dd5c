// The painter of a 32-bit window of our own, as under a compositor: it writes only the batch's
// runs into the picture it keeps and copies each changed box from it, so the picture must hold
// what the window shows everywhere in a box, also where the server painted the window's own
// background (an exposure). Without a compositor the window shows its pixels as they are, so
// they can be read back from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "desktop/x11/tile_painter.h"
#include "desktop/x11/x_image.h"
#include "tests/support/virtual_display.h"

// Last: Xlib's macros would change the names in the headers above.
#include <X11/Xutil.h>

namespace {

using desktop::PixelBatch;
using desktop::PixelRun;

constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kPenColours[] = {0, kOpaque | 0xFF0000, kOpaque | 0x00FF00};

class ImagePainting : public testing::Test {
 protected:
  void SetUp() override {
    VirtualDisplay::Options options;
    options.screen = "160x96x24";
    if (!display_.Start(options)) GTEST_SKIP() << "no Xvfb on this machine";
    x_ = XOpenDisplay(display_.name().c_str());
    ASSERT_NE(x_, nullptr);
    const int screen = DefaultScreen(x_);
    XVisualInfo visual;
    ASSERT_TRUE(XMatchVisualInfo(x_, screen, 32, TrueColor, &visual));
    XSetWindowAttributes attributes = {};
    attributes.colormap = XCreateColormap(x_, RootWindow(x_, screen), visual.visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    attributes.override_redirect = True;
    window_ =
        XCreateWindow(x_, RootWindow(x_, screen), 0, 0, 160, 96, 0, 32, InputOutput, visual.visual,
                      CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect, &attributes);
    XMapWindow(x_, window_);
    gc_ = XCreateGC(x_, window_, 0, nullptr);
    image_ = std::make_unique<desktop::XImageBuffer>(x_, window_, visual.visual, 32, 160, 96);
    ASSERT_TRUE(image_->ok());
    painter_ = std::make_unique<desktop::TilePainter>(x_, window_, image_.get());
    XSync(x_, False);
  }
  void TearDown() override {
    painter_.reset();
    image_.reset();
    if (gc_ != nullptr) XFreeGC(x_, gc_);
    if (x_ != nullptr) XCloseDisplay(x_);
  }

  // Sends the runs (pen 0: given back) as one batch and waits.
  void Send(const std::vector<std::pair<PixelRun, uint8_t>>& runs) {
    PixelBatch batch;
    for (const auto& [run, pen] : runs) {
      if (pen == 0) {
        batch.clears.push_back(run);
      } else {
        if (batch.fills[pen].empty()) batch.pens.push_back(pen);
        batch.fills[pen].push_back(run);
      }
    }
    // The painter asks for every pen's colour; those it is not given are black.
    painter_->Send(batch, 160, 96, gc_,
                   [](uint8_t pen) { return pen < std::size(kPenColours) ? kPenColours[pen] : 0; });
    XSync(x_, False);
  }

  // Row y of the window from x, count pixels, as it shows them.
  std::vector<uint32_t> Row(int x, int y, int count) {
    XImage* image = XGetImage(x_, window_, x, y, count, 1, AllPlanes, ZPixmap);
    std::vector<uint32_t> row;
    for (int i = 0; image != nullptr && i < count; ++i) {
      row.push_back(static_cast<uint32_t>(XGetPixel(image, i, 0)));
    }
    if (image != nullptr) XDestroyImage(image);
    return row;
  }

  VirtualDisplay display_;
  Display* x_ = nullptr;
  Window window_ = 0;
  GC gc_ = nullptr;
  std::unique_ptr<desktop::XImageBuffer> image_;
  std::unique_ptr<desktop::TilePainter> painter_;
};

TEST_F(ImagePainting, AnExposedPenIsNotCopiedBackWithItsBox) {
  const uint32_t red = kPenColours[1], green = kPenColours[2];
  Send({{{40, 20, 6}, 1}, {{60, 20, 2}, 2}});
  EXPECT_EQ(Row(39, 20, 8), (std::vector<uint32_t>{0, red, red, red, red, red, red, 0}));
  // The server paints the window's background over the pens (a window over it went away), and
  // the mirror, told of it, sends nothing for pixels that want no pen any more.
  XClearArea(x_, window_, 38, 18, 10, 5, False);
  painter_->Forget({38, 18, 10, 5});
  // A pen beside them in the same tile: its box reaches over the exposed pixels.
  Send({{{39, 20, 1}, 2}, {{47, 20, 1}, 2}});
  EXPECT_EQ(Row(39, 20, 9), (std::vector<uint32_t>{green, 0, 0, 0, 0, 0, 0, 0, green}));
  // Given back, beside a pen that stays.
  Send({{{60, 20, 1}, 0}});
  EXPECT_EQ(Row(59, 20, 4), (std::vector<uint32_t>{0, 0, green, 0}));
}

}  // namespace
