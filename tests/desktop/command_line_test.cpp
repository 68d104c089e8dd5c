// The three executables as a user calls them: help, versions, bad arguments and failures with
// their exit codes and first lines; arguments that must leave a running desktop and its
// programs alone; and the tools' files, which a failure or an interruption never leaves broken.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <thread>

#include "tests/support/desktop_harness.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

std::string Words(const std::vector<std::string>& argv) {
  std::string words;
  for (const std::string& word : argv) words += (words.empty() ? "" : " ") + word;
  return words;
}

// Every entry of a folder, to see that no temporary file was left behind.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Gif {
  bool valid = false;
  int frames = 0;
  int delaySum = 0;  // hundredths of a second
};

Gif ReadGif(const std::string& path) {
  Gif result;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return result;
  if (DGifSlurp(gif) == GIF_OK) {
    result.valid = true;
    result.frames = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock control;
      if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) result.delaySum += control.DelayTime;
    }
  }
  DGifCloseFile(gif, &error);
  return result;
}

class CommandLine : public testing::Test {
 protected:
  // argv[0] is the name of one of the build's executables.
  CommandResult Call(std::vector<std::string> argv, std::chrono::milliseconds bound = 30s) {
    argv[0] = DesktopHarness::BinDir() + "/" + argv[0];
    return desktop_.Run(argv, bound);
  }

  std::string Path(const std::string& leaf) const { return desktop_.workDir() + "/" + leaf; }

  // A minute's recording of the screen into workDir()/screen.gif with the options given,
  // started by a script (so that a signal reaches the tool itself), once its temporary file is
  // there: its pid, or -1.
  pid_t StartRecording(const std::string& options = "") {
    const std::string script = Path("record.sh");
    if (!WriteFileText(script, "#!/bin/sh\nexec '" + DesktopHarness::BinDir() +
                                   "/workbench' record '" + Path("screen.gif") + "' --seconds 60" +
                                   options + "\n") ||
        chmod(script.c_str(), 0755) != 0) {
      return -1;
    }
    const pid_t pid = desktop_.StartProgram(script);
    return DesktopHarness::WaitUntil([&] { return Temporaries() == 1; }, 10s) ? pid : -1;
  }
  // The temporary files of screen.gif in workDir().
  int Temporaries() const {
    int count = 0;
    for (const std::string& name : Entries(desktop_.workDir())) {
      count += name.starts_with("screen.gif.") ? 1 : 0;
    }
    return count;
  }

  DesktopHarness desktop_;
};

enum class Stream { Out, Err };

struct Expected {
  std::vector<std::string> argv;  // the executable's name first
  int exitCode;
  Stream stream;          // where the first line goes; the other stream stays empty
  std::string firstLine;  // the first line starts with this
  bool oneLine = true;    // an error is one line; help may be many
};

