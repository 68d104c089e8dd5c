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

// The desktop runs while it holds its segment's flock: a header that names another process (or
// a later one given its pid) changes nothing, and one that died leaves a segment the next desktop
// clears.
TEST(DesktopMachine, RunsWhileItHoldsItsSegmentWhateverTheHeaderSays) {
  const std::string name = "desktop-process-test-" + std::to_string(getpid());
  std::string error;
  std::unique_ptr<host::Machine> old = host::Machine::Create(name, host::ScreenConfig(), &error);
  ASSERT_NE(old, nullptr) << error;
  EXPECT_NE(desktop::AttachDesktop(name, &error), nullptr) << error;
  for (const int32_t forged : {0, 1, static_cast<int32_t>(getpid()) + 1}) {
    old->header().desktopPid = forged;
    ++old->header().desktopStartTime;
    EXPECT_NE(desktop::AttachDesktop(name, &error), nullptr) << forged << ": " << error;
    EXPECT_EQ(desktop::CreateMachine(name, host::ScreenConfig(), &error), nullptr) << forged;
    EXPECT_NE(error.find("already running"), std::string::npos) << error;
  }
  old.reset();
  EXPECT_EQ(desktop::AttachDesktop(name, &error), nullptr);
}

TEST(DesktopMachine, OneLeftByADesktopThatDiedIsClearedInOneLine) {
  const std::string name = "desktop-process-test-dead-" + std::to_string(getpid());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string ignored;
    const bool made = host::Machine::Create(name, host::ScreenConfig(), &ignored).release();
    _exit(made ? 0 : 1);  // dies holding it: the name stays, the flock goes with the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string error;
  EXPECT_EQ(desktop::AttachDesktop(name, &error), nullptr);
  EXPECT_NE(error.find("ended without clearing up"), std::string::npos) << error;
  std::string cleared;
  std::unique_ptr<host::Machine> fresh =
      desktop::CreateMachine(name, host::ScreenConfig(), &error, &cleared);
  ASSERT_NE(fresh, nullptr) << error;
  EXPECT_NE(cleared.find("cleared desktop '" + name + "'"), std::string::npos) << cleared;
  EXPECT_EQ(cleared.find('\n'), std::string::npos);
  EXPECT_NE(desktop::AttachDesktop(name, &error), nullptr) << error;
}

}  // namespace
