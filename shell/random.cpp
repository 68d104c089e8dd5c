/*
 * Sets up and copies a generator's state, so that a copy carries on with the same draws as its
 * source, independently of it.
 */
#include "shell/random.h"

#include <cstring>

LibraryRandom::LibraryRandom() {
  initstate_r(1, reinterpret_cast<char*>(state_), sizeof state_, &data_);
}

LibraryRandom::LibraryRandom(const LibraryRandom& other) {
  *this = other;
}

LibraryRandom& LibraryRandom::operator=(const LibraryRandom& other) {
  if (this == &other) return *this;
  std::memcpy(state_, other.state_, sizeof state_);
  // Until rebased, the copied pointers still aim into the other buffer.
  data_ = other.data_;
  // The same places in this buffer as in the other's.
  const auto rebase = [&](int32_t*& pointer) { pointer = state_ + (pointer - other.state_); };
  rebase(data_.fptr);
  rebase(data_.rptr);
  rebase(data_.state);
  rebase(data_.end_ptr);
  return *this;
}
