// The Workbench screen as the desktop draws it: the title bar, the backdrop, the icons and the
// windows. Only the desktop process draws it, into the machine's reference bitmap first and then
// into the live one, always under the layer-info lock. The scene itself is plain data; the
// windows are mirrored into the machine's window table for the tools to read.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "desktop/screen/geometry.h"
#include "desktop/screen/window_content.h"
#include "platform/host/machine.h"
#include "platform/icon.h"

namespace desktop {

// Pens the desktop draws with; all of them are among the desktop's own entries of the colour map.
constexpr uint8_t kBackdropPen = 0;
constexpr uint8_t kShadowPen = 1;    // frames, text, the line under the title bar
constexpr uint8_t kShinePen = 2;     // the title bar, window contents, title text
constexpr uint8_t kTitleBarPen = 3;  // window title bars
constexpr int kDesktopPenCount = 8;  // pens 0-7 belong to the desktop
constexpr int kMinWindowWidth = 24;  // a window's frame, gadgets and a little of its body
constexpr int kMinWindowHeight = 14;
constexpr int kWindowTitleHeight = 11;  // a window's title bar, its frame row included

// An icon on the backdrop: its image as pens (0 is transparent) and its label.
struct DesktopIcon {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pens;          // width * height
  std::vector<uint8_t> selectedPens;  // the selected look, width * height; empty: none
  std::string label;
  std::string
      program;  // the executable beside the icon file (its real path), which opening it starts
  bool selected = false;  // drawn selected: its program runs
  bool chosen = false;    // clicked on last: the one the Icons menu acts on, its label boxed
  int32_t window = 0;     // the window it lies in, x and y from the window's corner; 0: backdrop
};

// How long a redraw waits for the layer-info lock while a program holds it, and, once such a
// wait has run out, how long each later one waits until the lock is had again: a holder that
// is stuck (a stopped program) must not slow every frame of the desktop by the whole bound.
constexpr std::chrono::milliseconds kLayerLockBound{2000};
constexpr std::chrono::milliseconds kStalledLayerLockBound{100};

struct DesktopScene {
  int width = 0;
  int height = 0;
  int barHeight = 10;
  int penCount = 256;  // 2^depth
  std::string title = "Workbench Screen";
  // The pen that stands out on the backdrop, for icon labels and the box behind a selected icon:
  // black on a light backdrop, white on a dark one.
  uint8_t contrastPen = kShadowPen;
  std::vector<host::WindowSlot> windows;  // front first; each one's depth is its index
  std::vector<DesktopIcon> icons;
  std::map<int32_t, WindowContent> contents;  // by window id: what the window shows
  MenuStrip menu;
  // The holder of the layer-info lock when a redraw's wait for it ran out (-1: unknown); 0: none.
  int32_t stalledBy = 0;
  // A scene that mirrors a real desktop (mirror/mirror_scene.h: no title bar, no icons, each
  // real window a plain rectangle) keeps one row as backdrop under every window.
  int keptRow = 1;
  std::vector<uint8_t> keptRowCovered;  // per column: a window covers the kept row there
  std::vector<uint8_t> obstacles;       // mirror: per pixel, the backdrop shows an icon (or empty)
};

// "process 1234 (frissel)": the process that holds the layer-info lock, named from the process
// table; "another process" when none is recorded.
std::string HolderName(host::MachineHeader& header);

// The layer-info lock for one redraw of the scene, waited for with a bound (see above). When it
// is not had, refusal() names the process that holds it; the first wait that runs out says so
// on standard error too, once, until the lock is had again.
class RedrawLock {
 public:
  RedrawLock(DesktopScene& scene, host::MachineHeader& header);
  bool held() const { return lock_.held(); }
  const std::string& refusal() const { return refusal_; }

