// Pictures of the screen as files: indexed PNG whose pixel values are pen numbers, and animated
// GIF. Both take the colour map as their palette.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/screen/colour.h"
#include "platform/host/file_replacement.h"
#include "platform/host/machine.h"

namespace desktop {

// The first count entries of the machine's colour map.
std::vector<Rgb> PaletteOf(const host::MachineHeader& header, int count);

// A picture of pens with its palette.
struct PenPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pens;  // rows of width pens
  std::vector<Rgb> palette;

  uint8_t At(int x, int y) const { return pens[static_cast<size_t>(y) * width + x]; }
};

// Writes an 8-bit indexed PNG in place of the old file, which a failure leaves as it was; false
// with a one-line reason.
bool WritePenPng(const std::string& path, const PenPicture& picture, std::string* error);
// Reads an indexed PNG of bit depth 8 written as above; false with a one-line reason.
bool ReadPenPng(const std::string& path, PenPicture* picture, std::string* error);

// An animated GIF written frame by frame. Each frame stores only the rectangle that changed since
// the one before; a frame equal to the one before lengthens that one's delay instead.
class GifRecorder {
 public:
  GifRecorder() = default;
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Starts a GIF that replaces path only when Close succeeds; until then, and after any
  // failure, the old file stays as it was. palette: at most 256 entries; the GIF's has 256.
  bool Open(const std::string& path, int width, int height, const std::vector<Rgb>& palette,
            std::string* error);
  // A frame of width * height pens, shown for delay hundredths of a second.
  bool AddFrame(const uint8_t* pens, int delay, std::string* error);
  // Writes the last frame, closes the GIF and puts it in place of the old file.
  bool Close(std::string* error);
  int frames() const { return frames_; }

 private:
  bool WritePending(std::string* error);
  bool Fail(std::string* error, const char* what);

  host::FileReplacement file_;
  std::string path_;
  GifFileType* gif_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int frames_ = 0;
  std::vector<uint8_t> previous_;  // the last frame added
  std::vector<uint8_t> shown_;     // the screen as the written frames leave it
  bool pending_ = false;
  int pendingDelay_ = 0;
};

}  // namespace desktop
