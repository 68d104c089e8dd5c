// The texts made from the tool type tables: the README's option tables must be what the tables
// make, and every entry the build's icons show must read, once enabled, as the default it
// claims to be.
#include "shell/tool_type_docs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

#include "shell/identity.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks the texts made from the tool type tables against the README and against the reader that
// parses icon entries. Each test walks both programs' key tables: one compares whole Markdown
// tables, one strips the brackets from a disabled entry and feeds its value through ApplyToolType,
// and one looks at the entries that the build icons set. The field comparison goes through the
// key's member pointer, so it needs no list of fields.
const ProgramIdentity* const kPrograms[] = {&kVelmoraIdentity, &kFrisselIdentity};

// The lines of the Markdown table that follows the heading "### NAME".
std::string TableAfterHeading(const std::string& readme, const std::string& name) {
  // The leading newline ties the heading to the start of a line, and the two at the end skip the
  // blank line before the table.
  const std::string heading = "\n### " + name + "\n\n";
  const size_t start = readme.find(heading);
  if (start == std::string::npos) return "";
  const size_t tableStart = start + heading.size();
  const size_t end = readme.find("\n\n", tableStart);
  // The + 1 keeps the newline of the last row but not the blank line after it; a table that ends
  // the file is taken to its end.
  return readme.substr(tableStart,
                       end == std::string::npos ? std::string::npos : end + 1 - tableStart);
}

ToolSettings StartUpSettings() {
  ToolSettings settings;
  std::strcpy(settings.CX_POPKEY, kDefaultPopKey);
  return settings;
}

bool SameField(const ToolSettings& a, const ToolSettings& b, const ToolField& field) {
  return std::visit(
      [&](auto member) {
        // A key without a settings field has nothing to compare, so it counts as equal.
        if constexpr (std::is_same_v<decltype(member), std::monostate>) {
          return true;
        } else if constexpr (std::is_array_v<std::remove_reference_t<decltype(a.*member)>>) {
          // Array members need a text comparison, as == would compare their addresses.
          return std::strcmp(a.*member, b.*member) == 0;
        } else {
          return a.*member == b.*member;
        }
      },
      field);
}

TEST(ToolTypeDocs, TheReadmeTablesAreTheOnesTheToolTypeTablesMake) {
  const std::string readme = ReadFileText(PROJECT_SOURCE_DIR "/README.md");
  ASSERT_FALSE(readme.empty());
  for (const ProgramIdentity* program : kPrograms) {
    EXPECT_EQ(TableAfterHeading(readme, program->name), MarkdownToolTable(*program))
        << "README.md's " << program->name
        << " table differs from the tool type table; build/tools/tool_type_docs readme prints "
           "the tables it should hold";
  }
}

TEST(ToolTypeDocs, EveryDisabledEntryOfTheBuildIconsReadsAsItsDefault) {
  for (const ProgramIdentity* program : kPrograms) {
    for (size_t i = 0; i < program->keyCount; ++i) {
      const ToolKey& key = program->keys[i];
      const std::string entry = BuildIconEntry(key);
      if (key.rule == ToolRule::Priority || key.buildIcon != nullptr) continue;
      ASSERT_TRUE(entry.front() == '(' && entry.back() == ')') << entry;
      const size_t equals = entry.find('=');
      // Takes the text between '=' and ')': in "(WARP=3)" the '=' is at 5 and the size is 8, so
      // one character, "3", is left.
      const std::string shown = entry.substr(equals + 1, entry.size() - equals - 2);

      ToolSettings read = StartUpSettings();
      ApplyToolType(read, key, shown.c_str());
      EXPECT_TRUE(SameField(read, StartUpSettings(), key.field))
          << program->name << " " << entry << " does not read as the default";
    }
  }
}

TEST(ToolTypeDocs, OnlyTheHotkeyIsSetByTheBuildIconsAndEachProgramHasItsOwn) {
  std::string hotkeys[2];
  for (int p = 0; p < 2; ++p) {
    for (size_t i = 0; i < kPrograms[p]->keyCount; ++i) {
      const ToolKey& key = kPrograms[p]->keys[i];
      if (key.buildIcon == nullptr) continue;
      EXPECT_STREQ(key.key, "CX_POPKEY") << kPrograms[p]->name;
      hotkeys[p] = key.buildIcon;
    }
    // A program whose table sets no hotkey leaves its string empty and fails here.
    EXPECT_NE(hotkeys[p], "") << kPrograms[p]->name;
    EXPECT_NE(hotkeys[p], kDefaultPopKey) << kPrograms[p]->name;
  }
  EXPECT_NE(hotkeys[0], hotkeys[1]);
}

}  // namespace
