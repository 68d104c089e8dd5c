/*
 * Paints the desktop into a bitmap of pens and carries out the window and icon operations that
 * change it. Painting runs from back to front within a clip rectangle, so later layers simply
 * cover earlier ones and no visible regions are worked out. An operation finds its window, takes
 * the layer lock, changes the scene, and calls Repaint, which paints the reference bitmap and
 * copies the area to the live one. Window operations then publish the list to the shared table.
 * The order of scene.windows, front first, decides painting, hit tests and published depth alike.
 */
#include "desktop/screen/scene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "desktop/screen/font.h"
#include "platform/host/guards.h"
#include "platform/host/process.h"

namespace desktop {
namespace {

constexpr int kIconColumn = 48;  // distance of the icon column's centre from the right edge

// Draws into one bitmap, never outside clip.
struct Painter {
  // Start of a bitmap with stride pens per row. Nothing but clip bounds the writes, so clip must
  // lie inside the bitmap; PaintScene sees to that.
  uint8_t* bits;
  int stride;
  Rect clip;
  int penCount;

  void Fill(const Rect& rect, int pen) const {
    const Rect area = Intersect(rect, clip);
    if (area.Empty()) return;
    // Fill and Text fold their pen to the screen's range. Pixel writes its value as it is, so its
    // callers must pass a pen that already fits.
    const uint8_t value = DesktopPen(pen, penCount);
    for (int y = area.y; y < area.y + area.height; ++y) {
      std::memset(bits + static_cast<size_t>(y) * stride + area.x, value, area.width);
    }
  }
  void Pixel(int x, int y, uint8_t value) const {
    if (clip.Contains(x, y)) bits[static_cast<size_t>(y) * stride + x] = value;
  }
  // Text in the built-in font; characters that would pass maxWidth are left out.
  void Text(int x, int y, const std::string& text, int pen, int maxWidth) const {
    const uint8_t value = DesktopPen(pen, penCount);
    // Whole glyph cells only. A negative width, as in a very narrow window, becomes 0 here;
    // converted to size_t unchecked it would be a huge length and let the whole text through.
    const int fit = std::max(0, maxWidth / kGlyphAdvance);
    ForEachTextPixel(std::string_view(text).substr(0, static_cast<size_t>(fit)), x, y,
                     [&](int px, int py) { Pixel(px, py, value); });
  }
};

void PaintIcon(const Painter& painter, const DesktopIcon& icon, const Rect& at,
               uint8_t contrastPen);

// What the window shows, clipped to its body: its content's items, then its icons.
void PaintContent(const Painter& framed, const DesktopScene& scene,
                  const host::WindowSlot& window) {
  // Leaves out the one-pixel frame, the title bar and the line under it. A 100 x 50 window at (20,
  // 30) has its body at (21, 42), 98 x 37, so it ends just before the bottom frame row, 79.
  const Rect body{window.x + 1, window.y + kWindowTitleHeight + 1, window.width - 2,
                  window.height - kWindowTitleHeight - 2};
  Painter painter = framed;
  painter.clip = Intersect(framed.clip, body);
  if (painter.clip.Empty()) return;
  if (const auto content = scene.contents.find(window.id); content != scene.contents.end()) {
    for (const ContentItem& item : content->second.items) {
      // Item places count from the window's corner, not from the body's, so an item near 0, 0
      // falls under the title bar and is clipped away.
      const Rect r{window.x + item.rect.x, window.y + item.rect.y, item.rect.width,
                   item.rect.height};
      if (item.kind == ContentItem::Kind::Fill) painter.Fill(r, item.pen);
      if (item.kind == ContentItem::Kind::Text)
        painter.Text(r.x, r.y, item.text, item.pen, r.width);
      if (item.kind != ContentItem::Kind::Pens) continue;
      for (int row = 0; row < r.height; ++row) {
        for (int column = 0; column < r.width; ++column) {
          const uint8_t pen = item.pens[static_cast<size_t>(row) * r.width + column];
          // Pen 0 is transparent here: what earlier items painted at that point stays.
          if (pen != kBackdropPen) painter.Pixel(r.x + column, r.y + row, pen);
        }
      }
    }
  }
  for (const DesktopIcon& icon : scene.icons) {
    if (icon.window != window.id) continue;
    // In a window an icon stands on a tile of the title bar's pen, where an image in the shine
    // pen shows as it does on the backdrop; one that is selected is framed as well. Its label
    // stands out on the window's body, as any text there.
    const Rect at = IconRect(scene, icon);
    // The tile goes down first, since PaintIcon skips pen 0 and the tile must show through there.
    painter.Fill(at, kTitleBarPen);
    PaintIcon(painter, icon, at, kShadowPen);
    if (!icon.selected) continue;
    // The frame is drawn over the image's outermost pixels, not around it, so it stays within
    // IconRect, the area SelectIcon repaints.
    painter.Fill({at.x, at.y, at.width, 1}, kShadowPen);
    painter.Fill({at.x, at.y + at.height - 1, at.width, 1}, kShadowPen);
    painter.Fill({at.x, at.y, 1, at.height}, kShadowPen);
    painter.Fill({at.x + at.width - 1, at.y, 1, at.height}, kShadowPen);
  }
}

void PaintWindow(const Painter& painter, const DesktopScene& scene,
                 const host::WindowSlot& window) {
  const int x = window.x;
  const int y = window.y;
  const int w = window.width;
  const int h = window.height;
  // The whole rectangle is filled with the shadow pen, and the fills below leave parts of it
  // showing: the outer frame and row y + 11, the line between title bar and body.
  painter.Fill({x, y, w, h}, kShadowPen);
  painter.Fill({x + 1, y + 1, w - 2, kWindowTitleHeight - 1}, kTitleBarPen);
  // The text starts at x + 4 and may use w - 22 pixels, so it ends by x + w - 18, clear of the
  // gadget that begins at x + w - 13.
  painter.Text(x + 4, y + 2, window.title, kShinePen, w - 22);
  // The depth gadget at the right end of the title bar.
  painter.Fill({x + w - 13, y + 3, 10, 6}, kShinePen);
  painter.Fill({x + w - 11, y + 5, 6, 2}, kShadowPen);
  painter.Fill({x + 1, y + kWindowTitleHeight + 1, w - 2, h - kWindowTitleHeight - 2}, kShinePen);
  // Content comes last and clipped to the body, so it can't overwrite the frame or the title bar
  // just painted.
  PaintContent(painter, scene, window);
}

// The menu strip: its titles over the screen's title bar, the open menu's title and the item
// pointed at inverted, the items in a framed box below.
void PaintMenu(const Painter& painter, const DesktopScene& scene) {
  const MenuStrip& menu = scene.menu;
  if (!menu.shown) return;
  painter.Fill({0, 0, scene.width, scene.barHeight}, kShinePen);
  for (size_t i = 0; i < menu.titles.size(); ++i) {
    const Rect r = MenuTitleRect(scene, static_cast<int>(i));
    const bool open = static_cast<int>(i) == menu.open;
    if (open) painter.Fill(r, kShadowPen);
    painter.Text(r.x + 4, r.y + (r.height - kGlyphHeight) / 2, menu.titles[i],
                 open ? kShinePen : kShadowPen, r.width);
  }
  // With no menu open, or an open one without items, only the strip of titles is shown.
  if (menu.open < 0 || menu.items.empty()) return;
  const Rect box = MenuBox(scene);
  painter.Fill(box, kShadowPen);
  painter.Fill({box.x + 1, box.y + 1, box.width - 2, box.height - 2}, kShinePen);
  for (size_t i = 0; i < menu.items.size(); ++i) {
    const Rect r = MenuItemRect(scene, static_cast<int>(i));
    const bool hot = static_cast<int>(i) == menu.hot;
    if (hot) painter.Fill(r, kShadowPen);
    painter.Text(r.x + 4, r.y + 2, menu.items[i], hot ? kShinePen : kShadowPen, r.width - 4);
  }
}

// Whether a colour is darker than middle grey, by its luminance.
bool IsDark(uint16_t rgb4) {
  // The colour holds four bits each of red, green and blue, from high to low.
  const int red = rgb4 >> 8 & 0xF, green = rgb4 >> 4 & 0xF, blue = rgb4 & 0xF;
  // The weights add up to 10000, so a grey of level n gives 10000 * n, and the limit is level 7.5.
  // For 0x05A the sum is 5 * 7152 + 10 * 722 = 42980, below 75000, so it is dark; 0xAAA gives
  // 100000 and is not.
  return 2126 * red + 7152 * green + 722 * blue < 10000 * 15 / 2;
}

// A selected icon shows its selected image; one without shows its image on a box of the pen
// that stands out on the backdrop, which also writes the label.
// A chosen icon's label is written on a box of the contrast pen, in the other one.
void PaintIcon(const Painter& painter, const DesktopIcon& icon, const Rect& at,
               uint8_t contrastPen) {
  // The selected image is used only when there is one; its pens must have the same width and
  // height as the normal image, as the loop below indexes both alike.
  const bool ownLook = icon.selected && !icon.selectedPens.empty();
  if (icon.selected && !ownLook) painter.Fill(at, contrastPen);
  const std::vector<uint8_t>& pens = ownLook ? icon.selectedPens : icon.pens;
  for (int row = 0; row < icon.height; ++row) {
    for (int column = 0; column < icon.width; ++column) {
      const uint8_t pen = pens[static_cast<size_t>(row) * icon.width + column];
      if (pen != kBackdropPen) painter.Pixel(at.x + column, at.y + row, pen);
    }
  }
  const int labelWidth = TextWidth(icon.label);
  // The label is centred under the image and may be wider than it. IconBounds repeats these sums,
  // so a change to the label's place or box must be made there too.
  const int labelX = at.x + icon.width / 2 - labelWidth / 2;
  const int labelY = at.y + icon.height + 3;
  uint8_t labelPen = contrastPen;
  if (icon.chosen) {
    painter.Fill({labelX - 1, labelY - 1, labelWidth + 1, kGlyphHeight + 2}, contrastPen);
    labelPen = contrastPen == kShadowPen ? kShinePen : kShadowPen;
  }
  painter.Text(labelX, labelY, icon.label, labelPen, labelWidth);
}

// Redraws rect in the reference bitmap and copies it to the live one. Call under the layer lock.
}  // namespace

// Painting goes to the reference bitmap first so that the live one receives finished pixels, not
// the layers as they are built up. An area wholly off the screen does nothing.
void Repaint(const DesktopScene& scene, host::Machine& machine, const Rect& rect) {
  const Rect area = Intersect(rect, {0, 0, scene.width, scene.height});
  if (area.Empty()) return;
  PaintScene(scene, machine.reference(), area);
  CopyReferenceToLive(machine, area);
}

namespace {

Rect WindowRect(const host::WindowSlot& window) {
  return {window.x, window.y, window.width, window.height};
}

// Gives an index into scene.windows, good only until the order changes. error must not be null, as
// it is written when the id is not found.
int FindWindow(const DesktopScene& scene, int32_t id, std::string* error) {
  for (size_t i = 0; i < scene.windows.size(); ++i) {
    if (scene.windows[i].id == id) return static_cast<int>(i);
  }
  *error = "no window with id " + std::to_string(id);
  return -1;
}

}  // namespace

host::WindowSlot MakeWindowSlot(int32_t id, const char* title, Rect rect,
                                const DesktopScene& scene) {
  host::WindowSlot window;
  window.used = 1;
  window.id = id;
  // Below the title bar and the row under it, where programs look for the background pen.
  rect.y = std::max(rect.y, scene.barHeight + 2);
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow. At x 630 on a 640-wide screen 10 columns are left, so both bounds are 24 and the
  // window runs past the edge.
  rect.width =
      std::clamp(rect.width, kMinWindowWidth, std::max(kMinWindowWidth, scene.width - rect.x));
  rect.height =
      std::clamp(rect.height, kMinWindowHeight, std::max(kMinWindowHeight, scene.height - rect.y));
  window.x = static_cast<int16_t>(rect.x);
  window.y = static_cast<int16_t>(rect.y);
  window.width = static_cast<int16_t>(rect.width);
  window.height = static_cast<int16_t>(rect.height);
  std::strncpy(window.title, title, sizeof(window.title) - 1);
  return window;
}

// Joins the image with the label and the box a chosen icon has around it. An icon 32 wide at x 100
// with a label 48 wide has its label at 92, so the bounds run from 91 to 141.
Rect IconBounds(const DesktopScene& scene, const DesktopIcon& icon) {
  const Rect at = IconRect(scene, icon);
  const int labelWidth = TextWidth(icon.label);
  const int left = std::min(at.x, at.x + icon.width / 2 - labelWidth / 2 - 1);
  const int right =
      std::max(at.x + icon.width, at.x + icon.width / 2 - labelWidth / 2 + labelWidth + 1);
  return {left, at.y, right - left, icon.height + 4 + kGlyphHeight};
}

uint8_t DesktopPen(int pen, int penCount) {
  const int own = std::min(kDesktopPenCount, penCount);
  if (pen >= 0 && pen < own) return static_cast<uint8_t>(pen);
  if (own <= 1) return 0;
  // Wraps over pens 1 to own - 1, so a foreign pen never becomes the background. With 4 pens, pen
  // 5 gives 1 + 4 % 3 = 2. Negative pens count as 1.
  return static_cast<uint8_t>(1 + (std::max(pen, 1) - 1) % (own - 1));
}

void FoldToScreenPens(std::vector<uint8_t>& pens, int penCount) {
  for (uint8_t& pen : pens) pen = DesktopPen(pen, penCount);
}

DesktopScene MakeScene(host::Machine& machine, std::vector<DesktopIcon> icons,
                       std::vector<DesktopIcon> drawerIcons) {
  const host::MachineHeader& header = machine.header();
  DesktopScene scene;
  scene.width = machine.width();
  scene.height = machine.height();
  scene.barHeight = header.barHeight;
  scene.penCount = machine.penCount();
  // Chosen once from the colour map as it is now; a later change of the backdrop's colour does not
  // alter it.
  scene.contrastPen = IsDark(header.pens[kBackdropPen].rgb4) ? kShinePen : kShadowPen;
  const int w = scene.width;
  const int h = scene.height;
  // id  title     place and size in hundredths of the screen; front first
  scene.windows.push_back(MakeWindowSlot(
      kDrawerWindowId, "Drawer", {w * 4 / 100, h * 12 / 100, w * 36 / 100, h * 32 / 100}, scene));
  // On a 640 x 256 screen the hundredths give Notes the place (294, 51) and the size 179 x 107,
  // each rounded down.
  scene.windows.push_back(
      MakeWindowSlot(2, "Notes", {w * 46 / 100, h * 20 / 100, w * 28 / 100, h * 42 / 100}, scene));
  scene.windows.push_back(
      MakeWindowSlot(3, "Tools", {w * 18 / 100, h * 58 / 100, w * 44 / 100, h * 26 / 100}, scene));
  // Folding happens once, here, because PaintIcon writes image pens through Pixel, which does not
  // fold them.
  const auto toScreenPens = [&](DesktopIcon& icon) {
    FoldToScreenPens(icon.pens, scene.penCount);
    FoldToScreenPens(icon.selectedPens, scene.penCount);
  };
  int y = scene.barHeight + 16;
  for (DesktopIcon& icon : icons) {
    toScreenPens(icon);
    icon.x = w - kIconColumn - icon.width / 2;
    icon.y = y;
    // The first icon whose image would pass the bottom edge ends the column; it and those after it
    // are dropped.
    if (icon.y + icon.height > h) break;
    y += icon.height + kGlyphHeight + 14;
    scene.icons.push_back(std::move(icon));
  }
  // In the Drawer, a row from its top left corner, each icon in a cell wide enough for its label.
  const host::WindowSlot& drawer = scene.windows.front();
  int x = 8;
  for (DesktopIcon& icon : drawerIcons) {
    toScreenPens(icon);
    // For an icon 32 wide with a label 48 wide the cell is 56. With x at 8 the icon stands at 8 +
    // (56 - 8 - 32) / 2 = 16, centred over its label, and the next cell starts at 64.
    const int cell = std::max(icon.width, TextWidth(icon.label)) + 8;
    if (x + cell > drawer.width) break;
    // With a window id set, x and y count from that window's corner, so the icon moves along with
    // it.
    icon.window = kDrawerWindowId;
    icon.x = x + (cell - 8 - icon.width) / 2;
    icon.y = kWindowTitleHeight + 8;
    x += cell;
    scene.icons.push_back(std::move(icon));
  }
  return scene;
}

void PaintScene(const DesktopScene& scene, uint8_t* bitmap, const Rect& clip) {
  // The clip is cut to the bitmap's own bounds, which the painter relies on for every write.
  const Painter painter{bitmap, scene.width, Intersect(clip, {0, 0, scene.width, scene.height}),
                        scene.penCount};
  if (painter.clip.Empty()) return;
  painter.Fill({0, 0, scene.width, scene.barHeight}, kShinePen);
  painter.Fill({0, scene.barHeight, scene.width, 1}, kShadowPen);
  painter.Text(4, (scene.barHeight - kGlyphHeight) / 2, scene.title, kShadowPen, scene.width - 8);
  painter.Fill({0, scene.barHeight + 1, scene.width, scene.height - scene.barHeight - 1},
               kBackdropPen);
  for (const DesktopIcon& icon : scene.icons) {
    if (icon.window == 0) PaintIcon(painter, icon, IconRect(scene, icon), scene.contrastPen);
  }
  // The list is front first, so it is walked backwards: the front window is painted last, over the
  // others.
  for (auto window = scene.windows.rbegin(); window != scene.windows.rend(); ++window) {
    PaintWindow(painter, scene, *window);
  }
  PaintMenu(painter, scene);
}

void DrawScreen(const DesktopScene& scene, host::Machine& machine) {
  {
    // Bounded as every wait: at start-up only a stray writer could hold it.
    const host::LayerLockGuard lock(machine.header(), kLayerLockBound);
    Repaint(scene, machine, {0, 0, scene.width, scene.height});
  }
  // The layer lock's block has ended by now, so the wait for the registry lock does not hold up
  // programs that want to draw.
  PublishWindows(scene, machine.header());
}

bool MoveWindow(DesktopScene& scene, host::Machine& machine, int32_t id, int x, int y,
                std::string* error) {
  const int index = FindWindow(scene, id, error);
  if (index < 0) return false;
  host::WindowSlot& window = scene.windows[index];
  const Rect titleBar{x, y, window.width, kWindowTitleHeight};
  // The range test stands first so that x and y fit the slot's 16-bit fields and the sums in
  // Intersect stay small. Some of the title bar must remain on the screen: with its 11 rows, y =
  // -10 passes and y = -11 is refused.
  if (x < INT16_MIN || y < INT16_MIN || x > INT16_MAX || y > INT16_MAX ||
      Intersect(titleBar, {0, 0, scene.width, scene.height}).Empty()) {
    *error = "window " + std::to_string(id) + " would leave the screen at " + std::to_string(x) +
             "," + std::to_string(y);
    return false;
  }
  {
    RedrawLock lock(scene, machine.header());
    // The lock is had before the scene is touched, so a refusal leaves both the scene and the
    // bitmaps as they were.
    if (!lock.held()) {
      *error = lock.refusal();
      return false;
    }
    // The old place must be taken before x and y change, as window refers to the slot in the
    // scene.
    const Rect before = WindowRect(window);
    window.x = static_cast<int16_t>(x);
    window.y = static_cast<int16_t>(y);
    // The uncovered part shows again what lies beneath; the window covers its new place.
    Repaint(scene, machine, before);
    Repaint(scene, machine, WindowRect(window));
  }
  PublishWindows(scene, machine.header());
  return true;
}

bool WindowToFront(DesktopScene& scene, host::Machine& machine, int32_t id, std::string* error) {
  const int index = FindWindow(scene, id, error);
  if (index < 0) return false;
  {
    RedrawLock lock(scene, machine.header());
    if (!lock.held()) {
      *error = lock.refusal();
      return false;
    }
    // Brings the window at index to the front and shifts those before it back by one, keeping
    // their order: A B C D with index 2 becomes C A B D.
    std::rotate(scene.windows.begin(), scene.windows.begin() + index,
                scene.windows.begin() + index + 1);
    // The other windows keep their order among themselves, so only pixels inside this window's
    // rectangle can change.
    Repaint(scene, machine, WindowRect(scene.windows.front()));
  }
  PublishWindows(scene, machine.header());
  return true;
}

bool WindowToBack(DesktopScene& scene, host::Machine& machine, int32_t id, std::string* error) {
  const int index = FindWindow(scene, id, error);
  if (index < 0) return false;
  {
    RedrawLock lock(scene, machine.header());
    if (!lock.held()) {
      *error = lock.refusal();
      return false;
    }
    // The reverse turn: A B C D with index 1 becomes A C D B. Both index and any reference into
    // the list now mean another window, hence back() below.
    std::rotate(scene.windows.begin() + index, scene.windows.begin() + index + 1,
                scene.windows.end());
    Repaint(scene, machine, WindowRect(scene.windows.back()));
  }
  PublishWindows(scene, machine.header());
  return true;
}

// index must be a valid place in scene.icons; it is not checked. Repainting the image's rectangle
// is enough, because the label depends on chosen and not on selected.
bool SelectIcon(DesktopScene& scene, host::Machine& machine, size_t index, bool selected) {
  RedrawLock lock(scene, machine.header());
  if (!lock.held()) return false;
  DesktopIcon& icon = scene.icons[index];
  icon.selected = selected;
  Repaint(scene, machine, IconRect(scene, icon));
  return true;
}

std::string HolderName(host::MachineHeader& header) {
  return host::ProcessName(header, header.layerHolder.load());
}

RedrawLock::RedrawLock(DesktopScene& scene, host::MachineHeader& header)
    : lock_(header, scene.stalledBy != 0 ? kStalledLayerLockBound : kLayerLockBound) {
  if (lock_.held()) {
    scene.stalledBy = 0;
    return;
  }
  const int32_t holder = header.layerHolder.load();
  refusal_ = "the screen is locked by " + host::ProcessName(header, holder);
  // The holder may have let go between the end of the wait and this load. Then 0 is read, and -1
  // is stored instead so that the stall is still remembered.
  const int32_t stalledNow = holder != 0 ? holder : -1;
  // Reported when the recorded holder changes, not at each failed redraw, which would repeat the
  // message for every frame.
  if (scene.stalledBy != stalledNow) {
    std::fprintf(stderr, "workbench run: %s for over %lld s; redraws wait until it lets go\n",
                 refusal_.c_str(), static_cast<long long>(kLayerLockBound.count() / 1000));
  }
  scene.stalledBy = stalledNow;
}

int IconAt(const DesktopScene& scene, int x, int y) {
  const int window = WindowAt(scene, x, y);
  // Window id 0 stands for the backdrop, so one comparison serves both cases: over a window only
  // that window's icons count, elsewhere only those of the backdrop.
  const int32_t front = window < 0 ? 0 : scene.windows[window].id;
  for (size_t i = 0; i < scene.icons.size(); ++i) {
    const DesktopIcon& icon = scene.icons[i];
    if (icon.window == front && IconBounds(scene, icon).Contains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

Rect IconRect(const DesktopScene& scene, const DesktopIcon& icon) {
  Rect at{icon.x, icon.y, icon.width, icon.height};
  // Backdrop icons already have screen coordinates; the others need their window's present corner
  // added, so the result is not to be kept across a move.
  if (icon.window == 0) return at;
  for (const host::WindowSlot& window : scene.windows) {
    if (window.id != icon.window) continue;
    at.x += window.x;
    at.y += window.y;
    return at;
  }
  return {};  // its window is closed: nowhere
}

int WindowAt(const DesktopScene& scene, int x, int y) {
  // Front first, so the first window that contains the point is the one seen there.
  for (size_t i = 0; i < scene.windows.size(); ++i) {
    if (WindowRect(scene.windows[i]).Contains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

bool InTitleBar(const host::WindowSlot& window, int x, int y) {
  return Rect{window.x, window.y, window.width, kWindowTitleHeight}.Contains(x, y);
}

void PublishWindows(const DesktopScene& scene, host::MachineHeader& header) {
  PublishWindows(scene.windows, header);
}

void PublishWindows(std::span<const host::WindowSlot> windows, host::MachineHeader& header) {
  const host::RegistryGuard guard(header);
  if (!guard.held()) return;  // the tools list the windows as they were
  for (int i = 0; i < host::kMaxWindows; ++i) {
    if (i < static_cast<int>(windows.size())) {
      header.windows[i] = windows[i];
      // used and depth are set from the position in the list, since raising or lowering a window
      // reorders the slots without updating their depth.
      header.windows[i].used = 1;
      header.windows[i].depth = static_cast<int16_t>(i);
    } else {
      // Slots past the list are reset, so a window that has gone does not linger in the table.
      header.windows[i] = host::WindowSlot();
    }
  }
}

void CopyReferenceToLive(host::Machine& machine, const Rect& area) {
  const Rect clipped = Intersect(area, {0, 0, machine.width(), machine.height()});
  for (int y = clipped.y; y < clipped.y + clipped.height; ++y) {
    // One offset serves both bitmaps, which share the same row length.
    const size_t offset = static_cast<size_t>(y) * machine.width() + clipped.x;
    std::memcpy(machine.live() + offset, machine.reference() + offset, clipped.width);
    // Marked row by row, as the rows of an area narrower than the screen do not lie next to each
    // other in memory.
    machine.MarkChangedSpan(offset, clipped.width);
  }
}

}  // namespace desktop
