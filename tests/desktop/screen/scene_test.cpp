// The desktop's drawing on a private machine: what the screen shows, and what moving and
// restacking windows does to both bitmaps.
#include "desktop/screen/scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "platform/host/test_machine.h"
#include "tests/support/temp_folder.h"

namespace {

using desktop::DesktopScene;
using desktop::Rect;

// Gives a test a private machine and the scene drawn on it once. The pixel accessors index a
// bitmap at y * width + x without a bounds check, so a test must keep its points on the screen.
class SceneTest : public testing::Test {
 protected:
  // The machine comes first because the scene is made for it and then drawn into it. A test may
  // call this again for another screen, but references it took into the old header, windows or
  // icons are then stale.
  void Build(const host::ScreenConfig& config) {
    machine_ = host::Machine::CreatePrivate(config);
    scene_ = desktop::MakeScene(*machine_, {Icon()});
    desktop::DrawScreen(scene_, *machine_);
  }
  // Tests that don't build their own screen rely on this size: they write 640 and 480 out in their
  // loops, buffer lengths and off-screen places.
  void SetUp() override { Build({640, 480, 8, 10, true}); }

  // A 4 x 3 icon: a frame of pen 1 around two pixels of pen 0, which stay backdrop.
  static desktop::DesktopIcon Icon() {
    desktop::DesktopIcon icon;
    icon.width = 4;
    icon.height = 3;
    // Row by row, so pixel (x, y) is entry y * 4 + x: the two zeros are entries 5 and 6, pixels
    // (1, 1) and (2, 1).
    icon.pens = {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1};
    icon.label = "x";
    return icon;
  }

  uint8_t Live(int x, int y) { return machine_->live()[y * machine_->width() + x]; }
  uint8_t Reference(int x, int y) { return machine_->reference()[y * machine_->width() + x]; }
  // Writes the live bitmap alone, as a program's drawing would. The two bitmaps then differ at
  // that pixel until a redraw covers it or the test puts the old pen back.
  void SetLive(int x, int y, uint8_t pen) { machine_->live()[y * machine_->width() + x] = pen; }
  bool LiveEqualsReference() {
    return std::memcmp(machine_->live(), machine_->reference(),
                       static_cast<size_t>(machine_->width()) * machine_->height()) == 0;
  }
  // The result refers into the scene's list, so moving or restacking windows changes what it
  // shows. Tests that need the state from before a change copy the slot instead.
  const host::WindowSlot& Window(int32_t id) {
    for (const host::WindowSlot& w : scene_.windows) {
      if (w.id == id) return w;
    }
    throw std::logic_error("no window");
  }
  static Rect RectOf(const host::WindowSlot& w) { return {w.x, w.y, w.width, w.height}; }
  // Whether a point is covered by any window or icon of the scene.
  bool Covered(int x, int y) {
    for (const host::WindowSlot& w : scene_.windows) {
      if (RectOf(w).Contains(x, y)) return true;
    }
    // An icon's place is wider than its image, to take in the label: 8 columns more on either side
    // and 12 rows below. For the 4 x 3 icon that is 20 x 15 pixels.
    for (const desktop::DesktopIcon& icon : scene_.icons) {
      if (Rect{icon.x - 8, icon.y, icon.width + 16, icon.height + 12}.Contains(x, y)) return true;
    }
    return false;
  }

