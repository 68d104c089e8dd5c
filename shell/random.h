// Random draws from the C library's generator, behind a seam that lets a test script them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>

struct RandomDraws {
  // The next draw: a non-negative integer. Tests replace draw and context with a script.
  int32_t (*draw)(void* context) = [](void*) { return static_cast<int32_t>(std::rand()); };
  void* context = nullptr;

  int32_t Draw() { return draw(context); }
};

// Seeds the C library's generator with the calendar time in seconds.
inline void SeedFromCalendarTime() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}
