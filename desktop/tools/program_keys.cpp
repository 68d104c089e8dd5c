#include "desktop/tools/program_keys.h"

#include <algorithm>
#include <cctype>

#include "platform/host/ascii_case.h"
#include "platform/host/input_description.h"

// Made by the build from the programs' tables (embed_program_keys.cmake): the program's name
// and its list, one "KEY KIND" a line, '#' lines being comments.
struct ProgramKeyList {
  const char* program;
  const char* list;
};
extern const ProgramKeyList kProgramKeyLists[];
extern const size_t kProgramKeyListCount;

namespace desktop {
namespace {

const ProgramKeyList* ListOf(std::string_view program) {
  for (size_t i = 0; i < kProgramKeyListCount; ++i) {
    if (program == kProgramKeyLists[i].program) return &kProgramKeyLists[i];
  }
  return nullptr;
}

// The kind of key in list ("number", "switch", "text"), or "" when the list has no such key.
std::string_view KindOf(const ProgramKeyList& list, std::string_view key) {
  std::string_view rest = list.list;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const size_t space = line.find(' ');
    if (line.starts_with('#') || space == std::string_view::npos) continue;
    if (host::EqualIgnoringCase(line.substr(0, space), key)) return line.substr(space + 1);
  }
  return "";
}

// As the programs read a number: blanks, an optional sign, then at least one digit.
bool BeginsWithNumber(std::string_view value) {
  size_t at = value.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  if (value[at] == '+' || value[at] == '-') ++at;
  return at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])) != 0;
}

// The hotkey, as the programs read it: its first 511 characters, parsed as their broker's filter
// parses it. One that does not parse ends the program at its start.
constexpr std::string_view kHotkeyKey = "CX_POPKEY";
constexpr size_t kHotkeyLength = 511;

bool ParsesAsHotkey(std::string_view value) {
  const std::string text(value.substr(0, kHotkeyLength));
  host::InputKey key;
  return host::ParseInputDescription(text.c_str(), &key);
}

}  // namespace

std::vector<std::string> ProgramNames() {
  std::vector<std::string> names;
  for (size_t i = 0; i < kProgramKeyListCount; ++i) names.emplace_back(kProgramKeyLists[i].program);
  return names;
}

bool IsProgramName(std::string_view name) {
  return ListOf(name) != nullptr;
}

std::string SettingMistake(std::string_view program, std::string_view setting) {
  const ProgramKeyList* list = ListOf(program);
  if (list == nullptr) return "";
  const size_t equals = setting.find('=');
  const std::string key(setting.substr(0, equals));
  const std::string_view kind = KindOf(*list, key);
  const std::string name(program);
  if (kind.empty()) return name + " reads no key " + key;
  if (kind == "number" &&
      (equals == std::string_view::npos || !BeginsWithNumber(setting.substr(equals + 1)))) {
    return key + " takes a number (" + key + "=N): " + name + " would read " +
           std::string(setting) + " as 0";
  }
  if (host::EqualIgnoringCase(key, kHotkeyKey)) {
    const std::string_view value =
        equals == std::string_view::npos ? "" : setting.substr(equals + 1);
    if (!ParsesAsHotkey(value)) {
      return key + " \"" + std::string(value) +
             "\" is not a hotkey (such as \"control alt s\"): " + name + " would end at its start";
    }
  }
  return "";
}

}  // namespace desktop
