// Pictures that `xwd` takes of an X screen, read as colours, and their comparisons. No
// GoogleTest here: the benchmarks read them too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A picture of the screen as 0xRRGGBB colours, row after row.
struct XwdPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> colours;

  bool empty() const { return colours.empty(); }
  uint32_t At(int x, int y) const { return colours[static_cast<size_t>(y) * width + x]; }
  bool operator==(const XwdPicture&) const = default;
};

// Whether a colour is near white, as snow shows in any picture of the screen, blended or not.
inline bool NearWhite(uint32_t colour) {
  return (colour >> 16 & 0xFF) >= 0xC0 && (colour >> 8 & 0xFF) >= 0xC0 && (colour & 0xFF) >= 0xC0;
}
// An XWD file of 24 or 32 bits a pixel; empty when the bytes are not one.
XwdPicture ReadXwd(const std::string& bytes);
// How often each colour occurs in a picture.
std::map<uint32_t, size_t> ColourCounts(const XwdPicture& picture);
// Where two pictures of one size differ: the count, and the first few points as "x,y" texts.
std::string PictureDifferences(const XwdPicture& a, const XwdPicture& b);
// A binary PPM (P6, 8 bits a sample), as grim writes a Wayland screen; empty when the bytes are
// not one.
XwdPicture ReadPpm(const std::string& bytes);
