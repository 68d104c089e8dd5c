// A segment that another process cuts short (ftruncate, `truncate -s`) turns every access past
// its new end into SIGBUS. A named machine has its mapping watched here, and the handler tells
// such a fault from any other by its address:
// - a process that attached to the segment (a program, a tool) writes the line made for it and
//   ends with exit code 1: its desktop is damaged beyond use, and nothing is given back into it;
// - the desktop that made it maps zero pages over the part lost, so that the access and those
//   after it go on; the desktop sees Machine::CutShort() at its next look and ends in order,
//   giving back what it showed on the real desktop.
// Any other SIGBUS keeps the action it had.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// As many segments as one process watches: a desktop maps one for each monitor, a tool may
// attach to all of them, and the handler can look only in a table made before any fault.
constexpr int kWatchedSegments = 64;

// Watches the size bytes from base, the segment open on fd, until ForgetSegmentCut(base); false
// when kWatchedSegments are watched already. line: what an attached process says as it ends.
// owner: the desktop's own segment.
bool WatchSegmentCut(void* base, size_t size, int fd, bool owner, const std::string& line);
void ForgetSegmentCut(void* base);

}  // namespace host
