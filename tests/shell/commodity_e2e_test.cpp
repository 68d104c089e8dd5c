// Both programs as commodities on a real headless desktop: a second copy ends both, Disable
// keeps the hotkey from reaching the program until Enable, a hotkey that does not parse ends
// the program with one line naming it, and a copy killed while it holds the layer-info lock leaves
// nothing held.
#include <errno.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kBrokerBound = 10s;
constexpr auto kSettledBound = 10s;
constexpr auto kExitBound = 10s;

struct ProgramCase {
  const char* program;  // the executable
  const char* broker;   // its broker's name
  std::vector<std::string> toolTypes;
  // Tool types under which the program spends much of its time inside the layer-info lock.
  std::vector<std::string> busyToolTypes;
};

const ProgramCase kVelmora = {"velmora", "Velmora", {}, {"MAX_OBJECTS=100000", "CPU_USAGE=100"}};
const ProgramCase kFrissel = {
    "frissel", "Frissel", {"LOOP_WAIT=1"}, {"LOOP_WAIT=0", "FEW_FLAKES=1", "MAX_OBJECTS=20000"}};

void PrintTo(const ProgramCase& programCase, std::ostream* out) {
  *out << programCase.broker;
}

std::string PrintCase(const testing::TestParamInfo<ProgramCase>& info) {
  return info.param.broker;
}

// The names in the first column of `workbench exchange list`.
std::vector<std::string> ListedBrokers(const std::string& listing) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(listing)) names.push_back(Fields(line)[0]);
  return names;
}

class CommodityOnDesktop : public testing::TestWithParam<ProgramCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(desktop.Start({"--size", "320x200"})); }

  std::string Prepare(const std::vector<std::string>& toolTypes, const std::string& folder = "") {
    return desktop.PrepareProgram(GetParam().program, toolTypes, folder);
  }

  // Starts the executable and waits until its broker is active and it has drawn.
  pid_t StartDrawing(const std::string& executable) {
    const pid_t pid = desktop.StartUntilActive(executable, broker(), kBrokerBound);
    if (pid <= 0) return -1;
    EXPECT_TRUE(desktop.WaitForDrawing()) << desktop.ProgramLog(pid);
    return pid;
  }

  bool Listed() {
    for (const std::string& name : ListedBrokers(desktop.Workbench({"exchange", "list"}).out)) {
      if (name == broker()) return true;
    }
    return false;
  }

  std::string OpenRequesters() { return desktop.Workbench({"requester", "list"}).out; }

  const char* broker() const { return GetParam().broker; }

  // Stops the copy at moments of its run until it is caught holding the layer-info lock (the
  // desktop takes it only while it changes windows, and none is changed here), then kills it
  // there. False when no moment was found in bound.
  bool StopInsideTheLayerLock(pid_t pid) {
    pthread_mutex_t* lock = &desktop.machine()->header().layerLock;
    for (int probe = 0; probe < 200; ++probe) {
      if (kill(pid, SIGSTOP) != 0 || !WaitUntilStopped(pid)) return false;
      const int result = pthread_mutex_trylock(lock);
      if (result == EBUSY) return kill(pid, SIGKILL) == 0;
      if (result == 0) pthread_mutex_unlock(lock);
      kill(pid, SIGCONT);
      if (result != 0) {
        ADD_FAILURE() << "the layer-info lock: " << std::strerror(result);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500 + 97 * (probe % 13)));
    }
    return false;
  }

  static bool WaitUntilStopped(pid_t pid) {
    return DesktopHarness::WaitUntil([&] { return DesktopHarness::ProcessState(pid) == 'T'; }, 5s);
  }

  // Kills a copy inside the layer-info lock; true once its death is seen to have left the lock
  // to the next taker (EOWNERDEAD): this test, or the desktop, which takes the lock to clear up
  // after the dead copy. The lock is then left as the desktop would leave it: consistent and
  // free. A copy that could not be caught is killed and another started.
  bool KillInsideTheLayerLock(const std::string& executable, int* attempts) {
    host::MachineHeader& header = desktop.machine()->header();
    pthread_mutex_t* lock = &header.layerLock;
    for (*attempts = 1; *attempts <= 20; ++*attempts) {
      const uint32_t takeovers = header.counters.layerTakeovers.load();
      const pid_t pid = StartDrawing(executable);
      if (pid <= 0 || testing::Test::HasFailure()) return false;
      const bool caught = StopInsideTheLayerLock(pid);
      if (!caught) kill(pid, SIGKILL);
      if (desktop.WaitForExit(pid, kExitBound).has_value() || desktop.lastSignal() != SIGKILL) {
        ADD_FAILURE() << "the copy did not end by the kill";
        return false;
      }
      // The desktop may hold it for a moment while it clears up.
      int result = EBUSY;
      DesktopHarness::WaitUntil([&] { return (result = pthread_mutex_trylock(lock)) != EBUSY; },
                                kSettledBound);
      if (result == EOWNERDEAD) pthread_mutex_consistent(lock);
      if (result == 0 || result == EOWNERDEAD) pthread_mutex_unlock(lock);
      if (result == EOWNERDEAD || (result == 0 && header.counters.layerTakeovers != takeovers)) {
        return true;
      }
      if (result != 0) {
        ADD_FAILURE() << "the layer-info lock is held after the kill: " << std::strerror(result);
        return false;
      }
      EXPECT_FALSE(caught) << "caught inside the lock, yet the lock was not left by a dead owner";
    }
    return false;
  }

  bool NoPenShared() {
    host::MachineHeader& header = desktop.machine()->header();
    host::RegistryGuard guard(header);
    for (const host::PenEntry& entry : header.pens) {
      if (entry.shareCount != 0) return false;
    }
    return true;
  }

  DesktopHarness desktop;
};

