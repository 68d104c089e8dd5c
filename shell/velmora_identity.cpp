// Velmora's identity and the order in which it reads its tool types.
#include <iterator>

#include "shell/identity.h"
#include "shell/tool_types.h"

namespace {

// Held in the image behind one NUL, where a version query finds it; --version shows it.
[[gnu::used]] const char velmoraVersionTag[] =
    "\0$VER: Velmora 2.11 (20.3.2019) by the Velmora team";

// Columns: key, rule, bounds (Clamp and Priority only), field, meaning, the build icon's value;
// the rows both programs share are in tool_types.h.
// clang-format off
const ToolKey velmoraToolKeys[] = {
    {"INITIAL_DELAY", ToolRule::LowBits, {}, &ToolSettings::INITIAL_DELAY,
     "ticks of 1/50 s waited before the first frame"},
    kCxPriorityKey,
    kBgColorKey,
    {"MAX_OBJECTS", ToolRule::Whole, {}, &ToolSettings::MAX_OBJECTS,
     "stars in the field and the most drawn at once; read as an unsigned count, so -1 means "
     "4294967295"},
    {"CX_POPKEY", ToolRule::Text, {}, &ToolSettings::CX_POPKEY,
     "the hotkey that switches the animation off and on", "control alt s"},
    {"ROTATE", ToolRule::Switch, {}, &ToolSettings::ROTATE,
     "a slowly drifting rotation of the view"},
    kDoNotLockKey,
    {"WARP", ToolRule::Clamp, {0, 9}, &ToolSettings::WARP,
     "the number of speed classes a new star may get"},
    {"FRAMES", ToolRule::Clamp, {1, 200}, &ToolSettings::FRAMES,
     "frames per second"},
    {"CPU_USAGE", ToolRule::Clamp, {0, 100}, &ToolSettings::CPU_USAGE,
     "the percentage of each frame period that drawing may take"},
    {"ZOOM", ToolRule::Clamp, {1, 89}, &ToolSettings::ZOOM,
     "half the view angle in degrees, across the larger side of the screen"},
    {"CONTRAST", ToolRule::Clamp, {0, 15}, &ToolSettings::CONTRAST,
     "contrast of the stars' colour ramp"},
    kToolPriKey,
};
// clang-format on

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
