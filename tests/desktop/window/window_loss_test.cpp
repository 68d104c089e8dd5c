// The desktop's window lost: closed by the window manager, destroyed by another client, its
// connection killed, or the X server gone. Each ends the desktop as `workbench quit` does
// (Kill to the programs, the machine removed, exit code 0), and none lets an X error end it.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "tests/support/desktop_harness.h"
#include "tests/support/virtual_display.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

// What a window manager sends when the user closes a window: WM_DELETE_WINDOW.
bool AskToClose(const std::string& display, unsigned long window) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(connection, window, False, NoEventMask, &event) != 0;
  XCloseDisplay(connection);
  return sent;
}

enum class Loss { ClosedByTheWindowManager, Destroyed, ConnectionKilled, ServerGone };

struct LossCase {
  const char* name;
  Loss loss;
};

void PrintTo(const LossCase& loss, std::ostream* out) {
  *out << loss.name;
}

class WindowLoss : public testing::TestWithParam<LossCase> {
 protected:
  void SetUp() override {
    xdotool_ = FindExecutable("xdotool");
    if (xdotool_.empty() || !display_.Start()) GTEST_SKIP() << "no Xvfb or xdotool on this machine";
  }

  CommandResult Xdotool(const std::vector<std::string>& args) { return display_.Xdotool(args); }

  VirtualDisplay display_;  // outlives the desktop shown on it
  DesktopHarness desktop_;
  std::string xdotool_;
};

TEST_P(WindowLoss, EndsTheDesktopAsQuitDoes) {
  DesktopHarness::StartOptions options;
  options.headless = false;
  options.environment = {"DISPLAY=" + display_.name(), "SDL_VIDEODRIVER=x11"};
  ASSERT_TRUE(desktop_.Start({"--size", "320x200"}, options));
  const CommandResult found = Xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "^Workbench - " + desktop_.name() + "$"});
  std::string window;
  std::stringstream(found.out) >> window;
  ASSERT_FALSE(window.empty()) << found.err << desktop_.DesktopLog();
  const pid_t velmora =
      desktop_.StartUntilActive(desktop_.PrepareProgram("velmora", {}), "Velmora");
  ASSERT_GT(velmora, 0);

  switch (GetParam().loss) {
    case Loss::ClosedByTheWindowManager:
      ASSERT_TRUE(AskToClose(display_.name(), std::stoul(window)));
      break;
    case Loss::Destroyed:
      ASSERT_EQ(Xdotool({"windowclose", window}).exitCode, 0);
      break;
    case Loss::ConnectionKilled:
      ASSERT_EQ(Xdotool({"windowkill", window}).exitCode, 0);
      break;
    case Loss::ServerGone:
      display_.server().End(5s);
      break;
  }
  EXPECT_EQ(desktop_.WaitForExit(desktop_.desktopPid(), 15s), std::optional<int>(0))
      << "signal " << desktop_.lastSignal() << "; " << desktop_.DesktopLog();
  EXPECT_EQ(desktop_.WaitForExit(velmora, 5s), std::optional<int>(0))
      << "the program got Kill: " << desktop_.ProgramLog(velmora);
  EXPECT_FALSE(desktop_.MachineExists());
  const std::string log = desktop_.DesktopLog();
  EXPECT_EQ(log.find("X Error"), std::string::npos) << log;
  EXPECT_EQ(log.find("XIO"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Losses, WindowLoss,
    testing::Values(LossCase{"ClosedByTheWindowManager", Loss::ClosedByTheWindowManager},
                    LossCase{"Destroyed", Loss::Destroyed},
                    LossCase{"ConnectionKilled", Loss::ConnectionKilled},
                    LossCase{"ServerGone", Loss::ServerGone}),
    [](const testing::TestParamInfo<LossCase>& loss) { return std::string(loss.param.name); });

}  // namespace
