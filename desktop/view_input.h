// What the loop does with the user's input to a desktop's view (ViewEvent), and the icons of the
// programs that run drawn selected. The loop (run_loop.cpp) calls these once a frame or as input
// comes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "desktop/run_loop.h"
#include "platform/host/requester_host.h"

namespace desktop {

// Waits up to timeout for the view's input and handles what came: the requester's buttons,
// the Workbench's windows, clicks, drags and double clicks on icons, keys for the programs, and
// a view that changed size (the screen made again once the rest is taken).
void HandleViewEvents(Desktop& desktop, std::chrono::milliseconds timeout);
// Moves the dragged window to where the mouse last was: one move a refresh, however many motion
// events came.
void FollowDrag(Desktop& desktop);
// Opening an icon (its index in the scene; -1: none) starts its program, unless a copy of it
// runs already.
void OpenIcon(Desktop& desktop, int index);
// Draws the icon of each program that runs selected, and the others not.
void ShowRunningPrograms(Desktop& desktop);
// The oldest open requester, shown over the screen in the window.
std::optional<host::RequesterView> OldestRequester(Desktop& desktop);
// The executable a process runs, as the kernel resolved it; empty when it cannot be read.
std::string ExecutableOf(pid_t pid);

}  // namespace desktop
