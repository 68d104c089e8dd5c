// Random draws from the C library's generator, on state that the program's own objects hold,
// behind a seam that lets a test script them.
#pragma once

#include <stdlib.h>  // random_data, initstate_r, srandom_r

#include <cstdint>
#include <ctime>

// The C library's additive generator, the one behind rand() and random(), on a 128-byte state of
// its own (the size and kind of the library's default state): for the same seed it gives exactly
// the draws srand(seed) and rand() give, without the lock that rand() takes around every draw.
// Unseeded, it draws as the library's unseeded rand() does, as if seeded with 1.
class LibraryRandom {
 public:
  LibraryRandom();
  // The library's state points into the buffer: a copy points into its own.
  LibraryRandom(const LibraryRandom& other);
  LibraryRandom& operator=(const LibraryRandom& other);

  void Seed(unsigned seed) { srandom_r(seed, &data_); }
  // The next draw, 0 to RAND_MAX: random_r's step for the kind of generator a 128-byte state
  // holds (the library's additive feedback type), written out here, since a call costs as much as
  // the step and a frame of stars draws tens of thousands of times. The front word takes the sum
  // of itself and the rear word; the draw is that sum without its lowest bit; both move on one
  // word, wrapping at the end of the state.
  int32_t Next() {
    int32_t* front = data_.fptr;
    int32_t* rear = data_.rptr;
    const uint32_t sum = static_cast<uint32_t>(*front) + static_cast<uint32_t>(*rear);
    *front = static_cast<int32_t>(sum);
    ++front;
    ++rear;
    if (front >= data_.end_ptr) {
      front = data_.state;
    } else if (rear >= data_.end_ptr) {
      rear = data_.state;
    }
    data_.fptr = front;
    data_.rptr = rear;
    return static_cast<int32_t>(sum >> 1);
  }

 private:
  static constexpr int kStateWords = 32;  // 128 bytes: the library's word of kind, then 31
  random_data data_{};                    // initstate_r needs its state pointer null the first time
  int32_t state_[kStateWords] = {};
};

struct RandomDraws {
  // Null: the next draw of generator. A test sets draw and context to take scripted values.
  int32_t (*draw)(void* context) = nullptr;
  void* context = nullptr;
  LibraryRandom generator;

  // The next draw: a non-negative integer.
  int32_t Draw() { return draw == nullptr ? generator.Next() : draw(context); }
  // Seeds the generator with the calendar time in seconds.
  void SeedFromCalendarTime() { generator.Seed(static_cast<unsigned>(std::time(nullptr))); }
};
