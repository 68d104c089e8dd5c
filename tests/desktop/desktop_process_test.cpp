// The desktop as others find it: by name, and by a pid with its start time, so that a later
// process given the same pid is not taken for the desktop that made the machine.
#include "desktop/desktop_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/process.h"

namespace {

TEST(ProcessIdentity, APidWithAnotherStartTimeIsAnotherProcess) {
  const int32_t self = static_cast<int32_t>(getpid());
  const uint64_t started = host::ProcessStartTime(self);
  ASSERT_NE(started, 0u);
  EXPECT_TRUE(host::ProcessAlive(self));
  EXPECT_TRUE(host::ProcessAlive(self, started));
  EXPECT_FALSE(host::ProcessAlive(self, started + 1));

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  siginfo_t info = {};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(host::ProcessAlive(child)) << "a zombie has ended";
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(host::ProcessAlive(child));
  EXPECT_EQ(host::ProcessStartTime(child), 0u);
}

TEST(DesktopMachine, OneWhoseDesktopPidWentToAnotherProcessIsLeftBehind) {
  const std::string name = "desktop-process-test-" + std::to_string(getpid());
  std::string error;
  std::unique_ptr<host::Machine> old = host::Machine::Create(name, host::ScreenConfig(), &error);
  ASSERT_NE(old, nullptr) << error;
  EXPECT_NE(desktop::AttachDesktop(name, &error), nullptr) << error;
  EXPECT_EQ(desktop::CreateMachine(name, host::ScreenConfig(), &error), nullptr);
  EXPECT_NE(error.find("already running"), std::string::npos) << error;

  // This process stands for one that was given the dead desktop's pid.
  ++old->header().desktopStartTime;
  EXPECT_EQ(desktop::AttachDesktop(name, &error), nullptr);
  EXPECT_NE(error.find("no desktop named"), std::string::npos) << error;
  std::unique_ptr<host::Machine> fresh = desktop::CreateMachine(name, host::ScreenConfig(), &error);
  ASSERT_NE(fresh, nullptr) << error;
  EXPECT_TRUE(host::DesktopAlive(fresh->header()));
  EXPECT_NE(desktop::AttachDesktop(name, &error), nullptr) << error;
  fresh.reset();
  old.reset();
}

}  // namespace