TEST_F(CommandLine, HelpBadArgumentsAndFailuresGiveTheirExitCodesAndFirstLines) {
  // An option's value after '=', as the GNU forms have it.
  ASSERT_TRUE(desktop_.Start({"--size=320x200"}));
  EXPECT_EQ(desktop_.machine()->width(), 320);
  const std::string overview = "usage: workbench COMMAND [ARGUMENTS]";
  const std::string velmora = "usage: velmora [--help | --version]";
  const Expected cases[] = {
      // Help and versions: standard output, exit 0.
      {{"workbench", "--help"}, 0, Stream::Out, overview, false},
      {{"workbench", "-h"}, 0, Stream::Out, overview, false},
      {{"workbench", "help"}, 0, Stream::Out, overview, false},
      {{"workbench", "help", "exchange"}, 0, Stream::Out, "usage: workbench exchange list", false},
      {{"workbench", "exchange", "--help"},
       0,
       Stream::Out,
       "usage: workbench exchange list",
       false},
      {{"workbench", "icon", "-h"},
       0,
       Stream::Out,
       "usage: workbench icon create FILE.info",
       false},
      {{"workbench", "help", "run"}, 0, Stream::Out, "usage: workbench run [--headless]", false},
      // --help anywhere among the options.
      {{"workbench", "--help", "run"}, 0, Stream::Out, "usage: workbench run [--headless]", false},
      {{"workbench", "run", "--headless", "--help"},
       0,
       Stream::Out,
       "usage: workbench run [--headless]",
       false},
      {{"workbench", "screenshot", "x.png", "-h"},
       0,
       Stream::Out,
       "usage: workbench screenshot FILE.png",
       false},
      {{"frissel", "--version", "--help"}, 0, Stream::Out, "usage: frissel [--help", false},
      {{"workbench", "--version", "--help"}, 0, Stream::Out, overview, false},
      {{"workbench", "--version"},
       0,
       Stream::Out,
       "workbench 2.11 by the Velmora team and the Frissel team"},
      {{"velmora", "--help"}, 0, Stream::Out, velmora, false},
      {{"velmora", "-h"}, 0, Stream::Out, velmora, false},
      {{"velmora", "--version"}, 0, Stream::Out, "Velmora 2.11 (20.3.2019) by the Velmora team"},
      {{"frissel", "--help"}, 0, Stream::Out, "usage: frissel [--help | --version]", false},
      {{"frissel", "--version"}, 0, Stream::Out, "Frissel 2.11 (20.3.2019) by the Frissel team"},
      // Usage errors: one line on standard error, exit 2.
      {{"workbench"}, 2, Stream::Err, overview},
      {{"workbench", "frobnicate"}, 2, Stream::Err, "workbench: unknown command 'frobnicate';"},
      {{"workbench", "rnu"},
       2,
       Stream::Err,
       "workbench: unknown command 'rnu' (did you mean 'run'?)"},
      {{"workbench", "--hlep"},
       2,
       Stream::Err,
       "workbench: unknown option '--hlep' (did you mean '--help'?)"},
      {{"workbench", "--bogus"}, 2, Stream::Err, "workbench: unknown option '--bogus'"},
      {{"workbench", "--version", "x"},
       2,
       Stream::Err,
       "workbench: unexpected argument 'x' after --version"},
      {{"workbench", "--help", "run", "x"}, 2, Stream::Err, "workbench: unexpected argument 'x'"},
      {{"workbench", "help", "nope"}, 2, Stream::Err, "workbench help: no command 'nope';"},
      {{"workbench", "help", "qiut"},
       2,
       Stream::Err,
       "workbench help: no command 'qiut' (did you mean 'quit'?)"},
      {{"workbench", "exchange"}, 2, Stream::Err, "workbench exchange: usage: workbench exchange"},
      {{"workbench", "exchange", "restart", "Velmora"},
       2,
       Stream::Err,
       "workbench exchange: unknown subcommand 'restart'; usage:"},
      {{"workbench", "exchange", "enabel", "Velmora"},
       2,
       Stream::Err,
       "workbench exchange: unknown subcommand 'enabel' (did you mean 'enable'?)"},
      {{"workbench", "window", "move", "1", "a", "b"}, 2, Stream::Err, "workbench window: not a"},
      {{"workbench", "key", "control alt nonsense"}, 2, Stream::Err, "workbench key: not an"},
      {{"workbench", "screenshot"}, 2, Stream::Err, "workbench screenshot: usage:"},
      {{"workbench", "screenshot", "x.jpg"},
       2,
       Stream::Err,
       "workbench screenshot: 'x.jpg' is not a PNG file name"},
      {{"workbench", "screenshot", "dir/.png"}, 2, Stream::Err, "workbench screenshot: 'dir/.png'"},
      {{"workbench", "autostart"}, 2, Stream::Err, "workbench autostart: usage:"},
      {{"workbench", "autostart", "maybe"},
       2,
       Stream::Err,
       "workbench autostart: unknown subcommand 'maybe'"},
      {{"workbench", "record", "x.gif", "--seconds", "1", "--fps", "99"},
       2,
       Stream::Err,
       "workbench record: --fps wants 1 to 50"},
      {{"workbench", "requester", "answer", "x"}, 2, Stream::Err, "workbench requester: not a"},
      {{"workbench", "icon"}, 2, Stream::Err, "workbench icon: usage: workbench icon create"},
      {{"workbench", "icon", "set", "x.info"}, 2, Stream::Err, "workbench icon: usage:"},
      {{"workbench", "icon", "rename", "x.info"}, 2, Stream::Err, "workbench icon: unknown"},
      {{"workbench", "icon", "set", "x", "WARP=1"}, 2, Stream::Err, "workbench icon: 'x' is not"},
      {{"workbench", "icon", "set", "velmora", "WRAP=1"},
       2,
       Stream::Err,
       "workbench icon: velmora reads no key WRAP"},
      {{"workbench", "run", "--fast"}, 2, Stream::Err, "workbench run: unknown option '--fast';"},
      {{"workbench", "run", "--sise=800x600"},
       2,
       Stream::Err,
       "workbench run: unknown option '--sise' (did you mean '--size'?)"},
      {{"workbench", "run", "--headless=yes"},
       2,
       Stream::Err,
       "workbench run: --headless takes no value"},
      {{"workbench", "run", "--depth"}, 2, Stream::Err, "workbench run: --depth needs a value"},
      {{"workbench", "run", "--", "--headless"},
       2,
       Stream::Err,
       "workbench run: unexpected argument '--headless'"},
      {{"workbench", "quit", "--", "now"}, 2, Stream::Err, "workbench quit: unexpected argument"},
      {{"workbench", "quit", "now"},
       2,
       Stream::Err,
       "workbench quit: unexpected argument 'now'; usage:"},
      {{"velmora", "--bogus"}, 2, Stream::Err, "velmora: unknown option '--bogus';"},
      {{"velmora", "--verison"},
       2,
       Stream::Err,
       "velmora: unknown option '--verison' (did you mean '--version'?)"},
      {{"velmora", "start"}, 2, Stream::Err, "velmora: unexpected argument 'start'"},
      {{"frissel", "--", "--help"}, 2, Stream::Err, "frissel: unexpected argument '--help'"},
      // Failures: one line on standard error, exit 1.
      {{"workbench", "exchange", "disable", "Nobody"},
       1,
       Stream::Err,
       "workbench exchange: no broker named 'Nobody'; no broker is registered"},
      {{"workbench", "window", "front", "99"}, 1, Stream::Err, "workbench window: no window"},
      {{"workbench", "requester", "answer"}, 1, Stream::Err, "workbench requester: no requester"},
      {{"workbench", "screenshot", "/nonexistent/x.png"},
       1,
       Stream::Err,
       "workbench screenshot: cannot write /nonexistent/x.png"},
      {{"workbench", "icon", "show", "/nonexistent/x.info"},
       1,
       Stream::Err,
       "workbench icon: cannot read /nonexistent/x.info"},
  };
  for (const Expected& expected : cases) {
    const std::string words = Words(expected.argv);
    const CommandResult result = Call(expected.argv);
    EXPECT_EQ(result.exitCode, expected.exitCode) << words << "\n" << result.err;
    const std::string& shown = expected.stream == Stream::Out ? result.out : result.err;
    const std::string& silent = expected.stream == Stream::Out ? result.err : result.out;
    EXPECT_TRUE(FirstLine(shown).starts_with(expected.firstLine)) << words << "\n" << shown;
    EXPECT_EQ(silent, "") << words;
    if (expected.oneLine) {
      EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << words << "\n" << shown;
    }
  }
  // The programs given arguments never joined the desktop.
  EXPECT_EQ(desktop_.Workbench({"exchange", "list"}).out, "");
  host::RegistryGuard guard(desktop_.machine()->header());
  for (const host::ProcessSlot& slot : desktop_.machine()->header().processes) {
    EXPECT_EQ(slot.pid, 0) << "a program joined the desktop";
  }
}

