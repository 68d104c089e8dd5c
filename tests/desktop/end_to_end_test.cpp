// The real desktop, headless, under a name of its own: what its screen shows, what its tools do
// to it and to the programs on it, and how each tool fails.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "desktop/desktop_process.h"
#include "desktop/run_options.h"
#include "desktop/screen/scene.h"
#include "tests/support/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

// Passes only for an exit code above zero, a stderr that is exactly one line, and an empty stdout.
// "no desktop\n" passes; "no desktop" without its newline fails, and so does "a\nb\n", which has
// two.
testing::AssertionResult FailsWithOneLine(const CommandResult& result) {
  if (result.exitCode <= 0) {
    return testing::AssertionFailure()
           << "exit code " << result.exitCode << ", stderr: " << result.err;
  }
  // The empty test comes first because back() needs at least one character. A newline at the end
  // together with a count of one rules out both a cut-off line and a second line.
  if (result.err.empty() || result.err.back() != '\n' ||
      std::count(result.err.begin(), result.err.end(), '\n') != 1) {
    return testing::AssertionFailure() << "stderr is not one line: '" << result.err << "'";
  }
  if (!result.out.empty()) return testing::AssertionFailure() << "stdout: " << result.out;
  return testing::AssertionSuccess();
}

// Every tool, as a user would call it; a file it writes goes into folder.
std::vector<std::vector<std::string>> ToolCalls(const std::string& folder) {
  return {
      {"exchange", "list"},
      {"exchange", "enable", "Velmora"},
      {"exchange", "disable", "Velmora"},
      {"exchange", "kill", "Velmora"},
      {"key", "control alt w"},
      {"window", "list"},
      {"window", "move", "1", "10", "20"},
      {"window", "front", "1"},
      {"window", "back", "1"},
      {"screenshot", folder + "/never-written.png"},
      {"record", folder + "/never-written.gif", "--seconds", "1"},
      {"requester", "list"},
      {"requester", "answer"},
      {"quit"},
  };
}

TEST(DesktopTools, EveryToolFailsInOneLineWhenNoDesktopRuns) {
  DesktopHarness nothing;  // never started
  for (const auto& call : ToolCalls(nothing.workDir())) {
    // The message uses call.back(), not call[1], because {"quit"} has a single word.
    EXPECT_TRUE(FailsWithOneLine(nothing.Workbench(call))) << call[0] << " " << call.back();
  }
  // A screenshot that fails must not leave an empty or partial file behind.
  EXPECT_NE(access((nothing.workDir() + "/never-written.png").c_str(), F_OK), 0);
}

// GoogleTest builds a new fixture for each test, so no desktop is shared between tests. The
// harness is not started here: each test calls Start itself with the options it needs, and has no
// machine() to look at before that.
class HeadlessDesktop : public testing::Test {
 protected:
  DesktopHarness desktop_;
};

