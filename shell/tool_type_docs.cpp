// The user's texts of the tool type tables. Every text comes from a table row and from a fresh
// ToolSettings; nothing here knows a key by name.
#include "shell/tool_type_docs.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "shell/identity.h"

namespace {

// TOOLPRI has no field; its icon entry shows the priority a program is usually started with.
constexpr int kShownPriority = 0;

// Built once, on the first call, and shared by the helpers below. The hotkey is filled in here, so
// its text is read the same way as the other defaults.
const ToolSettings& Defaults() {
  static const ToolSettings defaults = [] {
    ToolSettings settings;
    std::strncpy(settings.CX_POPKEY, kDefaultPopKey, sizeof(settings.CX_POPKEY) - 1);
    return settings;
  }();
  return defaults;
}

// The default of an integer field, or nullopt for the text field and for TOOLPRI.
std::optional<int64_t> DefaultNumber(const ToolField& field) {
  // The visitor is instantiated for each alternative of ToolField, so the field's own type picks
  // the branch at compile time. Widening to int64_t keeps the sign: an int8_t of -1 stays -1.
  return std::visit(
      [](auto member) -> std::optional<int64_t> {
        // This test must come first: a monostate is no member pointer, so the expression in the
        // other branch would not compile for it.
        if constexpr (std::is_same_v<decltype(member), std::monostate>) {
          return std::nullopt;
        } else {
          using Field = std::remove_reference_t<decltype(Defaults().*member)>;
          if constexpr (std::is_integral_v<Field>) {
            return Defaults().*member;
          } else {
            return std::nullopt;
          }
        }
      },
      field);
}

// The values an integer field can hold, and its width in bits.
struct FieldLimits {
  // All three stay 0 for a key without a field; bits is also 0 for a text.
  int64_t low = 0;
  int64_t high = 0;
  int bits = 0;
};

FieldLimits LimitsOf(const ToolField& field) {
  return std::visit(
      [](auto member) -> FieldLimits {
        if constexpr (std::is_same_v<decltype(member), std::monostate>) {
          return {};
        } else {
          using Field = std::remove_reference_t<decltype(Defaults().*member)>;
          if constexpr (std::is_integral_v<Field>) {
            // The digits of a signed type leave out its sign bit, 7 for int8_t, so the width is
            // taken from the unsigned counterpart, which gives 8.
            return {std::numeric_limits<Field>::min(), std::numeric_limits<Field>::max(),
                    std::numeric_limits<std::make_unsigned_t<Field>>::digits};
          } else {
            return {0, int64_t{std::extent_v<Field>} - 1, 0};  // a text: its longest length
          }
        }
      },
      field);
}

// Differs from ToolDefault because this text goes into an icon, where ApplyToolType may read it.
// Only "no" leaves a switch alone, so an enabled entry saying "off" would turn it on. TOOLPRI,
// whose ToolDefault is empty, gets a number to show.
std::string ShownDefault(const ToolKey& key) {
  if (key.rule == ToolRule::Priority) return std::to_string(kShownPriority);
  if (key.rule == ToolRule::Switch) return DefaultNumber(key.field).value_or(0) != 0 ? "yes" : "no";
  return ToolDefault(key);
}

// The meaning, followed by what the build's icon sets, if it sets the key; `code` as in Markdown.
std::string FullMeaning(const ToolKey& key) {
  std::string meaning = key.meaning;
  if (key.buildIcon != nullptr)
    meaning += std::string("; the icon that comes with it sets `") + key.buildIcon + "`";
  return meaning;
}

// Text for a man(7) page: minus signs and backslashes escaped, `code` in bold.
std::string ManText(const std::string& text) {
  std::string out;
  bool bold = false;
  for (char c : text) {
    if (c == '`') {
      // Backticks must come in pairs, since each one flips the font: `control alt s` becomes
      // \fBcontrol alt s\fR. An unpaired one would leave the text after it bold.
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
    } else if (c == '-') {
      out += "\\-";
    } else if (c == '\\') {
      // A bare backslash would start a roff escape and swallow what follows it.
      out += "\\e";
    } else {
      out += c;
    }
  }
  return out;
}

// How a number is read, for tools: "clamp 1 200", "low -128 127" (the field's range), "whole",
// "switch" or "text".
std::string RuleWords(const ToolKey& key) {
  const FieldLimits limits = LimitsOf(key.field);
  switch (key.rule) {
    // The range comes from the field's type, as LowBits rows leave their bounds empty.
    case ToolRule::LowBits:
      return "low " + std::to_string(limits.low) + " " + std::to_string(limits.high);
    case ToolRule::Clamp:
    case ToolRule::Priority:
      return "clamp " + std::to_string(key.bounds.low) + " " + std::to_string(key.bounds.high);
    case ToolRule::Whole:
      return "whole";
    case ToolRule::Switch:
      return "switch";
    case ToolRule::Text:
      return "text";
  }
  // Reached only if rule holds a value outside the enumerators; a new rule needs its own case
  // here, in ToolDefault and in ToolRange.
  return "";
}

std::string Capitalised(std::string text) {
  // The cast keeps a negative char from reaching toupper, which is undefined for it. A meaning
  // that begins with a digit, as BG_COLOR's does, is unchanged.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

std::string ToolDefault(const ToolKey& key) {
  switch (key.rule) {
    case ToolRule::Priority:
      return "";
    case ToolRule::Switch:
      return DefaultNumber(key.field).value_or(0) != 0 ? "on" : "off";
    case ToolRule::Text:
      // get_if matches by type, so a Text row whose field is not the hotkey's array type yields an
      // empty default, just as StoreText ignores such a row.
      if (auto* member =
              std::get_if<char(ToolSettings::*)[sizeof(ToolSettings::CX_POPKEY)]>(&key.field)) {
        return Defaults().**member;
      }
      return "";
    case ToolRule::LowBits:
    case ToolRule::Clamp:
    case ToolRule::Whole:
      break;
  }
  return std::to_string(DefaultNumber(key.field).value_or(0));
}

std::string ToolRange(const ToolKey& key) {
  const FieldLimits limits = LimitsOf(key.field);
  switch (key.rule) {
    // The range is what the field ends up holding, not what may be written: 300 stored in a
    // uint8_t field becomes 44.
    case ToolRule::LowBits:
      return std::to_string(limits.low) + " to " + std::to_string(limits.high) + ", low " +
             std::to_string(limits.bits) + " bits";
    case ToolRule::Clamp:
    case ToolRule::Priority:
      return std::to_string(key.bounds.low) + " to " + std::to_string(key.bounds.high) +
             ", clamped";
    case ToolRule::Whole:
      return "any 32-bit number, kept whole";
    case ToolRule::Switch:
      return "switch";
    case ToolRule::Text:
      // The limit is the array size less the terminator, the same length at which StoreText cuts.
      return "text, at most " + std::to_string(limits.high) + " characters";
  }
  return "";
}

std::string BuildIconEntry(const ToolKey& key) {
  if (key.buildIcon != nullptr) return std::string(key.key) + "=" + key.buildIcon;
  return std::string("(") + key.key + "=" + ShownDefault(key) + ")";
}

// Entries keep the table's order. The result depends only on the table and the defaults, so
// WriteIfChanged leaves the file alone until one of them, or the wording here, changes.
std::string BuildIconToolTypes(const ProgramIdentity& identity) {
  std::string list = std::string("# ") + identity.name +
                     "'s options, made from its tool type table. An entry in parentheses is\n"
                     "# disabled and shows the default; enable one with workbench icon set.\n";
  for (size_t i = 0; i < identity.keyCount; ++i) list += BuildIconEntry(identity.keys[i]) + "\n";
  return list;
}

std::string KeyKindList(const ProgramIdentity& identity) {
  std::string list =
      std::string("# ") + identity.name + "'s tool type keys and how each is read.\n";
  for (size_t i = 0; i < identity.keyCount; ++i) {
    const ToolKey& key = identity.keys[i];
    // TOOLPRI counts as a number too, since its value is read by ReadToolNumber and clamped.
    const char* kind = key.rule == ToolRule::Switch ? "switch"
                       : key.rule == ToolRule::Text ? "text"
                                                    : "number";
    list += std::string(key.key) + " " + kind + " " + RuleWords(key);
    // The default comes last on the line because a text may contain blanks. For TOOLPRI it is
    // empty, and the line ends after the bounds without a trailing blank.
    const std::string shown = ToolDefault(key);
    list += (shown.empty() ? "" : " " + shown) + "\n";
  }
  return list;
}

std::string MarkdownToolTable(const ProgramIdentity& identity) {
  std::string table = "| option | default | range | meaning |\n|---|---|---|---|\n";
  for (size_t i = 0; i < identity.keyCount; ++i) {
    const ToolKey& key = identity.keys[i];
    std::string shown = ToolDefault(key);
    if (key.rule == ToolRule::Text) shown = "`" + shown + "`";
    if (key.rule == ToolRule::Priority) {
      shown = "not set (the icon shows " + std::to_string(kShownPriority) + ")";
    }
    // The meaning goes in unescaped, so a vertical bar in a table row's text would split the cell.
    table += std::string("| `") + key.key + "` | " + shown + " | " + ToolRange(key) + " | " +
             FullMeaning(key) + " |\n";
  }
  return table;
}

std::string ManToolList(const ProgramIdentity& identity) {
  std::string list;
  for (size_t i = 0; i < identity.keyCount; ++i) {
    const ToolKey& key = identity.keys[i];
    const std::string shown = key.rule == ToolRule::Priority ? "not set" : ToolDefault(key);
    // .BR alternates bold and roman between its arguments, so the quotes keep the whole
    // parenthesis one roman argument: .BR FRAMES " (1 to 200, clamped; default 20)".
    list += std::string(".TP\n.BR ") + key.key + " \" (" + ManText(ToolRange(key)) + "; default " +
            ManText(key.rule == ToolRule::Text ? "`" + shown + "`" : shown) + ")\"\n" +
            ManText(Capitalised(FullMeaning(key))) + ".\n";
  }
  // Each entry ends in a newline, which ManPage needs: it replaces the placeholder together with
  // its line end.
  return list;
}

const ProgramIdentity* FindProgramIdentity(const std::string& name) {
  for (const ProgramIdentity* identity : {&kVelmoraIdentity, &kFrisselIdentity}) {
    const char* own = identity->name;
    // Equal lengths are settled first, so the loop below can index both names by the same i
    // without running past either.
    if (std::strlen(own) != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(own[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return identity;
  }
  // With null, main prints its usage and returns 2.
  return nullptr;
}
