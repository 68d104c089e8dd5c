// Input descriptions: what parses, to what, and which events a hotkey accepts.
#include "platform/host/input_description.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

// Checks how a text such as "control alt w" becomes an InputKey, made of a key code, a set of
// qualifiers and an upstroke flag, and which events such a key then accepts. The first test parses
// a table of descriptions and sends each valid one through DescribeInputKey and back. The second
// follows key names to codes and back to names. The third parses hotkeys and puts events to
// MatchesHotkey, with kW as the key of every event in its table.
constexpr uint16_t kW = 0x57;  // the code the desktop's keyboard gives "w"

// Rows with valid false carry zeros in the last three fields, which the loop never compares.
struct DescriptionCase {
  const char* text;
  bool valid;
  uint16_t code;
  uint16_t qualifiers;
  uint8_t upstroke;
};

TEST(InputDescription, ParsesTheGrammarAndRejectsEverythingElse) {
  // The codes are looked up before the table is built, because its rows hold them as expected
  // values. The lookups assert, so that a name without a code stops the test here instead of
  // showing up later as a puzzling mismatch.
  uint16_t f1 = 0, f10 = 0, esc = 0, space = 0, five = 0, right = 0, ret = 0, enter = 0;
  ASSERT_TRUE(KeyCodeForName("f1", &f1));
  ASSERT_TRUE(KeyCodeForName("f10", &f10));
  ASSERT_TRUE(KeyCodeForName("esc", &esc));
  ASSERT_TRUE(KeyCodeForName("space", &space));
  ASSERT_TRUE(KeyCodeForName("5", &five));
  ASSERT_TRUE(KeyCodeForName("right", &right));
  ASSERT_TRUE(KeyCodeForName("return", &ret));
  ASSERT_TRUE(KeyCodeForName("enter", &enter));
  // The two keys need separate codes, or a hotkey on one would also answer to the other.
  EXPECT_NE(ret, enter);

  // A general word has a qualifier of its own: "shift" gives QUALIFIER_EITHER_SHIFT, and "shift
  // rshift" keeps that together with QUALIFIER_RSHIFT. Case does not matter, and words may be
  // parted by runs of spaces and tabs, but not by hyphens.
  const DescriptionCase cases[] = {
      // text                            valid  code   qualifiers                      upstroke
      {"control alt w", true, kW, QUALIFIER_CONTROL | QUALIFIER_EITHER_ALT, 0},
      {"CONTROL Alt W", true, kW, QUALIFIER_CONTROL | QUALIFIER_EITHER_ALT, 0},
      {"  ctrl\tlalt   w  ", true, kW, QUALIFIER_CONTROL | QUALIFIER_LALT, 0},
      {"w", true, kW, 0, 0},
      {"rawkey lshift f1 upstroke", true, f1, QUALIFIER_LSHIFT, 1},
      {"upstroke rawkey f1", false, 0, 0, 0},  // the class word comes first or not at all
      {"rawkey rawkey f1", false, 0, 0, 0},
      {"shift rshift caps f10", true, f10,
       QUALIFIER_EITHER_SHIFT | QUALIFIER_RSHIFT | QUALIFIER_CAPSLOCK, 0},
      {"capslock ralt lcommand rcommand esc", true, esc,
       QUALIFIER_CAPSLOCK | QUALIFIER_RALT | QUALIFIER_LCOMMAND | QUALIFIER_RCOMMAND, 0},
      {"numericpad 5", true, five, QUALIFIER_NUMERICPAD, 0},
      {"repeat space", true, space, QUALIFIER_REPEAT, 0},
      {"control right", true, right, QUALIFIER_CONTROL, 0},
      {"", false, 0, 0, 0},
      {"   ", false, 0, 0, 0},
      {"control alt", false, 0, 0, 0},  // no key
      {"rawkey", false, 0, 0, 0},
      {"control alt w x", false, 0, 0, 0},  // two keys
      {"control alt ww", false, 0, 0, 0},
      {"control-alt-w", false, 0, 0, 0},
      {"hyper w", false, 0, 0, 0},
      {"f11", false, 0, 0, 0},
      {"f0", false, 0, 0, 0},
      {"rawmouse w", false, 0, 0, 0},
      {"control alt \xC3\xA9", false, 0, 0, 0},
  };
  for (const DescriptionCase& c : cases) {
    SCOPED_TRACE(std::string("description \"") + c.text + "\"");
    InputKey key;
    // This is a marker: if a rejected description leaves another value here, the parser wrote to
    // the key before it gave up.
    key.code = 0xFFFF;
    // A wrong verdict ends the whole test, so later rows are not tried; the value checks further
    // down let the loop go on.
    ASSERT_EQ(ParseInputDescription(c.text, &key), c.valid);
    if (!c.valid) {
      EXPECT_EQ(key.code, 0xFFFF) << "a failed parse leaves the key as it was";
      continue;
    }
    EXPECT_EQ(key.code, c.code);
    EXPECT_EQ(key.qualifiers, c.qualifiers);
    EXPECT_EQ(key.upstroke, c.upstroke);
    // Described again, as the desktop names a hotkey, it parses to the same key.
    InputKey again;
    ASSERT_TRUE(ParseInputDescription(DescribeInputKey(key).c_str(), &again))
        << DescribeInputKey(key);
    EXPECT_EQ(again.code, key.code);
    EXPECT_EQ(again.qualifiers, key.qualifiers);
    EXPECT_EQ(again.upstroke, key.upstroke);
  }
  // Null text has to be refused without touching the key, which is null here as well.
  EXPECT_FALSE(ParseInputDescription(nullptr, nullptr));
}

