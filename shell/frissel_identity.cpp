// Frissel's identity and the order in which it reads its tool types.
#include <iterator>

#include "shell/identity.h"
#include "shell/tool_types.h"

namespace {

// Held in the image behind one NUL, where a version query finds it; --version shows it.
[[gnu::used]] const char frisselVersionTag[] =
    "\0$VER: Frissel 2.11 (20.3.2019) by the Frissel team";

// Columns: key, rule, bounds (Clamp and Priority only), field, meaning, the build icon's value;
// the rows both programs share are in tool_types.h.
// clang-format off
const ToolKey frisselToolKeys[] = {
    {"INITIAL_DELAY", ToolRule::LowBits, {}, &ToolSettings::INITIAL_DELAY,
     "ticks of 1/50 s waited before the first snow step"},
    kCxPriorityKey,
    kBgColorKey,
    {"MAX_OBJECTS", ToolRule::Whole, {}, &ToolSettings::MAX_OBJECTS,
     "the most flakes at once; read as an unsigned count, so -1 means 4294967295"},
    {"LOOP_WAIT", ToolRule::LowBits, {}, &ToolSettings::LOOP_WAIT,
     "ticks of 1/50 s waited after each pass of the main loop (256 gives 0)"},
    {"CX_POPKEY", ToolRule::Text, {}, &ToolSettings::CX_POPKEY,
     "the hotkey that switches the animation off and on", "control alt f"},
    {"FORCE", ToolRule::Switch, {}, &ToolSettings::FORCE,
     "flakes are drawn over any pen, not only over the background"},
    {"REMEMBER", ToolRule::Switch, {}, &ToolSettings::REMEMBER,
     "a blocked flake counts as stuck without its pixel being read"},
    kDoNotLockKey,
    {"MAX_STICK", ToolRule::Clamp, {0, 1000}, &ToolSettings::MAX_STICK,
     "how long a stuck flake lasts before it melts"},
    {"CHECK_STICK", ToolRule::Clamp, {0, 10}, &ToolSettings::CHECK_STICK,
     "a stuck flake tries to move on when its count is a multiple of this"},
    {"PLANES", ToolRule::Clamp, {1, 15}, &ToolSettings::PLANES,
     "the number of planes; a flake's plane sets how often it moves"},
    {"FEW_FLAKES", ToolRule::Clamp, {1, 32767}, &ToolSettings::FEW_FLAKES,
     "about one new flake every `FEW_FLAKES` snow steps"},
    {"V_FLUTTER", ToolRule::Clamp, {0, 100}, &ToolSettings::V_FLUTTER,
     "how often a falling flake pauses in its row"},
    {"WIND", ToolRule::Clamp, {0, 255}, &ToolSettings::WIND,
     "the unit of the wind's strength; 0 means no wind"},
    kToolPriKey,
};
// clang-format on

}  // namespace

const ProgramIdentity kFrisselIdentity = {
    "Frissel",
    frisselVersionTag,
    "Frissel 2.11 by the Frissel team",
    "PPC port by the Frissel team",
    false,
    frisselToolKeys,
    std::size(frisselToolKeys),
};
