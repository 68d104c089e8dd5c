// The guards: each gives back what it holds on every way out, and the robust lock guard takes
// a lock over from a holder that died.
#include "platform/host/guards.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "tests/support/temp_folder.h"

namespace host {
namespace {

// Asks for the descriptor flags, which fails with -1 once a number is closed and changes nothing.
// The answer is about the number, not the file: a later open that reuses it would look open again.
bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

TEST(FileDescriptorTest, ClosedAtTheEndUnlessHandedOn) {
  int closed = -1;
  {
    const FileDescriptor fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    closed = fd.get();
  }
  // Nothing is opened between the end of the block and this check, so the number cannot have been
  // given out again.
  EXPECT_FALSE(IsOpen(closed));

  FileDescriptor first(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int number = first.get();
  FileDescriptor second(std::move(first));
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(second.get(), number);
  // After the release no guard owns the number, so it stays open until the next guard below takes
  // it on.
  const int handedOn = second.release();
  EXPECT_FALSE(second.valid());
  EXPECT_TRUE(IsOpen(handedOn));
  FileDescriptor again(handedOn);
  EXPECT_EQ(again.Close(), 0);
  EXPECT_FALSE(IsOpen(handedOn));
  EXPECT_EQ(again.Close(), 0) << "a guard that holds none closes nothing";
}

TEST(ScopeExitTest, RunsUnlessCancelled) {
  int runs = 0;
  {
    // The lambda counts by reference, so a run at the closing brace takes the count from 0 to 1;
    // the cancelled one below leaves it at 1.
    ScopeExit undo([&runs] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  {
    ScopeExit undo([&runs] { ++runs; });
    undo.Cancel();
  }
  EXPECT_EQ(runs, 1);
}

TEST(DirectoryTest, ListsTheEntriesOfAFolderAndNoneOfAMissingOne) {
  TempFolder folder("guards_test");
  ASSERT_TRUE(WriteFileText(folder / "a.info", ""));
  std::vector<std::string> names;
  Directory dir(folder.path().string());
  EXPECT_TRUE(dir.open());
  while (const dirent* entry = dir.Next()) names.push_back(entry->d_name);
  // The system returns folder entries in no set order, so they are sorted before comparing; "."
  // and ".." come through as well.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.info"}));

  Directory missing("/nonexistent-folder");
  EXPECT_FALSE(missing.open());
  EXPECT_EQ(missing.Next(), nullptr);
}

// The machine's two locks, shared with a child process that dies holding both.
TEST(RobustLockGuardTest, TakesOverTheLocksOfAHolderThatDied) {
  std::string error;
  // The process id in the name keeps test runs going on at the same time from sharing one machine.
  std::unique_ptr<Machine> machine =
      Machine::Create("guards-test-" + std::to_string(getpid()), ScreenConfig(), &error);
  ASSERT_NE(machine, nullptr) << error;
  MachineHeader& header = machine->header();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Plain pthread calls are used instead of the guards, and _exit runs no destructors, so the
    // child ends with both locks held.
    pthread_mutex_lock(&header.layerLock);
    pthread_mutex_lock(&header.registryLock);
    _exit(0);
  }
  // Waiting first makes sure the holder is dead before the parent asks for the locks.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);

  alarm(10);  // a lock that is not taken over fails the run instead of hanging it
  { RegistryGuard registry(header); }
  { LayerLockGuard layers(header); }
  { LayerLockGuard layers(header); }
  alarm(0);
  // The layer lock was taken twice above, but the count is 1: the first guard left the lock
  // usable, so the second found an ordinary free one.
  EXPECT_EQ(header.counters.layerTakeovers, 1u) << "only the first taker takes it over";
  EXPECT_EQ(pthread_mutex_trylock(&header.registryLock), 0) << "the guards let the locks go";
  pthread_mutex_unlock(&header.registryLock);
}

TEST(RobustLockGuardDeathTest, TakingALockTwiceStopsWithAMessage) {
  std::unique_ptr<Machine> machine = Machine::CreatePrivate(ScreenConfig());
  // The statement runs in a child process, so its end does not stop the test run; the child's
  // error output must match the text.
  EXPECT_DEATH(
      {
        RegistryGuard outer(machine->header());
        RegistryGuard inner(machine->header());
      },
      "taken twice");
}

}  // namespace
}  // namespace host