TEST(InputDescription, EveryKeyNameHasItsOwnCode) {
  // Each entry must be the very spelling KeyNameForCode returns, so another accepted spelling of
  // the same key, such as "F1", does not belong in this list.
  const char* names[] = {"a",   "m",    "z",   "0",      "9",     "f1",    "f2",
                         "f3",  "f4",   "f5",  "f6",     "f7",    "f8",    "f9",
                         "f10", "esc",  "tab", "return", "enter", "space", "backspace",
                         "del", "help", "up",  "down",   "left",  "right"};
  uint16_t seen[std::size(names)] = {};
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_TRUE(KeyCodeForName(names[i], &seen[i]));
    // Looking only at earlier entries compares each pair once: 27 names make 351 pairs.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(seen[i], seen[j]) << names[j];
    EXPECT_STREQ(KeyNameForCode(seen[i]), names[i]);
  }
  // Code 0 belongs to no key and yields null rather than an empty string, so the result needs a
  // check before it is used as text.
  EXPECT_EQ(KeyNameForCode(0), nullptr);
  uint16_t code = 0;
  EXPECT_TRUE(KeyCodeForName("F1", &code));
  // Qualifier words are not key names, and the lookup refuses them just as it refuses empty and
  // null names.
  EXPECT_FALSE(KeyCodeForName("control", &code));
  EXPECT_FALSE(KeyCodeForName("", &code));
  EXPECT_FALSE(KeyCodeForName(nullptr, &code));
}

struct MatchCase {
  const char* hotkey;
  uint16_t qualifiers;  // of the event, with the hotkey's key
  uint8_t upstroke;
  bool matches;
};

TEST(InputDescription, HotkeysMatchOnlyTheQualifiersThatMatter) {
  // "alt" is met by the left key, the right key, both, or the typed form QUALIFIER_EITHER_ALT.
  // Extra qualifiers spoil a match, caps lock and numeric pad included; repeat is the exception,
  // ignored unless the hotkey asks for it. A sided word is strict: "lshift w" refuses an event
  // with both shifts down.
  const MatchCase cases[] = {
      // hotkey            event qualifiers                                   up   matches
      {"control alt w", QUALIFIER_CONTROL | QUALIFIER_LALT, 0, true},
      {"control alt w", QUALIFIER_CONTROL | QUALIFIER_RALT, 0, true},
      {"control alt w", QUALIFIER_CONTROL | QUALIFIER_LALT | QUALIFIER_RALT, 0, true},
      {"control alt w", QUALIFIER_CONTROL | QUALIFIER_LALT, 1, false},
      {"control alt w", QUALIFIER_CONTROL, 0, false},
      {"control alt w", QUALIFIER_LALT, 0, false},
      {"control alt w", QUALIFIER_CONTROL | QUALIFIER_LALT | QUALIFIER_LSHIFT, 0, false},
      {"control alt w", QUALIFIER_CONTROL | QUALIFIER_LALT | QUALIFIER_CAPSLOCK, 0, false},
      {"control alt w", QUALIFIER_CONTROL | QUALIFIER_LALT | QUALIFIER_NUMERICPAD, 0, false},
      {"control alt w", QUALIFIER_CONTROL | QUALIFIER_LALT | QUALIFIER_RCOMMAND, 0, false},
      {"control alt w", QUALIFIER_CONTROL | QUALIFIER_LALT | QUALIFIER_REPEAT, 0, true},
      {"control alt w", QUALIFIER_CONTROL | QUALIFIER_EITHER_ALT, 0, true},  // typed
      {"repeat w", QUALIFIER_REPEAT, 0, true},
      {"repeat w", 0, 0, false},
      {"shift w", QUALIFIER_LSHIFT, 0, true},
      {"shift w", QUALIFIER_RSHIFT, 0, true},
      {"shift w", 0, 0, false},
      {"lshift w", QUALIFIER_LSHIFT, 0, true},
      {"lshift w", QUALIFIER_RSHIFT, 0, false},
      {"lshift w", QUALIFIER_LSHIFT | QUALIFIER_RSHIFT, 0, false},
      {"lshift w", QUALIFIER_EITHER_SHIFT, 0, true},  // typed "shift w": the left key
      {"rshift w", QUALIFIER_EITHER_SHIFT, 0, false},
      {"lcommand w", QUALIFIER_LCOMMAND, 0, true},
      {"lcommand w", QUALIFIER_RCOMMAND, 0, false},
      {"w upstroke", 0, 1, true},
      {"w upstroke", 0, 0, false},
      {"w", QUALIFIER_CONTROL, 0, false},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string("hotkey \"") + c.hotkey + "\", qualifiers " +
                 std::to_string(c.qualifiers) + ", upstroke " + std::to_string(c.upstroke));
    InputKey hotkey;
    ASSERT_TRUE(ParseInputDescription(c.hotkey, &hotkey));
    const InputKey event{kW, c.qualifiers, c.upstroke};
    EXPECT_EQ(MatchesHotkey(hotkey, event), c.matches);
  }
  InputKey hotkey;
  ASSERT_TRUE(ParseInputDescription("control alt w", &hotkey));
  uint16_t q = 0;
  // The qualifiers here would satisfy the hotkey, so only the different key code can cause the
  // refusal.
  ASSERT_TRUE(KeyCodeForName("q", &q));
  EXPECT_FALSE(MatchesHotkey(hotkey, {q, QUALIFIER_CONTROL | QUALIFIER_LALT, 0}));
}

}  // namespace
}  // namespace host
