// The shared-memory buffers a layer surface shows, each one screen of 32-bit pixels (alpha, red,
// green, blue; alpha premultiplied). A buffer the compositor holds (attached and not released
// yet) is never handed out for writing: Free gives one that it let go of, or makes another, up
// to a few. Each stretch of a row (a cache line of pixels) carries the generation of its last
// change, and each buffer the generation it was last brought up to: bringing a buffer up copies
// only the stretches changed since, in the order they lie in memory, however long it was held.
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
    uint64_t lacks = 0;  // the stretches changed in this generation or later (new: all of them)
  };

  // At most this many buffers: one shown, one on its way, one to write.
  static constexpr size_t kMost = 3;
  // The pixels of a stretch: 64 bytes.
  static constexpr int kStretch = 16;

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

  wl_shm* shm_;
  int width_;
  int height_;
  int across_;                     // stretches in a row
  std::vector<uint64_t> changed_;  // per stretch, row after row: the generation of its last change
  std::vector<uint64_t> rowChanged_;  // per row: the generation of its last change
  uint64_t generation_ = 1;           // of the changes since the last BringUp
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace desktop
