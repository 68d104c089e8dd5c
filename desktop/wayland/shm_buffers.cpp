#include "desktop/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>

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
  if (buffers_.empty()) return;  // the first buffer made copies the whole picture
  log_.push_back(area);
  logPixels_ += static_cast<int64_t>(area.width) * area.height;
  // Past a screen of changes the buffer furthest behind is cheaper to copy whole than to
  // bring up by the log; the count of entries keeps the log small when they are single pixels.
  while (logPixels_ > static_cast<int64_t>(width_) * height_ || log_.size() > kMostLogged) {
    Buffer* furthest = nullptr;
    for (const std::unique_ptr<Buffer>& buffer : buffers_) {
      if (!buffer->blank && (furthest == nullptr || buffer->shown < furthest->shown)) {
        furthest = buffer.get();
      }
    }
    if (furthest == nullptr) break;
    furthest->blank = true;
    Drop();
  }
}

void ShmBuffers::BringUp(Buffer* buffer, const uint32_t* picture) {
  if (buffer->blank) {
    std::copy_n(picture, static_cast<size_t>(width_) * height_, buffer->pixels);
  } else {
    for (size_t i = buffer->shown - logStart_; i < log_.size(); ++i) {
      const Rect& area = log_[i];
      for (int y = area.y; y < area.y + area.height; ++y) {
        const size_t at = static_cast<size_t>(y) * width_ + area.x;
        std::copy_n(picture + at, area.width, buffer->pixels + at);
      }
    }
  }
  buffer->blank = false;
  buffer->shown = logStart_ + log_.size();
  Drop();
}

// Drops from the log what every buffer that is not blank has.
void ShmBuffers::Drop() {
  uint64_t needed = logStart_ + log_.size();
  for (const std::unique_ptr<Buffer>& buffer : buffers_) {
    if (!buffer->blank) needed = std::min(needed, buffer->shown);
  }
  const auto end = log_.begin() + static_cast<std::ptrdiff_t>(needed - logStart_);
  for (auto it = log_.begin(); it != end; ++it) {
    logPixels_ -= static_cast<int64_t>(it->width) * it->height;
  }
  log_.erase(log_.begin(), end);
  logStart_ = needed;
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
             static_cast<uint32_t*>(pixels), bytes, false, true, 0});
  wl_shm_pool_destroy(pool);  // the buffer keeps the memory shared
  wl_buffer_add_listener(buffer->buffer, &kBufferListener, buffer.get());
  buffers_.push_back(std::move(buffer));
  return buffers_.back().get();
}

}  // namespace desktop
