// The libraries a program needs, and its entry.
//
// The host's start-up code opens the libraries before it calls ProgramEntry. A library whose
// base is null is not open: the desktop could not be reached, or the user marked it missing.
// The program closes each open library once, with CloseLibrary, before it returns.
#pragma once

struct Library {
  const char* lib_Name = nullptr;
};

extern Library* IntuitionBase;
extern Library* GfxBase;
extern Library* CxBase;
extern Library* IconBase;
extern Library* LayersBase;

void CloseLibrary(Library* library);

// Defined by each program: its whole run. Returns the exit code.
int ProgramEntry();

// Defined by each program: what the start-up code shows for --help and --version, which it
// answers without running the program.
struct ProgramAbout {
  const char* versionTag;  // "$VER: NAME VERSION (DATE) by ..."
  const char* summary;     // what the program does, in one sentence
};
ProgramAbout AboutProgram();
