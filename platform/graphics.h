// Drawing: bitmaps of pen numbers, rastports with their pens and draw mode, the colour map and
// its shared pens.
//
// A bitmap holds one byte per pixel, the pixel's pen number, so that reading and writing a pixel
// is one memory access into the screen's memory (and writing, a second one to its change mark):
// ReadPixel and WritePixel are defined here, inline, and take no lock and make no call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct BitMap {
  uint16_t BytesPerRow = 0;  // also the width in pixels
  uint16_t Rows = 0;
  uint8_t Depth = 0;          // bit-planes: the screen has 2^Depth pens
  uint8_t* Pixels = nullptr;  // Rows rows of BytesPerRow pen numbers
  // For a bitmap that is shown: one mark per kChangeMarkPixels bytes of Pixels, which every
  // write sets, so that whoever shows the bitmap finds what changed without comparing all of
  // it. Null for a bitmap nobody shows.
  uint8_t* ChangeMarks = nullptr;
};

constexpr int kChangeMarkShift = 5;
constexpr size_t kChangeMarkPixels = size_t{1} << kChangeMarkShift;

// The marks that a bitmap of that many pixels has.
constexpr size_t ChangeMarkCount(size_t pixels) {
  return (pixels + kChangeMarkPixels - 1) >> kChangeMarkShift;
}

// Marks the pixel at offset as changed, after it was written: the release orders the pixel
// before the mark for whoever takes the mark.
inline void MarkChanged(uint8_t* marks, size_t offset) {
  std::atomic_ref<uint8_t>(marks[offset >> kChangeMarkShift]).store(1, std::memory_order_release);
}

// Draw modes.
constexpr uint8_t JAM1 = 0;
constexpr uint8_t JAM2 = 1;

struct RastPort {
  struct BitMap* BitMap = nullptr;
  uint8_t FgPen = 1;  // the A pen
  uint8_t BgPen = 0;  // the B pen
  uint8_t DrawMode = JAM2;
};

struct ColorMap;  // the screen's palette and shared-pen table, kept by the host

struct ViewPort {
  struct ColorMap* ColorMap = nullptr;
};

struct TagItem {
  uint32_t ti_Tag = 0;
  uintptr_t ti_Data = 0;
};

// The pen of the pixel, or -1 outside the bitmap.
inline int32_t ReadPixel(RastPort* rp, int16_t x, int16_t y) {
  const struct BitMap* bm = rp->BitMap;
  if (static_cast<uint16_t>(x) >= bm->BytesPerRow || static_cast<uint16_t>(y) >= bm->Rows) {
    return -1;
  }
  return bm->Pixels[y * bm->BytesPerRow + x];
}

// Sets the pixel to the A pen; 0 on success, -1 outside the bitmap.
inline int32_t WritePixel(RastPort* rp, int16_t x, int16_t y) {
  struct BitMap* bm = rp->BitMap;
  if (static_cast<uint16_t>(x) >= bm->BytesPerRow || static_cast<uint16_t>(y) >= bm->Rows) {
    return -1;
  }
  const int32_t offset = y * bm->BytesPerRow + x;
  bm->Pixels[offset] = rp->FgPen;
  if (bm->ChangeMarks != nullptr) MarkChanged(bm->ChangeMarks, static_cast<size_t>(offset));
  return 0;
}

// For walks over many pixels: the address of the pen byte of (x, y), which must lie inside the
// bitmap. Loading that byte is ReadPixel, and storing the A pen there followed by
// MarkPixelChanged is WritePixel, without the bounds test that a walk clipped to the bitmap has
// made once for all its points; a walk steps from pixel to pixel by adding offsets of
// PixelRowBytes per row, and may ask for a pixel's memory ahead of time (a prefetch) before it
// gets there.
inline uint8_t* PixelAddress(RastPort* rp, int16_t x, int16_t y) {
  const struct BitMap* bm = rp->BitMap;
  return bm->Pixels + y * bm->BytesPerRow + x;
}
inline int32_t PixelRowBytes(const RastPort* rp) {
  return rp->BitMap->BytesPerRow;
}
// Asks for the memory of the pixel at (x, y) ahead of a ReadPixel there, so that the processor
// fetches it while it goes on; nothing for a point off the bitmap. A hint that reads and writes
// nothing. Always inlined, since GCC takes a function that only prefetches for one without effect
// and drops the calls.
[[gnu::always_inline]] inline void PrefetchPixel(RastPort* rp, int16_t x, int16_t y) {
  const struct BitMap* bm = rp->BitMap;
  if (static_cast<uint16_t>(x) >= bm->BytesPerRow || static_cast<uint16_t>(y) >= bm->Rows) return;
  __builtin_prefetch(PixelAddress(rp, x, y));
}

// After a store through PixelAddress: marks the pixel at that address as changed, as
// WritePixel does, so that whoever shows the bitmap shows it again.
inline void MarkPixelChanged(const RastPort* rp, const uint8_t* address) {
  const struct BitMap* bm = rp->BitMap;
  if (bm->ChangeMarks != nullptr) {
    MarkChanged(bm->ChangeMarks, static_cast<size_t>(address - bm->Pixels));
  }
}

inline void SetAPen(RastPort* rp, uint32_t pen) {
  rp->FgPen = static_cast<uint8_t>(pen);
}
inline void SetBPen(RastPort* rp, uint32_t pen) {
  rp->BgPen = static_cast<uint8_t>(pen);
}
inline void SetDrMd(RastPort* rp, uint32_t mode) {
  rp->DrawMode = static_cast<uint8_t>(mode);
}
inline uint32_t GetAPen(const RastPort* rp) {
  return rp->FgPen;
}
inline uint32_t GetBPen(const RastPort* rp) {
  return rp->BgPen;
}
inline uint32_t GetDrMd(const RastPort* rp) {
  return rp->DrawMode;
}
inline void SetABPenDrMd(RastPort* rp, uint32_t aPen, uint32_t bPen, uint32_t mode) {
  SetAPen(rp, aPen);
  SetBPen(rp, bPen);
  SetDrMd(rp, mode);
}

// The entry's colour as 0x0RGB (four bits a gun), or -1 for an entry the map does not have.
int32_t GetRGB4(ColorMap* colorMap, int32_t entry);
// A shared pen near the colour (each gun a left-justified 32-bit value), or -1 when none can
// be had. Each pen obtained is given back once with ReleasePen.
int32_t ObtainBestPenA(ColorMap* colorMap, uint32_t red, uint32_t green, uint32_t blue,
                       const TagItem* tags);
void ReleasePen(ColorMap* colorMap, uint32_t pen);
