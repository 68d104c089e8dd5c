// The shared-memory buffers a layer surface shows, each one screen of 32-bit pixels (alpha, red,
// green, blue; alpha premultiplied). A buffer the compositor holds (attached and not released
// yet) is never handed out for writing: Free gives one that it let go of, or makes another, up
// to a few. Each buffer remembers what it lacks of the picture, so that making it current again
// copies only the tiles that changed since it was last shown.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "desktop/screen/tiles.h"

struct wl_buffer;
struct wl_shm;

namespace desktop {

class ShmBuffers {
 public:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;  // width x height, row after row
    size_t bytes = 0;
    bool held = false;  // attached and committed: the compositor may read it until released
    TileSet lacks;      // tiles of the picture this buffer does not show yet
  };

  // At most this many buffers: one shown, one on its way, one to write.
  static constexpr size_t kMost = 3;

  ShmBuffers(wl_shm* shm, int width, int height);
  ~ShmBuffers();
  ShmBuffers(const ShmBuffers&) = delete;
  ShmBuffers& operator=(const ShmBuffers&) = delete;

  // A buffer the compositor does not hold, a new one (lacking everything) when none is free;
  // null when all are held and no more may be made, or memory for one cannot be had.
  Buffer* Free();
  // The picture changed in area: every buffer lacks it.
  void Changed(const Rect& area);

 private:
  Buffer* Make();

  wl_shm* shm_;
  int width_;
  int height_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace desktop
