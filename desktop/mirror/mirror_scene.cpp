/*
 * Keeps a scene's window list and obstacle mask in step with the reference bitmap and the live
 * one. An update first compares the new state with what the scene still holds, takes the redraw
 * lock only if pixels differ, and changes the scene once the lock is held. PaintMirror then
 * rebuilds each differing area from the whole scene, and that area is copied to live. The kept-row
 * flags are derived from the window list, so they are computed anew whenever that list is
 * replaced.
 */
#include "desktop/mirror/mirror_scene.h"

#include <algorithm>
#include <cstring>

namespace desktop {
namespace {

Rect FrameOf(const host::WindowSlot& window) {
  return {window.x, window.y, window.width, window.height};
}

// Only place and size count: a window that differs in anything else adds no area to redraw.
bool SameFrame(const host::WindowSlot& a, const host::WindowSlot& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

int IndexOf(const std::vector<host::WindowSlot>& windows, int32_t id) {
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// The areas where the picture of before and after may differ: the frames of windows that came,
// went or moved (old place and new), and of windows that changed places in the stack.
std::vector<Rect> ChangedAreas(const std::vector<host::WindowSlot>& before,
                               const std::vector<host::WindowSlot>& after) {
  std::vector<Rect> areas;
  std::vector<int32_t> stayedBefore;  // windows in both lists, in each list's order
  std::vector<int32_t> stayedAfter;
  for (const host::WindowSlot& window : before) {
    const int index = IndexOf(after, window.id);
    if (index < 0) {
      areas.push_back(FrameOf(window));
      continue;
    }
    stayedBefore.push_back(window.id);
    if (!SameFrame(window, after[index])) {
      areas.push_back(FrameOf(window));
      areas.push_back(FrameOf(after[index]));
    }
  }
  for (const host::WindowSlot& window : after) {
    if (IndexOf(before, window.id) < 0) {
      areas.push_back(FrameOf(window));
    } else {
      stayedAfter.push_back(window.id);
    }
  }
  // Both lists hold the same ids, provided no id occurs twice in a window list, so one index
  // serves both. Windows that came or went are left out and shift nothing: from 1,2 to 9,1,2 only
  // the frame of 9 is added. From 1,2,3 to 1,3,2 the last two positions differ, which adds the
  // frames of 3 and 2.
  for (size_t i = 0; i < stayedAfter.size(); ++i) {
    if (stayedBefore[i] != stayedAfter[i]) {
      areas.push_back(FrameOf(after[IndexOf(after, stayedAfter[i])]));
    }
  }
  return areas;
}

// The bitmap has one byte per pen and rows of scene.width bytes. The clip must already lie inside
// the screen, since nothing else bounds the writes.
void Fill(const DesktopScene& scene, uint8_t* bitmap, const Rect& clip, const Rect& rect,
          uint8_t pen) {
  const Rect area = Intersect(rect, clip);
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::memset(bitmap + static_cast<size_t>(y) * scene.width + area.x, pen, area.width);
  }
}

void MarkKeptRow(DesktopScene& scene) {
  scene.keptRowCovered.assign(scene.width, 0);
  for (const host::WindowSlot& window : scene.windows) {
    // Cutting to the screen keeps the column range valid: a window at x -5, 20 wide, that crosses
    // the row sets columns 0 to 14.
    const Rect row = Intersect(FrameOf(window), {0, scene.keptRow, scene.width, 1});
    std::fill_n(scene.keptRowCovered.begin() + row.x, row.width, 1);
  }
}

// The icons on the backdrop, in the pen of a window's inside: to the programs they are covered.
void PaintObstacles(const DesktopScene& scene, uint8_t* bitmap, const Rect& area) {
  for (int y = area.y; y < area.y + area.height; ++y) {
    const size_t row = static_cast<size_t>(y) * scene.width;
    for (int x = area.x; x < area.x + area.width; ++x) {
      if (scene.obstacles[row + x] != 0) bitmap[row + x] = kMirrorFillPen;
    }
  }
}

// The smallest rectangle holding every pixel where before and after differ (an empty mask
// being all zero).
Rect ChangedObstacles(const DesktopScene& scene, const std::vector<uint8_t>& before,
                      const std::vector<uint8_t>& after) {
  // The bounds start inside out, so the first differing pixel sets all four, and without one right
  // stays at 0 and the result is empty. Right and bottom are exclusive: a lone change at (5, 7)
  // gives {5, 7, 1, 1}.
  int left = scene.width, top = scene.height, right = 0, bottom = 0;
  for (int y = 0; y < scene.height; ++y) {
    const size_t row = static_cast<size_t>(y) * scene.width;
    for (int x = 0; x < scene.width; ++x) {
      const bool was = !before.empty() && before[row + x] != 0;
      const bool is = !after.empty() && after[row + x] != 0;
      if (was == is) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  return right > left ? Rect{left, top, right - left, bottom - top} : Rect{};
}

}  // namespace

DesktopScene MakeMirrorScene(host::Machine& machine) {
  DesktopScene scene;
  scene.width = machine.width();
  scene.height = machine.height();
  scene.barHeight = machine.header().barHeight;
  scene.penCount = 1 << machine.depth();
  scene.title.clear();
  // A bar height of 0 gives row 1. The clamp keeps the row inside the bitmap, so a screen one row
  // high gets row 0.
  scene.keptRow = std::clamp(machine.header().barHeight + 1, 0, std::max(0, scene.height - 1));
  MarkKeptRow(scene);
  return scene;
}

void PaintMirror(const DesktopScene& scene, uint8_t* bitmap, const Rect& clip) {
  const Rect area = Intersect(clip, {0, 0, scene.width, scene.height});
  if (area.Empty()) return;
  Fill(scene, bitmap, area, area, kBackdropPen);
  if (!scene.obstacles.empty()) PaintObstacles(scene, bitmap, area);
  // The list is front first, so walking it backwards lets nearer windows overwrite farther ones,
  // and all of them the icons.
  for (auto window = scene.windows.rbegin(); window != scene.windows.rend(); ++window) {
    const Rect frame = FrameOf(*window);
    Fill(scene, bitmap, area, frame, kMirrorEdgePen);
    // One pixel less on each side leaves the edge visible: a 10 by 10 frame at (20, 30) gets an 8
    // by 8 inside at (21, 31).
    Fill(scene, bitmap, area, {frame.x + 1, frame.y + 1, frame.width - 2, frame.height - 2},
         kMirrorFillPen);
  }
  // Comes last, because it must overwrite the windows and icons painted on that row.
  Fill(scene, bitmap, area, {0, scene.keptRow, scene.width, 1}, kBackdropPen);
}

std::optional<std::vector<Rect>> UpdateMirror(DesktopScene& scene, host::Machine& machine,
                                              std::vector<host::WindowSlot> windows) {
  for (host::WindowSlot& window : windows) window.used = 1;
  std::vector<Rect> areas;
  for (const Rect& area : ChangedAreas(scene.windows, windows)) {
    const Rect clipped = Intersect(area, {0, 0, scene.width, scene.height});
    if (!clipped.Empty()) areas.push_back(clipped);
  }
  // Without an area to redraw no lock is needed, so such a change cannot fail and is still
  // published below.
  std::optional<RedrawLock> lock;
  if (!areas.empty()) {
    lock.emplace(scene, machine.header());
    // The scene still has its old windows here, so a later call finds the differences again.
    if (!lock->held()) return std::nullopt;
  }
  scene.windows = std::move(windows);
  MarkKeptRow(scene);
  if (lock) {
    for (const Rect& area : areas) {
      PaintMirror(scene, machine.reference(), area);
      CopyReferenceToLive(machine, area);
    }
    lock.reset();
  }
  PublishWindows(scene.windows, machine.header());
  return areas;
}

std::optional<Rect> UpdateObstacles(DesktopScene& scene, host::Machine& machine,
                                    std::vector<uint8_t> mask) {
  // The mask is indexed by screen position, so one of another size is taken as no icons at all.
  if (mask.size() != static_cast<size_t>(scene.width) * scene.height) mask.clear();
  const Rect area = ChangedObstacles(scene, scene.obstacles, mask);
  if (area.Empty()) {
    scene.obstacles = std::move(mask);
    return Rect{};
  }
  const RedrawLock lock(scene, machine.header());
  if (!lock.held()) return std::nullopt;
  scene.obstacles = std::move(mask);
  PaintMirror(scene, machine.reference(), area);
  CopyReferenceToLive(machine, area);
  return area;
}

// Works for a window list put into the scene directly, without UpdateMirror: the kept-row flags
// are computed here first.
void DrawMirror(DesktopScene& scene, host::Machine& machine) {
  MarkKeptRow(scene);
  const Rect screen{0, 0, scene.width, scene.height};
  {
    // Bounded as every wait: at start-up only a stray writer could hold it.
    const host::LayerLockGuard lock(machine.header(), kLayerLockBound);
    PaintMirror(scene, machine.reference(), screen);
    CopyReferenceToLive(machine, screen);
  }
  PublishWindows(scene.windows, machine.header());
}

}  // namespace desktop
