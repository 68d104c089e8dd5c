/*
 * Paints a window's gadgets and records the rectangle and id of each in the same call, so that the
 * picture and the clickable places agree. GadgetAt later searches that record; Frame paints lines
 * only and records nothing.
 */
#include "desktop/workbench/gadgets.h"

#include <algorithm>

#include "desktop/screen/font.h"

namespace desktop {

int GadgetCanvas::Button(int x, int y, const std::string& label, int id) {
  const Rect r{x, y, TextWidth(label) + 12, kButtonHeight};
  content.Fill(r, kShadowPen);
  content.Fill({r.x + 1, r.y + 1, r.width - 2, r.height - 2}, kShinePen);
  // The lower and right edges in the title bar's pen, as if lit from the top left.
  content.Fill({r.x + 2, r.y + r.height - 2, r.width - 3, 1}, kTitleBarPen);
  content.Fill({r.x + r.width - 2, r.y + 2, 1, r.height - 3}, kTitleBarPen);
  content.Text(r.x + 6, r.y + 3, label, kShadowPen);
  gadgets.push_back({r, id});
  return r.width;
}

void GadgetCanvas::Row(const Rect& rect, const std::string& text, bool chosen, int id) {
  if (chosen) content.Fill(rect, kShadowPen);
  content.Text(rect.x + 2, rect.y + 2, text, chosen ? kShinePen : kShadowPen, rect.width - 4);
  gadgets.push_back({rect, id});
}

void GadgetCanvas::Field(const Rect& rect, const std::string& text, size_t cursor, int id) {
  Frame(rect);
  content.Fill({rect.x + 1, rect.y + 1, rect.width - 2, rect.height - 2}, kShinePen);
  const size_t fits = static_cast<size_t>(std::max(1, (rect.width - 6) / kGlyphAdvance));
  // With room for 10 characters and the cursor at 12, first is 3 and the cursor stands in the last
  // place. The cursor must not lie beyond the text's end, or substr could throw.
  const size_t first = cursor >= fits ? cursor - fits + 1 : 0;
  content.Text(rect.x + 3, rect.y + 2, text.substr(first, fits), kShadowPen, rect.width - 6);
  const int at = rect.x + 2 + static_cast<int>(cursor - first) * kGlyphAdvance;
  content.Fill({at, rect.y + 1, 1, rect.height - 2}, kTitleBarPen);
  gadgets.push_back({rect, id});
}

void GadgetCanvas::Frame(const Rect& rect) {
  content.Fill({rect.x, rect.y, rect.width, 1}, kShadowPen);
  content.Fill({rect.x, rect.y + rect.height - 1, rect.width, 1}, kShadowPen);
  content.Fill({rect.x, rect.y, 1, rect.height}, kShadowPen);
  content.Fill({rect.x + rect.width - 1, rect.y, 1, rect.height}, kShadowPen);
}

std::string EndThatFits(const std::string& text, int width) {
  if (TextWidth(text) <= width) return text;
  // Three glyphs go to the dots: room for 20 keeps the last 17 characters. The max stops a
  // negative count from becoming a huge size_t.
  const size_t fits = static_cast<size_t>(std::max(0, width / kGlyphAdvance - 3));
  return "..." + text.substr(text.size() - std::min(fits, text.size()));
}

int GadgetAt(const std::vector<Gadget>& gadgets, int x, int y) {
  // Searched from the last drawn back, so where gadgets overlap the one on top gets the click.
  for (auto gadget = gadgets.rbegin(); gadget != gadgets.rend(); ++gadget) {
    if (gadget->rect.Contains(x, y)) return gadget->id;
  }
  return 0;
}

}  // namespace desktop
