// The Workbench a user drives, in the desktop's window on a virtual X display: the mouse and
// keyboard go through the X server by xdotool, and what they did is read through the tools
// (`window list`, `exchange list`, `icon show`).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "desktop/screen/font.h"
#include "desktop/screen/scene.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_display.h"

namespace {

using namespace std::chrono_literals;

std::optional<ListedWindow> Titled(const std::vector<ListedWindow>& windows,
                                   const std::string& title) {
  for (const ListedWindow& window : windows) {
    if (window.title == title) return window;
  }
  return std::nullopt;
}

class WorkbenchTest : public testing::Test {
 protected:
  void SetUp() override {
    if (FindExecutable("xdotool").empty() || !display_.Start()) {
      GTEST_SKIP() << "no Xvfb or xdotool on this machine";
    }
  }

  // The desktop at 320 x 200, scale 1, its startup drawer that of the build (both programs) or
  // one given; its settings under the work folder.
  testing::AssertionResult Open(const std::string& startup = DesktopHarness::BinDir() +
                                                             "/startup") {
    DesktopHarness::StartOptions options;
    options.headless = false;
    options.environment = {"DISPLAY=" + display_.name(), "SDL_VIDEODRIVER=x11",
                           "XDG_CONFIG_HOME=" + Config()};
    testing::AssertionResult started =
        desktop_.Start({"--size", "320x200", "--startup", startup}, options);
    if (!started) return started;
    const CommandResult found = display_.Xdotool(
        {"search", "--sync", "--onlyvisible", "--name", "^Workbench - " + desktop_.name() + "$"});
    std::stringstream(found.out) >> window_;
    if (found.exitCode != 0 || window_.empty()) {
      return testing::AssertionFailure() << "no window: " << found.err << desktop_.DesktopLog();
    }
    bar_ = desktop_.machine()->header().barHeight;
    return testing::AssertionSuccess();
  }

  std::string Config() const { return desktop_.workDir() + "/config"; }

  // xdotool on the desktop's window: "at X Y" moves the pointer to screen point (X, Y).
  void Do(const std::vector<std::string>& words) {
    std::vector<std::string> args;
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] == "at" && i + 2 < words.size()) {
        for (const std::string& word : {std::string("mousemove"), std::string("--window"), window_,
                                        words[i + 1], words[i + 2]}) {
          args.push_back(word);
        }
        i += 2;
      } else {
        args.push_back(words[i]);
      }
    }
    const CommandResult done = display_.Xdotool(args);
    ASSERT_EQ(done.exitCode, 0) << done.err;
  }
  // In the tool type being edited: the keys, then the text typed, then Return (apart: xdotool's
  // type takes every word after it as text).
  void TypeInField(std::vector<std::string> keys, const std::string& text) {
    if (!keys.empty()) {
      keys.insert(keys.begin(), {"key", "--delay", "20"});
      Do(keys);
    }
    Do({"type", "--delay", "30", text});
    Do({"key", "Return"});
  }
  void ClickAt(int x, int y, int clicks = 1) {
    Do({"at", std::to_string(x), std::to_string(y), "click", "--repeat", std::to_string(clicks),
        "--delay", "80", "1"});
  }

  // Holds the menu button over menu title number `menu`, moves to its item and lets go.
  void ChooseFromMenu(int menu, int item) {
    static const char* const kTitles[] = {"Workbench", "Tools", "Icons"};
    int x = 2;
    for (int i = 0; i < menu; ++i) x += desktop::TextWidth(kTitles[i]) + 8;
    const std::string titleX = std::to_string(x + 6);
    Do({"at", titleX, "3", "mousedown", "3", "sleep", "0.2", "at", titleX, "5", "sleep", "0.2",
        "at", titleX, std::to_string(bar_ + 6 + item * 10), "sleep", "0.2", "mouseup", "3"});
  }

  std::optional<ListedWindow> WaitForWindow(const std::string& title, bool open = true) {
    std::optional<ListedWindow> found;
    DesktopHarness::WaitUntil(
        [&] {
          found = Titled(desktop_.Windows(), title);
          return found.has_value() == open;
        },
        5s);
    return found;
  }

  std::string BrokerState(const std::string& name) {
    for (const std::string& line : Lines(desktop_.Workbench({"exchange", "list"}).out)) {
      const std::vector<std::string> fields = Fields(line);
      if (fields.size() > 1 && fields[0] == name) return fields[1];
    }
    return "gone";
  }

  bool WaitForState(const std::string& name, const std::string& state) {
    return DesktopHarness::WaitUntil([&] { return BrokerState(name) == state; }, 10s);
  }

  VirtualDisplay display_;
  DesktopHarness desktop_;
  std::string window_;
  int bar_ = 10;
};

