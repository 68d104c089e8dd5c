/*
 * Answers which keys a program reads and what it would make of a setting, from text lists compiled
 * in by the build. A query finds the program's list by name and parses it anew, so nothing is
 * cached and calls may come in any order. SettingMistake decides whether a setting is refused;
 * UsedValue repeats the program's number reading and range rule, and UsedValueNote words the
 * result for the user. The number and hotkey helpers must keep to the programs' own reading, or
 * settings are judged by other rules than they are read by.
 */
#include "desktop/tools/program_keys.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/host/ascii_case.h"
#include "platform/host/input_description.h"

namespace desktop {

// Made by the build from the programs' tables (embed_program_keys.cmake): the program's name
// and its list, one "KEY KIND RULE [LOW HIGH] [DEFAULT]" a line, '#' lines being comments.
struct ProgramKeyList {
  const char* program;
  const char* list;
};
// Declared outside the unnamed namespace, since the definitions come from another source and need
// external linkage.
extern const ProgramKeyList kProgramKeyLists[];
extern const size_t kProgramKeyListCount;

namespace {

// Matches the exact letter case, unlike key names; the result points into the constant table.
const ProgramKeyList* ListOf(std::string_view program) {
  for (size_t i = 0; i < kProgramKeyListCount; ++i) {
    if (program == kProgramKeyLists[i].program) return &kProgramKeyLists[i];
  }
  return nullptr;
}

ProgramKey ParseLine(const std::string& line) {
  std::istringstream words(line);
  ProgramKey key;
  words >> key.name >> key.kind >> key.rule;
  if (key.rule == "clamp" || key.rule == "low") words >> key.low >> key.high;
  // Takes the rest of the line, so a default may hold spaces; with nothing left it stays "".
  std::getline(words >> std::ws, key.defaultValue);
  return key;
}

// As the programs read a number: blanks, an optional sign, then at least one digit.
bool BeginsWithNumber(std::string_view value) {
  size_t at = value.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  if (value[at] == '+' || value[at] == '-') ++at;
  // A sign alone fails here: for "-", at has reached the end.
  return at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])) != 0;
}

// The hotkey, as the programs read it: its first 511 characters, parsed as their broker's filter
// parses it. One that does not parse ends the program at its start.
constexpr std::string_view kHotkeyKey = "CX_POPKEY";
constexpr size_t kHotkeyLength = 511;

bool ParsesAsHotkey(std::string_view value) {
  // The copy supplies the terminating null that a string_view lacks.
  const std::string text(value.substr(0, kHotkeyLength));
  host::InputKey key;
  return host::ParseInputDescription(text.c_str(), &key);
}

// The value's leading integer as the programs read it, saturated to the 32-bit range.
int64_t ReadNumber(std::string_view value) {
  size_t at = value.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string_view::npos) return 0;
  bool negative = false;
  if (value[at] == '+' || value[at] == '-') negative = value[at++] == '-';
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  int64_t magnitude = 0;
  for (; at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])); ++at) {
    // Capping at 2^31 at each digit keeps any length of input from overflowing, and still lets
    // -2147483648 through; the final clamp brings +2^31 down to 2147483647.
    magnitude = std::min(magnitude * 10 + (value[at] - '0'), kLimit);
  }
  return std::clamp<int64_t>(negative ? -magnitude : magnitude, INT32_MIN, INT32_MAX);
}

// The number a field of range [low, high] keeps of n: its low bits, read with the field's
// signedness.
int64_t LowBits(int64_t n, int32_t low, int32_t high) {
  const int64_t span = int64_t{high} - low + 1;
  // The % of a negative number is negative in C++, hence the added span. For 0 to 255, 300 gives
  // 44 and -1 gives 255; for -128 to 127, 200 stays 200 here and the next step makes it -56.
  int64_t kept = ((n % span) + span) % span;
  if (low < 0 && kept > high) kept -= span;
  return kept;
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

std::vector<ProgramKey> KeysOf(std::string_view program) {
  std::vector<ProgramKey> keys;
  const ProgramKeyList* list = ListOf(program);
  if (list == nullptr) return keys;
  std::istringstream lines(list->list);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line.starts_with('#') || line.find(' ') == std::string::npos) continue;
    keys.push_back(ParseLine(line));
  }
  return keys;
}

std::optional<ProgramKey> FindKey(std::string_view program, std::string_view key) {
  for (ProgramKey& known : KeysOf(program)) {
    // The vector is a temporary of this loop, so the match can be moved out; the first of two
    // equal names wins.
    if (host::EqualIgnoringCase(known.name, key)) return std::move(known);
  }
  return std::nullopt;
}

std::string SettingMistake(std::string_view program, std::string_view setting) {
  // Icons of no known program come with an empty name; without this return their settings would
  // all be refused as unread keys.
  if (ListOf(program) == nullptr) return "";
  const size_t equals = setting.find('=');
  const std::string key(setting.substr(0, equals));
  const std::optional<ProgramKey> known = FindKey(program, key);
  const std::string name(program);
  if (!known) return name + " reads no key " + key;
  // The npos test must come first: npos + 1 wraps to 0, and the whole setting would be taken as
  // the value.
  if (known->kind == "number" &&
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

std::string UsedValue(std::string_view program, std::string_view setting) {
  const size_t equals = setting.find('=');
  if (equals == std::string_view::npos) return "";
  const std::optional<ProgramKey> key = FindKey(program, setting.substr(0, equals));
  const std::string_view value = setting.substr(equals + 1);
  if (!key || key->kind != "number" || !BeginsWithNumber(value)) return "";
  const int64_t read = ReadNumber(value);
  // Under a rule other than these two the number stays as read, so the result is "".
  int64_t used = read;
  if (key->rule == "clamp") used = std::clamp<int64_t>(read, key->low, key->high);
  if (key->rule == "low") used = LowBits(read, key->low, key->high);
  return used == read ? "" : std::to_string(used);
}

std::string UsedValueNote(std::string_view program, std::string_view setting) {
  const std::string used = UsedValue(program, setting);
  if (used.empty()) return "";
  const size_t equals = setting.find('=');
  // A non-empty used value means UsedValue found this key, so the optional is filled.
  const std::optional<ProgramKey> key = FindKey(program, setting.substr(0, equals));
  const std::string range = key->rule == "clamp"
                                ? std::to_string(key->low) + " to " + std::to_string(key->high)
                                : "the low 8 bits";
  return std::string(setting) + ": " + std::string(program) + " uses " + used + " (" + range + ")";
}

}  // namespace desktop
