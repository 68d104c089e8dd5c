// The desktop's watch over the processes its machine's tables name: an end is seen at once, a
// process that only shares a pid with the named one is taken for ended, and what leaves the
// tables is no longer watched.
#include "desktop/process_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/host/process.h"

namespace {

class ProcessWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    machine_ = host::Machine::Create("watch-test-" + std::to_string(getpid()), host::ScreenConfig(),
                                     &error);
    ASSERT_NE(machine_, nullptr) << error;
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  // A child that sleeps until killed.
  pid_t StartChild() {
    child_ = fork();
    if (child_ == 0) {
      pause();
      _exit(0);
    }
    return child_;
  }
  void EndChild(bool reap) {
    kill(child_, SIGKILL);
    if (reap) {
      waitpid(child_, nullptr, 0);
      child_ = -1;
    } else {
      siginfo_t info{};  // ended, left a zombie
      waitid(P_PID, child_, &info, WEXITED | WNOWAIT);
    }
  }
  host::MachineHeader& header() { return machine_->header(); }

  std::unique_ptr<host::Machine> machine_;
  desktop::ProcessWatch watch_;
  pid_t child_ = -1;
};

TEST_F(ProcessWatchTest, AnEndIsSeenWhetherOrNotTheProcessWasReaped) {
  for (const bool reap : {false, true}) {
    const pid_t pid = StartChild();
    host::ProcessSlot& slot = header().processes[1];
    slot.pid = pid;
    slot.startTime = host::ProcessStartTime(pid);
    EXPECT_FALSE(watch_.AnyEnded(*machine_));
    EXPECT_FALSE(watch_.AnyEnded(*machine_)) << "looked at again, through its pidfd";
    EndChild(reap);
    EXPECT_TRUE(watch_.AnyEnded(*machine_)) << (reap ? "reaped" : "a zombie");
    EXPECT_TRUE(watch_.AnyEnded(*machine_)) << "until its slot is given back";
    slot = host::ProcessSlot{};
    EXPECT_FALSE(watch_.AnyEnded(*machine_));
    if (!reap) EndChild(true);
  }
}

TEST_F(ProcessWatchTest, ALiveProcessOfAnotherStartTimeIsNotTheOneNamed) {
  const pid_t pid = StartChild();
  host::ProcessSlot& slot = header().processes[1];
  slot.pid = pid;
  slot.startTime = host::ProcessStartTime(pid) + 1;  // as if the pid had been given anew
  EXPECT_TRUE(watch_.AnyEnded(*machine_));
}

TEST_F(ProcessWatchTest, ABrokerOrRequesterWhoseOwnerEndedCounts) {
  for (const bool broker : {true, false}) {
    const pid_t pid = StartChild();
    if (broker) {
      header().brokers[0].used = 1;
      header().brokers[0].ownerPid = pid;
    } else {
      header().requesters[0].state = host::RequesterState::Open;
      header().requesters[0].ownerPid = pid;
    }
    EXPECT_FALSE(watch_.AnyEnded(*machine_));
    EndChild(true);
    EXPECT_TRUE(watch_.AnyEnded(*machine_));
    header().brokers[0] = host::BrokerSlot{};
    header().requesters[0] = host::RequesterSlot{};
  }
}

}  // namespace
