// Icon pictures kept as readable text (desktop/icons/*.txt) and turned into the bit-planes of
// an icon's images.
//
// The text: lines starting with '#' and blank lines are skipped; "[normal]" starts the icon's
// image and "[selected]" the optional selected look; each other line is one row of pixels,
// '.' for pen 0 (the background) and a digit 1 to 7 for that pen. Both images get the depth
// that their highest pen needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/icon.h"

namespace desktop {

// The images of one art file. images[k].ImageData points into planes[k]: keep the two together
// and do not copy the struct while an Image is in use.
struct IconImages {
  int count = 0;  // 1: the normal image only; 2: also the selected one
  Image images[2];
  std::vector<uint16_t> planes[2];
};

// Reads the art file at path into images; on failure, error names the line and the fault.
bool ReadIconArt(const std::string& path, IconImages& images, std::string& error);

}  // namespace desktop
