// The end-to-end harness: a real desktop, run headless under a WORKBENCH name of its own, with
// the programs and tools a test starts against it. Everything the harness starts is ended and
// reaped when it goes out of scope, also when the test fails; its work folder is removed.
//
//   DesktopHarness desktop;
//   ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
//   const std::string velmora = desktop.PrepareProgram("velmora", {"STARS=50"});
//   const pid_t pid = desktop.StartProgram(velmora);
//   ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return desktop.HasBroker("Velmora"); }, 10s));
//   EXPECT_EQ(desktop.Workbench({"exchange", "disable", "Velmora"}).exitCode, 0);
//   auto live = desktop.Screenshot(), reference = desktop.Screenshot(true);
//   EXPECT_TRUE(LiveEqualsReference(live, reference));
//
// Waits are bounded polls, never fixed sleeps.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/screen/image_files.h"
#include "desktop/screen/scene.h"
#include "platform/host/machine.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_folder.h"

// One line of `workbench window list`: where the window stands on the screen, its id and title.
struct ListedWindow : desktop::Rect {
  int id = 0;
  std::string title;
};

// A tool's listing read as lines, and a line as its tab-separated fields.
std::vector<std::string> Lines(const std::string& text);
std::vector<std::string> Fields(const std::string& line);

// The windows of a `workbench window list` text, front to back. A line that does not read as
// one adds a test failure and is left out.
std::vector<ListedWindow> ParseWindowList(const std::string& text);

class DesktopHarness {
 public:
  struct StartOptions {
    bool headless = true;                  // false: `run` opens its window (set DISPLAY in env)
    std::vector<std::string> environment;  // extra "NAME=VALUE" entries for the desktop
    std::chrono::milliseconds bound{15000};
  };

  // A unique instance name and a fresh work folder; nothing is started yet.
  DesktopHarness();
  ~DesktopHarness();
  DesktopHarness(const DesktopHarness&) = delete;
  DesktopHarness& operator=(const DesktopHarness&) = delete;

  const std::string& name() const { return name_; }        // the WORKBENCH value
  const std::string& workDir() const { return workDir_; }  // removed at the end
  // Where the build put workbench, velmora, frissel and their icons.
  static std::string BinDir();

  // Starts `workbench run --headless runArgs...` and waits until its screen is drawn.
  testing::AssertionResult Start(const std::vector<std::string>& runArgs = {});
  testing::AssertionResult Start(const std::vector<std::string>& runArgs,
                                 const StartOptions& options);
  pid_t desktopPid() const { return desktopPid_; }
  // What the desktop wrote to stdout and stderr so far.
  std::string DesktopLog() const;
  // The running desktop's machine, attached by this process (null before Start).
  host::Machine* machine() { return machine_.get(); }

  // Runs `workbench args...` against this desktop to its end, or kills it after bound.
  CommandResult Workbench(const std::vector<std::string>& args,
                          std::chrono::milliseconds bound = std::chrono::seconds(30));
  // Runs any command with WORKBENCH set, likewise; with options, WORKBENCH is added to theirs.
  CommandResult Run(const std::vector<std::string>& argv,
                    std::chrono::milliseconds bound = std::chrono::seconds(30));
  CommandResult Run(const std::vector<std::string>& argv, CommandOptions options);

  // `workbench window list` on this desktop, read; a failed command adds a test failure.
  std::vector<ListedWindow> Windows();

