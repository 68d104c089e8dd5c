// `workbench run --root` under a headless sway with two outputs of different sizes: each output
// is a screen of its own with its programs, named as X monitors are; a scale or a mode set on one
// while it runs remakes that output's screen alone, in the output's own pixels; an output that
// comes gets a screen of its own; a fullscreen window on one switches its programs off
// alone.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/machine.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/headless_sway.h"

namespace {

using namespace std::chrono_literals;

// Snow in a picture of one output: near-white pixels, and those of them with no near-white
// neighbour (a flake drawn in device pixels; a screen shown at twice its size has none).
struct Flakes {
  int white = 0;
  int single = 0;
};

Flakes FlakesIn(const XwdPicture& picture) {
  Flakes flakes;
  for (int y = 1; y + 1 < picture.height; ++y) {
    for (int x = 1; x + 1 < picture.width; ++x) {
      if (!NearWhite(picture.At(x, y))) continue;
      ++flakes.white;
      const bool alone = !NearWhite(picture.At(x - 1, y)) && !NearWhite(picture.At(x + 1, y)) &&
                         !NearWhite(picture.At(x, y - 1)) && !NearWhite(picture.At(x, y + 1));
      flakes.single += alone ? 1 : 0;
    }
  }
  return flakes;
}

class SwayOutputs : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!sway_.Start(
            {.width = 480,
             .height = 320,
             .outputs = 2,
             .config = {"output HEADLESS-1 position 0 0",
                        "output HEADLESS-2 resolution 320x240 position 480 0",
                        "default_border normal 2", "for_window [app_id=\"probe\"] floating enable",
                        "for_window [app_id=\"cover\"] floating enable"}},
            &why)) {
      if (!HasFailure()) GTEST_SKIP() << why;
      return;
    }
    // The desktop is ready once the first screen's windows are drawn: one on HEADLESS-1.
    ASSERT_EQ(sway_.Run({"swaymsg", "focus output HEADLESS-1"}).exitCode, 0);
    foot_ = sway_.StartClient({"foot", "--app-id", "probe", "sleep", "600"}, "foot.log");
    // Small, so that it covers no output; foot may settle its own size after the first placing.
    ASSERT_TRUE(DesktopHarness::WaitUntil(
        [&] {
          if (SwayFrame(sway_.Tree(), "probe") == std::vector<int>{40, 60, 200, 100}) return true;
          sway_.Run({"swaymsg", "[app_id=\"probe\"] resize set 200 100, move position 40 60"});
          return false;
        },
        30s))
        << "foot did not open: " << ReadFileText(sway_.folder() + "/foot.log");
    // Focus where it will be at the end, so that foot's title bar looks the same.
    ASSERT_EQ(sway_.Run({"swaymsg", "focus output HEADLESS-2"}).exitCode, 0);
    sway_.SettledPicture(10s);
    first_ = sway_.Picture("HEADLESS-1");
    ASSERT_FALSE(first_.empty());
  }

  testing::AssertionResult StartDesktop() {
    const std::string frissel = desktop_.PrepareProgram(
        "frissel", {"LOOP_WAIT=1", "MAX_STICK=1000", "CHECK_STICK=5", "WIND=0"}, "startup");
    if (frissel.empty()) return testing::AssertionFailure() << "no program";
    DesktopHarness::StartOptions options;
    options.headless = false;
    options.environment = sway_.Environment();
    return desktop_.Start({"--root", "--startup", desktop_.workDir() + "/startup"}, options);
  }

  // The second output's desktop, as the tools name it.
  std::string Second() const { return desktop_.name() + "-HEADLESS-2"; }

  // Whether Frissel is listed active on the desktop of that name.
  bool FrisselActiveOn(const std::string& name) {
    CommandOptions options;
    options.environment = {"WORKBENCH=" + name};
    const CommandResult listed =
        RunCommand({DesktopHarness::BinDir() + "/workbench", "exchange", "list"}, options);
    for (const std::string& line : Lines(listed.out)) {
      const std::vector<std::string> fields = Fields(line);
      if (fields.size() >= 2 && fields[0] == "Frissel") return fields[1] == "active";
    }
    return false;
  }

  // The second output's screen, once its machine has that size and Frissel is on it.
  testing::AssertionResult SecondIs(int width, int height) {
    int seenWidth = 0, seenHeight = 0;
    const bool made = DesktopHarness::WaitUntil(
        [&] {
          std::string error;
          std::unique_ptr<host::Machine> machine = host::Machine::Attach(Second(), &error);
          seenWidth = machine ? machine->width() : 0;
          seenHeight = machine ? machine->height() : 0;
          return seenWidth == width && seenHeight == height && FrisselActiveOn(Second());
        },
        15s);
    if (made) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the second screen is " << seenWidth << "x" << seenHeight
                                       << "; " << desktop_.DesktopLog();
  }

  bool Logged(const std::string& line) {
    return DesktopHarness::WaitUntil(
        [&] { return desktop_.DesktopLog().find(line) != std::string::npos; }, 10s);
  }

  HeadlessSway sway_;
  ChildProcess foot_;
  XwdPicture first_;        // HEADLESS-1 before the desktop
  DesktopHarness desktop_;  // ended before the compositor
};

