// An environment variable set (or unset) for one scope, as it was again afterwards.
//
//   ScopedVariable dirs("XDG_CONFIG_DIRS", folder.string());
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

// Sets name to value, or unsets it for nullopt, until the end of its scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};
