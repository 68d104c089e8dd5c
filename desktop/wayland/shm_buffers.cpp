/*
 * Makes and hands out the pixel buffers shared with the compositor. Free looks for one that is not
 * held and otherwise calls Make, the caller sets held when it commits, and OnRelease clears it
 * when the compositor's event is dispatched. Changed marks an area in the buffers made so far;
 * later ones start out lacking everything.
 */
#include "desktop/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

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

ShmBuffers::ShmBuffers(wl_shm* shm, int width, int height)
    : shm_(shm), width_(width), height_(height) {}

ShmBuffers::~ShmBuffers() {
  for (const std::unique_ptr<Buffer>& buffer : buffers_) {
    // The proxy goes before its Buffer, which is its listener data.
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
  for (const std::unique_ptr<Buffer>& buffer : buffers_) buffer->lacks.Mark(area);
}

ShmBuffers::Buffer* ShmBuffers::Make() {
  const int stride = width_ * 4;
  const size_t bytes = static_cast<size_t>(stride) * height_;
  const MemoryFile file(bytes);
  // The file is closed on return; the mapping and the compositor's own descriptor keep the memory
  // alive.
  if (file.fd < 0) return nullptr;
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
  if (pixels == MAP_FAILED) return nullptr;
  wl_shm_pool* pool = wl_shm_create_pool(shm_, file.fd, static_cast<int32_t>(bytes));
  auto buffer = std::make_unique<Buffer>(
      Buffer{wl_shm_pool_create_buffer(pool, 0, width_, height_, stride, WL_SHM_FORMAT_ARGB8888),
             static_cast<uint32_t*>(pixels), bytes, false, TileSet(width_, height_)});
  wl_shm_pool_destroy(pool);  // the buffer keeps the memory shared
  buffer->lacks.MarkAll();
  // The address stays good when buffers_ grows, since the vector holds pointers.
  wl_buffer_add_listener(buffer->buffer, &kBufferListener, buffer.get());
  buffers_.push_back(std::move(buffer));
  return buffers_.back().get();
}

}  // namespace desktop
