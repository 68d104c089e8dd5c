// Frissel's entry, called by the start-up code once the libraries are open.
#include "platform/libraries.h"
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "snowfall/frissel.h"

int ProgramEntry() {
  Shell shell(kFrisselIdentity);
  Frissel frissel(shell);
  return RunProgram(shell, frissel);
}

ProgramAbout AboutProgram() {
  // The tag is held behind one NUL.
  return {kFrisselIdentity.versionTag + 1,
          "Snow that falls on the Workbench screen, drifts in the wind, settles on windows and "
          "melts."};
}
