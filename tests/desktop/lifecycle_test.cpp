// The desktop and its programs live and die together, and the screen heals: however the desktop
// ends, no program of it stays; a program killed while it draws leaves no pixel behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <thread>

#include "desktop/desktop_process.h"
#include "tests/support/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

// The owners of the brokers of the machine: the programs that run on it.
std::vector<pid_t> BrokerOwners(host::MachineHeader& header) {
  std::vector<pid_t> owners;
  host::RegistryGuard guard(header);
  for (const host::BrokerSlot& slot : header.brokers) {
    if (slot.used) owners.push_back(slot.ownerPid);
  }
  return owners;
}

// Whether nobody holds the lock at this moment (one whose holder died counts as free).
bool Free(pthread_mutex_t* lock) {
  const int result = pthread_mutex_trylock(lock);
  if (result == EOWNERDEAD) pthread_mutex_consistent(lock);
  if (result != 0 && result != EOWNERDEAD) return false;
  pthread_mutex_unlock(lock);
  return true;
}

class DesktopEnding : public testing::TestWithParam<int> {};

TEST_P(DesktopEnding, TheSignalEndsTheDesktopItsProgramsAndItsMachine) {
  DesktopHarness desktop;
  ASSERT_TRUE(
      desktop.Start({"--size", "320x200", "--startup", DesktopHarness::BinDir() + "/startup"}));
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] { return desktop.HasBroker("Velmora") && desktop.HasBroker("Frissel"); }, 10s))
      << desktop.DesktopLog();
  const std::vector<pid_t> programs = BrokerOwners(desktop.machine()->header());
  ASSERT_EQ(programs.size(), 2u);

  ASSERT_EQ(kill(desktop.desktopPid(), GetParam()), 0);
  EXPECT_EQ(desktop.WaitForExit(desktop.desktopPid(), 15s), std::optional<int>(0))
      << "signal " << desktop.lastSignal() << "; " << desktop.DesktopLog();
  EXPECT_FALSE(desktop.MachineExists());
  for (const pid_t pid : programs) {
    EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return !desktop::ProcessRuns(pid); }, 5s)) << pid;
  }
  EXPECT_EQ(desktop.DesktopLog().find("did not end on Kill"), std::string::npos)
      << desktop.DesktopLog();
}

INSTANTIATE_TEST_SUITE_P(Signals, DesktopEnding, testing::Values(SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int>& signal) {
                           return std::string(sigabbrev_np(signal.param));
                         });

// How the two programs are set when their desktop dies under them.
struct DeathCase {
  const char* name;
  std::vector<std::string> velmora;  // tool types
  std::vector<std::string> frissel;
};

// name       Velmora's tool types     Frissel's tool types
const DeathCase kDeaths[] = {
    {"Drawing", {}, {"LOOP_WAIT=1"}},
    {"InLongSleeps", {"INITIAL_DELAY=255"}, {"LOOP_WAIT=255"}},  // 5.1 s a sleep
    {"SlowFramesAndNoSleep", {"FRAMES=1"}, {"LOOP_WAIT=0"}},
};

void PrintTo(const DeathCase& death, std::ostream* out) {
  *out << death.name;
}

class DesktopDeath : public testing::TestWithParam<DeathCase> {};

testing::AssertionResult EndedWithItsDesktop(DesktopHarness& desktop, pid_t pid,
                                             std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  const std::optional<int> exitCode = desktop.WaitForExit(pid, std::max(left, 0ms));
  const std::string log = desktop.ProgramLog(pid);
  if (!exitCode) {
    return testing::AssertionFailure() << "still running 2 s after its desktop died, or killed by "
                                       << desktop.lastSignal() << "; " << log;
  }
  if (*exitCode == 0) return testing::AssertionFailure() << "exit code 0; " << log;
  if (std::count(log.begin(), log.end(), '\n') != 1 ||
      log.find(desktop.name()) == std::string::npos) {
    return testing::AssertionFailure() << "not one line naming the desktop: '" << log << "'";
  }
  return testing::AssertionSuccess();
}

TEST_P(DesktopDeath, SigkillOfTheDesktopEndsBothProgramsWithinTwoSeconds) {
  DesktopHarness desktop;
  ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
  const pid_t velmora = desktop.StartProgram(desktop.PrepareProgram("velmora", GetParam().velmora));
  const pid_t frissel = desktop.StartProgram(desktop.PrepareProgram("frissel", GetParam().frissel));
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] { return desktop.HasBroker("Velmora") && desktop.HasBroker("Frissel"); }, 10s))
      << desktop.ProgramLog(velmora) << desktop.ProgramLog(frissel);

  ASSERT_EQ(kill(desktop.desktopPid(), SIGKILL), 0);
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  EXPECT_TRUE(EndedWithItsDesktop(desktop, velmora, deadline));
  EXPECT_TRUE(EndedWithItsDesktop(desktop, frissel, deadline));

  // A program started on the machine the dead desktop left behind finds no desktop there.
  const pid_t late = desktop.StartProgram(desktop.PrepareProgram("velmora", {}, "late"));
  EXPECT_EQ(desktop.WaitForExit(late, 10s), std::optional<int>(1));
  EXPECT_NE(desktop.ProgramLog(late).find("no desktop named"), std::string::npos)
      << desktop.ProgramLog(late);
}

