// The desktop's icons, read from the icon files beside workbench (or built in when there are
// none), as images of desktop pens.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "desktop/screen/scene.h"
#include "platform/host/guards.h"

namespace desktop {
namespace {

constexpr int kMaxIcons = 6;
// An image larger than this on either side is refused whole.
constexpr int kMaxIconSide = 256;

// Shown when no icon file is found: a drawer-like box and a star-like mark.
DesktopIcon BuiltInIcon(int kind, const std::string& label) {
  DesktopIcon icon;
  icon.width = 32;
  icon.height = 22;
  icon.label = label;
  icon.pens.assign(static_cast<size_t>(icon.width) * icon.height, kBackdropPen);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      const bool edge = x == 0 || y == 0 || x == icon.width - 1 || y == icon.height - 1;
      // Kind 0 gets two bars, from x 5 to 26 on rows 6 and 14. Other kinds get four lines that
      // meet at (15, 10), since 15 - 10 is 5 and 15 + 10 is 25.
      const bool mark = kind == 0 ? (y == 6 || y == 14) && x > 4 && x < 27
                                  : (x == 15 || y == 10 || x - y == 5 || x + y == 25);
      icon.pens[static_cast<size_t>(y) * icon.width + x] =
          edge ? kShadowPen : (mark ? kTitleBarPen : kShinePen);
    }
  }
  return icon;
}

// The icon file path.info, with its selected look when that has the image's size.
bool LoadIcon(const std::string& path, DesktopIcon* icon) {
  DiskObject* diskObject = GetDiskObject(path.c_str());
  if (diskObject == nullptr) return false;
  const Image* image = diskObject->do_Gadget.GadgetRender;
  // IconFromImage copies the pixels into pens, so the icon keeps nothing of the disk object, which
  // is freed on both outcomes below.
  const bool ok = image != nullptr && IconFromImage(*image, 256, icon);
  DesktopIcon selected;
  const Image* selectedImage = diskObject->do_Gadget.SelectRender;
  if (ok && selectedImage != nullptr && IconFromImage(*selectedImage, 256, &selected) &&
      selected.width == icon->width && selected.height == icon->height) {
    icon->selectedPens = std::move(selected.pens);
  }
  FreeDiskObject(diskObject);
  return ok;
}

bool IsProgram(const std::string& path) {
  struct stat info = {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// The first few names that nameOf makes of the folder's entries (hidden ones left out), in
// name order; nameOf gives "" for an entry that is not wanted.
template <typename NameOf>
std::vector<std::string> FirstNames(const std::string& folder, NameOf&& nameOf) {
  std::vector<std::string> names;
  host::Directory dir(folder);
  while (const dirent* entry = dir.Next()) {
    if (entry->d_name[0] == '.') continue;
    std::string name = nameOf(std::string(entry->d_name));
    if (!name.empty()) names.push_back(std::move(name));
  }
  // Directory order is arbitrary, so the sort has to come before the cut for the same folder to
  // give the same names each time.
  std::sort(names.begin(), names.end());
  if (names.size() > kMaxIcons) names.resize(kMaxIcons);
  return names;
}

}  // namespace

// Turns planar image data into one pen per pixel. The checks come before the first write, so on
// false the icon is untouched and LoadDrawerIcons can try another path with it.
bool IconFromImage(const ::Image& image, int penCount, DesktopIcon* icon) {
  if (image.ImageData == nullptr || image.Width <= 0 || image.Height <= 0 ||
      image.Width > kMaxIconSide || image.Height > kMaxIconSide || image.Depth < 0 ||
      image.Depth > 8) {
    return false;
  }
  // Rows are padded to whole 16-bit words: a width of 17 takes 2 words. The planes follow one
  // another, each planeWords long.
  const int wordsPerRow = (image.Width + 15) / 16;
  const size_t planeWords = static_cast<size_t>(wordsPerRow) * image.Height;
  // A PlanePick of 0 is taken as the lowest Depth planes, so Depth 3 gives 7.
  const uint8_t pick =
      image.PlanePick != 0 ? image.PlanePick : static_cast<uint8_t>((1u << image.Depth) - 1);
  icon->width = image.Width;
  icon->height = image.Height;
  icon->pens.assign(static_cast<size_t>(image.Width) * image.Height, 0);
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      int pen = 0;
      int dataPlane = 0;
      for (int plane = 0; plane < 8; ++plane) {
        int bit = 0;
        // Picked pen bits take the data planes in turn; the others take a fixed bit from
        // PlaneOnOff. With PlanePick 5 and Depth 2, bit 0 comes from data plane 0, bit 2 from data
        // plane 1, and bit 1 from PlaneOnOff.
        if (pick & (1 << plane)) {
          // Bits picked beyond the planes that Depth gives stay 0 rather than being read past the
          // data.
          if (dataPlane < image.Depth) {
            const uint16_t word = image.ImageData[dataPlane * planeWords +
                                                  static_cast<size_t>(y) * wordsPerRow + x / 16];
            // The leftmost pixel is the highest bit: x 17 is in word 1 of its row, shifted down by
            // 14.
            bit = (word >> (15 - x % 16)) & 1;
          }
          ++dataPlane;
        } else {
          bit = (image.PlaneOnOff >> plane) & 1;
        }
        pen |= bit << plane;
      }
      icon->pens[static_cast<size_t>(y) * image.Width + x] =
          pen == 0 ? kBackdropPen : DesktopPen(pen, penCount);
    }
  }
  return true;
}

std::vector<DesktopIcon> LoadDrawerIcons(const std::string& folder) {
  const std::vector<std::string> names = FirstNames(folder, [&](const std::string& name) {
    return name.ends_with(".info") || !IsProgram(folder + "/" + name) ? "" : name;
  });
  std::vector<DesktopIcon> icons;
  for (const std::string& name : names) {
    DesktopIcon icon;
    icon.label = name;
    // With links resolved, the lookup below can also find an icon file beside the link's target.
    const std::string program = CanonicalPath(folder + "/" + name);
    // The icon file's name without ".info", as the icon library takes it.
    if (!LoadIcon(folder + "/" + name, &icon) && !LoadIcon(program, &icon)) {
      icon = BuiltInIcon(1, name);
    }
    // Set after the fallback, which replaces the whole icon.
    icon.program = program;
    icons.push_back(std::move(icon));
  }
  return icons;
}

std::vector<DesktopIcon> LoadIcons(const std::string& folder) {
  const std::vector<std::string> names = FirstNames(folder, [](const std::string& name) {
    return name.size() > 5 && name.ends_with(".info") ? name.substr(0, name.size() - 5) : "";
  });
  std::vector<DesktopIcon> icons;
  for (const std::string& name : names) {
    DesktopIcon icon;
    icon.label = name;
    const std::string path = folder + "/" + name;
    // The names were cut to kMaxIcons before this, so a file that fails to load leaves fewer icons
    // rather than letting the next name in.
    if (!LoadIcon(path, &icon)) continue;
    if (IsProgram(path)) icon.program = CanonicalPath(path);
    icons.push_back(std::move(icon));
  }
  if (icons.empty()) {
    icons.push_back(BuiltInIcon(0, "velmora"));
    icons.push_back(BuiltInIcon(1, "frissel"));
  }
  return icons;
}

}  // namespace desktop
