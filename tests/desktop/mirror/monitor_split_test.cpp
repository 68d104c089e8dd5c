// One real desktop cut into a screen per monitor: each screen's sink draws inside its monitor
// only, its exposures and windows are those on it in its own coordinates, and a hotkey reaches
// the screens that asked for it.
#include "desktop/mirror/monitor_split.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "tests/desktop/mirror/window_slot.h"

namespace {

using desktop_test::WindowSlotAt;

// The display's own roles, recording what the monitors' roles made of them.
struct Display {
  std::vector<desktop::PixelRun> fills;  // pen 1's, as sent
  std::vector<desktop::Rect> exposed;
  std::vector<host::WindowSlot> windows;
  std::vector<host::InputKey> grabbed, pressed;
  bool windowsChanged = true;
};

class Sink final : public desktop::PixelSink {
 public:
  explicit Sink(Display* display) : display_(display) {}
  std::shared_ptr<desktop::PixelSink> next;  // handed once as the successor
  std::string way() const override { return "drawing on a test's record"; }
  int width() const override { return 800; }
  int height() const override { return 300; }
  std::string output() const override { return ""; }
  std::vector<desktop::Rect> TakeExposed() override { return std::exchange(display_->exposed, {}); }
  void Send(const desktop::PixelBatch& batch, const uint16_t*) override {
    display_->fills.insert(display_->fills.end(), batch.fills[1].begin(), batch.fills[1].end());
  }
  void Sync() override {}
  std::shared_ptr<desktop::PixelSink> Successor() override { return std::exchange(next, nullptr); }

 private:
  Display* display_;
};

class Windows final : public desktop::WindowSource {
 public:
  explicit Windows(Display* display) : display_(display) {}
  bool Poll(const std::string&) override { return std::exchange(display_->windowsChanged, false); }
  const std::vector<host::WindowSlot>& windows() const override { return display_->windows; }

 private:
  Display* display_;
};

class Keys final : public desktop::KeySource {
 public:
  explicit Keys(Display* display) : display_(display) {}
  void GrabHotkeys(const std::vector<host::InputKey>& hotkeys) override {
    display_->grabbed = hotkeys;
  }
  std::vector<host::InputKey> TakeKeys() override { return std::exchange(display_->pressed, {}); }
  std::vector<std::string> TakeNotes() override { return {}; }

 private:
  Display* display_;
};

// L 480x300 at the left, R 320x240 beside it (the primary), as a display tells them.
std::vector<desktop::RealDesktop> TwoMonitors(Display* display,
                                              std::shared_ptr<Sink> sink = nullptr) {
  desktop::RealDesktop real;
  real.sink = sink ? sink : std::make_shared<Sink>(display);
  real.windows = std::make_unique<Windows>(display);
  real.keys = std::make_unique<Keys>(display);
  real.monitors = {{"L", {0, 0, 480, 300}, false}, {"R", {480, 0, 320, 240}, true}};
  std::unique_ptr<desktop::MonitorScreens> split = desktop::SplitByMonitor(std::move(real));
  std::vector<desktop::RealDesktop> screens;
  for (const desktop::Monitor& monitor : desktop::InScreenOrder(split->Monitors())) {
    std::string error;
    split->ScreenOn(monitor, &screens.emplace_back(), &error);
  }
  return screens;
}

TEST(MonitorSplit, EachScreenSeesItsMonitorAloneInItsOwnCoordinates) {
  Display display;
  std::vector<desktop::RealDesktop> screens = TwoMonitors(&display);
  ASSERT_EQ(screens.size(), 2u);
  desktop::RealDesktop& right = screens[0];  // the primary first
  desktop::RealDesktop& left = screens[1];
  EXPECT_EQ(right.sink->output(), "R");
  EXPECT_EQ(right.sink->width(), 320);
  EXPECT_EQ(right.sink->height(), 240);
  EXPECT_EQ(left.sink->width(), 480);

  desktop::PixelBatch batch;
  batch.fills[1] = {{10, 20, 5}};
  batch.pens = {1};
  right.sink->Send(batch, nullptr);
  left.sink->Send(batch, nullptr);
  ASSERT_EQ(display.fills.size(), 2u);
  EXPECT_EQ(display.fills[0].x, 490);
  EXPECT_EQ(display.fills[0].y, 20);
  EXPECT_EQ(display.fills[1].x, 10);

  // An exposure across the seam goes to both, cut; one in the strip under R to neither.
  display.exposed = {{470, 100, 20, 10}, {500, 250, 10, 10}};
  const std::vector<desktop::Rect> onRight = right.sink->TakeExposed();
  const std::vector<desktop::Rect> onLeft = left.sink->TakeExposed();
  ASSERT_EQ(onRight.size(), 1u);
  EXPECT_EQ(onRight[0].x, 0);
  EXPECT_EQ(onRight[0].width, 10);
  ASSERT_EQ(onLeft.size(), 1u);
  EXPECT_EQ(onLeft[0].x, 470);
  EXPECT_EQ(onLeft[0].width, 10);

  // Windows: on one monitor, across the seam, in the strip (on none).
  display.windows = {WindowSlotAt(1, 600, 50, 40, 40), WindowSlotAt(2, 460, 10, 40, 40),
                     WindowSlotAt(3, 500, 260, 20, 20)};
  EXPECT_TRUE(right.windows->Poll("R"));
  EXPECT_TRUE(left.windows->Poll("L"));
  ASSERT_EQ(right.windows->windows().size(), 2u);
  EXPECT_EQ(right.windows->windows()[0].x, 120);
  EXPECT_EQ(right.windows->windows()[1].x, -20);
  ASSERT_EQ(left.windows->windows().size(), 1u);
  EXPECT_EQ(left.windows->windows()[0].id, 2);
  EXPECT_FALSE(right.windows->Poll("R"));  // nothing changed since
  display.windowsChanged = true;
  display.windows.clear();
  EXPECT_TRUE(left.windows->Poll("L"));  // told once the display's source said so to either
  EXPECT_TRUE(right.windows->Poll("R"));
  EXPECT_TRUE(right.windows->windows().empty());
}

TEST(MonitorSplit, AHotkeyReachesTheScreensThatAskedForIt) {
  Display display;
  std::vector<desktop::RealDesktop> screens = TwoMonitors(&display);
  host::InputKey f1, f2;
  f1.code = 0x50;
  f2.code = 0x51;
  screens[0].keys->GrabHotkeys({f1});
  screens[1].keys->GrabHotkeys({f1, f2});
  EXPECT_EQ(display.grabbed.size(), 3u);  // every screen's together
  display.pressed = {f1, f2};
  const std::vector<host::InputKey> first = screens[0].keys->TakeKeys();
  const std::vector<host::InputKey> second = screens[1].keys->TakeKeys();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].code, f1.code);
  EXPECT_EQ(second.size(), 2u);
}

