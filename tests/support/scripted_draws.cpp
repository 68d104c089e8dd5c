/*
 * Feeds scripted numbers through a callback whose context is the ScriptedDraws itself, so the
 * object must outlive the source and stay where it is.
 */
#include "tests/support/scripted_draws.h"

#include <gtest/gtest.h>

RandomDraws ScriptedDraws::Source() {
  RandomDraws source;
  source.draw = &ScriptedDraws::Next;
  source.context = this;
  return source;
}

int32_t ScriptedDraws::Next(void* context) {
  auto* self = static_cast<ScriptedDraws*>(context);
  if (self->next_ >= self->draws_.size()) {
    ADD_FAILURE() << "more random draws taken than scripted (" << self->draws_.size() << ")";
    return 0;
  }
  return self->draws_[self->next_++];
}
