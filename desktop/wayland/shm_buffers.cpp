/*
 * Keeps the pixels in up to three memory mappings shared with the compositor and copies into each
 * only what it lacks. Changed stamps stretches and rows with the current generation, Free picks a
 * buffer that is not held, and BringUp compares the stamps with the buffer's own mark, then starts
 * a new generation. The compositor's release event clears held, which opens the buffer to Free
 * again.
 */
#include "desktop/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace desktop {
namespace {

void OnRelease(void* data, wl_buffer*) {
  static_cast<ShmBuffers::Buffer*>(data)->held = false;
}
const wl_buffer_listener kBufferListener = {OnRelease};

// An anonymous file of the given size, closed when this goes.
struct MemoryFile {
  int fd = -1;
  explicit MemoryFile(size_t bytes) : fd(memfd_create("workbench-screen", MFD_CLOEXEC)) {
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~MemoryFile() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

// The count of stretches rounds up, so that a partial one at the right edge is tracked too: a
// width of 100 gives (100 + 15) / 16 = 7.
ShmBuffers::ShmBuffers(wl_shm* shm, int width, int height)
    : shm_(shm),
      width_(width),
      height_(height),
      across_((width + kStretch - 1) / kStretch),
      changed_(static_cast<size_t>(across_) * height, 0),
      rowChanged_(static_cast<size_t>(height), 0) {}

ShmBuffers::~ShmBuffers() {
  for (const std::unique_ptr<Buffer>& buffer : buffers_) {
    wl_buffer_destroy(buffer->buffer);
    munmap(buffer->pixels, buffer->bytes);
  }
}

ShmBuffers::Buffer* ShmBuffers::Free() {
  for (const std::unique_ptr<Buffer>& buffer : buffers_) {
    if (!buffer->held) return buffer.get();
  }
  return buffers_.size() < kMost ? Make() : nullptr;
}

void ShmBuffers::Changed(const Rect& area) {
  // Both ends are inclusive: x = 10 and width = 10 cover pixels 10 to 19, so stretches 0 and 19 /
  // 16 = 1 are stamped.
  const int first = area.x / kStretch, last = (area.x + area.width - 1) / kStretch;
  for (int y = area.y; y < area.y + area.height; ++y) {
    uint64_t* row = changed_.data() + static_cast<size_t>(y) * across_;
    std::fill(row + first, row + last + 1, generation_);
    rowChanged_[y] = generation_;
  }
}

void ShmBuffers::BringUp(Buffer* buffer, const uint32_t* picture) {
  for (int y = 0; y < height_; ++y) {
    // Most rows changed in no generation the buffer lacks: their stretches are not looked at.
    if (rowChanged_[y] < buffer->lacks) continue;
    const uint64_t* row = changed_.data() + static_cast<size_t>(y) * across_;
    for (int stretch = 0; stretch < across_; ++stretch) {
      if (row[stretch] < buffer->lacks) continue;
      const int x = stretch * kStretch;
      const size_t at = static_cast<size_t>(y) * width_ + x;
      // The last stretch may be cut by the row's end: at width 100 it starts at 96 and has only 4
      // pixels.
      if (x + kStretch <= width_) {
        std::memcpy(buffer->pixels + at, picture + at, kStretch * sizeof(uint32_t));  // inline
      } else {
        std::copy_n(picture + at, width_ - x, buffer->pixels + at);
      }
    }
  }
  // After a first bring-up at generation 1 the buffer has lacks = 2: stamps of 1 are skipped from
  // then on, and new changes, stamped 2, are copied.
  buffer->lacks = ++generation_;
}

ShmBuffers::Buffer* ShmBuffers::Make() {
  const int stride = width_ * 4;
  const size_t bytes = static_cast<size_t>(stride) * height_;
  const MemoryFile file(bytes);
  if (file.fd < 0) return nullptr;
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
  if (pixels == MAP_FAILED) return nullptr;
  wl_shm_pool* pool = wl_shm_create_pool(shm_, file.fd, static_cast<int32_t>(bytes));
  auto buffer = std::make_unique<Buffer>(
      Buffer{wl_shm_pool_create_buffer(pool, 0, width_, height_, stride, WL_SHM_FORMAT_ARGB8888),
             static_cast<uint32_t*>(pixels), bytes, false, 0});
  wl_shm_pool_destroy(pool);  // the buffer keeps the memory shared
  // The listener keeps this address, so the buffers are held by pointer: growth of buffers_ must
  // not move them.
  wl_buffer_add_listener(buffer->buffer, &kBufferListener, buffer.get());
  buffers_.push_back(std::move(buffer));
  return buffers_.back().get();
}

}  // namespace desktop
