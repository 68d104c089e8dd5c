// A tiny built-in bitmap font for the desktop's titles and labels: 5 x 7 glyphs in a 6 x 7 cell,
// upper-case letters, digits and a few signs; lower case is shown as upper case.
#pragma once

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

}  // namespace desktop