// The right button's menus open Help and the Exchange; F1 opens Help and Escape closes the front
// one of these windows; About names the version.
TEST_F(WorkbenchTest, MenusAndTheHelpKeyOpenTheWorkbenchsWindows) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitForState("Velmora", "active"));
  ASSERT_TRUE(Titled(desktop_.Windows(), "Drawer"));
  // While the button is held the menu strip shows over the title bar, the Tools menu's item
  // box below its title, and it goes when the button is let go elsewhere.
  const int toolsX = 2 + desktop::TextWidth("Workbench") + 8;
  auto menuBoxShows = [&] {
    const desktop::PenPicture screen = desktop_.Screenshot(true);
    return !screen.pens.empty() && screen.At(toolsX + 1, bar_ + 1) == desktop::kShinePen &&
           screen.At(toolsX + 1, 2) == desktop::kShadowPen;  // the open title, inverted
  };
  EXPECT_FALSE(menuBoxShows());
  Do({"at", std::to_string(toolsX + 6), "3", "mousedown", "3", "sleep", "0.2", "at",
      std::to_string(toolsX + 7), "4"});
  EXPECT_TRUE(DesktopHarness::WaitUntil(menuBoxShows, 5s));
  Do({"at", "200", "150", "sleep", "0.2", "mouseup", "3"});
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return !menuBoxShows(); }, 5s));
  EXPECT_EQ(desktop_.Windows().size(), 3u) << "a menu let go of outside its items chose one";
  ChooseFromMenu(0, 0);
  ASSERT_TRUE(WaitForWindow("Help")) << desktop_.DesktopLog();
  ChooseFromMenu(1, 0);
  ASSERT_TRUE(WaitForWindow("Exchange"));
  EXPECT_EQ(desktop_.Windows().front().title, "Exchange");
  Do({"key", "Escape"});
  EXPECT_FALSE(WaitForWindow("Exchange", false));
  EXPECT_TRUE(Titled(desktop_.Windows(), "Help"));
  Do({"key", "Escape"});
  EXPECT_FALSE(WaitForWindow("Help", false));
  Do({"key", "F1"});
  EXPECT_TRUE(WaitForWindow("Help"));
  ChooseFromMenu(0, 1);
  EXPECT_TRUE(WaitForWindow("About"));
  ChooseFromMenu(0, 2);
  EXPECT_EQ(desktop_.WaitForExit(desktop_.desktopPid(), 20s), 0) << desktop_.DesktopLog();
}

// The Drawer shows the startup drawer's icons; a click chooses one for the Icons menu, whose
// Information opens its window; a double click starts its program when it does not run.
TEST_F(WorkbenchTest, TheDrawerStartsItsProgramsAndLeadsToTheirInformation) {
  const std::string startup = desktop_.workDir() + "/startup";
  std::filesystem::create_directories(startup);
  std::filesystem::create_symlink(DesktopHarness::BinDir() + "/velmora", startup + "/velmora");
  ASSERT_TRUE(Open(startup));
  ASSERT_TRUE(WaitForState("Velmora", "active"));
  const std::optional<ListedWindow> drawer = Titled(desktop_.Windows(), "Drawer");
  ASSERT_TRUE(drawer);
  // The one icon's cell: 8 from the left, its label 42 wide; 8 below the title bar.
  const int iconX = drawer->x + 8 + 21, iconY = drawer->y + desktop::kWindowTitleHeight + 14;
  ASSERT_EQ(desktop_.Workbench({"exchange", "kill", "velmora"}).exitCode, 0);
  ASSERT_TRUE(WaitForState("Velmora", "gone"));
  ClickAt(iconX, iconY, 2);
  EXPECT_TRUE(WaitForState("Velmora", "active")) << "the double click started nothing";

  ClickAt(iconX, iconY);
  ChooseFromMenu(2, 1);
  EXPECT_TRUE(WaitForWindow("Information: velmora")) << desktop_.DesktopLog();
}

