// The text field in which the Information window edits a tool type, key by key.
#include "desktop/workbench/tool_type_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/screen/font.h"
#include "desktop/workbench/gadgets.h"
#include "platform/host/input_description.h"

namespace {

using desktop::ToolTypeField;

// A key by its name, or by a description with qualifiers ("shift left").
host::InputKey Key(const char* name) {
  host::InputKey key;
  if (std::string(name).find(' ') != std::string::npos) {
    EXPECT_TRUE(host::ParseInputDescription(name, &key)) << name;
  } else {
    EXPECT_TRUE(host::KeyCodeForName(name, &key.code)) << name;
  }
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
      // A disabled default enabled with a new value: Shift goes to either end.
      {"(WARP=5)",
       {"shift left", "del", "shift right", "backspace", "backspace", "+8"},
       "WARP=8",
       6},
      {"WARP=5", {"shift left", "shift left", "right", "rshift right", "left"}, "WARP=5", 5},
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

// The Information window's path line: a path too long for it keeps its end, the file's name.
TEST(EndThatFits, KeepsTheEndOfATextTooWide) {
  struct Case {
    const char* text;
    int glyphs;  // the width, in glyphs
    const char* shown;
  };
  const Case cases[] = {
      {"~/.config/velmora-frissel/frissel.info", 38, "~/.config/velmora-frissel/frissel.info"},
      {"/tmp/x/config/velmora-frissel/frissel.info", 20, "...ssel/frissel.info"},
      {"abcdef", 2, "..."},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string shown = desktop::EndThatFits(c.text, c.glyphs * desktop::kGlyphAdvance);
    EXPECT_EQ(shown, c.shown) << c.text;
    EXPECT_LE(desktop::TextWidth(shown), std::max(c.glyphs, 3) * desktop::kGlyphAdvance);
  }
}

}  // namespace
