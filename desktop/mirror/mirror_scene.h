// The scene of a desktop that mirrors a real one (`workbench run --root`): no title bar, no
// icons, no windows of its own; the reference shows the backdrop and, in stacking order, one
// rectangle per real window at its outermost frame, as its window source tells them
// (window_source.h). The programs then draw on the backdrop only and let snow settle on the real
// windows' top edges.
//
// The row the programs take their background pen from (the drawing area's first row) stays
// backdrop in the reference even where a window covers it: a panel or a maximised window across
// the top of the screen would otherwise make a program take a window's pen for the backdrop and
// draw over every window. What the programs draw on that row under a window is never shown.
//
// This module redraws the bitmaps the way `window move` does, under the layer-info lock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "desktop/screen/scene.h"
#include "platform/host/machine.h"

namespace desktop {

// Pens of a mirrored window: its edge, and its inside.
constexpr uint8_t kMirrorEdgePen = kShadowPen;
constexpr uint8_t kMirrorFillPen = kShinePen;

// An empty mirror of the machine's screen: the kept row is the drawing area's first.
DesktopScene MakeMirrorScene(host::Machine& machine);

// Paints the scene, clipped to clip, into a bitmap of scene.width x scene.height pens.
void PaintMirror(const DesktopScene& scene, uint8_t* bitmap, const Rect& clip);

// Whether a program's pixel at (x, y) may be shown on the display: it lies on the backdrop in
// the reference and, on the kept row, under no window.
inline bool MirrorShows(const DesktopScene& scene, const uint8_t* reference, int x, int y) {
  return reference[static_cast<size_t>(y) * scene.width + x] == kBackdropPen &&
         (y != scene.keptRow || scene.keptRowCovered[x] == 0);
}

// Takes windows (front first) as the scene's: under the layer-info lock, redraws the reference
// wherever a window appeared, went, moved, changed size or changed places in the stack, and
// copies those parts to live, so snow on a window that moved away is given back and snow under
// a window that came is covered. Publishes the windows. Returns the areas redrawn (none when
// only titles changed); nullopt, with nothing changed, when the lock could not be had in time
// (RedrawLock): the windows are then to be taken again later.
std::optional<std::vector<Rect>> UpdateMirror(DesktopScene& scene, host::Machine& machine,
                                              std::vector<host::WindowSlot> windows);

// Takes mask (per pixel, nonzero where the backdrop shows an icon; empty for none) as the
// scene's obstacles: under the layer-info lock, redraws the reference where they changed and
// copies that part to live. Returns the area redrawn (empty when nothing changed); nullopt, with
// nothing changed, when the lock could not be had in time.
std::optional<Rect> UpdateObstacles(DesktopScene& scene, host::Machine& machine,
                                    std::vector<uint8_t> mask);

// Draws the whole scene into both bitmaps and publishes its windows.
void DrawMirror(DesktopScene& scene, host::Machine& machine);

}  // namespace desktop
