// The desktop as a process that others find by name: creating its machine (clearing one that a
// dead desktop left behind), attaching to it from a tool, and the mailbox through which the
// tools ask it to change windows or to quit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/host/machine.h"

namespace desktop {

// Whether the process exists and has not ended (a zombie counts as ended).
bool ProcessRuns(pid_t pid);

// Whether name may name a desktop: no control character, which would break the lines that
// name it; false with a one-line reason that shows where.
bool UsableName(const std::string& name, std::string* error);

// The machine of a new desktop named name. A segment of the name that no desktop holds is
// removed first (*cleared says so, when given); one whose desktop runs is an error.
std::unique_ptr<host::Machine> CreateMachine(const std::string& name,
                                             const host::ScreenConfig& config, std::string* error,
                                             std::string* cleared = nullptr);

// The machine of the running desktop named name; null with a one-line reason when none runs
// (no desktop holds the segment's flock, whatever its header says).
std::unique_ptr<host::Machine> AttachDesktop(const std::string& name, std::string* error);

// Posts a request in the desktop's mailbox and waits, up to bound, until the desktop has carried
// it out. False with a one-line reason when it did not answer or refused.
// text goes with the request (cut to the mailbox's size).
bool AskDesktop(host::Machine& machine, host::DesktopRequest request, int32_t windowId, int32_t x,
                int32_t y, std::chrono::milliseconds bound, std::string* error,
                const std::string& text = "");

}  // namespace desktop
