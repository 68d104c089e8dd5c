// Frissel's identity and the order in which it reads its tool types.
#include <iterator>

#include "shell/identity.h"
#include "shell/tool_types.h"

namespace {

// Held in the image behind one NUL, where a version query finds it; --version shows it.
[[gnu::used]] const char frisselVersionTag[] =
    "\0$VER: Frissel 2.11 (20.3.2019) by the Frissel team";

// Columns: key, rule, bounds (Clamp and Priority only), field.
const ToolKey frisselToolKeys[] = {
    {"INITIAL_DELAY", ToolRule::LowBits, {}, &ToolSettings::INITIAL_DELAY},
    {"CX_PRIORITY", ToolRule::LowBits, {}, &ToolSettings::CX_PRIORITY},
    {"BG_COLOR", ToolRule::LowBits, {}, &ToolSettings::BG_COLOR},
    {"MAX_OBJECTS", ToolRule::Whole, {}, &ToolSettings::MAX_OBJECTS},
    {"LOOP_WAIT", ToolRule::LowBits, {}, &ToolSettings::LOOP_WAIT},
    {"CX_POPKEY", ToolRule::Text, {}, &ToolSettings::CX_POPKEY},
    {"FORCE", ToolRule::Switch, {}, &ToolSettings::FORCE},
    {"REMEMBER", ToolRule::Switch, {}, &ToolSettings::REMEMBER},
    {"DONOTLOCK", ToolRule::Switch, {}, &ToolSettings::DONOTLOCK},
    {"MAX_STICK", ToolRule::Clamp, {0, 1000}, &ToolSettings::MAX_STICK},
    {"CHECK_STICK", ToolRule::Clamp, {0, 10}, &ToolSettings::CHECK_STICK},
    {"PLANES", ToolRule::Clamp, {1, 15}, &ToolSettings::PLANES},
    {"FEW_FLAKES", ToolRule::Clamp, {1, 32767}, &ToolSettings::FEW_FLAKES},
    {"V_FLUTTER", ToolRule::Clamp, {0, 100}, &ToolSettings::V_FLUTTER},
    {"WIND", ToolRule::Clamp, {0, 255}, &ToolSettings::WIND},
    {"TOOLPRI", ToolRule::Priority, {-127, 127}, std::monostate{}},
};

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