TEST_F(HeadlessDesktop, WithNoProgramTheLiveScreenIsTheReference) {
  // Started without --size, so the 1024 by 768 checked below is the default size. The other tests
  // ask for 320x200.
  ASSERT_TRUE(desktop_.Start());
  const desktop::PenPicture live = desktop_.Screenshot();
  const desktop::PenPicture reference = desktop_.Screenshot(true);
  ASSERT_EQ(live.width, 1024);
  ASSERT_EQ(live.height, 768);
  EXPECT_EQ(live.palette.size(), 256u);
  // The picture's palette must agree with the pen table in the shared header, once its four-bit
  // colour components are widened by RgbOfRgb4.
  EXPECT_EQ(live.palette[0], desktop::RgbOfRgb4(desktop_.machine()->header().pens[0].rgb4));
  EXPECT_EQ(desktop_.machine()->header().pens[0].rgb4, desktop::kDefaultBackdrop);
  EXPECT_TRUE(LiveEqualsReference(live, reference));

  const int bar = desktop_.machine()->header().barHeight;
  int shine = 0;
  // Counts the pixels of pen 2 in the top row, each match adding one. At a width of 1024 more than
  // 512 must match, which leaves room for whatever else the bar shows in that row.
  for (int x = 0; x < live.width; ++x) shine += live.At(x, 0) == 2;
  EXPECT_GT(shine, live.width / 2) << "the title bar";
  // Rows count from 0, so a bar of barHeight rows ends at barHeight - 1 and row barHeight is the
  // first one below it.
  EXPECT_EQ(live.At(live.width / 2, bar), 1) << "the line under the title bar";
  EXPECT_EQ(live.At(live.width / 2, live.height - 1), 0) << "the backdrop";
  const std::vector<ListedWindow> windows = desktop_.Windows();
  ASSERT_GE(windows.size(), 3u);
  // No pixel inside a listed window may be pen 0, the backdrop. ASSERT stops at the first bad
  // pixel; EXPECT would report thousands of them.
  for (const ListedWindow& w : windows) {
    for (int y = w.y; y < w.y + w.height; ++y) {
      for (int x = w.x; x < w.x + w.width; ++x) ASSERT_NE(live.At(x, y), 0) << x << "," << y;
    }
  }
}

TEST_F(HeadlessDesktop, TheBackdropTakesTheColourItIsGiven) {
  ASSERT_TRUE(desktop_.Start({"--size", "320x200", "--backdrop", "aaa"}));
  // The option is read as three hexadecimal digits, one for each of red, green and blue: "aaa"
  // becomes 0xAAA.
  EXPECT_EQ(desktop_.machine()->header().pens[0].rgb4, 0xAAA);
  const desktop::PenPicture live = desktop_.Screenshot();
  ASSERT_FALSE(live.palette.empty());
  EXPECT_EQ(live.palette[0], desktop::RgbOfRgb4(0xAAA));
  EXPECT_EQ(live.At(live.width / 2, live.height - 1), desktop::kBackdropPen);
}

TEST_F(HeadlessDesktop, MovedAndRestackedWindowsKeepLiveEqualToReference) {
  ASSERT_TRUE(desktop_.Start({"--size", "320x200"}));
  const std::vector<ListedWindow> before = desktop_.Windows();
  // The list runs from front to back, so front() is the topmost window. The checks after the back
  // and front commands below rely on this order too.
  ASSERT_EQ(before.front().id, 1);
  CommandResult moved = desktop_.Workbench({"window", "move", "1", "150", "120"});
  ASSERT_EQ(moved.exitCode, 0) << moved.err;
  std::vector<ListedWindow> after = desktop_.Windows();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front().id, 1);
  EXPECT_EQ(after.front().x, 150);
  EXPECT_EQ(after.front().y, 120);
  desktop::PenPicture live = desktop_.Screenshot();
  EXPECT_TRUE(LiveEqualsReference(live, desktop_.Screenshot(true)));
  // The window's top left pixel, drawn in pen 1, must now be at the new position. The next check
  // looks two pixels inside the old corner, where backdrop must show again; it holds only while no
  // other window covers that spot.
  EXPECT_EQ(live.At(150, 120), 1);
  EXPECT_EQ(live.At(before.front().x + 2, before.front().y + 2), 0) << "the uncovered backdrop";

  ASSERT_EQ(desktop_.Workbench({"window", "back", "1"}).exitCode, 0);
  EXPECT_EQ(desktop_.Windows().back().id, 1);
  ASSERT_EQ(desktop_.Workbench({"window", "front", "3"}).exitCode, 0);
  EXPECT_EQ(desktop_.Windows().front().id, 3);
  EXPECT_TRUE(desktop_.ScreenshotsEqual());
}

