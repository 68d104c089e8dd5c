// A hint that memory will be read soon: the processor starts to fetch it and goes on. The walks
// over stars and flakes use it for records and arrays they will reach a few steps later; pixels
// have PrefetchPixel (platform/graphics.h).
#pragma once

// Always inlined, since GCC takes a function that only prefetches for one without effect, and
// drops the calls. Any address will do, even one freed since: nothing is read or written.
[[gnu::always_inline]] inline void Prefetch(const void* address) {
  __builtin_prefetch(address);
}