  std::unique_ptr<host::Machine> machine_;
  DesktopScene scene_;
};

TEST_F(SceneTest, DrawsTitleBarBackdropAndWindowsInBothBitmaps) {
  EXPECT_TRUE(LiveEqualsReference());
  const int bar = machine_->header().barHeight;
  std::set<uint8_t> barPens;
  for (int y = 0; y < bar; ++y) {
    for (int x = 0; x < 640; ++x) barPens.insert(Live(x, y));
  }
  // Comparing the whole set also fails on a third pen anywhere in the bar, and on a bar without
  // any text or without its ground.
  EXPECT_EQ(barPens, (std::set<uint8_t>{desktop::kShadowPen, desktop::kShinePen}));
  for (int x = 0; x < 640; ++x) ASSERT_EQ(Live(x, bar), desktop::kShadowPen) << x;
  // The row a program reads for its background pen shows the backdrop.
  for (int x = 0; x < 600; ++x) ASSERT_EQ(Live(x, bar + 1), desktop::kBackdropPen) << x;

  ASSERT_EQ(scene_.windows.size(), 3u);
  std::set<std::pair<int, int>> sizes;
  for (const host::WindowSlot& w : scene_.windows) {
    sizes.insert({w.width, w.height});
    // Windows start below the row just checked, so none of them can hide the backdrop there.
    EXPECT_GT(w.y, bar + 1);
    for (int y = w.y; y < w.y + w.height; ++y) {
      for (int x = w.x; x < w.x + w.width; ++x) ASSERT_NE(Live(x, y), 0) << x << "," << y;
    }
    // One pixel in from the corner, past the window's border.
    EXPECT_EQ(Live(w.x + 1, w.y + 1), desktop::kTitleBarPen);
  }
  EXPECT_EQ(sizes.size(), 3u);
}

TEST_F(SceneTest, IconPixelsOfPenZeroShowTheBackdrop) {
  ASSERT_EQ(scene_.icons.size(), 1u);
  const desktop::DesktopIcon& icon = scene_.icons[0];
  EXPECT_EQ(Live(icon.x, icon.y), 1);
  EXPECT_EQ(Live(icon.x + 1, icon.y + 1), desktop::kBackdropPen);
  EXPECT_EQ(Live(icon.x + 3, icon.y + 2), 1);
}

TEST_F(SceneTest, ASelectedIconShowsItsSelectedLookInBothBitmaps) {
  desktop::DesktopIcon withLook = Icon();
  // Entry 5 is pen 0 and entry 6 is pen 3, so pixel (1, 1) must stay transparent in the selected
  // look while pixel (2, 1) shows 3.
  withLook.selectedPens = {2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 2, 2};
  machine_ = host::Machine::CreatePrivate({640, 480, 8, 10, true});
  scene_ = desktop::MakeScene(*machine_, {withLook, Icon()});
  desktop::DrawScreen(scene_, *machine_);
  ASSERT_EQ(scene_.icons.size(), 2u);
  const desktop::DesktopIcon& first = scene_.icons[0];
  const desktop::DesktopIcon& second = scene_.icons[1];
  // Selecting redraws the icon's place in both bitmaps, so this pixel must be gone when they are
  // compared below.
  SetLive(first.x + 1, first.y + 1, 77);  // a program's pixel on the icon's backdrop

  desktop::SelectIcon(scene_, *machine_, 0, true);
  desktop::SelectIcon(scene_, *machine_, 1, true);
  EXPECT_TRUE(LiveEqualsReference());
  EXPECT_EQ(Live(first.x, first.y), 2);
  EXPECT_EQ(Live(first.x + 1, first.y + 1), desktop::kBackdropPen) << "pen 0 stays transparent";
  EXPECT_EQ(Live(first.x + 2, first.y + 1), 3);
  // Without a look of its own, the image is shown on a dark box.
  EXPECT_EQ(Live(second.x, second.y), 1);
  // The same transparent pixel as in the first icon, but here the box lies behind it instead of
  // the backdrop.
  EXPECT_EQ(Live(second.x + 1, second.y + 1), desktop::kShadowPen);

  desktop::SelectIcon(scene_, *machine_, 0, false);
  desktop::SelectIcon(scene_, *machine_, 1, false);
  EXPECT_TRUE(LiveEqualsReference());
  EXPECT_EQ(Live(first.x, first.y), 1);
  EXPECT_EQ(Live(second.x + 1, second.y + 1), desktop::kBackdropPen);
}

TEST_F(SceneTest, IconAtFindsTheImageAndItsLabel) {
  const desktop::DesktopIcon& icon = scene_.icons[0];
  EXPECT_EQ(desktop::IconAt(scene_, icon.x, icon.y), 0);
  EXPECT_EQ(desktop::IconAt(scene_, icon.x + icon.width - 1, icon.y + icon.height - 1), 0);
  EXPECT_EQ(desktop::IconAt(scene_, icon.x + icon.width / 2, icon.y + icon.height + 5), 0)
      << "the label";
  EXPECT_EQ(desktop::IconAt(scene_, icon.x - 20, icon.y), -1);
  EXPECT_EQ(desktop::IconAt(scene_, icon.x, icon.y + icon.height + 40), -1);
}

// The label and the box behind a selected icon take the pen that stands out on the backdrop.
TEST_F(SceneTest, IconLabelsStandOutOnLightAndDarkBackdropsAlike) {
  // Yellow and blue both have a component at full strength, yet yellow wants the dark pen and blue
  // the light one: the choice has to weigh the colours, not take the strongest component.
  for (const auto& [backdrop, pen] : {std::pair{host::kGreyBackdrop, desktop::kShadowPen},
                                      std::pair<uint16_t, uint8_t>{0x001, desktop::kShinePen},
                                      std::pair<uint16_t, uint8_t>{0xFF0, desktop::kShadowPen},
                                      std::pair<uint16_t, uint8_t>{0x00F, desktop::kShinePen}}) {
    host::ScreenConfig config{640, 480, 8, 10, true};
    config.backdrop = backdrop;
    Build(config);
    EXPECT_EQ(machine_->header().pens[0].rgb4, backdrop);
    const desktop::DesktopIcon& icon = scene_.icons[0];
    std::set<uint8_t> labelPens;
    // The area below the image, a little larger than the label, must hold the backdrop and the one
    // label pen and nothing else.
    for (int y = icon.y + icon.height; y < icon.y + icon.height + 14; ++y) {
      for (int x = icon.x - 8; x < icon.x + icon.width + 8; ++x) labelPens.insert(Live(x, y));
    }
    EXPECT_EQ(labelPens, (std::set<uint8_t>{desktop::kBackdropPen, pen})) << std::hex << backdrop;
  }
}

TEST_F(SceneTest, RedrawsGiveUpOnALockHeldTooLongAndSayOnceWhoHoldsIt) {
  host::MachineHeader& header = machine_->header();
  // The lock is held by a thread of this same process, so its pid is the one reported, and this
  // slot is where the name in the message comes from.
  header.processes[0].pid = getpid();
  std::strcpy(header.processes[0].name, "frissel");
  std::atomic<bool> holding{false}, letGo{false};
  // Until the join below the checks are EXPECTs: an ASSERT would return with the thread still
  // joinable, and destroying it then ends the whole test program.
  std::thread holder([&] {
    // The flag is set only once the guard has the lock, so the test can't try a redraw before it
    // is held. The guard lets go when the lambda returns.
    host::LayerLockGuard lock(header);
    holding = true;
    while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A copy, so that it still holds the old place if the refused move should change the scene.
  const host::WindowSlot before = Window(1);
  const std::vector<uint8_t> live(machine_->live(), machine_->live() + 640 * 480);

  testing::internal::CaptureStderr();
  std::string error;
  EXPECT_FALSE(desktop::MoveWindow(scene_, *machine_, 1, 300, 300, &error));
  EXPECT_EQ(error, "the screen is locked by process " + std::to_string(getpid()) + " (frissel)");
  error.clear();
  EXPECT_FALSE(desktop::WindowToFront(scene_, *machine_, 3, &error));
  EXPECT_NE(error.find("locked by process"), std::string::npos) << error;
  EXPECT_FALSE(desktop::SelectIcon(scene_, *machine_, 0, true));
  const std::string said = testing::internal::GetCapturedStderr();
  // Three redraws were refused, but only one line may be written for the same holder.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("(frissel)"), std::string::npos) << said;
  // Nothing changed on the way.
  EXPECT_EQ(Window(1).x, before.x);
  EXPECT_EQ(scene_.windows.front().id, 1);
  EXPECT_FALSE(scene_.icons[0].selected);
  EXPECT_EQ(std::vector<uint8_t>(machine_->live(), machine_->live() + 640 * 480), live);

  letGo = true;
  // After the join the guard is gone, so the next move finds the lock free.
  holder.join();
  EXPECT_TRUE(desktop::MoveWindow(scene_, *machine_, 1, 300, 300, &error)) << error;
  EXPECT_EQ(Window(1).x, 300);
  // A redraw that gets the lock clears the note of who held it up.
  EXPECT_EQ(scene_.stalledBy, 0);
  EXPECT_EQ(header.layerHolder.load(), 0) << "the desktop let go of the lock";
  EXPECT_TRUE(LiveEqualsReference());
}

TEST_F(SceneTest, PublishesWindowsFrontFirst) {
  const host::MachineHeader& header = machine_->header();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(header.windows[i].used, 1);
    EXPECT_EQ(header.windows[i].id, scene_.windows[i].id);
    // Depth counts from 0 at the front and matches the slot's index, so readers of the header see
    // the same order as the scene.
    EXPECT_EQ(header.windows[i].depth, i);
  }
  EXPECT_EQ(header.windows[3].used, 0);
}

TEST_F(SceneTest, MovingAWindowUncoversTheBackdropAndCoversProgramPixels) {
  const host::WindowSlot before = Window(1);
  const Rect old = RectOf(before);
  // Program pixels: one where the window will go, one on the backdrop far from both places.
  const int newX = 300, newY = 300;
  // Lies at (320, 320), inside the window once it has moved, so the window must paint over it.
  SetLive(newX + 20, newY + 20, 77);
  SetLive(10, 470, 78);
  std::string error;
  ASSERT_TRUE(desktop::MoveWindow(scene_, *machine_, 1, newX, newY, &error)) << error;

  EXPECT_EQ(Window(1).x, newX);
  EXPECT_EQ(Window(1).y, newY);
  EXPECT_EQ(machine_->header().windows[0].x, newX);
  EXPECT_NE(Live(newX + 20, newY + 20), 77);
  EXPECT_EQ(Live(10, 470), 78) << "a pixel outside the window's two places is left alone";
  // The pixel that was rightly left alone is now the only difference between the bitmaps. Putting
  // the backdrop back lets the rest be compared.
  SetLive(10, 470, 0);
  EXPECT_TRUE(LiveEqualsReference());
  // The old place shows the backdrop wherever nothing else lies.
  int backdrop = 0;
  for (int y = old.y; y < old.y + old.height; ++y) {
    for (int x = old.x; x < old.x + old.width; ++x) {
      if (RectOf(Window(1)).Contains(x, y) || Covered(x, y)) continue;
      ASSERT_EQ(Reference(x, y), desktop::kBackdropPen) << x << "," << y;
      ++backdrop;
    }
  }
  // If everything in the old place were covered, the loop would skip each point and prove nothing.
  EXPECT_GT(backdrop, 0);
}

TEST_F(SceneTest, AWindowMovedBehindAnotherStaysBehindIt) {
  // Window 2 (behind window 1) is moved onto window 1's place: window 1 still shows whole.
  const host::WindowSlot front = Window(1);
  std::vector<uint8_t> frontPixels;
  for (int y = front.y; y < front.y + front.height; ++y) {
    for (int x = front.x; x < front.x + front.width; ++x) frontPixels.push_back(Live(x, y));
  }
  std::string error;
  ASSERT_TRUE(desktop::MoveWindow(scene_, *machine_, 2, front.x + 10, front.y + 10, &error));
  // Walks the window in the same row order in which the pixels were collected, so one running
  // index pairs them.
  size_t i = 0;
  for (int y = front.y; y < front.y + front.height; ++y) {
    for (int x = front.x; x < front.x + front.width; ++x) ASSERT_EQ(Live(x, y), frontPixels[i++]);
  }
  EXPECT_TRUE(LiveEqualsReference());
}

TEST_F(SceneTest, FrontAndBackRestackAndRedraw) {
  std::string error;
  const host::WindowSlot front = Window(1);
  ASSERT_TRUE(desktop::MoveWindow(scene_, *machine_, 2, front.x + 10, front.y + 10, &error));
  // Window 2 starts 10 pixels in from window 1's corner, and 1 more steps over its border.
  const int x = front.x + 11, y = front.y + 11;  // window 2's title bar, under window 1
  const uint8_t ofFront = Live(x, y);
  ASSERT_TRUE(desktop::WindowToFront(scene_, *machine_, 2, &error));
  EXPECT_EQ(scene_.windows.front().id, 2);
  EXPECT_EQ(machine_->header().windows[0].id, 2);
  EXPECT_EQ(Live(x, y), desktop::kTitleBarPen);
  // Without this difference the point could not tell which of the two windows is on top.
  EXPECT_NE(ofFront, desktop::kTitleBarPen);
  ASSERT_TRUE(desktop::WindowToBack(scene_, *machine_, 2, &error));
  EXPECT_EQ(scene_.windows.back().id, 2);
  EXPECT_EQ(machine_->header().windows[2].id, 2);
  EXPECT_EQ(Live(x, y), ofFront);
  EXPECT_TRUE(LiveEqualsReference());
}

TEST_F(SceneTest, RefusesUnknownWindowsAndPlacesOffTheScreen) {
  struct Case {
    int32_t id;
    int x, y;
  };
  // An unknown id, the first column right of the screen, the first row below it, a place far off
  // to the left, and one above the top edge. The last is refused even though the window's lower
  // rows would still show.
  const Case cases[] = {{9, 10, 20}, {1, 640, 20}, {1, 10, 480}, {1, -2000, 20}, {1, 10, -11}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(desktop::MoveWindow(scene_, *machine_, c.id, c.x, c.y, &error)) << c.x;
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_FALSE(desktop::WindowToFront(scene_, *machine_, 9, &error));
  EXPECT_FALSE(desktop::WindowToBack(scene_, *machine_, 0, &error));
  // The scene and the published slot must still agree after the refusals.
  EXPECT_EQ(Window(1).x, machine_->header().windows[0].x);
  EXPECT_TRUE(LiveEqualsReference());
}

TEST_F(SceneTest, PartlyOffTheScreenIsClipped) {
  std::string error;
  ASSERT_TRUE(desktop::MoveWindow(scene_, *machine_, 3, 600, 470, &error)) << error;
  ASSERT_TRUE(desktop::MoveWindow(scene_, *machine_, 1, -100, 200, &error)) << error;
  // Only 40 x 10 pixels of window 3 are left on the screen. This point is on its left border, the
  // next on its top border in the last column.
  EXPECT_EQ(Live(600, 475), desktop::kShadowPen);
  EXPECT_EQ(Live(639, 470), desktop::kShadowPen);
  EXPECT_EQ(Live(0, 200), desktop::kShadowPen);
  EXPECT_TRUE(LiveEqualsReference());
}

// The desktop's own pictures too (a window's content in pens, as the Information window shows an
// icon's image): a pen beyond the screen's is one it has.
TEST_F(SceneTest, FewPlanesUseOnlyTheScreensPens) {
  for (uint8_t depth : {1, 2}) {
    Build({200, 120, depth, 10, true});
    desktop::WindowContent content;
    // With one plane the screen has pens 0 and 1, with two it has 0 to 3, so pens such as 5, 7 and
    // 255 have to be folded before they reach the bitmap.
    content.Pens({4, 20, 4, 1}, {3, 5, 7, 255});
    const host::WindowSlot slot = desktop::MakeWindowSlot(12, "Pens", {20, 20, 60, 40}, scene_);
    ASSERT_TRUE(desktop::OpenWindow(scene_, *machine_, slot, content));
    std::set<uint8_t> pens(machine_->live(), machine_->live() + 200 * 120);
    // The set is sorted, so its last element is the highest pen used: below 2 for one plane, below
    // 4 for two.
    EXPECT_LT(*pens.rbegin(), 1 << depth) << int(depth);
    EXPECT_TRUE(pens.count(0) && pens.count(1)) << int(depth);
  }
}

TEST_F(SceneTest, TheSmallestScreenStillHoldsItsWindows) {
  Build({64, 48, 8, 10, true});
  for (const host::WindowSlot& w : scene_.windows) {
    EXPECT_GT(w.width, 0);
    EXPECT_GE(w.y, 12);
  }
  EXPECT_TRUE(LiveEqualsReference());
}

TEST(DesktopPen, FoldsPensIntoTheDesktopsOwn) {
  struct Case {
    int pen, penCount;
    uint8_t expected;
  };
  // Pen 0 stays 0. The others wrap over pens 1 to 7, or 1 to penCount - 1 on smaller screens, and
  // don't land on 0: 8 of 256 gives 1, 9 gives 2, and 4 of 4 gives 1.
  const Case cases[] = {{0, 256, 0}, {3, 256, 3}, {7, 256, 7}, {8, 256, 1}, {9, 256, 2},
                        {3, 4, 3},   {4, 4, 1},   {2, 2, 1},   {1, 2, 1},   {5, 2, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(desktop::DesktopPen(c.pen, c.penCount), c.expected) << c.pen << " of " << c.penCount;
  }
}

TEST(IconFromImage, PlanesBecomePens) {
  // 2 x 1 pixels, two planes: pixel 0 has bits 1 and 0 in planes 0 and 1, pixel 1 has 1 and 1.
  uint16_t data[] = {0xC000, 0x4000};
  Image image;
  image.Width = 2;
  image.Height = 1;
  image.Depth = 2;
  image.ImageData = data;
  struct Case {
    uint8_t pick, onOff;
    std::vector<uint8_t> pens;
  };
  // The data's planes go in order to the planes picked, and planes not picked take their bit from
  // PlaneOnOff. For pick 6 with plane 0 set, pixel 0 is 1 + 2 = 3 and pixel 1 is 1 + 2 + 4 = 7.
  const Case cases[] = {
      {0x3, 0x0, {1, 3}},  // planes 0 and 1
      {0x0, 0x0, {1, 3}},  // no pick: the image's planes from plane 0 up
      {0x6, 0x1, {3, 7}},  // planes 1 and 2, plane 0 set
      {0x5, 0x0, {1, 5}},  // planes 0 and 2
  };
  for (const Case& c : cases) {
    image.PlanePick = c.pick;
    image.PlaneOnOff = c.onOff;
    desktop::DesktopIcon icon;
    ASSERT_TRUE(desktop::IconFromImage(image, 256, &icon));
    EXPECT_EQ(icon.pens, c.pens) << int(c.pick);
  }
}

TEST(IconFromImage, RefusesImagesItCannotShow) {
  // A single word, enough for one row of one plane. The refusals below must come before the pixels
  // are read, as 300 columns or 9 planes would run past it.
  uint16_t data[1] = {};
  Image image;
  image.Width = 1;
  image.Height = 1;
  image.Depth = 1;
  desktop::DesktopIcon icon;
  EXPECT_FALSE(desktop::IconFromImage(image, 256, &icon)) << "no data";
  image.ImageData = data;
  image.Width = 300;
  EXPECT_FALSE(desktop::IconFromImage(image, 256, &icon)) << "too wide";
  // The width is made good again, so that the depth is the only reason left to refuse.
  image.Width = 1;
  image.Depth = 9;
  EXPECT_FALSE(desktop::IconFromImage(image, 256, &icon)) << "too deep";
}

TEST(LoadIcons, StandsInForMissingOrDamagedIconFiles) {
  // The desktop's own context, which records why an icon could not be read.
  host::TestMachine context;
  TempFolder damaged("scene_test");
  ASSERT_TRUE(WriteFileText(damaged / "broken.info", "not an icon"));
  // The first folder does not exist, the second exists but holds only a file that is no icon. Both
  // must still give the two icons.
  for (const std::string& folder : {std::string("/nonexistent-folder"), damaged.path().string()}) {
    const std::vector<desktop::DesktopIcon> icons = desktop::LoadIcons(folder);
    ASSERT_EQ(icons.size(), 2u) << folder;
    for (const desktop::DesktopIcon& icon : icons) {
      EXPECT_EQ(icon.pens.size(), static_cast<size_t>(icon.width) * icon.height);
    }
  }
}

}  // namespace