TEST_F(HeadlessDesktop, UnknownNamesAndBadArgumentsFailInOneLine) {
  ASSERT_TRUE(desktop_.Start({"--size", "320x200"}));
  // Covers unknown names, an unknown subcommand, an unknown window id, an id that is no number,
  // positions far outside a 320x200 screen, a bad key, an answer with no requester open, a zero
  // duration and a folder that does not exist. Every call but the last has at least two words, so
  // call[1] below is valid once the last has been skipped.
  const std::vector<std::vector<std::string>> calls = {
      {"exchange", "enable", "Nobody"},
      {"exchange", "disable", "Nobody"},
      {"exchange", "kill", "Nobody"},
      {"exchange", "restart", "Nobody"},
      {"window", "move", "99", "1", "20"},
      {"window", "front", "99"},
      {"window", "back", "x"},
      {"window", "move", "1", "5000", "20"},
      {"window", "move", "1", "1", "99999"},
      {"key", "control alt nonsense"},
      {"requester", "answer"},
      {"record", desktop_.workDir() + "/x.gif", "--seconds", "0"},
      {"screenshot", "/nonexistent-folder/x.png"},
      {"frobnicate"},
  };
  for (const auto& call : calls) {
    const CommandResult result = desktop_.Workbench(call);
    if (call[0] == "frobnicate") {
      EXPECT_NE(result.exitCode, 0);  // the usage follows the one line
      continue;
    }
    EXPECT_TRUE(FailsWithOneLine(result)) << call[0] << " " << call[1];
  }
  // Nothing changed on the way.
  EXPECT_EQ(desktop_.Windows().front().id, 1);
  CommandResult key = desktop_.Workbench({"key", "control", "alt", "w"});
  EXPECT_EQ(key.exitCode, 0) << "a key that no broker wants is no error: " << key.err;
  // An empty list prints nothing at all, not even a heading, and so does the Exchange's.
  EXPECT_EQ(desktop_.Workbench({"requester", "list"}).out, "");
  EXPECT_EQ(desktop_.Workbench({"exchange", "list"}).out, "");
}

TEST_F(HeadlessDesktop, QuitRemovesTheMachine) {
  ASSERT_TRUE(desktop_.Start({"--size", "320x200"}));
  ASSERT_TRUE(desktop_.Quit());
  EXPECT_TRUE(FailsWithOneLine(desktop_.Workbench({"quit"})));
  EXPECT_TRUE(FailsWithOneLine(desktop_.Workbench({"window", "list"})));
}

TEST_F(HeadlessDesktop, ASecondDesktopOfTheSameNameIsRefused) {
  ASSERT_TRUE(desktop_.Start({"--size", "320x200"}));
  const CommandResult second =
      desktop_.Run({DesktopHarness::BinDir() + "/workbench", "run", "--headless"}, 10s);
  EXPECT_TRUE(FailsWithOneLine(second));
  EXPECT_EQ(desktop_.Windows().size(), 3u) << "the first one still runs";
}

TEST_F(HeadlessDesktop, RecordWritesAnAnimatedGifOfTheScreen) {
  ASSERT_TRUE(desktop_.Start({"--size", "320x200"}));
  const std::string path = desktop_.workDir() + "/screen.gif";
  // One second at 5 frames a second. The test asks for at least one image and does not pin the
  // number of frames.
  const CommandResult recorded =
      desktop_.Workbench({"record", path, "--seconds", "1", "--fps", "5"});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  // DGifSlurp reads the whole file into memory; ImageCount and SavedImages mean nothing before it
  // has succeeded.
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 320);
  EXPECT_EQ(gif->SHeight, 200);
  ASSERT_GE(gif->ImageCount, 1);
  const desktop::PenPicture live = desktop_.Screenshot();
  // Compares colour indexes, not colours: the first frame must cover the full screen, 320 * 200 =
  // 64000 bytes, and each index must be the pen number itself. This needs a screen that does not
  // change between the recording and the screenshot.
  EXPECT_EQ(std::vector<uint8_t>(gif->SavedImages[0].RasterBits,
                                 gif->SavedImages[0].RasterBits + 320 * 200),
            live.pens);
  // Closing frees SavedImages too, so the comparison has to come first.
  DGifCloseFile(gif, &error);
}

