/*
 * Creates or attaches to a desktop's machine by name, and carries a tool's request to it through
 * the one-slot mailbox in the machine's header. AskDesktop works in two polled phases under a
 * single deadline: it claims the slot once done equals sequence, then waits until done equals the
 * number it posted. The registry guard is held only for each look at the mailbox and released
 * before each sleep, so others can take the lock between polls.
 */
#include "desktop/desktop_process.h"

#include <cstdio>
#include <thread>

#include "platform/host/process.h"

namespace desktop {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollPeriod = std::chrono::milliseconds(10);

// A desktop that has set quitting counts as gone even while it still runs, so a waiter need not
// sit out the whole bound.
bool DesktopGone(host::Machine& machine) {
  return !machine.DesktopRuns() || machine.header().quitting.load() != 0;
}

}  // namespace

bool ProcessRuns(pid_t pid) {
  return host::ProcessAlive(static_cast<int32_t>(pid));
}

bool UsableName(const std::string& name, std::string* error) {
  for (size_t i = 0; i < name.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, don't compare as negative and get
    // refused as below 0x20.
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c != 0x7F) continue;
    char code[8];
    std::snprintf(code, sizeof(code), "0x%02X", c);
    *error = "the desktop's name (WORKBENCH) holds a control character (" + std::string(code) +
             " at " + std::to_string(i + 1) + ")";
    return false;
  }
  return true;
}

std::unique_ptr<host::Machine> CreateMachine(const std::string& name,
                                             const host::ScreenConfig& config, std::string* error,
                                             std::string* cleared) {
  return host::Machine::Create(name, config, error, cleared);
}

std::unique_ptr<host::Machine> AttachDesktop(const std::string& name, std::string* error) {
  std::unique_ptr<host::Machine> machine = host::Machine::Attach(name, error);
  if (machine && !machine->DesktopRuns()) {
    *error = "no desktop named '" + name + "' is running (its last one ended without clearing up)";
    return nullptr;
  }
  return machine;
}

bool AskDesktop(host::Machine& machine, host::DesktopRequest request, int32_t windowId, int32_t x,
                int32_t y, std::chrono::milliseconds bound, std::string* error,
                const std::string& text) {
  host::MachineHeader& header = machine.header();
  const auto deadline = Clock::now() + bound;
  uint32_t sequence = 0;
  // Another tool's request may still be waiting: post ours once the mailbox is free.
  while (true) {
    {
      const host::RegistryGuard guard(header);
      if (!guard.Held(error)) return false;
      // With done and sequence both 7 the slot is free and this request becomes 8; with done still
      // 7 and sequence 8, another request is pending and must not be overwritten.
      if (header.mailbox.done == header.mailbox.sequence) {
        sequence = header.mailbox.sequence + 1;
        header.mailbox.request = request;
        header.mailbox.windowId = windowId;
        header.mailbox.x = x;
        header.mailbox.y = y;
        std::snprintf(header.mailbox.text, sizeof(header.mailbox.text), "%s", text.c_str());
        header.mailbox.result = 0;
        header.mailbox.sequence = sequence;
        break;
      }
    }
    // Tested after the attempt, so even a bound of zero tries once.
    if (Clock::now() >= deadline || !machine.DesktopRuns()) {
      *error = "the desktop is busy and did not take the request";
      return false;
    }
    std::this_thread::sleep_for(kPollPeriod);
  }
  while (true) {
    {
      const host::RegistryGuard guard(header);
      if (!guard.held()) {
        // A desktop that took the quit may have ended, and its lock with it.
        if (request == host::DesktopRequest::Quit && DesktopGone(machine)) return true;
        *error = guard.refusal();
        return false;
      }
      if (header.mailbox.done == sequence) {
        if (header.mailbox.result == 0) return true;
        const std::string why = host::FieldText(header.mailbox.error);
        *error = !why.empty() ? why : "the desktop refused the request";
        return false;
      }
    }
    // Quit is exempt from the gone test, since going away is what it asked for; it polls on until
    // it is answered, the guard is refused or time runs out.
    if (Clock::now() >= deadline ||
        (request != host::DesktopRequest::Quit && DesktopGone(machine))) {
      *error = "the desktop did not answer";
      return false;
    }
    std::this_thread::sleep_for(kPollPeriod);
  }
}

}  // namespace desktop