// The Exchange window switches the chosen broker off and on and removes it.
TEST_F(WorkbenchTest, TheExchangeWindowSwitchesAndRemovesABroker) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitForState("Velmora", "active"));
  ASSERT_TRUE(WaitForState("Frissel", "active"));
  // The Tools window holds the Exchange's icon: a double click on it opens the Exchange.
  const std::optional<ListedWindow> tools = Titled(desktop_.Windows(), "Tools");
  ASSERT_TRUE(tools);
  ClickAt(tools->x + 22 + 12, tools->y + desktop::kWindowTitleHeight + 6 + 7, 2);
  ASSERT_TRUE(WaitForWindow("Exchange")) << "the Tools window's icon opened nothing";
  Do({"key", "Escape"});
  ASSERT_FALSE(WaitForWindow("Exchange", false));
  // And so does `exchange show`, in the Workbench window.
  ASSERT_EQ(desktop_.Workbench({"exchange", "show"}).exitCode, 0);
  const std::optional<ListedWindow> exchange = WaitForWindow("Exchange");
  ASSERT_TRUE(exchange);
  const std::vector<std::string> brokers = Lines(desktop_.Workbench({"exchange", "list"}).out);
  size_t row = 0;
  while (row < brokers.size() && !brokers[row].starts_with("Frissel\t")) ++row;
  ASSERT_LT(row, brokers.size());
  ClickAt(exchange->x + 20, exchange->y + 24 + static_cast<int>(row) * 10 + 5);
  // The state button, below the list of five rows, the title and the description.
  const int buttonX = exchange->x + 70, buttonY = exchange->y + 24 + 50 + 5 + 22 + 6;
  ClickAt(buttonX, buttonY);
  EXPECT_TRUE(WaitForState("Frissel", "inactive"));
  EXPECT_EQ(BrokerState("Velmora"), "active");
  ClickAt(buttonX, buttonY);
  EXPECT_TRUE(WaitForState("Frissel", "active"));
  ClickAt(buttonX + 60, buttonY);  // Remove
  EXPECT_TRUE(WaitForState("Frissel", "gone"));
  EXPECT_EQ(BrokerState("Velmora"), "active");
}

// In the Information window a tool type is changed in place: a value the program clamps shows
// as the value it will use, a key it does not read is refused, and Save writes the user's copy.
TEST_F(WorkbenchTest, TheInformationWindowEditsAndSavesToolTypes) {
  ASSERT_TRUE(Open());
  const CommandResult asked = desktop_.Workbench({"icon", "info", "velmora"});
  ASSERT_EQ(asked.exitCode, 0) << asked.err;
  const std::optional<ListedWindow> info = WaitForWindow("Information: velmora");
  ASSERT_TRUE(info);
  const std::string copy = Config() + "/velmora-frissel/velmora.info";
  auto row = [&](int index) { return info->y + 45 + index * 10 + 5; };
  // Row 8 is (FRAMES=20), the disabled default.
  ClickAt(info->x + 40, row(8));
  TypeInField({"--repeat", "11", "BackSpace"}, "frames=999");
  // Row 0, (INITIAL_DELAY=0), becomes a key velmora does not read: refused, kept in its field.
  ClickAt(info->x + 40, row(0));
  TypeInField({"--repeat", "17", "BackSpace"}, "nosuchkey=1");
  const int saveX = info->x + 100, saveY = info->y + 45 + 100 + 4 + 6;
  ClickAt(saveX, saveY);
  EXPECT_FALSE(DesktopHarness::WaitUntil([&] { return std::filesystem::exists(copy); }, 1s))
      << "saved with a key velmora does not read";
  Do({"key", "Escape"});  // the edit of row 0 is abandoned
  ClickAt(saveX, saveY);
  ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return std::filesystem::exists(copy); }, 5s))
      << desktop_.DesktopLog();
  const CommandResult shown = desktop_.Workbench({"icon", "show", copy});
  // The disabled default stays, the setting after it, as `icon set` writes them.
  EXPECT_NE(shown.out.find("\n  (FRAMES=20)\n  FRAMES=200\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\n  (INITIAL_DELAY=0)\n"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("nosuchkey"), std::string::npos) << shown.out;
  // Restart ends the running program and starts it again, to read the saved icon.
  auto velmoraPid = [&] {
    for (const host::BrokerSlot& broker : desktop_.machine()->header().brokers) {
      if (broker.used != 0 && broker.active != 0 && std::string(broker.name) == "Velmora") {
        return broker.ownerPid;
      }
    }
    return 0;
  };
  ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return velmoraPid() != 0; }, 10s));
  const int32_t before = velmoraPid();
  ClickAt(info->x + 260, info->y + 173);
  EXPECT_TRUE(
      DesktopHarness::WaitUntil([&] { return velmoraPid() != 0 && velmoraPid() != before; }, 15s))
      << desktop_.DesktopLog();
  // Cancel closes it.
  ClickAt(info->x + 6 + 30 + 4 + 48 + 4 + 36 + 4 + 10, saveY);
  EXPECT_FALSE(WaitForWindow("Information: velmora", false));
}

