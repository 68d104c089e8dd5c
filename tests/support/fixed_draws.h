// Random draws from a fixed xorshift sequence, for two runs that must take the same draws: a
// benchmark and its baseline, a tuned walk and the plain walk it must match.
#pragma once

#include <cstdint>

#include "shell/random.h"

struct FixedDraws {
  uint32_t state = 2463534242u;  // any value but 0

  static int32_t Next(void* context) {
    auto* self = static_cast<FixedDraws*>(context);
    self->state ^= self->state << 13;
    self->state ^= self->state >> 17;
    self->state ^= self->state << 5;
    return static_cast<int32_t>(self->state & 0x7fffffff);
  }
  RandomDraws Source() {
    RandomDraws source;
    source.draw = &FixedDraws::Next;
    source.context = this;
    return source;
  }
};
