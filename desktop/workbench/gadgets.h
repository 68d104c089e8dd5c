// The gadgets of the Workbench's own windows, drawn into a window's content in the desktop's
// pens: buttons, rows of a list, text fields. Each gadget drawn is remembered with its place, so
// that a click is found by the gadget under it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/screen/geometry.h"
#include "desktop/screen/scene.h"
#include "desktop/screen/window_content.h"

namespace desktop {

constexpr int kRowHeight = 10;     // a row of a list: the glyphs and three pixels between
constexpr int kButtonHeight = 13;  // a button: its frame round a row of text

struct Gadget {
  Rect rect;  // from the window's corner
  int id = 0;
};

// A window's content being made, with its gadgets.
class GadgetCanvas {
 public:
  WindowContent content;
  std::vector<Gadget> gadgets;

  void Text(int x, int y, const std::string& text, int width = 1 << 14, uint8_t pen = kShadowPen) {
    content.Text(x, y, text, pen, width);
  }
  // A framed button with its label, as wide as the label needs: its width.
  int Button(int x, int y, const std::string& label, int id);
  // A row of a list, inverted when chosen: a gadget of the row's width.
  void Row(const Rect& rect, const std::string& text, bool chosen, int id);
  // A text field being edited: its text in a box, the cursor a bar before the character at
  // cursor; the part of the text that fits, scrolled so that the cursor shows.
  void Field(const Rect& rect, const std::string& text, size_t cursor, int id);
  // A thin frame round rect.
  void Frame(const Rect& rect);
};

// Text that fits width pixels: all of it, or its end after "..." (a path keeps its file's name).
std::string EndThatFits(const std::string& text, int width);

// The gadget at window point (x, y), or 0.
int GadgetAt(const std::vector<Gadget>& gadgets, int x, int y);

}  // namespace desktop
