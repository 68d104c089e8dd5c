// Reading the program's icon into ToolSettings: one loop over the program's key table, one rule
// per row, no code per key.
#include "shell/tool_types.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <type_traits>

#include "platform/dos.h"
#include "platform/exec.h"
#include "platform/icon.h"
#include "platform/utility.h"

namespace {

constexpr int32_t kIconPathSize = 264;
constexpr int32_t kLineSize = 640;
constexpr size_t kTextLimit = sizeof(ToolSettings::CX_POPKEY) - 1;

bool EqualsIgnoringCase(const char* text, const char* word) {
  for (; *text != '\0' && *word != '\0'; ++text, ++word) {
    if (std::tolower(static_cast<unsigned char>(*text)) !=
        std::tolower(static_cast<unsigned char>(*word))) {
      return false;
    }
  }
  return *text == '\0' && *word == '\0';
}

// Stores a number into an integer field, keeping the low bits the field's width can hold.
void StoreNumber(ToolSettings& settings, const ToolField& field, int32_t number) {
  std::visit(
      [&](auto member) {
        using Member = decltype(member);
        if constexpr (!std::is_same_v<Member, std::monostate>) {
          using Field = std::remove_reference_t<decltype(settings.*member)>;
          if constexpr (std::is_integral_v<Field>) settings.*member = static_cast<Field>(number);
        }
      },
      field);
}

void StoreText(ToolSettings& settings, const ToolField& field, const char* value) {
  auto* member = std::get_if<char(ToolSettings::*)[sizeof(ToolSettings::CX_POPKEY)]>(&field);
  if (member == nullptr) return;
  char* text = settings.**member;
  const size_t length = std::min(std::strlen(value), kTextLimit);
  std::memcpy(text, value, length);
  text[length] = '\0';
}

// A missing icon is the usual case and says nothing; one that is there but cannot be read gets
// one line, since its settings are silently not in force.
void ReportUnreadableIcon(const char* taskName) {
  const int32_t code = IoErr();
  if (code == ERROR_OBJECT_NOT_FOUND) return;
  char reason[kLineSize];
  Fault(code, nullptr, reason, kLineSize);
  char line[kLineSize];
  SNPrintf(line, kLineSize, "%s: %s; the defaults are used\n", taskName, reason);
  PutErrStr(line);
}

}  // namespace

int32_t ReadToolNumber(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Accumulated as a magnitude and saturated, so that a long digit string cannot overflow.
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  int64_t magnitude = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    magnitude = std::min(magnitude * 10 + (*text - '0'), kLimit);
  }
  const int64_t number = negative ? -magnitude : magnitude;
  return static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
}

void ApplyToolType(ToolSettings& settings, const ToolKey& key, const char* value) {
  switch (key.rule) {
    case ToolRule::Text:
      StoreText(settings, key.field, value);
      return;
    case ToolRule::Switch:
      if (!EqualsIgnoringCase(value, "no")) StoreNumber(settings, key.field, 1);
      return;
    case ToolRule::LowBits:
    case ToolRule::Whole:
      StoreNumber(settings, key.field, ReadToolNumber(value));
      return;
    case ToolRule::Clamp:
      StoreNumber(settings, key.field,
                  std::clamp(ReadToolNumber(value), key.bounds.low, key.bounds.high));
      return;
    case ToolRule::Priority:
      SetTaskPri(FindTask(nullptr),
                 std::clamp(ReadToolNumber(value), key.bounds.low, key.bounds.high));
      return;
  }
}

void ReadToolSettings(ToolSettings& settings, const ProgramIdentity& identity) {
  const Task* task = FindTask(nullptr);
  const char* taskName = task->tc_Node.ln_Name != nullptr ? task->tc_Node.ln_Name : "";
  char iconPath[kIconPathSize];
  SNPrintf(iconPath, kIconPathSize, "PROGDIR:%s", taskName);

  DiskObject* icon = GetDiskObject(iconPath);
  if (icon == nullptr) {
    ReportUnreadableIcon(taskName);
    return;
  }
  if (icon->do_ToolTypes != nullptr) {
    for (size_t i = 0; i < identity.keyCount; ++i) {
      const ToolKey& key = identity.keys[i];
      const char* value = FindToolType(icon->do_ToolTypes, key.key);
      if (value != nullptr) ApplyToolType(settings, key, value);
    }
  }
  // The value texts belong to the icon; CX_POPKEY holds its own copy.
  FreeDiskObject(icon);
}
