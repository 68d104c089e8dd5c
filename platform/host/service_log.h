// A record of the calls a test wants to see, and the switches that keep unit tests fast.
// Nothing is recorded while no log is bound; the programs' processes never bind one.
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
  int32_t requesterAnswer = 0;  // EasyRequestArgs returns this at once while a log is bound
  std::vector<std::string> closedLibraries;  // every CloseLibrary, by library name
  std::vector<int32_t> delays;               // every Delay, in ticks
  std::vector<uint32_t> timerSleeps;         // every TR_ADDREQUEST, in microseconds
  bool sleep = false;  // Delay and the timer really wait; off: they return at once
};

ServiceLog* CurrentServiceLog();
void BindServiceLog(ServiceLog* log);

}  // namespace host
