// The shared-memory buffers a layer surface shows, each one screen of 32-bit pixels (alpha, red,
// green, blue; alpha premultiplied). A buffer the compositor holds (attached and not released
// yet) is never handed out for writing: Free gives one that it let go of, or makes another, up
// to a few. What changed in the picture is kept in a log of areas, and each buffer remembers how
// far into it it is: bringing a buffer up to date copies only the pixels changed since it was
// last shown, not whole tiles, and a buffer that lags by more than a screen is copied whole.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "desktop/screen/geometry.h"

struct wl_buffer;
struct wl_shm;

namespace desktop {

class ShmBuffers {
 public:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;  // width x height, row after row
    size_t bytes = 0;
    bool held = false;   // attached and committed: the compositor may read it until released
    bool blank = true;   // lacks the whole picture (new, or too far behind for the log)
    uint64_t shown = 0;  // the log's entries before this one are in it
  };

  // At most this many buffers: one shown, one on its way, one to write.
  static constexpr size_t kMost = 3;
  // At most this many changes logged (16 bytes each).
  static constexpr size_t kMostLogged = 65536;

  ShmBuffers(wl_shm* shm, int width, int height);
  ~ShmBuffers();
  ShmBuffers(const ShmBuffers&) = delete;
  ShmBuffers& operator=(const ShmBuffers&) = delete;

  // A buffer the compositor does not hold, a new one (lacking everything) when none is free;
  // null when all are held and no more may be made, or memory for one cannot be had.
  Buffer* Free();
  // The picture changed in area (inside the picture): every buffer lacks it.
  void Changed(const Rect& area);
  // Copies into buffer what it lacks of picture (width x height, row after row).
  void BringUp(Buffer* buffer, const uint32_t* picture);

 private:
  Buffer* Make();
  void Drop();

  wl_shm* shm_;
  int width_;
  int height_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::vector<Rect> log_;  // the changes not yet in every buffer, oldest first
  uint64_t logStart_ = 0;  // the serial of log_'s first entry
  int64_t logPixels_ = 0;  // the pixels log_ covers, overlaps counted again
};

}  // namespace desktop
