// Velmora's frame pacing: the timer request it sleeps on, and the controller that scales
// starCount so that drawing keeps within its share of each frame period.
//
// Where a measurement or a setting leaves the plain arithmetic undefined:
// - a zero budget (CPU_USAGE 0) counts every frame as over-long, so starCount falls to 1, but
//   the rest of the period is still slept, so that the program never spins;
// - a frame measured as 0 us, below the clock's resolution, counts as 1 us when starCount is
//   adapted; the rest of the period is still the whole period;
// - a negative measurement (the clock set back) adapts nothing, and the whole period is slept;
// - starCount is scaled as the unsigned count it stands for, with a 64-bit product, so that a
//   large MAX_OBJECTS cannot overflow it.
#include "shell/frame_pacing.h"

#include <algorithm>

#include "platform/exec.h"

namespace {

constexpr int32_t kMicrosecondsPerSecond = 1000000;
constexpr int32_t kPacingSlack = 4000;  // microseconds off budget that still leave starCount

// The time between two readings, saturated to the 32-bit range.
int32_t Elapsed(const TimeVal& start, const TimeVal& end) {
  const int64_t elapsed =
      (static_cast<int64_t>(end.Seconds) - static_cast<int64_t>(start.Seconds)) *
          kMicrosecondsPerSecond +
      static_cast<int64_t>(end.Microseconds) - static_cast<int64_t>(start.Microseconds);
  return static_cast<int32_t>(std::clamp<int64_t>(elapsed, INT32_MIN, INT32_MAX));
}

uint32_t Count(int32_t count) {
  return static_cast<uint32_t>(count);
}

// starCount x frameBudget / frameTime, product first.
uint64_t ScaledCount(const FramePacing& pacing, int32_t frameTime) {
  return uint64_t{Count(pacing.starCount)} * static_cast<uint64_t>(pacing.frameBudget) /
         static_cast<uint64_t>(frameTime);
}

// Adapts starCount to one frame's time (at least 1 us); true when the rest of the period is to
// be slept.
bool AdaptStarCount(FramePacing& pacing, int32_t frameTime, uint32_t maxObjects) {
  const int32_t budget = pacing.frameBudget;
  if (budget <= 0) {
    pacing.starCount = 1;
    return true;
  }
  if (frameTime / budget >= 2) {
    pacing.starCount = static_cast<int32_t>(std::max<uint64_t>(ScaledCount(pacing, frameTime), 1));
    return false;
  }
  if (int64_t{frameTime} > int64_t{budget} + kPacingSlack) {
    if (Count(pacing.starCount) > 1) --pacing.starCount;
    return false;
  }
  if (budget / frameTime >= 2) {
    pacing.starCount =
        static_cast<int32_t>(std::min<uint64_t>(ScaledCount(pacing, frameTime), maxObjects));
    return true;
  }
  if (int64_t{budget} > int64_t{frameTime} + kPacingSlack) {
    if (Count(pacing.starCount) < maxObjects) ++pacing.starCount;
  }
  return true;
}

void SleepOn(TimeRequest* timerRequest, int32_t microseconds) {
  timerRequest->Request.io_Command = TR_ADDREQUEST;
  timerRequest->Time.Seconds = 0;
  timerRequest->Time.Microseconds = static_cast<uint32_t>(microseconds);
  DoIO(&timerRequest->Request);  // the sleep has no failure path
}

}  // namespace

TimeRequest* OpenTimerRequest(uint32_t unit) {
  MsgPort* port = CreatePort(nullptr, 0);
  if (port == nullptr) return nullptr;
  IORequest* request = CreateIORequest(port, sizeof(TimeRequest));
  if (request == nullptr) {
    DeletePort(port);
    return nullptr;
  }
  if (OpenDevice(TIMERNAME, unit, request, 0) == 0) return reinterpret_cast<TimeRequest*>(request);
  // The device did not open, so there is nothing to close.
  DeleteIORequest(request);
  DeletePort(port);
  return nullptr;
}

void CloseTimerRequest(TimeRequest* request) {
  if (request == nullptr) return;
  MsgPort* port = request->Request.io_Message.mn_ReplyPort;
  CloseDevice(&request->Request);
  DeleteIORequest(&request->Request);
  DeletePort(port);
}

void PrepareFramePacing(FramePacing& pacing, const ToolSettings& settings) {
  pacing.starCount = settings.MAX_OBJECTS;
  pacing.frameBudget = settings.CPU_USAGE * 10000 / settings.FRAMES;
  pacing.frameIdle = (100 - settings.CPU_USAGE) * 10000 / settings.FRAMES;
  pacing.framePeriod = pacing.frameBudget + pacing.frameIdle;
}

void RunPacedFrame(FramePacing& pacing, TimeRequest* timerRequest, const ToolSettings& settings,
                   FrameUpdate& update) {
  TimeVal start;
  pacing.clock.Read(&start);
  update.UpdateFrame();
  TimeVal end;
  pacing.clock.Read(&end);

  const int32_t measured = Elapsed(start, end);
  const int32_t frameTime = std::max(measured, 0);
  const bool sleep =
      measured < 0 || AdaptStarCount(pacing, std::max(frameTime, 1), Count(settings.MAX_OBJECTS));
  const int32_t rest = pacing.framePeriod - frameTime;
  if (sleep && rest > 0) SleepOn(timerRequest, rest);
}
