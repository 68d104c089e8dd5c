// The mirror of a real desktop without the desktop: its reference drawn from windows as a window
// source reports them, and the batches that tell the pixel sink which pixels to change.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "desktop/mirror/mirror_output.h"
#include "desktop/mirror/mirror_scene.h"
#include "tests/desktop/mirror/window_slot.h"

namespace {

using desktop_test::WindowSlotAt;

using desktop::kBackdropPen;
using desktop::kMirrorEdgePen;
using desktop::kMirrorFillPen;
using desktop::PixelBatch;
using desktop::PixelRun;
using desktop::Rect;

constexpr int kWidth = 40, kHeight = 30;
constexpr uint8_t kSnow = 20, kStar = 21;

// A 40 x 30 mirror without a title bar: the programs read row 1 for their background pen.
class MirrorTest : public testing::Test {
 protected:
  void SetUp() override {
    host::ScreenConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.barHeight = 0;
    config.mirrorsDisplay = true;
    machine_ = host::Machine::CreatePrivate(config);
    scene_ = desktop::MakeMirrorScene(*machine_);
  }
  void Show(std::vector<host::WindowSlot> windows) {
    scene_.windows = std::move(windows);
    desktop::DrawMirror(scene_, *machine_);
  }
  uint8_t& Live(int x, int y) { return machine_->live()[y * kWidth + x]; }
  uint8_t Reference(int x, int y) { return machine_->reference()[y * kWidth + x]; }

