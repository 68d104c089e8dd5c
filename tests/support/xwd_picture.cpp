/*
 * Turns screen pictures in two file formats, XWD and binary PPM, into one form, 0xRRGGBB values
 * row after row, and compares the results. Both readers answer a header they cannot use with an
 * empty picture instead of an error. The counting and comparing functions work on that common
 * form, so a picture from either reader will do.
 */
#include "tests/support/xwd_picture.h"

#include <sstream>

namespace {

uint32_t BigEndian32(const std::string& bytes, size_t offset) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

XwdPicture ReadXwd(const std::string& bytes) {
  XwdPicture picture;
  if (bytes.size() < 100) return picture;
  const uint32_t headerSize = BigEndian32(bytes, 0);
  const uint32_t width = BigEndian32(bytes, 16), height = BigEndian32(bytes, 20);
  // This concerns the pixel bytes alone; the header's own fields are big-endian either way.
  const uint32_t byteOrder = BigEndian32(bytes, 28);
  const uint32_t bitsPerPixel = BigEndian32(bytes, 44), bytesPerLine = BigEndian32(bytes, 48);
  const uint32_t masks[3] = {BigEndian32(bytes, 56), BigEndian32(bytes, 60),
                             BigEndian32(bytes, 64)};
  const uint32_t colourCount = BigEndian32(bytes, 76);
  // The pixels follow the header and a colour map of 12 bytes an entry: a 100-byte header with 256
  // entries puts them at 100 + 3072 = 3172.
  const size_t pixels = size_t{headerSize} + size_t{colourCount} * 12;
  // A zero mask has no lowest set bit, and __builtin_ctz below is undefined for 0.
  if ((bitsPerPixel != 24 && bitsPerPixel != 32) || masks[0] == 0 || masks[1] == 0 ||
      masks[2] == 0 || pixels + size_t{bytesPerLine} * height > bytes.size()) {
    return picture;
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.colours.reserve(size_t{width} * height);
  const uint32_t step = bitsPerPixel / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + pixels +
                                                       size_t{y} * bytesPerLine + x * step);
      uint32_t value = 0;
      for (uint32_t i = 0; i < step; ++i) {
        // With order 0 the first byte is the lowest; otherwise the last one is, so the index runs
        // backwards.
        value |= uint32_t{p[byteOrder == 0 ? i : step - 1 - i]} << (8 * i);
      }
      uint32_t rgb = 0;
      for (const uint32_t mask : masks) {
        // Shifts each gun down to bit 0: mask 0xFF00 on 0x123456 leaves 0x3400, shifted by 8 to
        // 0x34.
        rgb = rgb << 8 | ((value & mask) >> __builtin_ctz(mask) & 0xFF);
      }
      picture.colours.push_back(rgb);
    }
  }
  return picture;
}

std::map<uint32_t, size_t> ColourCounts(const XwdPicture& picture) {
  std::map<uint32_t, size_t> counts;
  for (const uint32_t colour : picture.colours) ++counts[colour];
  return counts;
}

std::string PictureDifferences(const XwdPicture& a, const XwdPicture& b) {
  if (a.width != b.width || a.height != b.height) return "pictures of different sizes";
  size_t count = 0;
  std::ostringstream points;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.At(x, y) == b.At(x, y)) continue;
      // The count goes on after the eighth point; only the list of points stops.
      if (++count <= 8) points << " " << x << "," << y;
    }
  }
  return std::to_string(count) + " pixels differ:" + points.str();
}

XwdPicture ReadPpm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  int width = 0, height = 0, most = 0;
  in >> magic >> width >> height >> most;
  // A failed read leaves a number at 0 or the magic empty, so broken headers end here too.
  if (magic != "P6" || width <= 0 || height <= 0 || most != 255) return {};
  in.get();  // the one blank after the header
  const size_t start = static_cast<size_t>(in.tellg());
  const size_t count = static_cast<size_t>(width) * height;
  if (bytes.size() < start + 3 * count) return {};
  XwdPicture picture{width, height, std::vector<uint32_t>(count)};
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data() + start);
  for (size_t i = 0; i < count; ++i, at += 3) {
    picture.colours[i] = uint32_t{at[0]} << 16 | uint32_t{at[1]} << 8 | at[2];
  }
  return picture;
}
