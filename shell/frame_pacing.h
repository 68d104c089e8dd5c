// Velmora's frame pacing: each frame's drawing is timed, the number of animated stars is scaled
// to keep it within CPU_USAGE per cent of the frame period, and the rest of the period is slept
// away on the program's own timer request.
//
// starCount lives here, in FramePacing, which is its only writer. The star field reads it
// through a pointer it is given at set-up (e.g. `const int32_t* starCount = &pacing.starCount`),
// so that it keeps its value when the animation is switched off and on.
#pragma once

#include <cstdint>

#include "platform/timer.h"
#include "shell/tool_settings.h"

// The timer request on unit `unit` of "timer.device", with its own reply port; null when the
// port, the request or the device cannot be had (nothing is left open then).
TimeRequest* OpenTimerRequest(uint32_t unit);
// Closes the device and deletes the request and its port; nothing for null.
void CloseTimerRequest(TimeRequest* request);

// What one paced frame draws: Velmora's UpdateStarField.
class FrameUpdate {
 public:
  virtual void UpdateFrame() = 0;

 protected:
  ~FrameUpdate() = default;
};

// Where RunPacedFrame reads the system time; GetSysTime unless a test scripts it.
struct FrameClock {
  void (*read)(TimeVal* time, void* context) = [](TimeVal* time, void*) { GetSysTime(time); };
  void* context = nullptr;

  void Read(TimeVal* time) const { read(time, context); }
};

struct FramePacing {
  int32_t frameBudget = 0;  // microseconds one frame's drawing may take
  int32_t frameIdle = 0;    // microseconds of rest that should follow it
  int32_t framePeriod = 0;  // frameBudget + frameIdle
  int32_t starCount = 0;    // stars animated; compared with MAX_OBJECTS as an unsigned count
  FrameClock clock;
};

// starCount = MAX_OBJECTS; the three frame values from CPU_USAGE and FRAMES.
void PrepareFramePacing(FramePacing& pacing, const ToolSettings& settings);

// Times one update, adapts starCount and sleeps out the rest of the frame period on
// timerRequest (no sleep when the frame ran over its budget).
void RunPacedFrame(FramePacing& pacing, TimeRequest* timerRequest, const ToolSettings& settings,
                   FrameUpdate& update);
