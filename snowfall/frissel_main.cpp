// Frissel's entry, called by the start-up code once the libraries are open.
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "snowfall/frissel.h"

int ProgramEntry() {
  Shell shell(kFrisselIdentity);
  Frissel frissel(shell);
  return RunProgram(shell, frissel);
}
