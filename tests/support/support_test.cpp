// The shared test support itself: the process runner passes what it is given and reports what
// came back, and ends what overruns its bound; a child started beside the test is ended with
// its group; `window list` is read strictly; a temporary folder goes away with its contents.
#include "tests/support/support.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(RunCommand, PassesArgumentsInputAndEnvironmentAndReturnsOutputAndStatus) {
  // The runner's own environment holds one variable the child must not inherit and one it must see
  // replaced.
  setenv("RUNNER_TEST_GONE", "here", 1);
  setenv("RUNNER_TEST_REPLACED", "old", 1);
  CommandOptions options;
  options.input = std::string("line one\nline two\n");
  // The same name is given twice: the later entry has to win, and the child must see a single
  // entry for it.
  options.environment = {"RUNNER_TEST_REPLACED=early", "RUNNER_TEST_REPLACED=new", "RUNNER_B=2"};
  options.unset = {"RUNNER_TEST_GONE"};
  // Quotes and spaces reach the program as they are: no shell stands between.
  const CommandResult result = RunCommand(
      {"sh", "-c",
       "printf '%s|' \"$1\" \"$RUNNER_TEST_REPLACED\" \"${RUNNER_TEST_GONE-unset}\" \"$RUNNER_B\"; "
       "env | grep -c '^RUNNER_TEST_REPLACED='; wc -l; echo oops >&2; exit 3",
       "sh", "it's \"quoted\" $HOME"},
      options);
  unsetenv("RUNNER_TEST_GONE");
  unsetenv("RUNNER_TEST_REPLACED");
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.signal, 0);
  EXPECT_FALSE(result.timedOut);
  // The argument after the script's "sh" is $1. printf ends without a newline, so the 1 that grep
  // counts follows the last bar directly; the 2 is wc counting the input lines, which the earlier
  // commands left unread.
  EXPECT_EQ(result.out, "it's \"quoted\" $HOME|new|unset|2|1\n2\n");
  EXPECT_EQ(result.err, "oops\n");
}

TEST(RunCommand, RunsInTheWorkingDirectoryWithNoInputByDefault) {
  const TempFolder folder("runner_test");
  CommandOptions options;
  options.workingDirectory = folder.path().string();
  // cat returns only at the end of its input, so reaching "end" shows that the input is empty
  // rather than left open.
  const CommandResult result = RunCommand({"sh", "-c", "pwd; cat; echo end"}, options);
  EXPECT_EQ(result.exitCode, 0);
  // pwd may print the path with symbolic links resolved, so the expected path is made canonical
  // too.
  EXPECT_EQ(result.out, std::filesystem::canonical(folder.path()).string() + "\nend\n");
}

TEST(RunCommand, ReportsTheSignalThatEndedIt) {
  // $$ is the shell's own pid, so the shell ends by a signal and has no exit code to report.
  const CommandResult result = RunCommand({"sh", "-c", "kill -TERM $$"});
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_EQ(result.signal, SIGTERM);
}

