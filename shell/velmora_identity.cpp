// Velmora's identity and the order in which it reads its tool types.
#include <iterator>

#include "shell/identity.h"
#include "shell/tool_types.h"

namespace {

// Held in the image behind one NUL, where a version query finds it; --version shows it.
[[gnu::used]] const char velmoraVersionTag[] =
    "\0$VER: Velmora 2.11 (20.3.2019) by the Velmora team";

// Columns: key, rule, bounds (Clamp and Priority only), field.
const ToolKey velmoraToolKeys[] = {
    {"INITIAL_DELAY", ToolRule::LowBits, {}, &ToolSettings::INITIAL_DELAY},
    {"CX_PRIORITY", ToolRule::LowBits, {}, &ToolSettings::CX_PRIORITY},
    {"BG_COLOR", ToolRule::LowBits, {}, &ToolSettings::BG_COLOR},
    {"MAX_OBJECTS", ToolRule::Whole, {}, &ToolSettings::MAX_OBJECTS},
    {"CX_POPKEY", ToolRule::Text, {}, &ToolSettings::CX_POPKEY},
    {"ROTATE", ToolRule::Switch, {}, &ToolSettings::ROTATE},
    {"DONOTLOCK", ToolRule::Switch, {}, &ToolSettings::DONOTLOCK},
    {"WARP", ToolRule::Clamp, {0, 9}, &ToolSettings::WARP},
    {"FRAMES", ToolRule::Clamp, {1, 200}, &ToolSettings::FRAMES},
    {"CPU_USAGE", ToolRule::Clamp, {0, 100}, &ToolSettings::CPU_USAGE},
    {"ZOOM", ToolRule::Clamp, {1, 89}, &ToolSettings::ZOOM},
    {"CONTRAST", ToolRule::Clamp, {0, 15}, &ToolSettings::CONTRAST},
    {"TOOLPRI", ToolRule::Priority, {-127, 127}, std::monostate{}},
};

}  // namespace

const ProgramIdentity kVelmoraIdentity = {
    "Velmora",
    velmoraVersionTag,
    "Velmora 2.11 by the Velmora team",
    "PPC port by the Velmora team",
    true,
    velmoraToolKeys,
    std::size(velmoraToolKeys),
};
