// A fuzz target: tool types of random content, as a hand-edited icon may hold them, read through
// both programs' tables: every key's rule applied (numbers of any length, switches, the hotkey's
// text cut to its field), the hotkey parsed as the broker's filter parses it, and what
// `workbench icon set` would say of each entry. Then the entries are written back into an icon
// and read again: the settings come out the same.
//
// An input is the entries, one a line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/tools/program_keys.h"
#include "platform/host/ascii_case.h"
#include "platform/host/icon_file.h"
#include "platform/host/input_description.h"
#include "platform/host/test_machine.h"
#include "platform/icon.h"
#include "shell/identity.h"
#include "shell/tool_types.h"

namespace {

using IconPointer = std::unique_ptr<DiskObject, decltype(&FreeDiskObject)>;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// The settings a program reads from tool types, each field from its default.
ToolSettings Read(const ProgramIdentity& identity, char* const* toolTypes) {
  ToolSettings settings;
  for (size_t i = 0; i < identity.keyCount; ++i) {
    const ToolKey& key = identity.keys[i];
    if (const char* value = FindToolType(toolTypes, key.key)) ApplyToolType(settings, key, value);
  }
  return settings;
}

// The number fields the table writes, in its order, each with its key.
std::vector<std::pair<const ToolKey*, int64_t>> Numbers(const ProgramIdentity& identity,
                                                        const ToolSettings& settings) {
  using Text = char(ToolSettings::*)[sizeof(ToolSettings::CX_POPKEY)];
  std::vector<std::pair<const ToolKey*, int64_t>> numbers;
  for (size_t i = 0; i < identity.keyCount; ++i) {
    const ToolKey& key = identity.keys[i];
    std::visit(
        [&](auto member) {
          using Member = decltype(member);
          if constexpr (!std::is_same_v<Member, std::monostate> && !std::is_same_v<Member, Text>) {
            numbers.emplace_back(&key, settings.*member);
          }
        },
        key.field);
  }
  return numbers;
}

// Each clamped field within its bounds; the hotkey's text ended within its field.
void CheckFields(const ProgramIdentity& identity, const ToolSettings& settings) {
  for (const auto& [key, value] : Numbers(identity, settings)) {
    if (key->rule == ToolRule::Clamp) Check(value >= key->bounds.low && value <= key->bounds.high);
  }
  Check(std::memchr(settings.CX_POPKEY, '\0', sizeof(settings.CX_POPKEY)) != nullptr);
}

// A hotkey that parses describes itself as a text that parses to the same hotkey.
void CheckHotkey(const char* description) {
  host::InputKey key;
  if (!host::ParseInputDescription(description, &key)) return;
  host::InputKey again;
  Check(host::ParseInputDescription(host::DescribeInputKey(key).c_str(), &again));
  Check(again.code == key.code && again.qualifiers == key.qualifiers &&
        again.upstroke == key.upstroke);
}

// What `icon set` lets through, the program reads as written: a hotkey it takes parses. The
// first enabled entry of the key is the one the program reads.
void CheckIconSet(const char* program, const std::vector<std::string>& entries,
                  const ToolSettings& settings) {
  for (const std::string& entry : entries) {
    if (!host::EqualIgnoringCase(entry.substr(0, entry.find('=')), "CX_POPKEY")) continue;
    host::InputKey parsed;
    if (desktop::SettingMistake(program, entry).empty()) {
      Check(host::ParseInputDescription(settings.CX_POPKEY, &parsed));
    }
    return;
  }
}

// Whether every field the table writes holds the same in both.
bool SameFields(const ProgramIdentity& identity, const ToolSettings& a, const ToolSettings& b) {
  return std::strcmp(a.CX_POPKEY, b.CX_POPKEY) == 0 && Numbers(identity, a) == Numbers(identity, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // TOOLPRI sets the own task's priority: a task, on a machine of its own.
  static host::TestMachine machine;
  std::vector<std::string> entries(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      entries.emplace_back();
    } else if (data[i] != '\0') {
      entries.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<char*> pointers;
  for (std::string& entry : entries) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  DiskObject icon{};
  icon.do_Type = WBTOOL;
  icon.do_ToolTypes = pointers.data();
  const IconPointer again(host::ParseDiskObject(host::SerializeDiskObject(icon)), FreeDiskObject);
  Check(again != nullptr);

  for (const auto& [identity, program] :
       {std::pair{&kVelmoraIdentity, "velmora"}, std::pair{&kFrisselIdentity, "frissel"}}) {
    const ToolSettings settings = Read(*identity, pointers.data());
    CheckFields(*identity, settings);
    CheckHotkey(settings.CX_POPKEY);
    CheckIconSet(program, entries, settings);
    const ToolSettings reread = Read(*identity, again->do_ToolTypes);
    Check(SameFields(*identity, settings, reread));
  }
  return 0;
}
