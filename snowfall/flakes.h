// The flakes: a doubly linked list of one-pixel flakes, newest first, whose records come from one
// memory pool that lives exactly as long as the animation is on.
#pragma once

#include <cstdint>

#include "platform/exec.h"
#include "shell/random.h"
#include "shell/tool_settings.h"
#include "surface/guarded_pixels.h"
#include "surface/screen_surface.h"

struct Flake {
  Flake* next;         // the next older flake; null at the tail
  Flake* prev;         // the next newer flake; null at the head
  int32_t x;           // drawing-area column
  int32_t y;           // drawing-area row
  int32_t stuckCount;  // 0 while free; while stuck, its turns since it got stuck
  int32_t drift;       // the sideways step of its last move: -1, 0 or +1
  uint8_t drawn;       // plotted: (x, y) is its pixel
  uint8_t underPen;    // what its pixel showed before it; meaningful only while drawn
  uint8_t plane;       // 1 to PLANES, fixed at birth; a turn every plane + 2 steps
  uint8_t tick;        // steps since its last turn
  // A flake a few places further down the list when the last snow step passed this one, or
  // null: a hint that lets the next step ask for that flake's memory early (see SnowStep). It
  // may have moved or been removed since, so it is only ever prefetched, never read.
  Flake* ahead;
};

// The list and its pool, with what the operations read. The list part is emptied by ClearFlakes;
// the references are set once by the program and stay.
struct FlakeList {
  Flake* flakes = nullptr;  // the newest flake
  uint32_t flakeCount = 0;
  MemPool* flakePool = nullptr;

  const ScreenSurface* surface = nullptr;  // width and height bound the flakes
  const ToolSettings* settings = nullptr;  // MAX_OBJECTS, PLANES and the snow step's knobs
  RandomDraws* draws = nullptr;
  GuardedPixels* pixels = nullptr;
};

// A fresh pool for an empty list; a null pool just means no flakes this time.
void CreateFlakePool(FlakeList& list);
// Adds at most one flake, not yet drawn, in row 0 at the head of the list: the column is drawn
// before the plane, and no other random number is taken.
void SpawnFlake(FlakeList& list);
// Unlinks the flake and gives it back to the pool; touches no pixel.
void RemoveFlake(FlakeList& list, Flake* flake);
// Gives back the pixel under every drawn flake, newest first, then frees them all at once.
void ClearFlakes(FlakeList& list);