// A second copy of Velmora ends the first; asking one for help must not.
// A control character in the name would break every line that names the desktop: `run` refuses
// it in one line that shows where, and makes nothing.
TEST_F(CommandLine, RunRefusesANameWithAControlCharacter) {
  for (const char* name : {"two\nlines", "tab\there", "bell\x07", "del\x7F"}) {
    CommandOptions options;
    options.environment = {std::string("WORKBENCH=") + name};
    const CommandResult result =
        RunCommand({DesktopHarness::BinDir() + "/workbench", "run", "--headless"}, options);
    EXPECT_EQ(result.exitCode, 1) << name;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("control character"), std::string::npos) << result.err;
    std::string error;
    EXPECT_FALSE(host::Machine::Attach(name, &error));
  }
}

TEST_F(CommandLine, ARunningProgramSurvivesHelpAndAnswersNamesInAnyLetterCase) {
  // An option's value after '=', as the GNU forms have it.
  ASSERT_TRUE(desktop_.Start({"--size=320x200"}));
  EXPECT_EQ(desktop_.machine()->width(), 320);
  const std::string velmora = desktop_.PrepareProgram("velmora", {});
  const pid_t pid = desktop_.StartUntilActive(velmora, "Velmora");
  ASSERT_GT(pid, 0);
  for (const char* option : {"--help", "--version", "--bogus"}) {
    const CommandResult asked = desktop_.Run({velmora, option});
    EXPECT_EQ(asked.exitCode, std::string(option) == "--bogus" ? 2 : 0) << option << asked.err;
  }
  // Its broker takes its messages in order: once this one is served, anything the calls above
  // might have sent was served before it.
  const CommandResult disabled = desktop_.Workbench({"exchange", "disable", "velmora"});
  ASSERT_EQ(disabled.exitCode, 0) << disabled.err;
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return !desktop_.BrokerActive("Velmora"); }, 10s));
  EXPECT_TRUE(desktop_.Running(pid));
  EXPECT_TRUE(desktop_.HasBroker("Velmora"));

  const CommandResult unknown = desktop_.Workbench({"exchange", "enable", "Velmor"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.err, "workbench exchange: no broker named 'Velmor'; the brokers are Velmora\n");
  ASSERT_EQ(desktop_.Workbench({"exchange", "enable", "VELMORA"}).exitCode, 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return desktop_.BrokerActive("Velmora"); }, 10s));
}

