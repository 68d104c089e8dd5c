// A tiny built-in bitmap font for the desktop's titles and labels: 5 x 7 glyphs in a 6 x 7 cell,
// upper-case letters, digits and a few signs; lower case is shown as upper case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace desktop {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;

// The glyph's rows, top first; bit 4 of each row is the leftmost column.
const uint8_t* GlyphRows(char c);
// The width in pixels that text takes.
inline int TextWidth(std::string_view text) {
  return static_cast<int>(text.size()) * kGlyphAdvance;
}

// Calls plot(x, y) for every set pixel of text written with its top left corner at (left, top).
template <typename Plot>
void ForEachTextPixel(std::string_view text, int left, int top, Plot&& plot) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* rows = GlyphRows(text[i]);
    const int x = left + static_cast<int>(i) * kGlyphAdvance;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (rows[row] & (0x10 >> column)) plot(x + column, top + row);
      }
    }
  }
}

}  // namespace desktop
