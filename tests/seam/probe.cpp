// Compiled only by the seam tests, as a program file would be: the declarations and the program
// folders are found, and the host's header SEAM_PROBE_HEADER must not be.
#include "platform/exec.h"
#include "shell/lifecycle.h"
#include SEAM_PROBE_HEADER
