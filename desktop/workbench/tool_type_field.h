// The text field in which one tool type is edited: typed text goes in at the cursor; Backspace
// and Del take a character out before or at it, Left and Right move it (with Shift to the start
// or the end), Return ends the edit and Esc abandons it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/host/machine.h"

namespace desktop {

class ToolTypeField {
 public:
  enum class Outcome { Edited, Commit, Cancel };

  explicit ToolTypeField(std::string text) : text_(std::move(text)), cursor_(text_.size()) {}

  const std::string& text() const { return text_; }
  size_t cursor() const { return cursor_; }

  // Printable ASCII only: the icon's entries are one-line texts the font can show.
  void Insert(const std::string& typed);
  Outcome Key(const host::InputKey& key);

 private:
  std::string text_;
  size_t cursor_;
};

}  // namespace desktop
