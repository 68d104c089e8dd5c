// The timer device: a sleep of a given time through an I/O request, and the system time.
#pragma once

#include <cstdint>

#include "platform/exec.h"

constexpr const char* TIMERNAME = "timer.device";
constexpr uint32_t UNIT_MICROHZ = 0;

// The device command that waits for the request's time to pass.
constexpr uint16_t TR_ADDREQUEST = 9;

struct TimeVal {
  uint32_t Seconds = 0;
  uint32_t Microseconds = 0;
};

// An I/O request on the timer device, with the time it is to wait. Make it with
// CreateIORequest(port, sizeof(TimeRequest)): DoIO reads the time only from a request whose
// recorded length holds it.
struct TimeRequest {
  IORequest Request;
  TimeVal Time;
};

// The system time, from a monotonic microsecond clock.
void GetSysTime(TimeVal* time);