// A value clamped at the end of the list that shows is scrolled into view, chosen, as the
// program will use it; a disabled default is enabled with Shift and the arrows.
TEST_F(WorkbenchTest, TheInformationWindowShowsAClampedValueBelowItsLastRow) {
  ASSERT_TRUE(Open("none"));
  ASSERT_EQ(desktop_.Workbench({"icon", "info", "velmora"}).exitCode, 0);
  const std::optional<ListedWindow> info = WaitForWindow("Information: velmora");
  ASSERT_TRUE(info);
  // The left of the list's rows, the top of its first, and the last of its ten rows.
  const int rowsX = info->x + 7, rowsY = info->y + 45, last = 9;
  // The row drawn inverted (in a field being edited, the same point is inside its frame).
  auto chosenRow = [&]() -> int {
    const desktop::PenPicture screen = desktop_.Screenshot(true);
    for (int row = 0; row <= last && !screen.pens.empty(); ++row) {
      if (screen.At(rowsX + 1, rowsY + row * 10 + 1) == desktop::kShadowPen) return row;
    }
    return -1;
  };
  // Row 9 is (CPU_USAGE=10): its setting goes after it, below the last row.
  ClickAt(info->x + 40, rowsY + last * 10 + 5);
  TypeInField({"shift+Left", "Delete", "shift+Right", "BackSpace", "BackSpace", "BackSpace"},
              "500");
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return chosenRow() == last; }, 5s))
      << "the clamped value is not in view: row " << chosenRow() << " is chosen";
  ClickAt(info->x + 100, info->y + 45 + 100 + 4 + 6);  // Save
  const std::string copy = Config() + "/velmora-frissel/velmora.info";
  ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return std::filesystem::exists(copy); }, 5s));
  const CommandResult shown = desktop_.Workbench({"icon", "show", copy});
  EXPECT_NE(shown.out.find("\n  (CPU_USAGE=10)\n  CPU_USAGE=100\n"), std::string::npos)
      << shown.out;
}

// The Information of an icon file of no program: no image, so no tile for one; any key is
// taken, and Save writes the file itself.
TEST_F(WorkbenchTest, TheInformationOfAnIconOfNoProgramTakesAnyKey) {
  ASSERT_TRUE(Open("none"));
  const std::string file = desktop_.workDir() + "/tool.info";
  const std::string list = desktop_.workDir() + "/tooltypes";
  WriteFileText(list, "A=1\n");
  ASSERT_EQ(desktop_.Workbench({"icon", "create", file, "--tooltypes", list}).exitCode, 0);
  ASSERT_EQ(desktop_.Workbench({"icon", "info", file}).exitCode, 0);
  const std::optional<ListedWindow> info = WaitForWindow("Information: tool.info");
  ASSERT_TRUE(info);
  const desktop::PenPicture screen = desktop_.Screenshot(true);
  ASSERT_FALSE(screen.pens.empty());
  EXPECT_EQ(screen.At(info->x + 7, info->y + 14), desktop::kShinePen) << "a tile without an image";
  ClickAt(info->x + 20, info->y + 45 + 100 + 4 + 6);  // New
  TypeInField({}, "ANY KEY=any value");
  ClickAt(info->x + 100, info->y + 45 + 100 + 4 + 6);  // Save
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        return desktop_.Workbench({"icon", "show", file})
            .out.ends_with("\n  A=1\n  ANY KEY=any value\n");
      },
      5s))
      << desktop_.Workbench({"icon", "show", file}).out;
}

