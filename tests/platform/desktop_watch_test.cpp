// The watch a program keeps on its desktop: the desktop runs while it holds its segment's flock,
// so a desktop that ends ends the program at once with one line, and no pid written into the
// header (of a process that lives on, or of none) keeps the program alive or ends it early.
#include "platform/host/desktop_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/host/context.h"
#include "platform/host/machine.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/hostile_writer.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// A named machine made by a child process of the test, its desktop, which sleeps until killed.
class WatchedDesktop : public testing::Test {
 protected:
  void SetUp() override {
    desktop_ = fork();
    ASSERT_GE(desktop_, 0);
    if (desktop_ == 0) {
      std::string error;
      const std::unique_ptr<host::Machine> machine =
          host::Machine::Create(name_, host::ScreenConfig(), &error);
      if (machine == nullptr) _exit(3);
      for (;;) pause();
    }
    ASSERT_TRUE(DesktopHarness::WaitUntil(
        [&] {
          std::string error;
          const auto machine = host::Machine::Attach(name_, &error);
          return machine != nullptr && machine->DesktopRuns();
        },
        5s));
  }
  void TearDown() override {
    for (const pid_t pid : {desktop_, program_}) {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    shm_unlink(host::Machine::SegmentName(name_).c_str());
  }

  // A program in a child process that arms the watch and sleeps for a minute; its standard
  // error goes to errorPath.
  void StartProgram() {
    program_ = fork();
    ASSERT_GE(program_, 0);
    if (program_ != 0) return;
    const int log = open(errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 2);
    host::Context context("/opt/toys/velmora");
    std::string error;
    context.machine = host::Machine::Attach(name_, &error);
    if (context.machine == nullptr) _exit(3);
    if (!context.desktop.Arm(context, name_)) _exit(4);
    context.desktop.Sleep(60'000'000);
    _exit(0);  // the sleep outlived the desktop
  }

  // Kills the desktop under the program's sleep: the program's exit code within 2 s, or none.
  std::optional<int> KillDesktopUnderTheSleep() {
    // Its first wait after the log is opened is the watched sleep.
    if (!DesktopHarness::WaitUntil(
            [&] {
              return access(errorPath_.c_str(), F_OK) == 0 &&
                     DesktopHarness::ProcessState(program_) == 'S';
            },
            5s)) {
      return std::nullopt;
    }
    kill(desktop_, SIGKILL);
    int status = 0;
    if (!DesktopHarness::WaitUntil([&] { return waitpid(program_, &status, WNOHANG) == program_; },
                                   2s)) {
      return std::nullopt;
    }
    program_ = -1;
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
  }

  TempFolder folder_;
  const std::string name_ = "desktop-watch-test-" + std::to_string(getpid());
  const std::string errorPath_ = (folder_.path() / "stderr").string();
  pid_t desktop_ = -1;
  pid_t program_ = -1;
};

TEST_F(WatchedDesktop, AWatchOfADesktopThatRunsIsArmed) {
  host::Context context("/opt/toys/velmora");
  std::string error;
  context.machine = host::Machine::Attach(name_, &error);
  ASSERT_NE(context.machine, nullptr) << error;
  EXPECT_TRUE(context.desktop.Arm(context, name_));
  context.desktop.Check();  // returns: the desktop runs
  context.desktop.Sleep(1000);
}

TEST_F(WatchedDesktop, ADesktopThatEndedCannotBeWatched) {
  kill(desktop_, SIGKILL);
  waitpid(desktop_, nullptr, 0);
  desktop_ = -1;
  host::Context context("/opt/toys/velmora");
  std::string error;
  context.machine = host::Machine::Attach(name_, &error);
  ASSERT_NE(context.machine, nullptr) << error;
  EXPECT_FALSE(context.desktop.Arm(context, name_));
  EXPECT_FALSE(context.desktop.armed());
}

TEST_F(WatchedDesktop, TheProgramEndsAtOnceWithOneLine) {
  StartProgram();
  EXPECT_EQ(KillDesktopUnderTheSleep(), 1) << "the program outlived its desktop by 2 s";
  EXPECT_EQ(ReadFileText(errorPath_), "velmora: desktop '" + name_ + "' (process " +
                                          std::to_string(desktop_) +
                                          ") has ended; ending with it\n");
}

// The header names a process that lives on, or none, and no start time: the program still
// ends with the desktop, naming no process.
TEST_F(WatchedDesktop, AForgedDesktopPidNeitherKeepsTheProgramNorEndsIt) {
  for (const int32_t forged : {0, 1}) {
    {
      HostileWriter writer(name_);
      ASSERT_TRUE(writer.valid());
      writer.header().desktopPid = forged;
      writer.header().desktopStartTime = 0;
    }
    if (forged == 0) {
      // With no process named, a program's watch still holds while the desktop runs.
      host::Context context("/opt/toys/velmora");
      std::string error;
      context.machine = host::Machine::Attach(name_, &error);
      ASSERT_NE(context.machine, nullptr) << error;
      EXPECT_TRUE(context.desktop.Arm(context, name_));
      context.desktop.Sleep(150'000);  // more than a slice: it looked, and went on
      continue;
    }
    StartProgram();
    EXPECT_EQ(KillDesktopUnderTheSleep(), 1) << "the program outlived its desktop by 2 s";
    EXPECT_EQ(ReadFileText(errorPath_),
              "velmora: desktop '" + name_ + "' has ended; ending with it\n");
  }
}

// The header names a process that has the segment mapped, as the desktop has, and that process
// ends first: the program looks at the desktop's flock, finds it held, and goes on until the
// desktop itself ends, naming no process then.
TEST_F(WatchedDesktop, TheEndOfAProcessTheHeaderNamesIsNoEndOfTheDesktop) {
  const pid_t lookalike = fork();
  ASSERT_GE(lookalike, 0);
  if (lookalike == 0) {
    const HostileWriter mapped(name_);
    for (;;) pause();
  }
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        HostileWriter writer(name_);
        writer.header().desktopPid = lookalike;
        return ReadFileText("/proc/" + std::to_string(lookalike) + "/maps").find(name_) !=
               std::string::npos;
      },
      5s));
  StartProgram();
  ASSERT_TRUE(
      DesktopHarness::WaitUntil([&] { return DesktopHarness::ProcessState(program_) == 'S'; }, 5s));
  kill(lookalike, SIGKILL);
  waitpid(lookalike, nullptr, 0);
  EXPECT_FALSE(DesktopHarness::WaitUntil(
      [&] { return waitpid(program_, nullptr, WNOHANG) == program_; }, 500ms))
      << "the program ended with the process its header named";
  EXPECT_EQ(KillDesktopUnderTheSleep(), 1) << "the program outlived its desktop by 2 s";
  EXPECT_EQ(ReadFileText(errorPath_),
            "velmora: desktop '" + name_ + "' has ended; ending with it\n");
}

}  // namespace
