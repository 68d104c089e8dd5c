/*
 * Writes and reads pictures of pens as 8-bit indexed PNG files, and records frames of pens as a
 * looping GIF. Both writers send their bytes through a duplicate of a FileReplacement's descriptor
 * and commit only once the encoder has finished and that duplicate is closed, so an earlier
 * failure returns without a commit. A recording runs through Open, AddFrame and Close. Each new
 * frame is held back until a different one or Close arrives, so that repeats can lengthen its
 * delay; it is then written as the rectangle that differs from the frame before.
 */
#include "desktop/screen/image_files.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/host/file_replacement.h"
#include "platform/host/guards.h"
#include "platform/host/png_handles.h"

namespace desktop {
namespace {

using host::FileStream;

// libpng requires that an error handler does not return. The message is copied into the caller's
// string first, then control jumps to the setjmp of the function that was using libpng.
void PngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

// Entry i is the colour of pen i. A count above kPenCount is cut to it, so the result can be
// shorter than asked for.
std::vector<Rgb> PaletteOf(const host::MachineHeader& header, int count) {
  std::vector<Rgb> palette;
  for (int pen = 0; pen < count && pen < host::kPenCount; ++pen) {
    palette.push_back(RgbOfRgb4(header.pens[pen].rgb4));
  }
  return palette;
}

bool WritePenPng(const std::string& path, const PenPicture& picture, std::string* error) {
  host::FileReplacement replacement;
  if (!replacement.Open(path, error)) {
    *error = "cannot write " + path + ": " + *error;
    return false;
  }
  // The stream gets its own descriptor, because fclose closes the one it holds while the
  // replacement still needs its own for Commit.
  FileStream file(fdopen(dup(replacement.fd()), "wb"));
  if (!file) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string pngError;
  const host::PngWriteHandle handle(&pngError, PngError, PngWarning);
  if (!handle.made()) {
    *error = "cannot write " + path + ": out of memory";
    return false;
  }
  png_structp png = handle.png();
  png_infop info = handle.info();
  // Both vectors are built before setjmp, so that no jump out of libpng can skip their
  // destructors.
  std::vector<png_color> colours;
  for (const Rgb& rgb : picture.palette) colours.push_back({rgb.red, rgb.green, rgb.blue});
  std::vector<png_bytep> rows(picture.height);
  for (int y = 0; y < picture.height; ++y) {
    rows[y] = const_cast<png_bytep>(picture.pens.data() + static_cast<size_t>(y) * picture.width);
  }
  // setjmp gives 0 the first time. An error in any libpng call below comes back here with another
  // value, and pngError then holds the message.
  if (setjmp(png_jmpbuf(png))) {
    *error = "cannot write " + path + ": " + pngError;
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  // Closing flushes the last buffered bytes, so a full disk may show only here; it must be checked
  // before Commit. The release keeps the guard from closing the stream a second time.
  if (std::fclose(file.release()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!replacement.Commit(error)) {
    *error = "cannot write " + path + ": " + *error;
    return false;
  }
  return true;
}

// The picture is filled in place, so a failure after the header has been accepted can leave it
// partly changed.
bool ReadPenPng(const std::string& path, PenPicture* picture, std::string* error) {
  FileStream file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string pngError;
  const host::PngReadHandle handle(&pngError, PngError, PngWarning);
  if (!handle.made()) {
    *error = "cannot read " + path + ": out of memory";
    return false;
  }
  png_structp png = handle.png();
  png_infop info = handle.info();
  // Filled later but declared before setjmp, since a jump back would skip the destructor of a
  // vector declared after it.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    *error = "cannot read " + path + ": " + pngError;
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // The rows below have one byte per pixel. Another format could need more, such as three for
  // 8-bit RGB, and libpng would write past their ends.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
      png_get_bit_depth(png, info) != 8) {
    *error = path + " is not an 8-bit indexed PNG";
    return false;
  }
  picture->width = static_cast<int>(png_get_image_width(png, info));
  picture->height = static_cast<int>(png_get_image_height(png, info));
  picture->pens.assign(static_cast<size_t>(picture->width) * picture->height, 0);
  png_colorp colours = nullptr;
  int count = 0;
  // The colours belong to libpng's info structure, so they are copied into the picture before the
  // handle goes.
  png_get_PLTE(png, info, &colours, &count);
  picture->palette.clear();
  for (int i = 0; i < count; ++i) {
    picture->palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  }
  rows.resize(picture->height);
  for (int y = 0; y < picture->height; ++y) {
    rows[y] = picture->pens.data() + static_cast<size_t>(y) * picture->width;
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

// A recording given up before Close loses its pending frame and is not committed here. After Close
// gif_ is null, so nothing is closed twice.
GifRecorder::~GifRecorder() {
  if (gif_ != nullptr) {
    int ignored = 0;
    EGifCloseFile(gif_, &ignored);
  }
}

bool GifRecorder::Fail(std::string* error, const char* what) {
  *error = std::string(what) + ": " + GifErrorString(gif_ != nullptr ? gif_->Error : 0);
  return false;
}

bool GifRecorder::Open(const std::string& path, int width, int height,
                       const std::vector<Rgb>& palette, std::string* error) {
  if (!file_.Open(path, error)) {
    *error = "cannot write " + path + ": " + *error;
    return false;
  }
  // The guard owns the duplicate until giflib has accepted it, so a failed open does not leak it.
  host::FileDescriptor fd(dup(file_.fd()));
  int code = 0;
  gif_ = fd.valid() ? EGifOpenFileHandle(fd.get(), &code) : nullptr;
  if (gif_ == nullptr) {
    *error =
        "cannot write " + path + ": " + (fd.valid() ? GifErrorString(code) : std::strerror(errno));
    return false;
  }
  fd.release();  // the GIF closes it when it is closed
  path_ = path;
  width_ = width;
  height_ = height;
  GifColorType colours[256] = {};
  // The map has 256 entries whatever the palette's size: missing colours stay black and further
  // ones are dropped.
  for (size_t i = 0; i < palette.size() && i < 256; ++i) {
    colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
  }
  ColorMapObject* map = GifMakeMapObject(256, colours);
  EGifSetGifVersion(gif_, true);
  const int described = EGifPutScreenDesc(gif_, width, height, 8, 0, map);
  // giflib has made its own copy of the map by now, so this one is freed whether or not the call
  // succeeded.
  GifFreeMapObject(map);
  if (described == GIF_ERROR) return Fail(error, "cannot write the GIF header");
  // Loop for ever.
  static const uint8_t kLoop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
    return Fail(error, "cannot write the GIF header");
  }
  shown_.assign(static_cast<size_t>(width) * height, 0);
  return true;
}

// The pens are copied, so the caller may reuse its buffer. Frames A, A, B with a delay of 2 each
// leave A pending with 4, and A is written when B arrives. If that write fails, B is not taken.
bool GifRecorder::AddFrame(const uint8_t* pens, int delay, std::string* error) {
  const size_t size = static_cast<size_t>(width_) * height_;
  if (pending_ && std::memcmp(previous_.data(), pens, size) == 0) {
    pendingDelay_ += delay;
    return true;
  }
  if (pending_ && !WritePending(error)) return false;
  previous_.assign(pens, pens + size);
  pending_ = true;
  pendingDelay_ = delay;
  return true;
}

bool GifRecorder::WritePending(std::string* error) {
  // The rectangle in which the pending frame differs from what is shown; the first frame is whole.
  int left = width_, top = height_, right = -1, bottom = -1;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* now = previous_.data() + static_cast<size_t>(y) * width_;
    const uint8_t* was = shown_.data() + static_cast<size_t>(y) * width_;
    if (frames_ > 0 && std::memcmp(now, was, width_) == 0) continue;
    int first = 0;
    int last = width_ - 1;
    // The row is known to differ somewhere, so both scans stop inside it. Without the memcmp above
    // they could run off its ends.
    if (frames_ > 0) {
      while (now[first] == was[first]) ++first;
      while (now[last] == was[last]) --last;
    }
    // If pixels 10 to 12 of row 3 and pixel 40 of row 5 changed, the rectangle runs from (10, 3)
    // to (40, 5), which is 31 x 3 pixels.
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) left = top = right = bottom = 0;  // nothing changed: a one-pixel frame
  GraphicsControlBlock control = {};
  // The viewer leaves the earlier picture standing, which is why the changed rectangle alone is
  // enough.
  control.DisposalMode = DISPOSE_DO_NOT;
  // The GIF field has 16 bits and counts hundredths of a second: 0 becomes 1, and a longer stay is
  // cut to about 11 minutes.
  control.DelayTime = std::clamp(pendingDelay_, 1, 65535);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
          GIF_ERROR ||
      EGifPutImageDesc(gif_, left, top, right - left + 1, bottom - top + 1, false, nullptr) ==
          GIF_ERROR) {
    return Fail(error, "cannot write a GIF frame");
  }
  for (int y = top; y <= bottom; ++y) {
    uint8_t* row = previous_.data() + static_cast<size_t>(y) * width_ + left;
    if (EGifPutLine(gif_, row, right - left + 1) == GIF_ERROR) {
      return Fail(error, "cannot write a GIF frame");
    }
    // shown_ follows what has been written, so the next frame is compared with what a viewer will
    // have on display.
    std::memcpy(shown_.data() + static_cast<size_t>(y) * width_ + left, row, right - left + 1);
  }
  ++frames_;
  pending_ = false;
  return true;
}

// Without an open GIF this does nothing and succeeds, so a second call after a finished recording
// is harmless.
bool GifRecorder::Close(std::string* error) {
  if (gif_ == nullptr) return true;
  if (pending_ && !WritePending(error)) return false;
  int code = 0;
  const int closed = EGifCloseFile(gif_, &code);
  // Cleared before the result is looked at, so that the destructor does not close the same GIF
  // again after a failure.
  gif_ = nullptr;
  if (closed == GIF_ERROR) {
    *error = std::string("cannot finish the GIF: ") + GifErrorString(code);
    return false;
  }
  if (!file_.Commit(error)) {
    *error = "cannot write " + path_ + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace desktop