TEST_F(HeadlessDesktop, StartsTheStartupDrawerAndEndsItsProgramsOnQuit) {
  const std::string drawer = desktop_.workDir() + "/startup";
  ASSERT_EQ(mkdir(drawer.c_str(), 0755), 0);
  const std::string record = desktop_.workDir() + "/started";
  // An ASSERT inside a lambda needs it to return void, and leaves only the lambda, not the test.
  auto write = [](const std::string& path, const std::string& text, mode_t mode) {
    ASSERT_TRUE(WriteFileText(path, text));
    chmod(path.c_str(), mode);
  };
  // Each script appends its name and WORKBENCH, then stays until it is ended.
  for (const char* name : {"b", "a"}) {
    // $$ is the shell's pid, and exec puts sleep in the shell's place under that same pid. The pid
    // in the record is therefore the process that must be gone after the quit. Appending with >>
    // keeps the lines of both scripts.
    write(drawer + "/" + name,
          "#!/bin/sh\necho \"" + std::string(name) + " $WORKBENCH $$\" >> " + record +
              "\nexec sleep 60\n",
          0755);
  }
  // Has no execute permission; its presence must not keep the two scripts from starting.
  write(drawer + "/notes.txt", "not a program\n", 0644);
  ASSERT_TRUE(desktop_.Start({"--size", "320x200", "--startup", drawer}));
  std::vector<std::string> started;
  // The predicate leaves its last reading in started, so the lines are at hand once the wait
  // succeeds. The scripts run on their own, and nothing is assumed about which writes first.
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        started = Lines(ReadFileText(record));
        return started.size() == 2;
      },
      10s));
  std::vector<pid_t> pids;
  for (const std::string& line : started) {
    std::stringstream fields(line);
    std::string name, workbench;
    pid_t pid = 0;
    fields >> name >> workbench >> pid;
    EXPECT_EQ(workbench, desktop_.name());
    pids.push_back(pid);
  }
  ASSERT_TRUE(desktop_.Quit());
  for (pid_t pid : pids) EXPECT_FALSE(desktop::ProcessRuns(pid)) << pid;
  // Scripts have no broker to take the Kill: the desktop ends them itself, and says so.
  EXPECT_NE(desktop_.DesktopLog().find("did not end on Kill"), std::string::npos);
}

// With the real programs: the Exchange's commands as `workbench exchange` sends them.
TEST_F(HeadlessDesktop, ExchangeListsAndCommandsABroker) {
  ASSERT_TRUE(desktop_.Start({"--size", "320x200"}));
  const std::string velmora = desktop_.PrepareProgram("velmora", {});
  ASSERT_FALSE(velmora.empty());
  const pid_t pid = desktop_.StartUntilActive(velmora, "Velmora");
  ASSERT_GT(pid, 0);
  const std::vector<std::string> lines = Lines(desktop_.Workbench({"exchange", "list"}).out);
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<std::string> fields = Fields(lines[0]);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], "Velmora");
  EXPECT_EQ(fields[1], "active");
  // rfind with position 0 can match only at the start, so this asks for a prefix and leaves the
  // rest of the text open.
  EXPECT_EQ(fields[2].rfind("Velmora 2.11 by ", 0), 0u) << fields[2];
  EXPECT_EQ(fields[3].rfind("PPC port by ", 0), 0u) << fields[3];

  // Exit code 0 says that the command was accepted; the program acts on it in its own time. Hence
  // the waits, first on the broker's state through the harness, then on what the tool prints.
  ASSERT_EQ(desktop_.Workbench({"exchange", "disable", "Velmora"}).exitCode, 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return !desktop_.BrokerActive("Velmora"); }, 10s));
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        const std::vector<std::string> f = Fields(desktop_.Workbench({"exchange", "list"}).out);
        return f.size() > 1 && f[1] == "inactive";
      },
      5s));
  // Kill asks the program to end by itself, so its exit code must be 0 and its broker must leave
  // the list.
  ASSERT_EQ(desktop_.Workbench({"exchange", "kill", "Velmora"}).exitCode, 0);
  EXPECT_EQ(desktop_.WaitForExit(pid, 10s), 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return !desktop_.HasBroker("Velmora"); }, 5s));
  EXPECT_TRUE(desktop_.ScreenshotsEqual());
}

