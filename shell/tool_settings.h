// The options of one program, each field named after its tool type key, with its default.
// ReadToolSettings fills the record once at start-up; afterwards it is read-only.
#pragma once

#include <cstdint>

struct ToolSettings {
  // Both programs.
  uint8_t INITIAL_DELAY = 0;   // ticks waited before the first pass of the main loop
  int8_t CX_PRIORITY = 0;      // priority of the broker
  int8_t BG_COLOR = -1;        // 0 or more: the background pen; negative: detect it
  int32_t MAX_OBJECTS = 1000;  // stars, or flakes at most; used as an unsigned count
  char CX_POPKEY[512] = {};    // the hotkey's input description; start-up puts the default in
  uint16_t DONOTLOCK = 0;      // no layer-info lock around pixel access

  // Velmora.
  uint16_t ROTATE = 0;     // a slowly drifting rotation of the view
  uint8_t WARP = 5;        // speed classes a new star may get
  uint8_t FRAMES = 20;     // frames per second
  uint8_t CPU_USAGE = 10;  // per cent of each frame period that drawing may take
  uint8_t ZOOM = 30;       // half the view angle in degrees
  uint8_t CONTRAST = 15;   // contrast of the colour ramp

  // Frissel.
  uint8_t LOOP_WAIT = 3;    // ticks waited after each pass of the main loop
  uint16_t FORCE = 0;       // flakes drawn over any pen
  uint16_t REMEMBER = 0;    // a blocked flake counts as stuck without its pixel being read
  int16_t MAX_STICK = 100;  // how long a stuck flake lasts before it melts
  uint8_t CHECK_STICK = 5;  // a stuck flake retries when its count is a multiple of this
  uint8_t PLANES = 1;       // planes; a flake's plane sets how often it moves
  int32_t FEW_FLAKES = 1;   // about one new flake every FEW_FLAKES snow steps
  uint8_t V_FLUTTER = 20;   // how often a falling flake pauses in its row
  uint8_t WIND = 0;         // the unit of the wind's strength; 0: no wind
};

// The default hotkey, put into CX_POPKEY before the icon is read.
constexpr const char* kDefaultPopKey = "control alt w";
