#include "desktop/desktop_process.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/host/process.h"

namespace desktop {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollPeriod = std::chrono::milliseconds(10);
// How much longer a tool waits for a request the desktop has taken on.
constexpr auto kTakenBound = std::chrono::seconds(5);

bool DesktopGone(host::Machine& machine) {
  return !machine.DesktopRuns() || machine.header().quitting.load() != 0;
}

}  // namespace

bool ProcessRuns(pid_t pid) {
  return host::ProcessAlive(static_cast<int32_t>(pid));
}

bool UsableName(const std::string& name, std::string* error) {
  for (size_t i = 0; i < name.size(); ++i) {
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

namespace {

// Posts the request once the mailbox is free (another tool's may still be waiting): its
// sequence number, or 0 with a one-line reason.
uint32_t PostRequest(host::Machine& machine, const host::DesktopMailbox& request,
                     Clock::time_point deadline, std::string* error) {
  host::MachineHeader& header = machine.header();
  while (true) {
    {
      const host::RegistryGuard guard(header);
      if (!guard.Held(error)) return 0;
      if (header.mailbox.done == header.mailbox.sequence) {
        const uint32_t sequence = header.mailbox.sequence + 1;
        header.mailbox.request = request.request;
        header.mailbox.windowId = request.windowId;
        header.mailbox.x = request.x;
        header.mailbox.y = request.y;
        std::memcpy(header.mailbox.text, request.text, sizeof(header.mailbox.text));
        header.mailbox.result = 0;
        header.mailbox.sequence = sequence;
        return sequence;
      }
    }
    if (Clock::now() >= deadline || !machine.DesktopRuns()) {
      *error = "the desktop is busy and did not take the request";
      return 0;
    }
    std::this_thread::sleep_for(kPollPeriod);
  }
}

// Waits for the desktop's answer to the request of that sequence. One the desktop has not taken
// on by the deadline is withdrawn (marked done, which the desktop passes over), so nothing
// happens that was reported as failed; one it has taken on is carried out whatever the tool
// does, so the tool waits a while longer for it (a move waits up to 2 s for the screen).
bool AwaitAnswer(host::Machine& machine, host::DesktopRequest request, uint32_t sequence,
                 Clock::time_point deadline, std::string* error) {
  host::MachineHeader& header = machine.header();
  bool taken = false;
  while (true) {
    {
      const host::RegistryGuard guard(header);
      if (!guard.held()) {
        // A desktop that took the quit may have ended, and its lock with it.
        if (request == host::DesktopRequest::Quit && DesktopGone(machine)) return true;
        *error = guard.refusal() + "; the request may still be carried out";
        return false;
      }
      if (header.mailbox.done == sequence) {
        if (header.mailbox.result == 0) return true;
        const std::string why = host::FieldText(header.mailbox.error);
        *error = !why.empty() ? why : "the desktop refused the request";
        return false;
      }
      if (!taken && header.mailbox.taken == sequence) {
        taken = true;
        deadline = std::max(deadline, Clock::now() + kTakenBound);
      }
      if (Clock::now() >= deadline ||
          (request != host::DesktopRequest::Quit && DesktopGone(machine))) {
        if (taken) {
          *error = "the desktop took the request but did not finish it in time";
          return false;
        }
        header.mailbox.done = sequence;
        header.mailbox.request = host::DesktopRequest::None;
        *error = "the desktop did not answer; the request is withdrawn";
        return false;
      }
    }
    std::this_thread::sleep_for(kPollPeriod);
  }
}

}  // namespace

bool AskDesktop(host::Machine& machine, host::DesktopRequest request, int32_t windowId, int32_t x,
                int32_t y, std::chrono::milliseconds bound, std::string* error,
                const std::string& text) {
  const auto deadline = Clock::now() + bound;
  host::DesktopMailbox posted;
  posted.request = request;
  posted.windowId = windowId;
  posted.x = x;
  posted.y = y;
  std::snprintf(posted.text, sizeof(posted.text), "%s", text.c_str());
  const uint32_t sequence = PostRequest(machine, posted, deadline, error);
  return sequence != 0 && AwaitAnswer(machine, request, sequence, deadline, error);
}

}  // namespace desktop
