// What a window of the desktop's own shows inside its frame (the Drawer's icons aside, which are
// icons of the scene): filled boxes, text in the built-in font and small pictures, each placed
// from the window's top left corner and clipped to the window's body. Whoever fills a window
// (desktop/workbench/) builds its items; the scene paints them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/screen/geometry.h"

namespace desktop {

struct ContentItem {
  enum class Kind : uint8_t { Fill, Text, Pens };
  Kind kind = Kind::Fill;
  Rect rect;  // Text: its top left corner, and the width it may take
  uint8_t pen = 0;
  std::string text;
  std::vector<uint8_t> pens;  // Pens: rect.width * rect.height pens, the backdrop pen left clear
};

struct WindowContent {
  std::vector<ContentItem> items;

  void Fill(const Rect& rect, uint8_t pen) {
    items.push_back({ContentItem::Kind::Fill, rect, pen, "", {}});
  }
  void Text(int x, int y, std::string text, uint8_t pen, int width = 1 << 14) {
    items.push_back({ContentItem::Kind::Text, {x, y, width, 7}, pen, std::move(text), {}});
  }
  void Pens(const Rect& rect, std::vector<uint8_t> pens) {
    items.push_back({ContentItem::Kind::Pens, rect, 0, "", std::move(pens)});
  }
};

// The menu strip over the screen's title bar while the menu button is held: the menus' titles
// and, for the one pointed at, its items, one of them perhaps pointed at too.
struct MenuStrip {
  bool shown = false;
  std::vector<std::string> titles;
  int open = -1;  // the menu whose items show, or -1
  std::vector<std::string> items;
  int hot = -1;  // the item pointed at, or -1
};

}  // namespace desktop
