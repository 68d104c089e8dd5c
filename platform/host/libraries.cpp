// The five libraries: their bases are open (pointing at the context's library) or null, as the
// start-up code left them. Each close goes to a hook, a close of a library that is not open
// too, so that tests see every library closed exactly once.
#include "platform/libraries.h"

#include <array>
#include <string>
#include <vector>

#include "platform/host/context.h"
#include "platform/host/libraries_host.h"
#include "platform/host/service_hooks.h"

Library* IntuitionBase = nullptr;
Library* GfxBase = nullptr;
Library* CxBase = nullptr;
Library* IconBase = nullptr;
Library* LayersBase = nullptr;

namespace host {
namespace {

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

void OpenLibraries(Context& context, const std::string& missing) {
  const std::vector<std::string> names = SplitNames(missing);
  LibraryState& state = context.libraries;
  for (LibraryEntry& entry : state.entries) {
    *entry.base = Listed(names, entry.library.lib_Name) ? nullptr : &entry.library;
  }
  state.timerMissing = Listed(names, kTimerDevice);
}

std::vector<std::string> UnknownServiceNames(const std::string& missing) {
  const LibraryState libraries;
  std::vector<std::string> unknown;
  for (const std::string& name : SplitNames(missing)) {
    bool known = name == kTimerDevice;
    for (const LibraryEntry& entry : libraries.entries) {
      known = known || name == entry.library.lib_Name;
    }
    if (!known) unknown.push_back(name);
  }
  return unknown;
}

void CloseLibraries(Context& context) {
  LibraryState& state = context.libraries;
  for (LibraryEntry& entry : state.entries) {
    if (*entry.base == &entry.library) *entry.base = nullptr;
  }
  state.timerMissing = false;
}

}  // namespace host

// The base keeps pointing at the library after the close, so a second close reaches the hook
// too, and so does the close of a base that was never open.
void CloseLibrary(Library* library) {
  host::hooks::LibraryClosed(host::CurrentContext(), library);
}
