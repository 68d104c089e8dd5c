// The icons the build makes give each program a hotkey of its own: on one headless desktop with
// both build programs running beside their icons, each hotkey switches its own program off and
// on and never the other. A program holds its pens exactly while its animation is on, which is
// what the test watches.
#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 10s;

struct Running {
  const char* broker;
  const char* hotkey;  // the one its build icon sets
  pid_t pid = -1;
};

class BuildIconHotkeys : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
    for (Running* program : {&velmora, &frissel}) {
      const std::string executable = DesktopHarness::BinDir() + "/" + Lower(program->broker);
      program->pid = desktop.StartProgram(executable);
      ASSERT_GT(program->pid, 0);
      ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return On(*program); }, kBound))
          << desktop.ProgramLog(program->pid);
    }
  }

  static std::string Lower(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }

  bool On(const Running& program) {
    return desktop.BrokerActive(program.broker) && desktop.HeldPenShares(program.pid) > 0;
  }

  // Presses the hotkey, waits until its program has switched, and shows that the other one
  // stays as it was over a few of its passes.
  void PressAndExpect(const Running& pressed, bool pressedOn, const Running& other) {
    ASSERT_EQ(desktop.Workbench({"key", pressed.hotkey}).exitCode, 0);
    ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return On(pressed) == pressedOn; }, kBound))
        << pressed.broker << " did not switch on " << pressed.hotkey;
    for (int poll = 0; poll < 5; ++poll) {
      ASSERT_TRUE(On(other)) << other.broker << " switched on " << pressed.hotkey;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(desktop.BrokerActive(pressed.broker));
  }

  DesktopHarness desktop;
  Running velmora{"Velmora", "control alt s"};
  Running frissel{"Frissel", "control alt f"};
};

TEST_F(BuildIconHotkeys, EachHotkeySwitchesOnlyItsOwnProgram) {
  PressAndExpect(velmora, false, frissel);
  PressAndExpect(velmora, true, frissel);
  PressAndExpect(frissel, false, velmora);
  PressAndExpect(frissel, true, velmora);
}

}  // namespace
