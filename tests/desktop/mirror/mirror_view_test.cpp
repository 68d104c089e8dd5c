// The mirror view on a real desktop of the test's own (a connection, a pixel sink and a window
// source that are plain records): what it shows follows the windows it is told, and a sink or a
// window source replaced while it runs takes over without a pixel left behind.
#include "desktop/mirror/mirror_view.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "desktop/mirror/mirror_scene.h"
#include "platform/graphics.h"
#include "tests/desktop/mirror/window_slot.h"

namespace {

using desktop_test::WindowSlotAt;

using desktop::PixelBatch;
using desktop::PixelRun;
using desktop::Rect;

// Each test writes pens straight into the machine's live layer, calls Present, and then checks
// either what the sink recorded or what the machine's reference holds. The fixture builds the view
// from a quiet connection, a recording sink, a fixed window list and no keys. It shares the sink
// with the view, so the record can still be read after the view closes or swaps it. The scene is
// shared too, and the tests read its windows to see which source the view has taken up.
constexpr int kWidth = 64, kHeight = 32;
constexpr uint8_t kSnow = 20;

class QuietConnection final : public desktop::Connection {
 public:
  const char* kind() const override { return "test desktop"; }
  bool lost() const override { return false; }
  // No descriptor stands behind this connection, so there is nothing to wait on.
  int fd() const override { return -1; }
  void Flush() override {}
  void Read() override {}
  void Dispatch() override {}
};

// A sink that keeps what it shows: a pen per pixel that shows one.
class RecordingSink final : public desktop::PixelSink {
 public:
  std::string way() const override { return "drawing on a test's record"; }
  int width() const override { return kWidth; }
  int height() const override { return kHeight; }
  std::string output() const override { return ""; }
  std::vector<Rect> TakeExposed() override { return {}; }
  // Clears go first, so a pixel both cleared and filled in one batch ends up showing the pen. A
  // run is half open: x 4 with length 2 touches 4 and 5. Only pens listed in the batch are looked
  // up in its fills, and the palette is ignored.
  void Send(const PixelBatch& batch, const uint16_t*) override {
    for (const PixelRun& run : batch.clears) {
      for (int x = run.x; x < run.x + run.length; ++x) shown.erase({x, run.y});
    }
    for (const uint8_t pen : batch.pens) {
      for (const PixelRun& run : batch.fills[pen]) {
        for (int x = run.x; x < run.x + run.length; ++x) shown[{x, run.y}] = pen;
      }
    }
  }
  void Sync() override {}

  // Keyed by {x, y}. A pixel that shows no pen has no entry, so an empty map means everything was
  // given back.
  std::map<std::pair<int, int>, uint8_t> shown;
};

class ListedWindows final : public desktop::WindowSource {
 public:
  explicit ListedWindows(std::vector<host::WindowSlot> windows) : windows_(std::move(windows)) {}
  // True on the first call only, since the list never changes. A replacement object starts afresh
  // and reports its own windows once.
  bool Poll(const std::string&) override { return std::exchange(first_, false); }
  const std::vector<host::WindowSlot>& windows() const override { return windows_; }

 private:
  std::vector<host::WindowSlot> windows_;
  bool first_ = true;
};

class MirrorViewTest : public testing::Test {
 protected:
  void SetUp() override {
    host::ScreenConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.barHeight = 0;
    config.mirrorsDisplay = true;
    machine_ = host::Machine::CreatePrivate(config);
    desktop::RealDesktop real;
    real.connections = {std::make_shared<QuietConnection>()};
    real.sink = first_;
    // Covers x 40 to 59 and y 10 to 19.
    real.windows = std::make_unique<ListedWindows>(std::vector{WindowSlotAt(1, 40, 10, 20, 10)});
    real.keys = std::make_unique<desktop::NoKeys>();
    view_ = std::make_unique<desktop::MirrorView>(std::move(real), *machine_, scene_);
  }
  // A program's pixel, with its change mark, as WritePixel leaves it.
  void Draw(int x, int y, uint8_t pen) {
    const size_t at = static_cast<size_t>(y) * kWidth + x;
    machine_->live()[at] = pen;
    // One mark stands for a stretch of 1 << kChangeMarkShift pixels in row order. Pixel (5, 5) is
    // at 5 * 64 + 5 = 325.
    machine_->changeMarks()[at >> kChangeMarkShift] = 1;
  }
  void Present() { view_->Present(*machine_, nullptr); }

  std::unique_ptr<host::Machine> machine_;
  desktop::DesktopScene scene_;
  std::shared_ptr<RecordingSink> first_ = std::make_shared<RecordingSink>();
  // Declared last, so it is destroyed first, while the machine and scene it was built on still
  // exist.
  std::unique_ptr<desktop::MirrorView> view_;
};

TEST_F(MirrorViewTest, TheScreenFollowsTheWindowsAndSendsOnlyBackdropPixels) {
  ASSERT_EQ(scene_.windows.size(), 1u);
  // The window's top left corner, already drawn before any Present: building the view is enough to
  // draw the scene.
  EXPECT_EQ(machine_->reference()[10 * kWidth + 40], desktop::kMirrorEdgePen);
  Present();
  Draw(5, 5, kSnow);
  Draw(45, 15, kSnow);  // over the window
  Present();
  // Comparing the whole map also catches any stray pixel sent besides the expected one.
  EXPECT_EQ(first_->shown, (std::map<std::pair<int, int>, uint8_t>{{{5, 5}, kSnow}}));
  view_->Close();
  EXPECT_TRUE(first_->shown.empty()) << "every pixel given back";
}

TEST_F(MirrorViewTest, AReplacedSinkIsGivenEverythingBackAndTheNewOneShowsIt) {
  Draw(5, 5, kSnow);
  Draw(6, 20, kSnow);
  Present();
  ASSERT_EQ(first_->shown.size(), 2u);
  auto second = std::make_shared<RecordingSink>();
  view_->ReplaceSink(second);
  // Checked before the next Present, so the replacement itself must clear the old sink.
  EXPECT_TRUE(first_->shown.empty());
  // Nothing is drawn in between, so the new sink's pixels come from the live layer as it stands.
  Present();
  EXPECT_EQ(second->shown,
            (std::map<std::pair<int, int>, uint8_t>{{{5, 5}, kSnow}, {{6, 20}, kSnow}}));
}

TEST_F(MirrorViewTest, AReplacedWindowSourceRedrawsTheScene) {
  Present();
  // The new window covers x 0 to 9 and y 16 to 25, clear of the old one, so each corner checked
  // below depends on one window alone.
  view_->ReplaceWindowSource(
      std::make_unique<ListedWindows>(std::vector{WindowSlotAt(2, 0, 16, 10, 10)}));
  Present();
  ASSERT_EQ(scene_.windows.size(), 1u);
  EXPECT_EQ(scene_.windows[0].id, 2);
  EXPECT_EQ(machine_->reference()[10 * kWidth + 40], desktop::kBackdropPen) << "the old window";
  EXPECT_EQ(machine_->reference()[16 * kWidth + 0], desktop::kMirrorEdgePen) << "the new one";
}

}  // namespace