INSTANTIATE_TEST_SUITE_P(Settings, DesktopDeath, testing::ValuesIn(kDeaths),
                         [](const testing::TestParamInfo<DeathCase>& death) {
                           return std::string(death.param.name);
                         });

TEST(DesktopDeathTest, AProgramWaitingInItsRequesterEndsWithTheDesktop) {
  DesktopHarness desktop;
  ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
  const pid_t velmora = desktop.StartProgram(desktop.PrepareProgram("velmora", {}),
                                             {"WORKBENCH_MISSING=layers.library"});
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        return !desktop.Workbench({"requester", "list"}).out.empty();
      },
      10s))
      << desktop.ProgramLog(velmora);
  ASSERT_EQ(kill(desktop.desktopPid(), SIGKILL), 0);
  EXPECT_TRUE(EndedWithItsDesktop(desktop, velmora, std::chrono::steady_clock::now() + 2s));
}

// Both programs on one desktop, killed in turn at random moments of their drawing.
class ScreenHealing : public testing::Test {
 protected:
  struct Program {
    std::string executable;
    const char* broker;
    pid_t pid = -1;
  };

  void SetUp() override {
    ASSERT_TRUE(desktop_.Start({"--size", "320x200"}));
    programs_[0] = {desktop_.PrepareProgram("velmora", {}), "Velmora"};
    programs_[1] = {desktop_.PrepareProgram("frissel", {"LOOP_WAIT=1"}), "Frissel"};
    for (const Program& program : programs_) ASSERT_FALSE(program.executable.empty());
  }

  host::MachineHeader& header() { return desktop_.machine()->header(); }

  // The process's slot in the machine, copied; its pid is 0 once the desktop reclaimed it.
  host::ProcessSlot Slot(pid_t pid) {
    host::RegistryGuard guard(header());
    for (const host::ProcessSlot& slot : header().processes) {
      if (slot.pid == pid) return slot;
    }
    return {};
  }

  // Starts the program and waits until it draws in pens of its own.
  testing::AssertionResult StartDrawing(Program& program) {
    program.pid = desktop_.StartProgram(program.executable);
    const bool drawing = DesktopHarness::WaitUntil(
        [&] {
          if (!desktop_.BrokerActive(program.broker)) return false;
          const host::ProcessSlot slot = Slot(program.pid);
          const size_t size = static_cast<size_t>(desktop_.machine()->width()) *
                              static_cast<size_t>(desktop_.machine()->height());
          for (size_t i = 0; i < size; ++i) {
            if (slot.penShares[desktop_.machine()->live()[i]] != 0) return true;
          }
          return false;
        },
        10s);
    if (drawing) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << program.broker << " did not draw: " << desktop_.ProgramLog(program.pid);
  }

  // Stops the process at a moment it holds neither of the machine's locks, so that the desktop
  // can go on without it.
  testing::AssertionResult StopOutsideTheLocks(pid_t pid) {
    for (int attempt = 0; attempt < 500; ++attempt) {
      if (kill(pid, SIGSTOP) != 0 ||
          !DesktopHarness::WaitUntil([&] { return DesktopHarness::ProcessState(pid) == 'T'; },
                                     5s)) {
        return testing::AssertionFailure() << "process " << pid << " did not stop";
      }
      if (Free(&header().layerLock) && Free(&header().registryLock)) {
        return testing::AssertionSuccess();
      }
      kill(pid, SIGCONT);
      std::this_thread::sleep_for(std::chrono::microseconds(300 + 71 * (attempt % 11)));
    }
    return testing::AssertionFailure() << "process " << pid << " was always inside a lock";
  }

  DesktopHarness desktop_;
  std::array<Program, 2> programs_;
};