  // A program of its own: workDir()/folder/program, a hard link (or copy) of BinDir()/program,
  // with program.info beside it holding toolTypes as given (made with `workbench icon create`;
  // no icon when toolTypes is empty). folder defaults to the program's name. Returns the
  // executable's path, or "" after adding a test failure.
  std::string PrepareProgram(const std::string& program, const std::vector<std::string>& toolTypes,
                             const std::string& folder = "");
  // Starts an executable with WORKBENCH set (and environment's extra "NAME=VALUE" entries), in
  // a process group of its own; its output goes to workDir()/NAME-PID.log. -1 on failure.
  pid_t StartProgram(const std::string& executable,
                     const std::vector<std::string>& environment = {});
  // StartProgram, then waits within bound until the broker of that name is active: the pid, or
  // -1 after adding a test failure that shows the program's log. An empty executable (a
  // PrepareProgram that failed) starts nothing.
  pid_t StartUntilActive(const std::string& executable, const std::string& brokerName,
                         std::chrono::milliseconds bound = std::chrono::seconds(10));
  // Waits up to bound for a process from StartProgram to end: its exit code, or nullopt while it
  // still runs (or when a signal ended it: see lastSignal()).
  std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds bound);
  int lastSignal() const { return lastSignal_; }
  bool Running(pid_t pid);
  // What a process from StartProgram wrote.
  std::string ProgramLog(pid_t pid) const;

  // The live screen, or the reference, through `workbench screenshot`; empty after adding a test
  // failure.
  desktop::PenPicture Screenshot(bool reference = false);
  // The live screen and the reference, both through `workbench screenshot`: equal pixel for
  // pixel, or the first few points where they differ.
  testing::AssertionResult ScreenshotsEqual();
  // Reads the machine: whether a broker of that name exists, and whether it is active.
  bool HasBroker(const std::string& brokerName);
  bool BrokerActive(const std::string& brokerName);
  // The pen shares a process holds, summed over every pen (0 when it has no slot): a program
  // holds its pens exactly while its animation is on.
  int HeldPenShares(pid_t pid);

  // Whether the live bitmap equals the reference at this moment, read straight from the machine.
  bool LiveMatchesReference();
  // Waits, within bound, until a program has drawn (live differs from the reference), or until
  // the screen is clean again (live equals it).
  bool WaitForDrawing(std::chrono::milliseconds bound = std::chrono::seconds(15));
  bool WaitForCleanScreen(std::chrono::milliseconds bound = std::chrono::seconds(10));

  // Lets go of this process's view of the machine, then cuts the segment to size bytes as
  // another process would (CutSegment): nothing here reads the machine afterwards, since an
  // attached process that reads past the cut ends. False when it could not be cut.
  bool CutMachine(size_t size);

  // `workbench quit`, then waits for the desktop to end and its machine to be gone.
  testing::AssertionResult Quit();
  // Whether the machine of this desktop's name is there: a desktop that ended removed it.
  bool MachineExists() const;

  // The state letter of /proc/PID/stat ('R', 'S', 'T' stopped, 'Z' ended, ...), or 0.
  static char ProcessState(pid_t pid);

  // Polls condition every 20 ms until it holds or bound passes; its last value.
  static bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);

 private:
  struct Started {
    ChildProcess process;
    std::string log;
  };
  std::vector<std::string> OwnEnvironment() const;
  pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const std::string& logPath);
  Started* Find(pid_t pid);

  std::string name_;
  TempFolder folder_{"workbench-e2e"};
  std::string workDir_ = folder_.path().string();
  pid_t desktopPid_ = -1;
  std::string desktopLog_;
  std::unique_ptr<host::Machine> machine_;
  std::vector<Started> processes_;  // the desktop first, when started
  int lastSignal_ = 0;
  int screenshots_ = 0;
};

// Pixel for pixel equality of two pictures, naming the first few differing points.
testing::AssertionResult LiveEqualsReference(const desktop::PenPicture& live,
                                             const desktop::PenPicture& reference);
// Every pixel where live differs from reference lies where the reference shows backgroundPen:
// the programs drew on the backdrop only.
testing::AssertionResult ChangesOnlyOnBackground(const desktop::PenPicture& live,
                                                 const desktop::PenPicture& reference,
                                                 uint8_t backgroundPen = 0);
// The number of pixels where the two pictures differ.
size_t CountDifferences(const desktop::PenPicture& a, const desktop::PenPicture& b);
