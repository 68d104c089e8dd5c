// The five libraries: their bases are open (pointing at the library) or null, as the start-up
// code left them. Each close is recorded in the service log when one is bound, a close of a
// library that is not open too, so that tests see every library closed exactly once.
#include "platform/libraries.h"

#include <array>
#include <string>
#include <vector>

#include "platform/host/libraries_host.h"
#include "platform/host/service_log.h"

Library* IntuitionBase = nullptr;
Library* GfxBase = nullptr;
Library* CxBase = nullptr;
Library* IconBase = nullptr;
Library* LayersBase = nullptr;

namespace host {
namespace {

struct LibraryEntry {
  Library library;
  Library** base;
};

struct LibraryState {
  std::array<LibraryEntry, 5> entries{{
      {{"intuition.library"}, &IntuitionBase},
      {{"graphics.library"}, &GfxBase},
      {{"commodities.library"}, &CxBase},
      {{"icon.library"}, &IconBase},
      {{"layers.library"}, &LayersBase},
  }};
  bool timerMissing = false;
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

constexpr const char* kTimerDevice = "timer.device";

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    const size_t first = name.find_first_not_of(" \t");
    const size_t last = name.find_last_not_of(" \t");
    if (first != std::string::npos) names.push_back(name.substr(first, last - first + 1));
    start = end + 1;
  }
  return names;
}

bool Listed(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& listed : names) {
    if (listed == name) return true;
  }
  return false;
}

}  // namespace

void OpenLibraries(const std::string& missing) {
  const std::vector<std::string> names = SplitNames(missing);
  LibraryState& state = State();
  for (LibraryEntry& entry : state.entries) {
    *entry.base = Listed(names, entry.library.lib_Name) ? nullptr : &entry.library;
  }
  state.timerMissing = Listed(names, kTimerDevice);
}

std::vector<std::string> UnknownServiceNames(const std::string& missing) {
  std::vector<std::string> unknown;
  for (const std::string& name : SplitNames(missing)) {
    bool known = name == kTimerDevice;
    for (const LibraryEntry& entry : State().entries)
      known = known || name == entry.library.lib_Name;
    if (!known) unknown.push_back(name);
  }
  return unknown;
}

void ResetLibraries() {
  LibraryState& state = State();
  for (LibraryEntry& entry : state.entries) {
    *entry.base = nullptr;
  }
  state.timerMissing = false;
}

bool TimerDeviceMissing() {
  return State().timerMissing;
}

}  // namespace host

// The base keeps pointing at the library after the close, so a second close reaches here too
// and the log shows it; a close of a base that was never open is logged as "(none)".
void CloseLibrary(Library* library) {
  host::ServiceLog* log = host::CurrentServiceLog();
  if (log == nullptr) return;
  const bool named = library != nullptr && library->lib_Name != nullptr;
  log->closedLibraries.push_back(named ? library->lib_Name : "(none)");
}
