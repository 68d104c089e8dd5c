// The start-up code, through a small program linked with it: with no desktop of the name it
// says so in one line and ends with exit code 1 before the program starts; with one, it opens every
// library but the missing ones and gives its process slot back at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/host/machine.h"
#include "tests/support/process_runner.h"

namespace {

// Runs the probe with WORKBENCH and WORKBENCH_MISSING as given (empty: unset).
CommandResult RunProbe(const std::string& workbench, const std::string& missing) {
  CommandOptions options;
  options.unset = {"WORKBENCH", "WORKBENCH_MISSING"};
  if (!workbench.empty()) options.environment.push_back("WORKBENCH=" + workbench);
  if (!missing.empty()) options.environment.push_back("WORKBENCH_MISSING=" + missing);
  options.bound = std::chrono::seconds(10);
  return RunCommand({std::string(WORKBENCH_BIN_DIR) + "/startup_probe"}, options);
}

TEST(StartupTest, WithoutTheDesktopOneLineSaysWhichAndItEndsWithExitCodeOne) {
  const std::string name = "no-such-desktop-" + std::to_string(getpid());
  const CommandResult run = RunProbe(name, "");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "startup_probe: no desktop named '" + name +
                         "' is running (set WORKBENCH to choose one)\n");
  EXPECT_EQ(run.out, "") << "the program ran";
}

TEST(StartupTest, WithTheDesktopAllButTheMissingOpen) {
  const std::string name = "startup-test-" + std::to_string(getpid());
  std::string error;
  std::unique_ptr<host::Machine> machine = host::Machine::Create(name, {}, &error);
  ASSERT_NE(machine, nullptr) << error;

  const CommandResult run = RunProbe(name, "layers.library");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "task=startup_probe\n"
            "intuition=1 graphics=1 commodities=1 icon=1 layers=0 timer=1\n"
            "registered=1\n");
  for (const host::ProcessSlot& slot : machine->header().processes) {
    EXPECT_NE(slot.pid, run.pid) << "the probe left its process slot behind";
  }
}

TEST(StartupTest, MissingTimerAndUnknownNamesAreTold) {
  const std::string name = "startup-test-" + std::to_string(getpid());
  std::string error;
  std::unique_ptr<host::Machine> machine = host::Machine::Create(name, {}, &error);
  ASSERT_NE(machine, nullptr) << error;

  const CommandResult run = RunProbe(name, "timer.device,intuition.libary");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "startup_probe: WORKBENCH_MISSING names no service of this system: "
            "'intuition.libary'\n");
  EXPECT_EQ(run.out,
            "task=startup_probe\n"
            "intuition=1 graphics=1 commodities=1 icon=1 layers=1 timer=0\n"
            "registered=1\n");
}

}  // namespace
