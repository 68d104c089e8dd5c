// The watch a program keeps on its desktop: a desktop that ends, or one whose pid a later
// process was given, ends the program at once with one line, whether or not the host gives a
// pidfd to wait on.
#include "platform/host/desktop_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/host/context.h"
#include "platform/host/machine.h"
#include "platform/host/process.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// A named machine whose desktop is a child process of the test that sleeps until killed.
class WatchedDesktop : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    machine_ = host::Machine::Create(name_, host::ScreenConfig(), &error);
    ASSERT_NE(machine_, nullptr) << error;
    desktop_ = fork();
    ASSERT_GE(desktop_, 0);
    if (desktop_ == 0) {
      pause();
      _exit(0);
    }
    machine_->header().desktopPid = desktop_;
    ASSERT_TRUE(
        DesktopHarness::WaitUntil([&] { return host::ProcessStartTime(desktop_) != 0; }, 5s));
    machine_->header().desktopStartTime = host::ProcessStartTime(desktop_);
  }
  void TearDown() override {
    for (const pid_t pid : {desktop_, program_}) {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  }

  // A program in a child process that arms the watch and sleeps for a minute; its standard
  // error goes to errorPath. Without a pidfd (an fd limit reached), it watches by looking.
  void StartProgram(bool pidfd) {
    program_ = fork();
    ASSERT_GE(program_, 0);
    if (program_ != 0) return;
    const int log = open(errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 2);
    host::Context context("/opt/toys/velmora");
    std::string error;
    context.machine = host::Machine::Attach(name_, &error);
    if (context.machine == nullptr) _exit(3);
    // The pidfd is refused while no descriptor is free; the looks in /proc need one later.
    rlimit before = {};
    getrlimit(RLIMIT_NOFILE, &before);
    if (!pidfd) {
      const int lowestFree = dup(0);
      close(lowestFree);
      const rlimit full = {static_cast<rlim_t>(lowestFree), before.rlim_max};
      setrlimit(RLIMIT_NOFILE, &full);
    }
    if (!context.desktop.Arm(context, name_)) _exit(4);
    setrlimit(RLIMIT_NOFILE, &before);
    context.desktop.Sleep(60'000'000);
    _exit(0);  // the sleep outlived the desktop
  }

  TempFolder folder_;
  const std::string name_ = "desktop-watch-test-" + std::to_string(getpid());
  const std::string errorPath_ = (folder_.path() / "stderr").string();
  std::unique_ptr<host::Machine> machine_;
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

TEST_F(WatchedDesktop, ADesktopWhosePidWentToAnotherProcessCannotBeWatched) {
  ++machine_->header().desktopStartTime;
  host::Context context("/opt/toys/velmora");
  std::string error;
  context.machine = host::Machine::Attach(name_, &error);
  ASSERT_NE(context.machine, nullptr) << error;
  EXPECT_FALSE(context.desktop.Arm(context, name_));
  EXPECT_FALSE(context.desktop.armed());
}

class DesktopEndsUnderASleep : public WatchedDesktop, public testing::WithParamInterface<bool> {};

TEST_P(DesktopEndsUnderASleep, TheProgramEndsAtOnceWithOneLine) {
  StartProgram(GetParam());
  // Its first wait after the log is opened is the watched sleep.
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        return access(errorPath_.c_str(), F_OK) == 0 &&
               DesktopHarness::ProcessState(program_) == 'S';
      },
      5s));
  ASSERT_EQ(kill(desktop_, SIGKILL), 0);
  int status = 0;
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] { return waitpid(program_, &status, WNOHANG) == program_; }, 2s))
      << "the program outlived its desktop by 2 s";
  program_ = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFileText(errorPath_), "velmora: desktop '" + name_ + "' (process " +
                                          std::to_string(desktop_) +
                                          ") has ended; ending with it\n");
}

INSTANTIATE_TEST_SUITE_P(Waits, DesktopEndsUnderASleep, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& pidfd) {
                           return std::string(pidfd.param ? "OnAPidfd" : "ByLooking");
                         });

}  // namespace
