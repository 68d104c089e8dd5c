// The build's maker of the programs' icons for desktop menus:
//   icon_png FOLDER NAME SIZE FILE.png
// draws the image of FOLDER/NAME.info, each pixel as the largest whole square that fits, in the
// middle of a SIZE x SIZE picture in the desktop's colours, its background (pen 0) clear.
#include <charconv>
#include <cstdio>
#include <string>

#include "desktop/screen/image_files.h"
#include "desktop/screen/scene.h"
#include "platform/host/context.h"

namespace {

int Usage() {
  std::fputs("usage: icon_png FOLDER NAME SIZE FILE.png\n", stderr);
  return 2;
}

desktop::PenPicture Picture(const desktop::DesktopIcon& icon, int size) {
  desktop::PenPicture picture;
  picture.width = picture.height = size;
  picture.pens.assign(static_cast<size_t>(size) * size, 0);
  picture.clearPen = 0;
  for (int pen = 0; pen < desktop::kDesktopPenCount; ++pen) {
    picture.palette.push_back(desktop::RgbOfRgb4(host::DesktopPenColour(pen)));
  }
  const int scale = std::max(1, size / std::max(icon.width, icon.height));
  const int left = (size - icon.width * scale) / 2, top = (size - icon.height * scale) / 2;
  for (int y = 0; y < icon.height * scale; ++y) {
    for (int x = 0; x < icon.width * scale; ++x) {
      const int px = left + x, py = top + y;
      if (px < 0 || py < 0 || px >= size || py >= size) continue;
      const uint8_t pen = icon.pens[static_cast<size_t>(y / scale) * icon.width + x / scale];
      picture.pens[static_cast<size_t>(py) * size + px] = pen < desktop::kDesktopPenCount ? pen : 0;
    }
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Usage();
  const std::string folder = argv[1], name = argv[2], text = argv[3];
  int size = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (problem != std::errc() || end != text.data() + text.size() || size < 16 || size > 512) {
    return Usage();
  }
  host::Context context(argv[0]);
  host::BindContext(&context);
  for (const desktop::DesktopIcon& icon : desktop::LoadIcons(folder)) {
    if (icon.label != name) continue;
    std::string error;
    if (!desktop::WritePenPng(argv[4], Picture(icon, size), &error)) {
      std::fprintf(stderr, "icon_png: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "icon_png: no icon %s/%s.info\n", folder.c_str(), name.c_str());
  return 1;
}