// Whether the process is gone or only a zombie waiting for its parent.
bool Ended(pid_t pid) {
  const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
  // The line reads like "1234 (sleep) Z 1 ...". The name may itself hold brackets or spaces, so
  // the state is looked for after the last bracket. A process that is gone has no file, which
  // reads as empty text and finds no bracket.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

TEST(RunCommand, KillsWhatOverrunsItsBoundWithItsChildrenAndFails) {
  CommandOptions options;
  options.bound = 200ms;
  CommandResult result;
  const auto start = std::chrono::steady_clock::now();
  // The macro catches the failure the runner reports and demands exactly one with this text, so
  // the overrun does not fail this test.
  EXPECT_NONFATAL_FAILURE(
      result = RunCommand({"sh", "-c", "sleep 30 & echo $!; sleep 30"}, options),
      "still running after 200 ms");
  // Well above the 200 ms bound yet far below the 30 s sleeps, so it fails if the runner waits for
  // them to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_EQ(result.signal, SIGKILL);
  // The child's own child, which holds the output open, is ended with it.
  const pid_t grandchild = std::atoi(result.out.c_str());
  // Without a real pid the check below would pass for nothing, since /proc/0 does not exist and
  // Ended would say true.
  ASSERT_GT(grandchild, 0) << result.out;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Signals take effect in their own time, and the orphan is reaped by another process, so its end
  // is polled for.
  while (!Ended(grandchild) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(Ended(grandchild));
}

TEST(RunCommand, FailsInOneMessageWhenTheProgramCannotRun) {
  const TempFolder folder("runner_test");
  CommandResult result;
  EXPECT_NONFATAL_FAILURE(result = RunCommand({"no-such-program-anywhere"}),
                          "no program 'no-such-program-anywhere' found");
  EXPECT_EQ(result.exitCode, -1);
  const std::string plain = (folder / "plain").string();
  // A file written this way has no execute permission, so it is found but cannot be run.
  ASSERT_TRUE(WriteFileText(plain, "not a program"));
  EXPECT_NONFATAL_FAILURE(result = RunCommand({plain}), "cannot run " + plain);
  CommandOptions options;
  options.workingDirectory = (folder / "absent").string();
  // Here the program exists and only the working directory is missing.
  EXPECT_NONFATAL_FAILURE(result = RunCommand({"true"}, options), "No such file");
}

TEST(ChildProcess, LogsWhileItRunsAndEndsWithItsGroup) {
  const TempFolder folder("runner_test");
  const std::string log = (folder / "child.log").string();
  ChildProcess child({"sh", "-c", "sleep 30 & echo started $!; wait"}, {}, log);
  ASSERT_GT(child.pid(), 0);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Waits for the newline, not just for some text, so that the pid is not read half written.
  while (ReadFileText(log).find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  const std::string started = ReadFileText(log);
  ASSERT_EQ(started.rfind("started ", 0), 0u) << started;
  EXPECT_TRUE(child.Running());
  // Running out of time only returns false; the child is left running for End to stop.
  EXPECT_FALSE(child.WaitForEnd(50ms));
  child.End(5s);
  EXPECT_FALSE(child.Running());
  // SIGTERM rather than SIGKILL shows that the polite signal was enough within the 5 s.
  EXPECT_EQ(child.signal(), SIGTERM);
  EXPECT_EQ(child.exitCode(), std::nullopt);
  // Skips the eight characters of "started ", which the check above has made sure of: "started
  // 4711" gives 4711.
  const pid_t grandchild = std::atoi(started.c_str() + 8);
  const auto ended = std::chrono::steady_clock::now() + 5s;
  while (!Ended(grandchild) && std::chrono::steady_clock::now() < ended) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(Ended(grandchild));
}

TEST(ChildProcess, KeepsTheExitCodeOnceReaped) {
  CommandOptions options;
  options.environment = {"CODE=4"};
  ChildProcess child({"sh", "-c", "exit $CODE"}, options);
  ASSERT_TRUE(child.WaitForEnd(10s));
  EXPECT_FALSE(child.Running());
  EXPECT_EQ(child.exitCode(), std::optional<int>(4));
  EXPECT_EQ(child.signal(), 0);
}

TEST(ParseWindowList, ReadsEachLineAndFailsOnOneThatIsNotAWindow) {
  const std::vector<ListedWindow> windows =
      ParseWindowList("3\t-5\t12\t100\t40\tNotes\n1\t0\t0\t8\t9\t\n");
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].id, 3);
  EXPECT_EQ(windows[0].x, -5);
  EXPECT_EQ(windows[0].y, 12);
  EXPECT_EQ(windows[0].width, 100);
  EXPECT_EQ(windows[0].height, 40);
  EXPECT_EQ(windows[0].title, "Notes");
  EXPECT_EQ(windows[1].title, "");
  // In turn: too few fields, a height that is not a number, and spaces in place of the tabs.
  for (const char* bad :
       {"3\t-5\t12\t100\n", "3\t-5\t12\t100\tx0\tNotes\n", "3 -5 12 100 40 Notes\n"}) {
    std::vector<ListedWindow> read;
    EXPECT_NONFATAL_FAILURE(read = ParseWindowList(bad), "not a line of `window list`");
    EXPECT_TRUE(read.empty()) << bad;
  }
}

TEST(TempFolder, IsFreshAndGoesAwayWithWhatItHolds) {
  // Declared outside the block so that the path can still be checked once both folders are
  // destroyed.
  std::filesystem::path kept;
  {
    const TempFolder folder("runner_test");
    const TempFolder other("runner_test");
    kept = folder.path();
    EXPECT_NE(folder.path(), other.path());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    std::filesystem::create_directory(folder / "inner");
    // The explicit length keeps the zero byte and what follows it; a plain literal would stop at
    // "a".
    ASSERT_TRUE(WriteFileText(folder / "inner/file", std::string("a\0b", 3)));
    EXPECT_EQ(ReadFileText(folder / "inner/file"), std::string("a\0b", 3));
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
