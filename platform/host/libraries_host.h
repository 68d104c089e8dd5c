// Opening the libraries, which the start-up code does before the program's entry, and the
// services a user can mark missing to try a program's failure paths.
#pragma once

#include <string>
#include <vector>

namespace host {

struct Context;

// Opens every library but those named in the comma-separated list missing, which are left or
// made not open. The list may also name "timer.device": OpenDevice of the timer then fails.
void OpenLibraries(Context& context, const std::string& missing);
// The names in a missing list that are no library or device of this system.
std::vector<std::string> UnknownServiceNames(const std::string& missing);
// Every base that points at one of the context's libraries made null; the timer present.
void CloseLibraries(Context& context);

}  // namespace host
