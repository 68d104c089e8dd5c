// The pixels a root-mode desktop left on its sink when it was killed (SIGKILL: no Close), given
// back by the next `run --root` of that name before it clears the segment the dead one left.
// That segment still holds the live screen and the reference: wherever they differ, a program
// drew, and the mirror may have shown it on the sink. Its change marks tell what was written
// after the dead desktop last sent what it saw (a mark stays until then): a pixel a program set
// back to the reference meanwhile may still show its old pen. Clearing those pixels lets the sink
// show its own picture there again; a pixel under a window was never drawn, and clearing it there
// changes nothing.
#pragma once

#include <string>

#include "desktop/mirror/pixel_sink.h"

namespace desktop {

// Gives back what the stale desktop named name showed on sink, and waits until the server has
// done it. Nothing when there is no segment of that name, its desktop still runs, it mirrored no
// display, or the sink now has another size than its screen had.
void GiveBackStalePixels(const std::string& name, PixelSink& sink);

}  // namespace desktop