// Each round kills one program at a random moment of its drawing while the other, stopped,
// looks on: once the desktop has reclaimed the dead one, every pixel that differs from the
// reference is in a pen the survivor holds, and every pixel the survivor had drawn is still
// there.
TEST_F(ScreenHealing, AKilledProgramLeavesNoPixelAndTheSurvivorKeepsItsOwn) {
  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (Program& program : programs_) ASSERT_TRUE(StartDrawing(program));
  const int width = desktop_.machine()->width();
  const size_t size = static_cast<size_t>(width) * desktop_.machine()->height();
  const uint8_t* live = desktop_.machine()->live();
  const uint8_t* reference = desktop_.machine()->reference();
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Program& victim = programs_[random() % 2];
    Program& survivor = &victim == &programs_[0] ? programs_[1] : programs_[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 250));
    ASSERT_TRUE(StopOutsideTheLocks(survivor.pid));
    const host::ProcessSlot survivorSlot = Slot(survivor.pid);
    const std::vector<uint8_t> before(live, live + size);
    ASSERT_EQ(kill(victim.pid, SIGKILL), 0);
    desktop_.WaitForExit(victim.pid, 5s);
    ASSERT_EQ(desktop_.lastSignal(), SIGKILL);
    ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return Slot(victim.pid).pid == 0; }, 5s))
        << "the desktop did not reclaim " << victim.broker;
    int left = 0, lost = 0;
    for (size_t i = 0; i < size; ++i) {
      const bool survivors = survivorSlot.penShares[before[i]] != 0;
      if (live[i] != reference[i] && survivorSlot.penShares[live[i]] == 0 && left++ < 3) {
        ADD_FAILURE() << victim.broker << " left pen " << int(live[i]) << " at " << i % width << ","
                      << i / width;
      }
      if (survivors && live[i] != before[i] && lost++ < 3) {
        ADD_FAILURE() << survivor.broker << " lost its pen " << int(before[i]) << " at "
                      << i % width << "," << i / width;
      }
    }
    ASSERT_EQ(left + lost, 0);
    kill(survivor.pid, SIGCONT);
    ASSERT_TRUE(StartDrawing(victim));
  }
  for (Program& program : programs_) kill(program.pid, SIGKILL);
  EXPECT_TRUE(desktop_.WaitForCleanScreen(5s));
}

// A program stopped while it holds the layer-info lock: the desktop's redraws give up after
// their bound and say who holds the lock, and the tools answer in one line instead of hanging.
TEST(StoppedLockHolder, WindowMoveAnswersInOneLineNamingTheHolder) {
  DesktopHarness desktop;
  ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
  host::MachineHeader& header = desktop.machine()->header();
  // Most of its time inside the lock, so that a stop often lands there.
  const pid_t frissel = desktop.StartUntilActive(
      desktop.PrepareProgram("frissel", {"LOOP_WAIT=0", "MAX_OBJECTS=20000"}), "Frissel");
  ASSERT_GT(frissel, 0);
  bool inside = false;
  for (int attempt = 0; attempt < 500 && !inside; ++attempt) {
    ASSERT_EQ(kill(frissel, SIGSTOP), 0);
    ASSERT_TRUE(DesktopHarness::WaitUntil(
        [&] { return DesktopHarness::ProcessState(frissel) == 'T'; }, 5s));
    inside = header.layerHolder.load() == frissel && !Free(&header.layerLock);
    if (!inside) {
      kill(frissel, SIGCONT);
      std::this_thread::sleep_for(std::chrono::microseconds(200 + 37 * (attempt % 7)));
    }
  }
  ASSERT_TRUE(inside) << "Frissel was never stopped inside the layer-info lock";

  const std::string holder = "process " + std::to_string(frissel) + " (frissel)";
  for (int move = 0; move < 2; ++move) {
    const CommandResult moved = desktop.Workbench({"window", "move", "1", "20", "30"}, 10s);
    EXPECT_EQ(moved.exitCode, 1) << moved.err;
    EXPECT_EQ(std::count(moved.err.begin(), moved.err.end(), '\n'), 1) << moved.err;
    EXPECT_NE(moved.err.find(holder), std::string::npos) << moved.err;
  }
  EXPECT_EQ(desktop.Workbench({"window", "list"}, 10s).exitCode, 0);
  const CommandResult shot =
      desktop.Workbench({"screenshot", desktop.workDir() + "/locked.png"}, 10s);
  EXPECT_EQ(shot.exitCode, 1);
  EXPECT_NE(shot.err.find(holder), std::string::npos) << shot.err;
  const std::string log = desktop.DesktopLog();
  size_t said = 0;
  for (size_t at = log.find(holder); at != std::string::npos; at = log.find(holder, at + 1)) ++said;
  EXPECT_EQ(said, 1u) << "the desktop says once who holds the lock: " << log;

  // Once it goes on, the window moves again.
  ASSERT_EQ(kill(frissel, SIGCONT), 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        return desktop.Workbench({"window", "move", "1", "20", "30"}, 10s).exitCode == 0;
      },
      10s));
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        const std::vector<ListedWindow> windows = desktop.Windows();
        return !windows.empty() && windows.front().x == 20 && windows.front().y == 30;
      },
      5s));
}

}  // namespace
