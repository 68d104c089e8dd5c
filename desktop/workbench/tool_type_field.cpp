/*
 * Edits one line of text held with a cursor that stays between 0 and the text's length. Characters
 * come in through Insert and keys through Key, whose Outcome tells the caller to go on, take
 * text() or drop the edit; Commit and Cancel leave the text itself as it stands.
 */
#include "desktop/workbench/tool_type_field.h"

#include "platform/host/input_description.h"

namespace desktop {
namespace {

uint16_t Code(const char* name) {
  uint16_t code = 0;
  host::KeyCodeForName(name, &code);
  return code;
}

}  // namespace

void ToolTypeField::Insert(const std::string& typed) {
  for (const char c : typed) {
    // A byte above 0x7e is dropped whether char is signed (it is then negative) or not, so a UTF-8
    // accented letter leaves nothing behind.
    if (c < 0x20 || c > 0x7e) continue;
    text_.insert(cursor_++, 1, c);
  }
}

ToolTypeField::Outcome ToolTypeField::Key(const host::InputKey& key) {
  static const uint16_t kBackspace = Code("backspace"), kDel = Code("del"), kLeft = Code("left"),
                        kRight = Code("right"), kReturn = Code("return"), kEnter = Code("enter"),
                        kEscape = Code("esc");
  // Releases and unused keys give Edited too, so Edited does not mean that the text changed.
  if (key.upstroke != 0) return Outcome::Edited;
  if (key.code == kReturn || key.code == kEnter) return Outcome::Commit;
  if (key.code == kEscape) return Outcome::Cancel;
  // The cursor steps back first: in "abc" at 2, Backspace takes out the b and leaves "ac" at 1.
  if (key.code == kBackspace && cursor_ > 0) text_.erase(--cursor_, 1);
  if (key.code == kDel && cursor_ < text_.size()) text_.erase(cursor_, 1);
  // With Shift the cursor goes to the start or the end, where a disabled entry's brackets are.
  const bool shift = (key.qualifiers & (host::QUALIFIER_LSHIFT | host::QUALIFIER_RSHIFT |
                                        host::QUALIFIER_EITHER_SHIFT)) != 0;
  if (key.code == kLeft && cursor_ > 0) cursor_ = shift ? 0 : cursor_ - 1;
  if (key.code == kRight && cursor_ < text_.size()) cursor_ = shift ? text_.size() : cursor_ + 1;
  return Outcome::Edited;
}

}  // namespace desktop