// A sink that gives way to another (a compositor started): every monitor's follows, each
// drawing on the new one, and the old one is let go once all have.
TEST(MonitorSplit, EveryMonitorsSinkFollowsTheDisplaysSuccessor) {
  Display before, after;
  auto first = std::make_shared<Sink>(&before);
  std::weak_ptr<Sink> old = first;
  first->next = std::make_shared<Sink>(&after);
  std::vector<desktop::RealDesktop> screens = TwoMonitors(&before, std::move(first));
  desktop::PixelBatch batch;
  batch.fills[1] = {{1, 2, 3}};
  batch.pens = {1};
  for (desktop::RealDesktop& screen : screens) {
    std::shared_ptr<desktop::PixelSink> next = screen.sink->Successor();
    ASSERT_TRUE(next);
    screen.sink->Send(batch, nullptr);  // giving back, through the old one
    screen.sink = next;
    screen.sink->Send(batch, nullptr);
    EXPECT_FALSE(screen.sink->Successor());
  }
  EXPECT_EQ(before.fills.size(), 2u);
  EXPECT_EQ(after.fills.size(), 2u);
  EXPECT_EQ(after.fills[0].x, 481);  // the primary, R, in the new sink's coordinates
  EXPECT_TRUE(old.expired());
}

TEST(MonitorSplit, Names) {
  EXPECT_EQ(desktop::MonitorScreenName("desk", "HDMI-1"), "desk-HDMI-1");
  EXPECT_EQ(desktop::MonitorScreenName("desk", "a b/c"), "desk-a_b_c");
}

// The monitors as the display's source tells them while it runs.
class Source final : public desktop::MonitorSource {
 public:
  std::vector<desktop::Monitor> now;
  bool changed = false;
  bool TakeChanged() override { return std::exchange(changed, false); }
  std::vector<desktop::Monitor> Monitors() override { return now; }
};

// Monitors that come and go: a screen made later sees its own area, and one that ends takes its
// hotkeys and its share of the exposures with it.
TEST(MonitorSplit, ScreensComeAndGoAsTheMonitorsDo) {
  Display display;
  desktop::RealDesktop real;
  real.sink = std::make_shared<Sink>(&display);
  real.windows = std::make_unique<Windows>(&display);
  real.keys = std::make_unique<Keys>(&display);
  real.monitors = {{"only", {0, 0, 800, 300}, true}};
  auto source = std::make_shared<Source>();
  real.monitorSource = source;
  std::unique_ptr<desktop::MonitorScreens> split = desktop::SplitByMonitor(std::move(real));
  ASSERT_EQ(split->Monitors().size(), 1u);
  EXPECT_FALSE(split->TakeChanged());
  std::string error;
  std::optional<desktop::RealDesktop> whole{std::in_place};
  ASSERT_TRUE(split->ScreenOn(split->Monitors()[0], &*whole, &error));
  EXPECT_EQ(whole->sink->width(), 800);
  EXPECT_EQ(whole->sink->output(), "only");
  host::InputKey f1;
  f1.code = 0x50;
  whole->keys->GrabHotkeys({f1});
  EXPECT_EQ(display.grabbed.size(), 1u);

  source->now = {{"L", {0, 0, 480, 300}, true}, {"R", {480, 0, 320, 240}, false}};
  source->changed = true;
  ASSERT_TRUE(split->TakeChanged());
  EXPECT_EQ(split->Monitors(), source->now);
  whole.reset();
  EXPECT_TRUE(display.grabbed.empty());  // the ended screen's hotkey let go
  desktop::RealDesktop right;
  ASSERT_TRUE(split->ScreenOn(source->now[1], &right, &error));
  EXPECT_EQ(right.sink->width(), 320);
  display.exposed = {{470, 100, 20, 10}};
  const std::vector<desktop::Rect> exposed = right.sink->TakeExposed();
  ASSERT_EQ(exposed.size(), 1u);
  EXPECT_EQ(exposed[0].x, 0);
  EXPECT_EQ(exposed[0].width, 10);
}

}  // namespace
