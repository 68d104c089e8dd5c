// Guards for libpng's read and write handles (the others are in guards.h): the handle and its
// info are made together and destroyed together when the guard ends, whichever way the reading
// or writing ended. Declare the guard before the setjmp that catches libpng's errors, so that
// it is whole on both sides of the jump.
#pragma once

#include <png.h>

namespace host {

enum class PngDirection { Read, Write };

template <PngDirection direction>
class PngHandle {
 public:
  static constexpr bool kRead = direction == PngDirection::Read;

  // errorPointer is handed to onError and onWarning through png_get_error_ptr.
  PngHandle(void* errorPointer, png_error_ptr onError, png_error_ptr onWarning)
      : png_(kRead ? png_create_read_struct(PNG_LIBPNG_VER_STRING, errorPointer, onError, onWarning)
                   : png_create_write_struct(PNG_LIBPNG_VER_STRING, errorPointer, onError,
                                             onWarning)),
        info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {}
  ~PngHandle() {
    png_infopp info = info_ != nullptr ? &info_ : nullptr;
    if constexpr (kRead) {
      png_destroy_read_struct(&png_, info, nullptr);
    } else {
      png_destroy_write_struct(&png_, info);
    }
  }
  PngHandle(const PngHandle&) = delete;
  PngHandle& operator=(const PngHandle&) = delete;

  // False when libpng had no memory for the handle or its info.
  bool made() const { return info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

using PngReadHandle = PngHandle<PngDirection::Read>;
using PngWriteHandle = PngHandle<PngDirection::Write>;

}  // namespace host