// Under a file-size limit of 512 bytes (ulimit -f 1, with SIGXFSZ ignored so that the write
// fails instead of killing the tool), every file the tools write is too large to finish.
TEST_F(CommandLine, AFailedWriteLeavesTheOldFileByteForByte) {
  // An option's value after '=', as the GNU forms have it.
  ASSERT_TRUE(desktop_.Start({"--size=320x200"}));
  EXPECT_EQ(desktop_.machine()->width(), 320);
  const TempFolder folder("failed_write");
  const std::string workbench = DesktopHarness::BinDir() + "/workbench";
  ASSERT_EQ(desktop_.Workbench({"icon", "create", (folder / "toy.info").string()}).exitCode, 0);
  const std::string big(4000, 'x');
  const std::vector<std::vector<std::string>> calls = {
      {"screenshot", (folder / "screen.png").string()},
      {"record", (folder / "screen.gif").string(), "--seconds", "1"},
      {"icon", "set", (folder / "toy.info").string(), "TEXT=" + big},
  };
  ASSERT_TRUE(WriteFileText(folder / "screen.png", "an old picture"));
  ASSERT_TRUE(WriteFileText(folder / "screen.gif", "an old recording"));
  for (const auto& call : calls) {
    const fs::path file = call[0] == "icon" ? call[2] : call[1];
    const std::string before = ReadFileText(file);
    std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -f 1; trap '' XFSZ; exec \"$@\"",
                                     "sh", workbench};
    argv.insert(argv.end(), call.begin(), call.end());
    const CommandResult result = desktop_.Run(argv);
    EXPECT_EQ(result.exitCode, 1) << call[0] << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(ReadFileText(file), before) << call[0];
  }
  EXPECT_EQ(Entries(folder.path()),
            (std::vector<std::string>{"screen.gif", "screen.png", "toy.info"}));
}