TEST_P(CommodityOnDesktop, ASecondCopyEndsBothWithoutARequester) {
  const std::string executable = Prepare(GetParam().toolTypes);
  ASSERT_FALSE(executable.empty());
  const pid_t first = StartDrawing(executable);
  ASSERT_GT(first, 0);

  const pid_t second = desktop.StartProgram(executable);
  ASSERT_GT(second, 0);
  EXPECT_EQ(desktop.WaitForExit(second, kExitBound), std::optional<int>(0))
      << desktop.ProgramLog(second);
  EXPECT_EQ(desktop.WaitForExit(first, kExitBound), std::optional<int>(0))
      << desktop.ProgramLog(first);
  EXPECT_EQ(OpenRequesters(), "");
  EXPECT_EQ(desktop.ProgramLog(second), "");
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return !Listed(); }, kSettledBound));
  EXPECT_TRUE(desktop.ScreenshotsEqual());
}

TEST_P(CommodityOnDesktop, WhileDisabledTheHotkeyDoesNothingUntilEnable) {
  const std::string executable = Prepare(GetParam().toolTypes);
  ASSERT_FALSE(executable.empty());
  const pid_t pid = StartDrawing(executable);
  ASSERT_GT(pid, 0);

  ASSERT_EQ(desktop.Workbench({"exchange", "disable", broker()}).exitCode, 0);
  ASSERT_TRUE(desktop.WaitForCleanScreen());
  ASSERT_TRUE(
      DesktopHarness::WaitUntil([&] { return !desktop.BrokerActive(broker()); }, kSettledBound));

  ASSERT_EQ(desktop.Workbench({"key", "control alt w"}).exitCode, 0);
  // Showing that nothing happens needs a window of time: a program that did receive the hotkey
  // draws within a pass or two (a few ticks), so a second of unchanged screen is ample.
  for (int poll = 0; poll < 5; ++poll) {
    ASSERT_TRUE(desktop.LiveMatchesReference()) << "drawn after poll " << poll;
    ASSERT_FALSE(desktop.BrokerActive(broker()));
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(desktop.ScreenshotsEqual());

  ASSERT_EQ(desktop.Workbench({"exchange", "enable", broker()}).exitCode, 0);
  EXPECT_TRUE(
      DesktopHarness::WaitUntil([&] { return desktop.BrokerActive(broker()); }, kSettledBound));
  ASSERT_TRUE(desktop.WaitForDrawing());
  // The same key press, now that the broker is active, does reach the program.
  ASSERT_EQ(desktop.Workbench({"key", "control alt w"}).exitCode, 0);
  EXPECT_TRUE(desktop.WaitForCleanScreen());
  EXPECT_TRUE(desktop.BrokerActive(broker()));
  EXPECT_TRUE(desktop.Running(pid));
}

TEST_P(CommodityOnDesktop, AHotkeyThatDoesNotParseEndsTheProgramWithOneLineNamingIt) {
  std::vector<std::string> toolTypes = GetParam().toolTypes;
  toolTypes.push_back("CX_POPKEY=control alt nosuchkey");
  const std::string executable = Prepare(toolTypes);
  ASSERT_FALSE(executable.empty());
  const pid_t pid = desktop.StartProgram(executable);
  ASSERT_GT(pid, 0);

  EXPECT_EQ(desktop.WaitForExit(pid, kExitBound), std::optional<int>(0));
  EXPECT_EQ(desktop.ProgramLog(pid),
            std::string(GetParam().program) +
                ": CX_POPKEY \"control alt nosuchkey\" is not a hotkey description; the program "
                "ends\n");
  EXPECT_EQ(OpenRequesters(), "");
  EXPECT_FALSE(desktop.HasBroker(broker()));
  EXPECT_FALSE(Listed());
  EXPECT_TRUE(desktop.ScreenshotsEqual());
}

TEST_P(CommodityOnDesktop, AKillInsideTheLayerLockLeavesNothingHeld) {
  const std::string busy = Prepare(GetParam().busyToolTypes, "busy");
  ASSERT_FALSE(busy.empty());
  int attempts = 0;
  ASSERT_TRUE(KillInsideTheLayerLock(busy, &attempts))
      << "no kill landed inside the lock in " << attempts - 1 << " attempts";

  const std::vector<ListedWindow> windows = desktop.Windows();
  ASSERT_FALSE(windows.empty());
  const std::string id = std::to_string(windows.front().id);
  const CommandResult moved = desktop.Workbench({"window", "move", id, "20", "30"});
  EXPECT_EQ(moved.exitCode, 0) << moved.err;
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return !Listed(); }, kSettledBound));
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return NoPenShared(); }, kSettledBound));
  EXPECT_TRUE(desktop.Running(desktop.desktopPid()));

  const std::string light = Prepare(GetParam().toolTypes, "light");
  ASSERT_FALSE(light.empty());
  EXPECT_GT(desktop.StartUntilActive(light, broker(), kBrokerBound), 0);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CommodityOnDesktop, testing::Values(kVelmora, kFrissel),
                         PrintCase);

}  // namespace
