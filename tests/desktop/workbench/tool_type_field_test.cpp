// The text field in which the Information window edits a tool type, key by key.
#include "desktop/workbench/tool_type_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/input_description.h"

namespace {

using desktop::ToolTypeField;

host::InputKey Key(const char* name) {
  host::InputKey key;
  EXPECT_TRUE(host::KeyCodeForName(name, &key.code)) << name;
  return key;
}

TEST(ToolTypeField, KeysEditAtTheCursor) {
  struct Case {
    const char* start;
    std::vector<std::string> steps;  // a key name, or "+TEXT" typed
    const char* text;
    size_t cursor;
  };
  const Case cases[] = {
      {"WARP=5", {"backspace", "+7"}, "WARP=7", 6},
      {"WARP=5", {"left", "left", "backspace", "+ "}, "WAR =5", 4},
      {"WARP=5", {"left", "del", "del", "right"}, "WARP=", 5},
      {"", {"backspace", "left", "del", "+ab", "left", "+x"}, "axb", 2},
      {"ab",
       {"right",
        "+\t\x7f"
        "c\xc3\xa9"},
       "abc",
       3},  // no control or non-ASCII character
  };
  for (const Case& c : cases) {
    ToolTypeField field(c.start);
    for (const std::string& step : c.steps) {
      if (step[0] == '+') {
        field.Insert(step.substr(1));
      } else {
        EXPECT_EQ(field.Key(Key(step.c_str())), ToolTypeField::Outcome::Edited) << step;
      }
    }
    EXPECT_EQ(field.text(), c.text) << c.start;
    EXPECT_EQ(field.cursor(), c.cursor) << c.start;
  }
}

TEST(ToolTypeField, ReturnEndsTheEditAndEscapeAbandonsIt) {
  ToolTypeField field("ZOOM=3");
  EXPECT_EQ(field.Key(Key("return")), ToolTypeField::Outcome::Commit);
  EXPECT_EQ(field.Key(Key("enter")), ToolTypeField::Outcome::Commit);
  EXPECT_EQ(field.Key(Key("esc")), ToolTypeField::Outcome::Cancel);
  host::InputKey release = Key("return");
  release.upstroke = 1;
  EXPECT_EQ(field.Key(release), ToolTypeField::Outcome::Edited) << "a release does nothing";
  EXPECT_EQ(field.text(), "ZOOM=3");
}

}  // namespace
