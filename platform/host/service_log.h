// A record of the calls a test wants to see, and the switches that keep unit tests fast. A test
// machine owns one and puts it into its context; the test library's hooks (service_hooks.h)
// fill it. Nothing is recorded while a context has no log; the programs' never have one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct PenRequest {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
  int32_t result = -1;
};

struct ShownRequester {
  std::string title;
  std::string text;
  std::string gadgets;
};

struct ServiceLog {
  std::vector<PenRequest> penRequests;  // every ObtainBestPenA, in order
  std::vector<uint32_t> releasedPens;   // every ReleasePen, in order
  std::vector<ShownRequester> requesters;
  int32_t requesterAnswer = 0;  // EasyRequestArgs returns this at once while there is a log
  std::vector<std::string> closedLibraries;  // every CloseLibrary, by library name
  std::vector<int32_t> delays;               // every Delay, in ticks
  std::vector<uint32_t> timerSleeps;         // every TR_ADDREQUEST, in microseconds
  bool sleep = false;  // Delay and the timer really wait; off: they return at once
};

}  // namespace host
