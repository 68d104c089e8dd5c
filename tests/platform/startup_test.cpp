// The start-up code, through a small program linked with it: with no desktop of the name it
// says so in one line and opens nothing; with one, it opens every library but the missing ones
// and gives its process slot back at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/machine.h"

extern char** environ;

namespace {

struct ProbeRun {
  int status = -1;  // exit code, or -1 when it did not exit by itself
  pid_t pid = 0;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs the probe with WORKBENCH and WORKBENCH_MISSING as given (empty: unset), killing it when
// it has not ended within a few seconds.
ProbeRun RunProbe(const std::string& workbench, const std::string& missing) {
  const std::string stem = "/tmp/startup-probe-" + std::to_string(getpid());
  const std::string outPath = stem + ".out";
  const std::string errPath = stem + ".err";
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (text.rfind("WORKBENCH=", 0) != 0 && text.rfind("WORKBENCH_MISSING=", 0) != 0) {
      variables.push_back(text);
    }
  }
  if (!workbench.empty()) variables.push_back("WORKBENCH=" + workbench);
  if (!missing.empty()) variables.push_back("WORKBENCH_MISSING=" + missing);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  const std::string probe = std::string(WORKBENCH_BIN_DIR) + "/startup_probe";

  ProbeRun run;
  run.pid = fork();
  if (run.pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    char* argv[] = {const_cast<char*>(probe.c_str()), nullptr};
    execve(probe.c_str(), argv, environment.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(run.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(run.pid, SIGKILL);
      waitpid(run.pid, &status, 0);
      ADD_FAILURE() << "the probe did not end in time";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return run;
}

TEST(StartupTest, WithoutTheDesktopOneLineSaysWhichAndNothingOpens) {
  const std::string name = "no-such-desktop-" + std::to_string(getpid());
  const ProbeRun run = RunProbe(name, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "startup_probe: no desktop named '" + name +
                         "' is running (set WORKBENCH to choose one)\n");
  EXPECT_EQ(run.out,
            "task=startup_probe\n"
            "intuition=0 graphics=0 commodities=0 icon=0 layers=0 timer=1\n"
            "registered=0\n");
}

TEST(StartupTest, WithTheDesktopAllButTheMissingOpen) {
  const std::string name = "startup-test-" + std::to_string(getpid());
  std::string error;
  std::unique_ptr<host::Machine> machine = host::Machine::Create(name, {}, &error);
  ASSERT_NE(machine, nullptr) << error;

  const ProbeRun run = RunProbe(name, "layers.library");
  EXPECT_EQ(run.status, 0);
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

  const ProbeRun run = RunProbe(name, "timer.device,intuition.libary");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "startup_probe: WORKBENCH_MISSING names no service of this system: "
            "'intuition.libary'\n");
  EXPECT_EQ(run.out,
            "task=startup_probe\n"
            "intuition=1 graphics=1 commodities=1 icon=1 layers=1 timer=0\n"
            "registered=1\n");
}

}  // namespace
