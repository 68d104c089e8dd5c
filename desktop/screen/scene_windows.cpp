// The windows the desktop fills itself, its chosen icon and its menu strip: each change redrawn
// where it shows, under the layer-info lock.
#include <algorithm>

#include "desktop/screen/font.h"
#include "desktop/screen/scene.h"

namespace desktop {
namespace {

constexpr int kMenuItemHeight = 10;

Rect WindowArea(const host::WindowSlot& window) {
  return {window.x, window.y, window.width, window.height};
}

int IndexOf(const DesktopScene& scene, int32_t id) {
  for (size_t i = 0; i < scene.windows.size(); ++i) {
    if (scene.windows[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// Runs change under the lock, then redraws what it says changed and publishes the windows.
template <typename Change>
bool Redraw(DesktopScene& scene, host::Machine& machine, Change&& change) {
  {
    RedrawLock lock(scene, machine.header());
    // Without the lock, change never runs and the scene stays as it was.
    if (!lock.held()) return false;
    // The loop calls change once, before the first Repaint, so each area is painted from the
    // finished state. The lock is released at the closing brace, before PublishWindows.
    for (const Rect& area : change()) Repaint(scene, machine, area);
  }
  PublishWindows(scene, machine.header());
  return true;
}

// A window's pictures in the screen's pens, folded once as it comes rather than at each redraw.
WindowContent OnScreenPens(WindowContent content, int penCount) {
  for (ContentItem& item : content.items) FoldToScreenPens(item.pens, penCount);
  return content;
}

}  // namespace

// An id already open keeps its own position and size: the window passed in is then ignored, and
// just its place in the order and its content change.
bool OpenWindow(DesktopScene& scene, host::Machine& machine, const host::WindowSlot& window,
                WindowContent content) {
  return Redraw(scene, machine, [&] {
    std::vector<Rect> areas;
    const int index = IndexOf(scene, window.id);
    if (index >= 0) {
      // Moves the one window to the start and keeps the order of the rest: A, B, C with index 2
      // becomes C, A, B.
      std::rotate(scene.windows.begin(), scene.windows.begin() + index,
                  scene.windows.begin() + index + 1);
    } else {
      scene.windows.insert(scene.windows.begin(), window);
    }
    scene.contents[window.id] = OnScreenPens(std::move(content), scene.penCount);
    areas.push_back(WindowArea(scene.windows.front()));
    return areas;
  });
}

bool CloseWindow(DesktopScene& scene, host::Machine& machine, int32_t id) {
  const int index = IndexOf(scene, id);
  // A window already gone counts as closed, where ResizeWindow and ShowContent return false for an
  // unknown id.
  if (index < 0) return true;
  return Redraw(scene, machine, [&] {
    // Taken before the erase, after which index names another window or none.
    const Rect area = WindowArea(scene.windows[index]);
    scene.windows.erase(scene.windows.begin() + index);
    scene.contents.erase(id);
    return std::vector<Rect>{area};
  });
}

bool ResizeWindow(DesktopScene& scene, host::Machine& machine, int32_t id, int width, int height) {
  const int index = IndexOf(scene, id);
  if (index < 0) return false;
  // As large as it would open on this screen; a window dragged partly off it stays as large.
  host::WindowSlot resized = scene.windows[index];
  // std::clamp needs an upper bound no lower than its lower one, so on a screen smaller than the
  // minimum the minimum wins.
  resized.width = static_cast<int16_t>(
      std::clamp(width, kMinWindowWidth, std::max(kMinWindowWidth, scene.width)));
  resized.height = static_cast<int16_t>(std::clamp(
      height, kMinWindowHeight, std::max(kMinWindowHeight, scene.height - scene.barHeight - 2)));
  if (resized.width == scene.windows[index].width &&
      resized.height == scene.windows[index].height) {
    return true;
  }
  return Redraw(scene, machine, [&] {
    // What it uncovers shows again what lies beneath, and it covers its new size.
    const Rect before = WindowArea(scene.windows[index]);
    scene.windows[index] = resized;
    return std::vector<Rect>{before, WindowArea(resized)};
  });
}

bool ShowContent(DesktopScene& scene, host::Machine& machine, int32_t id, WindowContent content) {
  const int index = IndexOf(scene, id);
  if (index < 0) return false;
  return Redraw(scene, machine, [&] {
    scene.contents[id] = OnScreenPens(std::move(content), scene.penCount);
    return std::vector<Rect>{WindowArea(scene.windows[index])};
  });
}

// An index that matches no icon, such as -1, clears the choice. Going from icon 1 to icon 3
// repaints just those two.
bool ChooseIcon(DesktopScene& scene, host::Machine& machine, int index) {
  return Redraw(scene, machine, [&] {
    std::vector<Rect> areas;
    for (size_t i = 0; i < scene.icons.size(); ++i) {
      DesktopIcon& icon = scene.icons[i];
      const bool chosen = static_cast<int>(i) == index;
      if (icon.chosen == chosen) continue;
      icon.chosen = chosen;
      areas.push_back(IconBounds(scene, icon));
    }
    return areas;
  });
}

bool ShowMenu(DesktopScene& scene, host::Machine& machine, MenuStrip menu) {
  return Redraw(scene, machine, [&] {
    std::vector<Rect> areas = {{0, 0, scene.width, scene.barHeight}};
    // MenuBox measures scene.menu, so the old box has to be taken before the new menu replaces it,
    // and the new box after.
    if (scene.menu.open >= 0) areas.push_back(MenuBox(scene));
    scene.menu = std::move(menu);
    if (scene.menu.open >= 0) areas.push_back(MenuBox(scene));
    return areas;
  });
}

// Titles with text widths of 40 and 24 put index 1 at x 50 (2 + 48) with width 32. An index past
// the end gives width 0; a negative one must not be passed.
Rect MenuTitleRect(const DesktopScene& scene, int index) {
  int x = 2;
  for (int i = 0; i < index && i < static_cast<int>(scene.menu.titles.size()); ++i) {
    x += TextWidth(scene.menu.titles[i]) + 8;
  }
  const int width = index < static_cast<int>(scene.menu.titles.size())
                        ? TextWidth(scene.menu.titles[index]) + 8
                        : 0;
  return {x, 0, width, scene.barHeight};
}

Rect MenuBox(const DesktopScene& scene) {
  int width = 0;
  for (const std::string& item : scene.menu.items) width = std::max(width, TextWidth(item));
  const Rect title = MenuTitleRect(scene, std::max(scene.menu.open, 0));
  const int w = width + 10;
  // A box that would run off the right edge is moved left; one wider than the screen starts at 0.
  const int x = std::clamp(title.x, 0, std::max(0, scene.width - w));
  return {x, scene.barHeight, w, static_cast<int>(scene.menu.items.size()) * kMenuItemHeight + 2};
}

// The inset of 1 matches the 2 that MenuBox adds to the height: 3 items make a box 32 high, and
// item 2 starts 21 below its top.
Rect MenuItemRect(const DesktopScene& scene, int item) {
  const Rect box = MenuBox(scene);
  return {box.x + 1, box.y + 1 + item * kMenuItemHeight, box.width - 2, kMenuItemHeight};
}

}  // namespace desktop