 private:
  host::LayerLockGuard lock_;
  std::string refusal_;
};

// A scene that fits the machine's screen: three windows of different sizes, the icons given
// (placed in a column at the right edge) and the drawer's icons in a row in the first window,
// the Drawer.
DesktopScene MakeScene(host::Machine& machine, std::vector<DesktopIcon> icons,
                       std::vector<DesktopIcon> drawerIcons = {});
// The window id of the Drawer, which shows the startup drawer's icons.
constexpr int32_t kDrawerWindowId = 1;

// The icons of every NAME.info in folder (by name, at most a few), their images read from the
// icon files, each with the executable NAME beside it as its program when there is one. When
// there is no icon, two built-in images stand in, so the backdrop is never bare.
std::vector<DesktopIcon> LoadIcons(const std::string& folder);
// An icon's image as desktop pens: bit k of a pixel's pen comes from the image plane that
// PlanePick gives to screen plane k, or from PlaneOnOff for a plane not picked (an image with
// PlanePick 0 puts its planes on planes 0 up). False for an image too large or without data.
bool IconFromImage(const ::Image& image, int penCount, DesktopIcon* icon);
// The icons of the programs in a startup drawer: for each executable NAME there (a link
// followed), the icon NAME.info beside it in the drawer, else the one beside the file it links
// to; its program is the executable's real path. None for a drawer without any.
std::vector<DesktopIcon> LoadDrawerIcons(const std::string& folder);
// Where an icon's image stands on the screen now: its window's corner added for one in a window;
// and its image and label together.
Rect IconRect(const DesktopScene& scene, const DesktopIcon& icon);
Rect IconBounds(const DesktopScene& scene, const DesktopIcon& icon);

// The desktop pen that stands for pen on a screen of penCount pens: pens beyond the screen's
// range, or beyond the desktop's own entries, fold into its non-background pens.
uint8_t DesktopPen(int pen, int penCount);
// Every pen of a picture as DesktopPen has it (pen 0, the backdrop, stays).
void FoldToScreenPens(std::vector<uint8_t>& pens, int penCount);

// Redraws area in the reference bitmap and copies it to the live one. Call under the layer-info
// lock.
void Repaint(const DesktopScene& scene, host::Machine& machine, const Rect& area);

// Paints the scene, clipped to clip, into a bitmap of scene.width x scene.height pens.
void PaintScene(const DesktopScene& scene, uint8_t* bitmap, const Rect& clip);

// Draws the whole screen into the reference and then the live bitmap under the layer-info lock,
// and publishes the windows.
void DrawScreen(const DesktopScene& scene, host::Machine& machine);

// Window operations, as the mouse or a tool asks for them. Each redraws, under the layer-info
// lock (RedrawLock), the parts of both bitmaps that changed and publishes the windows. False
// with a one-line reason when there is no such window, the place is off the screen, or the lock
// could not be had; nothing is changed then.
bool MoveWindow(DesktopScene& scene, host::Machine& machine, int32_t id, int x, int y,
                std::string* error);
bool WindowToFront(DesktopScene& scene, host::Machine& machine, int32_t id, std::string* error);
bool WindowToBack(DesktopScene& scene, host::Machine& machine, int32_t id, std::string* error);

// Draws the icon selected or not, under the layer-info lock (RedrawLock), in both bitmaps; false,
// with nothing changed, when the lock could not be had.
bool SelectIcon(DesktopScene& scene, host::Machine& machine, size_t index, bool selected);

// The index of the front-most window at screen point (x, y), or -1.
int WindowAt(const DesktopScene& scene, int x, int y);
// The index of the icon whose image or label is at screen point (x, y), or -1: a backdrop icon
// where no window covers it, a window's icon where that window is the front-most.
int IconAt(const DesktopScene& scene, int x, int y);

// Windows the desktop fills itself (desktop/workbench/), each redrawn under the layer-info lock
// (RedrawLock) and published; false when the lock could not be had, nothing changed then.
// Opens a window at the front with its content, or, when one of that id is open, brings it to
// the front with the new content.
bool OpenWindow(DesktopScene& scene, host::Machine& machine, const host::WindowSlot& window,
                WindowContent content);
bool CloseWindow(DesktopScene& scene, host::Machine& machine, int32_t id);
// Gives an open window a new size at its place (no larger than the screen).
bool ResizeWindow(DesktopScene& scene, host::Machine& machine, int32_t id, int width, int height);
// Replaces what an open window shows.
bool ShowContent(DesktopScene& scene, host::Machine& machine, int32_t id, WindowContent content);
// Chooses the icon of that index (-1: none), the one the Icons menu acts on.
bool ChooseIcon(DesktopScene& scene, host::Machine& machine, int index);
// Shows the menu strip as given (or hides it: shown false).
bool ShowMenu(DesktopScene& scene, host::Machine& machine, MenuStrip menu);
// Where the menu strip puts its titles and the open menu's items, and the box of those items.
Rect MenuTitleRect(const DesktopScene& scene, int index);
Rect MenuItemRect(const DesktopScene& scene, int item);
Rect MenuBox(const DesktopScene& scene);
// A window made to fit the screen: below the title bar, no larger than the screen.
host::WindowSlot MakeWindowSlot(int32_t id, const char* title, Rect rect,
                                const DesktopScene& scene);
// Whether (x, y) lies in the window's title bar (where a drag starts).
bool InTitleBar(const host::WindowSlot& window, int x, int y);

// Mirrors the scene's windows into the machine's window table, under the registry lock.
void PublishWindows(const DesktopScene& scene, host::MachineHeader& header);
// The same for any list of windows, front first; past the table's size only the front ones.
void PublishWindows(std::span<const host::WindowSlot> windows, host::MachineHeader& header);

// Copies area of the reference bitmap into the live one, as the end of a redraw: what programs
// drew there is gone. Call under the layer-info lock.
void CopyReferenceToLive(host::Machine& machine, const Rect& area);

}  // namespace desktop
