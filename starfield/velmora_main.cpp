// Velmora's entry, called by the start-up code once the libraries are open.
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "starfield/velmora.h"

int ProgramEntry() {
  Shell shell(kVelmoraIdentity);
  Velmora velmora(shell);
  return RunProgram(shell, velmora);
}