  std::unique_ptr<host::Machine> machine_;
  desktop::DesktopScene scene_;
};

TEST_F(MirrorTest, WindowsInStackingOrderAndTheRowProgramsReadKeptAsBackdrop) {
  ASSERT_EQ(scene_.keptRow, 1);
  // A panel across the whole top, in front of a window it overlaps.
  Show({WindowSlotAt(1, 0, 0, kWidth, 10), WindowSlotAt(2, 10, 5, 10, 10)});
  EXPECT_EQ(Reference(5, 0), kMirrorEdgePen);
  for (int x = 0; x < kWidth; ++x) ASSERT_EQ(Reference(x, 1), kBackdropPen) << x;
  EXPECT_EQ(Reference(5, 2), kMirrorFillPen);
  EXPECT_EQ(Reference(12, 8), kMirrorFillPen);  // the panel hides window 2
  EXPECT_EQ(Reference(12, 9), kMirrorEdgePen);  // the panel's bottom edge
  EXPECT_EQ(Reference(10, 12), kMirrorEdgePen);
  EXPECT_EQ(Reference(12, 12), kMirrorFillPen);
  EXPECT_EQ(Reference(2, 20), kBackdropPen);
  EXPECT_EQ(std::memcmp(machine_->live(), machine_->reference(), kWidth * kHeight), 0);

  // A program's pixel shows on the backdrop only: not on a window, nor on the kept row under one.
  const uint8_t* reference = machine_->reference();
  EXPECT_FALSE(desktop::MirrorShows(scene_, reference, 5, 1));
  EXPECT_FALSE(desktop::MirrorShows(scene_, reference, 12, 12));
  EXPECT_TRUE(desktop::MirrorShows(scene_, reference, 2, 20));
  Show({WindowSlotAt(2, 10, 5, 10, 10)});
  EXPECT_TRUE(desktop::MirrorShows(scene_, reference, 5, 1));
  EXPECT_TRUE(desktop::MirrorShows(scene_, reference, 12, 1));

  host::RegistryGuard guard(machine_->header());
  EXPECT_EQ(machine_->header().windows[0].id, 2);
  EXPECT_EQ(machine_->header().windows[1].used, 0);
}

TEST_F(MirrorTest, AMovedWindowGivesItsPlaceBackAndCoversWhatIsUnderItsNewOne) {
  Show({WindowSlotAt(7, 10, 10, 15, 8)});
  Live(12, 9) = kSnow;   // resting on the top edge: on the backdrop, outside the frame
  Live(15, 12) = kStar;  // drawn over the window, as a flake with FORCE is
  Live(30, 25) = kSnow;  // on the backdrop where the window goes
  const std::vector<Rect> areas =
      desktop::UpdateMirror(scene_, *machine_, {WindowSlotAt(7, 20, 20, 15, 8)}).value();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(Live(15, 12), kBackdropPen);         // given back exactly
  EXPECT_EQ(Live(30, 25), Reference(30, 25));    // covered
  EXPECT_EQ(Reference(30, 25), kMirrorFillPen);  // by the window's inside
  EXPECT_EQ(Live(12, 9), kSnow);                 // the program's to move on
  EXPECT_EQ(Reference(20, 20), kMirrorEdgePen);

  // A new title alone redraws nothing but is published.
  host::WindowSlot renamed = WindowSlotAt(7, 20, 20, 15, 8);
  std::strcpy(renamed.title, "renamed");
  EXPECT_TRUE(desktop::UpdateMirror(scene_, *machine_, {renamed}).value().empty());
  host::RegistryGuard guard(machine_->header());
  EXPECT_STREQ(machine_->header().windows[0].title, "renamed");
  EXPECT_EQ(machine_->header().windows[0].x, 20);
}

TEST_F(MirrorTest, RestackingRedrawsTheWindowsThatChangedPlaces) {
  Show({WindowSlotAt(1, 5, 5, 10, 10), WindowSlotAt(2, 10, 10, 10, 10)});
  EXPECT_EQ(Reference(12, 12), kMirrorFillPen);  // inside window 1, in front
  EXPECT_EQ(Reference(14, 14), kMirrorEdgePen);  // window 1's bottom right corner
  const std::vector<Rect> areas =
      desktop::UpdateMirror(scene_, *machine_,
                            {WindowSlotAt(2, 10, 10, 10, 10), WindowSlotAt(1, 5, 5, 10, 10)})
          .value();
  EXPECT_EQ(areas.size(), 2u);
  EXPECT_EQ(Reference(10, 12), kMirrorEdgePen);  // window 2's left edge, now in front
  EXPECT_EQ(Reference(14, 14), kMirrorFillPen);
  EXPECT_EQ(std::memcmp(machine_->live(), machine_->reference(), kWidth * kHeight), 0);
  // Windows that come and go redraw their frames; a window off the screen redraws nothing.
  EXPECT_EQ(desktop::UpdateMirror(scene_, *machine_, {WindowSlotAt(3, 100, 100, 5, 5)})->size(),
            2u);
  EXPECT_EQ(Reference(12, 12), kBackdropPen);
}

TEST_F(MirrorTest, AChangeWaitsWhileAProgramHoldsTheLockTooLong) {
  Show({WindowSlotAt(7, 10, 10, 15, 8)});
  std::atomic<bool> holding{false}, letGo{false};
  std::thread holder([&] {
    host::LayerLockGuard lock(machine_->header());
    holding = true;
    while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(desktop::UpdateMirror(scene_, *machine_, {WindowSlotAt(7, 20, 20, 15, 8)}));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(scene_.windows.front().x, 10) << "nothing changed";
  EXPECT_EQ(Reference(20, 20), kBackdropPen);
  letGo = true;
  holder.join();
  EXPECT_EQ(desktop::UpdateMirror(scene_, *machine_, {WindowSlotAt(7, 20, 20, 15, 8)})->size(), 2u);
  EXPECT_EQ(Reference(20, 20), kMirrorEdgePen);
  EXPECT_EQ(scene_.stalledBy, 0);
}

class MirrorOutputTest : public MirrorTest {
 protected:
  const PixelBatch& Update(std::vector<Rect> areas = {{0, 0, kWidth, kHeight}}) {
    return output_.Update(scene_, machine_->live(), machine_->reference(), palette_, areas);
  }
  static std::vector<std::pair<int, int>> Starts(const std::vector<PixelRun>& runs) {
    std::vector<std::pair<int, int>> starts;
    for (const PixelRun& run : runs) starts.push_back({run.x, run.y});
    return starts;
  }

  desktop::MirrorOutput output_{kWidth, kHeight};
  uint16_t palette_[host::kPenCount] = {};
};

TEST_F(MirrorOutputTest, SendsOnlyThePixelsThatChangedInRunsPerPen) {
  Show({WindowSlotAt(1, 20, 10, 10, 10)});
  EXPECT_TRUE(Update().empty());
  for (int x = 3; x < 7; ++x) Live(x, 7) = kSnow;
  Live(7, 7) = kStar;
  Live(2, 12) = kSnow;
  const PixelBatch& drawn = Update();
  EXPECT_TRUE(drawn.clears.empty());
  EXPECT_EQ(drawn.pens, (std::vector<uint8_t>{kSnow, kStar}));
  ASSERT_EQ(drawn.fills[kSnow].size(), 2u);
  EXPECT_EQ(drawn.fills[kSnow][0].length, 4);
  EXPECT_EQ(Starts(drawn.fills[kSnow]), (std::vector<std::pair<int, int>>{{3, 7}, {2, 12}}));
  EXPECT_EQ(Starts(drawn.fills[kStar]), (std::vector<std::pair<int, int>>{{7, 7}}));
  EXPECT_EQ(drawn.pixels, 6u);
  EXPECT_TRUE(Update().empty()) << "nothing changed since";

  // Back to the backdrop: cleared, not painted; a pen over the old one is painted over it.
  Live(4, 7) = kBackdropPen;
  Live(5, 7) = kBackdropPen;
  Live(6, 7) = kStar;
  const PixelBatch& changed = Update();
  ASSERT_EQ(changed.clears.size(), 1u);
  EXPECT_EQ(changed.clears[0].x, 4);
  EXPECT_EQ(changed.clears[0].length, 2);
  EXPECT_EQ(Starts(changed.fills[kStar]), (std::vector<std::pair<int, int>>{{6, 7}}));
  EXPECT_EQ(changed.pens, (std::vector<uint8_t>{kStar}));
}

TEST_F(MirrorOutputTest, NeverDrawsOverAWindowNorOnTheKeptRowUnderOne) {
  Show({WindowSlotAt(1, 0, 0, 20, 10)});
  Live(5, 5) = kSnow;   // over the window (a flake with FORCE)
  Live(5, 1) = kSnow;   // the kept row, under the window
  Live(25, 1) = kSnow;  // the kept row, on the backdrop
  const PixelBatch& batch = Update();
  EXPECT_EQ(Starts(batch.fills[kSnow]), (std::vector<std::pair<int, int>>{{25, 1}}));
}

TEST_F(MirrorOutputTest, LooksOnlyInsideTheAreasItIsGiven) {
  Show({});
  Live(30, 20) = kSnow;
  EXPECT_TRUE(Update({{0, 0, 10, 10}, {-5, -5, 3, 3}}).empty());
  EXPECT_EQ(Update({{25, 15, 100, 100}}).pixels, 1u);
}

TEST_F(MirrorOutputTest, ExposedAndDoubtedPixelsAreSentAgain) {
  Show({});
  Live(3, 5) = kSnow;
  Live(30, 20) = kStar;
  ASSERT_EQ(Update().pixels, 2u);
  // The display painted its own background over (3, 5): the pen is sent again.
  output_.Forget({0, 0, 10, 10});
  EXPECT_EQ(Starts(Update().fills[kSnow]), (std::vector<std::pair<int, int>>{{3, 5}}));
  // Doubt sends every pen again, and clears nothing that is the display's own.
  output_.Doubt({0, 0, kWidth, kHeight});
  const PixelBatch& again = Update();
  EXPECT_EQ(again.pixels, 2u);
  EXPECT_TRUE(again.clears.empty());
  // A pen given a new colour is painted again where it shows.
  palette_[kStar] = 0xF00;
  EXPECT_EQ(Starts(Update().fills[kStar]), (std::vector<std::pair<int, int>>{{30, 20}}));
}

TEST_F(MirrorOutputTest, GiveBackClearsEveryPixelThatShowsAPen) {
  Show({});
  for (int x = 10; x < 13; ++x) Live(x, 4) = kSnow;
  Live(39, 29) = kStar;
  Update();
  ASSERT_TRUE(output_.ShowsAnything());
  const PixelBatch& back = output_.GiveBack();
  EXPECT_TRUE(back.pens.empty());
  EXPECT_EQ(Starts(back.clears), (std::vector<std::pair<int, int>>{{10, 4}, {39, 29}}));
  EXPECT_EQ(back.pixels, 4u);
  EXPECT_FALSE(output_.ShowsAnything());
}

}  // namespace
