// Frissel's flakes: the list, newest first, and the pool its records come from. The snow step
// (snow_step.cpp) decides when a flake is born, moves, sticks, melts or leaves; this file only
// keeps the list. Start reading at SpawnFlake.
#include "snowfall/flakes.h"

#include <new>

namespace {

constexpr uint32_t kPuddleSize = 2000;
constexpr uint32_t kThreshold = 2000;

}  // namespace

void CreateFlakePool(FlakeList& list) {
  list.flakePool = CreatePool(MEMF_ANY, kPuddleSize, kThreshold);
}

void SpawnFlake(FlakeList& list) {
  if (list.flakePool == nullptr) return;
  if (list.flakeCount >= static_cast<uint32_t>(list.settings->MAX_OBJECTS)) return;
  // No column to put a flake in: r mod width would have no meaning.
  if (list.surface->width <= 0) return;
  void* memory = AllocPooled(list.flakePool, sizeof(Flake));
  if (memory == nullptr) return;

  Flake* flake = new (memory) Flake{};
  flake->next = list.flakes;
  if (list.flakes != nullptr) list.flakes->prev = flake;
  flake->prev = nullptr;
  list.flakes = flake;

  flake->x = list.draws->Draw() % list.surface->width;
  flake->y = 0;
  flake->stuckCount = 0;
  flake->drift = 0;
  flake->drawn = 0;
  flake->tick = 0;
  flake->plane = static_cast<uint8_t>(list.draws->Draw() % list.settings->PLANES + 1);
  ++list.flakeCount;
}

void RemoveFlake(FlakeList& list, Flake* flake) {
  if (flake->next != nullptr) flake->next->prev = flake->prev;
  if (flake->prev != nullptr) {
    flake->prev->next = flake->next;
  } else {
    list.flakes = flake->next;
  }
  FreePooled(list.flakePool, flake, sizeof(Flake));
  --list.flakeCount;
}

void ClearFlakes(FlakeList& list) {
  for (Flake* flake = list.flakes; flake != nullptr; flake = flake->next) {
    if (flake->drawn) {
      RestorePixel(*list.pixels, static_cast<int16_t>(flake->x), static_cast<int16_t>(flake->y),
                   flake->underPen);
    }
  }
  // Deleting the pool frees every flake at once.
  if (list.flakePool != nullptr) DeletePool(list.flakePool);
  list.flakePool = nullptr;
  list.flakes = nullptr;
  list.flakeCount = 0;
}
