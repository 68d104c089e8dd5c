// What tests/support holds, and which piece a test wants. Every test binary links test_support;
// include this header for all of it, or the header of the one piece a test uses.
//
//   process_runner.h   RunCommand: a program run to its end from an argument vector (no shell),
//                      with extra environment, optional input and a time bound; output, errors
//                      and exit status come back, an overrun is killed and fails the test.
//                      ChildProcess: a program that runs beside the test (a server, a desktop),
//                      ended with its process group when the test is done.
//   temp_folder.h      TempFolder: a fresh folder per test, removed with what it holds;
//                      ReadFileText and WriteFileText for whole files.
//   desktop_harness.h  DesktopHarness: the real desktop headless under a name of its own, the
//                      programs and `workbench` commands run against it, screenshots, bounded
//                      waits (WaitUntil, never fixed sleeps). Also the readers of the tools'
//                      listings (Lines, Fields, ParseWindowList) and the picture comparisons
//                      (LiveEqualsReference, ChangesOnlyOnBackground, CountDifferences).
//   hostile_writer.h   HostileWriter: a desktop's segment mapped raw and written at will, as a
//                      stray pointer would; StoppedHolder: a process stopped holding its
//                      registry lock.
//   scripted_draws.h   ScriptedDraws: random draws a case scripts, failing when the code takes
//                      more than the script holds.
//   disk_object.h      IconPointer: an icon from GetDiskObject, freed when it goes out of scope.
//   scoped_variable.h  ScopedVariable: an environment variable set for one scope.
//   virtual_display.h  VirtualDisplay: an X server (Xvfb) of the test's own on a free display
//                      number; ReadXwd and the picture comparisons for what `xwd` takes of it.
//   root_desktop.h     (library root_test_support) Client, an X client making windows, and the
//                      RootDesktop fixture: `run --root` on a virtual display with a pattern.
//
// baseline_walks.h, a library of its own (baseline_walks), keeps the drawing walks as they were
// before tuning, for the benchmarks' baseline and the tests that hold the tuned code to them.
#pragma once

#include "tests/support/desktop_harness.h"
#include "tests/support/disk_object.h"
#include "tests/support/hostile_writer.h"
#include "tests/support/process_runner.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/scripted_draws.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_display.h"