TEST_F(HeadlessDesktop, RequesterListsAndAnswersTheFailureRequester) {
  ASSERT_TRUE(desktop_.Start({"--size", "320x200"}));
  const std::string velmora = desktop_.PrepareProgram("velmora", {});
  ASSERT_FALSE(velmora.empty());
  // The variable makes the program behave as if layers.library could not be opened, which brings
  // up its failure requester.
  const pid_t pid = desktop_.StartProgram(velmora, {"WORKBENCH_MISSING=layers.library"});
  std::vector<std::string> fields;
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        const std::vector<std::string> lines = Lines(desktop_.Workbench({"requester", "list"}).out);
        // Fields are taken only when exactly one requester is listed, so an empty list read too
        // early never reaches the checks below.
        if (lines.size() == 1) fields = Fields(lines[0]);
        return lines.size() == 1;
      },
      10s))
      << desktop_.ProgramLog(pid);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[1], std::to_string(pid));
  EXPECT_EQ(fields[2], "Velmora");
  EXPECT_EQ(fields[3], "failed to open libraries");
  // The gadget's text keeps its spaces at both ends: neither the tool nor Fields may trim it.
  EXPECT_EQ(fields[4], " Shit ! ");
  EXPECT_TRUE(desktop_.Running(pid)) << "it waits for an answer";
  // The same call fails when no requester is open, as the test of bad arguments shows. Here it
  // releases the program, which then ends with 0 although its library was missing.
  const CommandResult answered = desktop_.Workbench({"requester", "answer"});
  ASSERT_EQ(answered.exitCode, 0) << answered.err;
  EXPECT_EQ(desktop_.WaitForExit(pid, 10s), 0);
  EXPECT_EQ(desktop_.Workbench({"requester", "list"}).out, "");
}

TEST_F(HeadlessDesktop, QuitSendsKillToTheProgramsOfTheStartupDrawer) {
  ASSERT_TRUE(
      desktop_.Start({"--size", "320x200", "--startup", DesktopHarness::BinDir() + "/startup"}));
  // Both brokers must be there before the quit: a program without one could not take the Kill, and
  // its pid would be missing from the list below.
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] { return desktop_.HasBroker("Velmora") && desktop_.HasBroker("Frissel"); }, 10s))
      << desktop_.DesktopLog();
  std::vector<pid_t> programs;
  {
    // The guard holds the registry lock while the slots are read, and the enclosing block lets it
    // go before Quit, since programs and tools wait for the same lock. The pids are copied now
    // because the table goes away with the machine.
    host::RegistryGuard guard(desktop_.machine()->header());
    for (const host::BrokerSlot& slot : desktop_.machine()->header().brokers) {
      if (slot.used) programs.push_back(slot.ownerPid);
    }
  }
  ASSERT_TRUE(desktop_.Quit());
  // The counterpart of the startup scripts above: these programs have brokers that take the Kill,
  // so the desktop must not have had to end them itself.
  EXPECT_EQ(desktop_.DesktopLog().find("did not end on Kill"), std::string::npos)
      << desktop_.DesktopLog();
  for (pid_t pid : programs) EXPECT_FALSE(desktop::ProcessRuns(pid)) << pid;
}

}  // namespace
