// Velmora's entry, called by the start-up code once the libraries are open.
#include "platform/libraries.h"
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "starfield/velmora.h"

int ProgramEntry() {
  Shell shell(kVelmoraIdentity);
  Velmora velmora(shell);
  return RunProgram(shell, velmora);
}

ProgramAbout AboutProgram() {
  // The tag is held behind one NUL.
  return {kVelmoraIdentity.versionTag + 1,
          "A star field flying towards the viewer across the Workbench screen's backdrop."};
}