// Without its desktop a program says which it looked for in one line and ends with exit code 1.
TEST_F(CommandLine, AProgramWithoutItsDesktopEndsWithExitCodeOne) {
  for (const std::string program : {"velmora", "frissel"}) {
    CommandOptions options;
    options.environment = {"WORKBENCH=none-" + std::to_string(getpid())};
    const CommandResult run = desktop_.Run({DesktopHarness::BinDir() + "/" + program}, options);
    EXPECT_EQ(run.exitCode, 1) << program << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(program + ": no desktop named 'none-")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

class InterruptedRecord : public CommandLine, public testing::WithParamInterface<int> {};

TEST_P(InterruptedRecord, EndsWithTheFramesSoFarAsAValidGif) {
  // An option's value after '=', as the GNU forms have it.
  ASSERT_TRUE(desktop_.Start({"--size=320x200"}));
  EXPECT_EQ(desktop_.machine()->width(), 320);
  const std::string gif = Path("screen.gif");
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = StartRecording(" --fps 2");
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(fs::exists(gif)) << "the GIF appears only once it is complete";
  const auto recording = std::chrono::steady_clock::now();
  // Cut in the middle of a frame's half second, which must not be counted whole.
  std::this_thread::sleep_for(1250ms);
  ASSERT_EQ(kill(pid, GetParam()), 0);
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_EQ(desktop_.WaitForExit(pid, 10s), 0) << desktop_.ProgramLog(pid);
  const auto ended = std::chrono::steady_clock::now();
  const Gif recorded = ReadGif(gif);
  EXPECT_TRUE(recorded.valid);
  EXPECT_GE(recorded.frames, 1);
  // It lasts what was recorded, within a hundredth or two of rounding: at least from when its
  // file was seen to when the signal was sent, at most from before it started to its end.
  const auto hundredths = [](auto duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() / 10;
  };
  EXPECT_GE(recorded.delaySum, hundredths(signalled - recording) - 2);
  EXPECT_LE(recorded.delaySum, hundredths(ended - started) + 2);
}

// SIGKILL leaves no time to finish: the temporary file stays, and the next recording of the
// same file removes it.
TEST_F(CommandLine, WhatARecordKilledHardLeavesTheNextOneRemoves) {
  // An option's value after '=', as the GNU forms have it.
  ASSERT_TRUE(desktop_.Start({"--size=320x200"}));
  EXPECT_EQ(desktop_.machine()->width(), 320);
  const std::string gif = Path("screen.gif");
  const pid_t pid = StartRecording();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  desktop_.WaitForExit(pid, 10s);
  EXPECT_EQ(Temporaries(), 1);
  EXPECT_EQ(desktop_.Workbench({"record", gif, "--seconds", "1"}).exitCode, 0);
  EXPECT_EQ(Temporaries(), 0);
  EXPECT_TRUE(ReadGif(gif).valid);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRecord, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& signal) {
                           return std::string(signal.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// The GIF's delays are hundredths of a second; frames a second that do not divide 100 carry
// their rounding, so the delays of one second's frames add up to one second.
TEST_F(CommandLine, RecordDelaysAddUpToTheRateAskedFor) {
  // An option's value after '=', as the GNU forms have it.
  ASSERT_TRUE(desktop_.Start({"--size=320x200"}));
  EXPECT_EQ(desktop_.machine()->width(), 320);
  for (const char* fps : {"40", "3"}) {
    const std::string gif = Path(std::string("at-") + fps + ".gif");
    const CommandResult result =
        desktop_.Workbench({"record", gif, "--seconds", "1", "--fps", fps});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Gif recorded = ReadGif(gif);
    ASSERT_TRUE(recorded.valid);
    // Equal frames are merged into one, their delays added: the sum is that of every frame.
    EXPECT_EQ(recorded.delaySum, 100) << fps << " frames a second";
  }
}

}  // namespace
