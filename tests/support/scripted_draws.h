// Random draws a test scripts: each Draw returns the next value of the script. Running past its
// end fails the test, since it means the code took more draws than the case expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "shell/random.h"

class ScriptedDraws {
 public:
  ScriptedDraws() = default;
  ScriptedDraws(std::initializer_list<int32_t> draws) : draws_(draws) {}

  void Add(std::initializer_list<int32_t> draws) { draws_.insert(draws_.end(), draws); }
  // A RandomDraws that takes its values from this script.
  RandomDraws Source();
  size_t taken() const { return next_; }
  size_t remaining() const { return draws_.size() - next_; }

 private:
  static int32_t Next(void* context);
  std::vector<int32_t> draws_;
  size_t next_ = 0;
};