TEST_F(SwayOutputs, EveryOutputIsAScreenFollowedAsItsScaleAndModeChange) {
  ASSERT_TRUE(StartDesktop());
  EXPECT_TRUE(
      Logged("monitor HEADLESS-1 (480x320) is the screen of the desktop '" + desktop_.name() + "'"))
      << desktop_.DesktopLog();
  EXPECT_TRUE(
      Logged("monitor HEADLESS-2 (320x240) is the screen of the desktop '" + Second() + "'"))
      << desktop_.DesktopLog();
  EXPECT_EQ(desktop_.machine()->width(), 480);
  ASSERT_TRUE(SecondIs(320, 240));
  // Snow shows on the second output too.
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] { return FlakesIn(sway_.Picture("HEADLESS-2")).white >= 20; }, 30s))
      << desktop_.DesktopLog();

  // Scale 2: the screen made again in the output's own pixels (160x120 logical ones), its
  // flakes single pixels of the output.
  ASSERT_EQ(sway_.Run({"swaymsg", "output HEADLESS-2 scale 2"}).exitCode, 0);
  EXPECT_TRUE(Logged("monitor HEADLESS-2 is now 320x240: the screen of the desktop '" + Second() +
                     "' is made again"))
      << desktop_.DesktopLog();
  ASSERT_TRUE(SecondIs(320, 240));
  Flakes flakes;
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        flakes = FlakesIn(sway_.Picture("HEADLESS-2"));
        return flakes.single >= 10;
      },
      30s))
      << flakes.white << " near-white pixels, " << flakes.single << " alone";

  // Another mode: made again at that size.
  ASSERT_EQ(sway_.Run({"swaymsg", "output HEADLESS-2 mode 400x300"}).exitCode, 0);
  EXPECT_TRUE(Logged("monitor HEADLESS-2 is now 400x300")) << desktop_.DesktopLog();
  ASSERT_TRUE(SecondIs(400, 300));
  EXPECT_TRUE(desktop_.BrokerActive("Frissel"));

  // A fullscreen window on the second output (focused since the start) switches its programs
  // off alone.
  ChildProcess cover = sway_.StartClient({"foot", "--app-id", "cover", "sleep", "600"}, "c.log");
  ASSERT_TRUE(
      DesktopHarness::WaitUntil([&] { return SwayFrame(sway_.Tree(), "cover")[2] > 0; }, 20s));
  ASSERT_EQ(sway_.Run({"swaymsg", "[app_id=\"cover\"] fullscreen enable"}).exitCode, 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return !FrisselActiveOn(Second()); }, 10s))
      << desktop_.DesktopLog();
  EXPECT_TRUE(desktop_.BrokerActive("Frissel"));
  ASSERT_EQ(
      sway_.Run({"swaymsg", "[app_id=\"cover\"] fullscreen disable, resize set 60 40"}).exitCode,
      0);
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return FrisselActiveOn(Second()); }, 10s))
      << desktop_.DesktopLog();
  cover.End(3s);

  // An output that comes gets a screen with the startup drawer's programs. (sway 1.7 keeps a
  // headless output it was told to disable: none can be taken away here.)
  ASSERT_EQ(sway_.Run({"swaymsg", "create_output"}).exitCode, 0);
  EXPECT_TRUE(Logged("monitor HEADLESS-3 (")) << desktop_.DesktopLog();
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] { return FrisselActiveOn(desktop_.name() + "-HEADLESS-3"); }, 15s))
      << desktop_.DesktopLog();
  EXPECT_TRUE(FrisselActiveOn(Second()));

  ASSERT_TRUE(desktop_.Quit());
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] { return FlakesIn(sway_.Picture("HEADLESS-2")).white == 0; }, 10s));
  EXPECT_TRUE(
      DesktopHarness::WaitUntil([&] { return sway_.Picture("HEADLESS-1") == first_; }, 10s));
}

}  // namespace
