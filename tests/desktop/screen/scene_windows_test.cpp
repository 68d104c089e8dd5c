// The windows the desktop fills itself, the Drawer's icons and the menu strip, drawn on a
// private machine: where they show, in both bitmaps, and that they leave no trace when they go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/screen/scene.h"
#include "platform/host/test_machine.h"

namespace {

using desktop::Rect;

class SceneWindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    machine_ = host::Machine::CreatePrivate({320, 200, 8, 10, true});
    desktop::DesktopIcon icon;
    icon.width = 6;
    icon.height = 4;
    icon.pens.assign(24, desktop::kShadowPen);
    icon.label = "toy";
    scene_ = desktop::MakeScene(*machine_, {}, {icon});
    desktop::DrawScreen(scene_, *machine_);
  }

  uint8_t Live(int x, int y) { return machine_->live()[y * machine_->width() + x]; }
  uint8_t Reference(int x, int y) { return machine_->reference()[y * machine_->width() + x]; }
  std::vector<uint8_t> Bitmap(const uint8_t* pixels) {
    return {pixels, pixels + static_cast<size_t>(machine_->width()) * machine_->height()};
  }
  std::vector<int32_t> Published() {
    std::vector<int32_t> ids;
    for (const host::WindowSlot& slot : machine_->header().windows) {
      if (slot.used != 0) ids.push_back(slot.id);
    }
    return ids;
  }

  std::unique_ptr<host::Machine> machine_;
  desktop::DesktopScene scene_;
};

// A window of the desktop's own opens in front with its content, clipped to its body, and
// closing it shows again what was beneath.
TEST_F(SceneWindowsTest, AnOwnWindowShowsItsContentInItsBodyAndGoesWithoutATrace) {
  const std::vector<uint8_t> before = Bitmap(machine_->reference());
  desktop::WindowContent content;
  content.Fill({20, 20, 10, 5}, desktop::kTitleBarPen);
  content.Fill({90, 40, 50, 50}, desktop::kTitleBarPen);  // runs past the window's edge
  const host::WindowSlot slot = desktop::MakeWindowSlot(12, "Exchange", {40, 30, 100, 60}, scene_);
  ASSERT_TRUE(desktop::OpenWindow(scene_, *machine_, slot, content));
  EXPECT_EQ(Published().front(), 12);
  EXPECT_EQ(Live(40 + 25, 30 + 22), desktop::kTitleBarPen);
  EXPECT_EQ(Reference(40 + 25, 30 + 22), desktop::kTitleBarPen);
  EXPECT_EQ(Live(40 + 98, 30 + 50), desktop::kTitleBarPen);  // the body's last column
  EXPECT_EQ(Live(40 + 99, 30 + 50), desktop::kShadowPen);    // the frame stays
  EXPECT_EQ(Reference(40 + 101, 30 + 50), before[(30 + 50) * 320 + 40 + 101]);

  // New content replaces the old; opening it again keeps one window of the id, at the front.
  ASSERT_TRUE(desktop::ShowContent(scene_, *machine_, 12, {}));
  EXPECT_EQ(Live(40 + 25, 30 + 22), desktop::kShinePen);
  std::string error;
  ASSERT_TRUE(desktop::WindowToBack(scene_, *machine_, 12, &error));
  ASSERT_TRUE(desktop::OpenWindow(scene_, *machine_, slot, content));
  EXPECT_EQ(std::count_if(scene_.windows.begin(), scene_.windows.end(),
                          [](const host::WindowSlot& w) { return w.id == 12; }),
            1);
  EXPECT_EQ(Published().front(), 12);
  EXPECT_EQ(Published().size(), 4u);

  ASSERT_TRUE(desktop::CloseWindow(scene_, *machine_, 12));
  EXPECT_EQ(Published().size(), 3u);
  EXPECT_EQ(Bitmap(machine_->reference()), before);
  EXPECT_EQ(Bitmap(machine_->live()), before);
  EXPECT_TRUE(desktop::CloseWindow(scene_, *machine_, 12)) << "closing a closed one is no fault";
}

// The Drawer's icons lie in the Drawer: they move with it, and a window in front of it hides
// them from the mouse.
TEST_F(SceneWindowsTest, TheDrawersIconsMoveWithItAndAreCoveredWithIt) {
  ASSERT_EQ(scene_.icons.size(), 1u);
  const desktop::DesktopIcon& icon = scene_.icons.front();
  ASSERT_EQ(icon.window, desktop::kDrawerWindowId);
  Rect at = desktop::IconRect(scene_, icon);
  EXPECT_EQ(desktop::IconAt(scene_, at.x + 1, at.y + 1), 0);
  EXPECT_EQ(Live(at.x + 1, at.y + 1), desktop::kShadowPen);
  std::string error;
  ASSERT_TRUE(desktop::MoveWindow(scene_, *machine_, desktop::kDrawerWindowId, 150, 100, &error));
  const Rect moved = desktop::IconRect(scene_, icon);
  EXPECT_EQ(moved.x - at.x, 150 - 12);
  EXPECT_EQ(desktop::IconAt(scene_, moved.x + 1, moved.y + 1), 0);
  EXPECT_EQ(Live(moved.x + 1, moved.y + 1), desktop::kShadowPen);
  EXPECT_EQ(desktop::IconAt(scene_, at.x + 1, at.y + 1), -1);
  // A window over the icon takes the click.
  const host::WindowSlot cover =
      desktop::MakeWindowSlot(10, "Help", {moved.x - 5, moved.y - 5, 40, 40}, scene_);
  ASSERT_TRUE(desktop::OpenWindow(scene_, *machine_, cover, {}));
  EXPECT_EQ(desktop::IconAt(scene_, moved.x + 1, moved.y + 1), -1);
}

// The menu strip covers the title bar and its open menu's box while it shows, and hiding it
// shows the screen exactly as before.
TEST_F(SceneWindowsTest, TheMenuStripShowsOverTheTitleBarAndGoesWithoutATrace) {
  const std::vector<uint8_t> before = Bitmap(machine_->reference());
  desktop::MenuStrip strip;
  strip.shown = true;
  strip.titles = {"Workbench", "Tools"};
  strip.open = 1;
  strip.items = {"Exchange"};
  strip.hot = 0;
  ASSERT_TRUE(desktop::ShowMenu(scene_, *machine_, strip));
  const Rect title = desktop::MenuTitleRect(scene_, 1);
  const Rect item = desktop::MenuItemRect(scene_, 0);
  EXPECT_GT(title.x, desktop::MenuTitleRect(scene_, 0).x);
  EXPECT_EQ(item.y, scene_.barHeight + 1);
  EXPECT_EQ(Live(title.x + 1, 1), desktop::kShadowPen) << "the open menu's title inverted";
  EXPECT_EQ(Live(item.x + 1, item.y + 1), desktop::kShadowPen) << "the pointed item inverted";
  EXPECT_NE(Bitmap(machine_->live()), before);
  ASSERT_TRUE(desktop::ShowMenu(scene_, *machine_, {}));
  EXPECT_EQ(Bitmap(machine_->reference()), before);
  EXPECT_EQ(Bitmap(machine_->live()), before);
}

}  // namespace