// Help names each running program's hotkey: it grows by a row as programs start, and its Close
// button stays inside it.
TEST_F(WorkbenchTest, HelpGrowsWithTheProgramsThatStart) {
  ASSERT_TRUE(Open("none"));
  Do({"key", "F1"});
  const std::optional<ListedWindow> before = WaitForWindow("Help");
  ASSERT_TRUE(before);
  ASSERT_GT(desktop_.StartUntilActive(DesktopHarness::BinDir() + "/velmora", "Velmora"), 0);
  ASSERT_GT(desktop_.StartUntilActive(DesktopHarness::BinDir() + "/frissel", "Frissel"), 0);
  std::optional<ListedWindow> after;
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        after = Titled(desktop_.Windows(), "Help");
        return after && after->height == before->height + 10;
      },
      5s))
      << "Help is " << (after ? after->height : 0) << " high, first " << before->height;
  ASSERT_TRUE(after);
  ClickAt(after->x + after->width - 30, after->y + after->height - 10);  // Close
  EXPECT_FALSE(WaitForWindow("Help", false));
}

// A desktop that shows no window of its own (headless here, as on the user's own desktop):
// `exchange show` opens the Exchange in a small window of the tool's own, at scale 2, acting on
// that desktop, and ends once its last window is closed, leaving no screen of its own behind.
TEST_F(WorkbenchTest, ExchangeShowBesideADesktopWithoutAWindowActsOnIt) {
  ASSERT_TRUE(
      desktop_.Start({"--size", "320x200", "--startup", DesktopHarness::BinDir() + "/startup"}));
  ASSERT_TRUE(WaitForState("Frissel", "active"));
  // Without a display to open its window on, it says so in one line.
  CommandOptions none;
  none.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  const CommandResult refused =
      desktop_.Run({DesktopHarness::BinDir() + "/workbench", "exchange", "show"}, none);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.starts_with("workbench exchange: no display")) << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;

  CommandOptions options;
  options.environment = {"WORKBENCH=" + desktop_.name(), "DISPLAY=" + display_.name(),
                         "SDL_VIDEODRIVER=x11", "XDG_CONFIG_HOME=" + Config()};
  ChildProcess shown({DesktopHarness::BinDir() + "/workbench", "exchange", "show"}, options,
                     desktop_.workDir() + "/show.log");
  const CommandResult found = display_.Xdotool(
      {"search", "--sync", "--onlyvisible", "--name", "^Velmora and Frissel: " + desktop_.name()});
  std::stringstream(found.out) >> window_;
  ASSERT_FALSE(window_.empty()) << ReadFileText(desktop_.workDir() + "/show.log");
  ASSERT_TRUE(Titled(desktop_.Windows(), "Drawer")) << "the desktop's own screen is untouched";
  EXPECT_FALSE(Titled(desktop_.Windows(), "Exchange"));
  const std::vector<std::string> brokers = Lines(desktop_.Workbench({"exchange", "list"}).out);
  size_t row = 0;
  while (row < brokers.size() && !brokers[row].starts_with("Frissel\t")) ++row;
  ASSERT_LT(row, brokers.size());
  // The Exchange stands in the middle of the tool's 320 x 214 screen, which shows at scale 2.
  const int left = (320 - 264) / 2, top = std::max(12, (214 - 138) / 3);
  auto at = [](int coordinate) { return std::to_string(coordinate * 2 + 1); };
  Do({"at", at(left + 20), at(top + 24 + static_cast<int>(row) * 10 + 5), "click", "1", "sleep",
      "0.3", "at", at(left + 70), at(top + 107), "click", "1"});
  EXPECT_TRUE(WaitForState("Frissel", "inactive"));
  Do({"key", "Escape"});
  EXPECT_TRUE(shown.WaitForEnd(5s)) << "still open after its last window closed";
  EXPECT_EQ(shown.exitCode(), 0);
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    EXPECT_EQ(entry.path().filename().string().find(desktop_.name() + "-settings"),
              std::string::npos)
        << entry.path();
  }
}

}  // namespace
