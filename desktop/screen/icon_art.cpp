// Reading icon art text into bit-planes (the format is described in icon_art.h).
#include "desktop/screen/icon_art.h"

#include <algorithm>
#include <fstream>

namespace desktop {
namespace {

constexpr int kMaxSide = 256;  // an icon image is a few dozen pixels; more means a wrong file

// One image as read: width is fixed by its first row, and pens holds width x height entries once
// its rows are accepted.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pens;  // row by row
  int firstLine = 0;
};

// Every image the icon may have: its name in the art, in the order of the file.
constexpr const char* kSections[2] = {"[normal]", "[selected]"};

// Checks one line and appends it to the picture. A bad character leaves the pens before it
// appended but height unchanged, so a picture is of no use after a failure.
bool AddRow(const std::string& line, int lineNumber, Picture& picture, std::string& error) {
  const std::string where = "line " + std::to_string(lineNumber) + ": ";
  if (picture.height > 0 && static_cast<int>(line.size()) != picture.width) {
    error = where + "row is " + std::to_string(line.size()) + " pixels wide, not " +
            std::to_string(picture.width);
    return false;
  }
  // Tested before anything is stored: a row of 256 pixels passes, a 257th row does not.
  if (line.size() > size_t{kMaxSide} || picture.height >= kMaxSide) {
    error = where + "image larger than " + std::to_string(kMaxSide) + " pixels";
    return false;
  }
  for (char c : line) {
    if (c != '.' && (c < '0' || c > '7')) {
      error = where + "unexpected character '" + std::string(1, c) + "' (use '.' or 1 to 7)";
      return false;
    }
    picture.pens.push_back(c == '.' ? 0 : static_cast<uint8_t>(c - '0'));
  }
  picture.width = static_cast<int>(line.size());
  ++picture.height;
  return true;
}

bool ReadPictures(std::istream& in, std::vector<Picture>& pictures, std::string& error) {
  std::string line;
  int lineNumber = 0;
  int section = -1;
  while (std::getline(in, line)) {
    ++lineNumber;
    // getline leaves the carriage return of a CRLF line ending, which would otherwise count as a
    // pixel.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Skipping empty lines here also means that AddRow never sees a row of width 0.
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // The number of pictures so far is the index of the only header allowed next, so [selected]
      // cannot come first and neither can repeat.
      const int next = static_cast<int>(pictures.size());
      if (next >= 2 || line != kSections[next]) {
        error = "line " + std::to_string(lineNumber) + ": expected " +
                (next >= 2 ? std::string("no further section") : std::string(kSections[next]));
        return false;
      }
      pictures.push_back({});
      pictures.back().firstLine = lineNumber;
      section = next;
      continue;
    }
    if (section < 0) {
      error = "line " + std::to_string(lineNumber) + ": pixels before [normal]";
      return false;
    }
    if (!AddRow(line, lineNumber, pictures[section], error)) return false;
  }
  if (pictures.empty()) {
    error = "no [normal] image";
    return false;
  }
  // A header followed at once by another header or the end of the file is only noticed here.
  for (const Picture& picture : pictures) {
    if (picture.height == 0) {
      error = "line " + std::to_string(picture.firstLine) + ": image without rows";
      return false;
    }
  }
  return true;
}

// Finds the fewest planes that hold the highest pen of all the pictures, so that they share one
// depth. Pen 3 needs 2 planes and pen 4 needs 3; an image of pen 0 alone still gets 1.
int DepthFor(const std::vector<Picture>& pictures) {
  uint8_t highest = 1;
  for (const Picture& picture : pictures) {
    for (uint8_t pen : picture.pens) highest = std::max(highest, pen);
  }
  int depth = 1;
  while ((1 << depth) <= highest) ++depth;
  return depth;
}

// Plane k holds bit k of each pixel's pen, rows of 16-bit words, leftmost pixel in the top bit.
void MakePlanes(const Picture& picture, int depth, Image& image, std::vector<uint16_t>& planes) {
  // Rows are padded to whole words: 17 pixels take 2.
  const int wordsPerRow = (picture.width + 15) / 16;
  planes.assign(static_cast<size_t>(depth) * picture.height * wordsPerRow, 0);
  for (int plane = 0; plane < depth; ++plane) {
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        if ((picture.pens[y * picture.width + x] >> plane & 1) == 0) continue;
        // Planes follow one another whole, each with all its rows. Pixel x = 17 falls in its row's
        // second word, at bit 0x4000.
        const size_t word =
            (static_cast<size_t>(plane) * picture.height + y) * wordsPerRow + x / 16;
        planes[word] |= static_cast<uint16_t>(0x8000u >> (x % 16));
      }
    }
  }
  image = Image{};
  image.Width = static_cast<int16_t>(picture.width);
  image.Height = static_cast<int16_t>(picture.height);
  image.Depth = static_cast<int16_t>(depth);
  // The image only points into planes, so that vector must outlive it and not be resized.
  image.ImageData = planes.data();
  image.PlanePick = static_cast<uint8_t>((1 << depth) - 1);
}

}  // namespace

// images is written only once the whole file has been accepted, so a failure leaves it as it was.
// With no [selected] section count is 1 and the second slot is not touched.
bool ReadIconArt(const std::string& path, IconImages& images, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::vector<Picture> pictures;
  if (!ReadPictures(in, pictures, error)) {
    error = path + ": " + error;
    return false;
  }
  const int depth = DepthFor(pictures);
  images.count = static_cast<int>(pictures.size());
  for (int k = 0; k < images.count; ++k) {
    MakePlanes(pictures[k], depth, images.images[k], images.planes[k]);
  }
  return true;
}

}  // namespace desktop
