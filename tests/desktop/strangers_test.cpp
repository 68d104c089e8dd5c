// What another process of the user, another user, a full /dev/shm or a stopped process may do
// to a running desktop, and what comes of it: no file is lost, no program is stranded, nothing
// is carried out that was reported as failed, and every process that ends says why in a line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/support/desktop_harness.h"
#include "tests/support/hostile_writer.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// `workbench run` of the harness's name beside the harness's own desktop, as a user would start
// a second one.
CommandOptions SameName(DesktopHarness& desktop) {
  CommandOptions options;
  options.environment = {"WORKBENCH=" + desktop.name()};
  return options;
}

const std::vector<std::string> kSecondRun = {DesktopHarness::BinDir() + "/workbench",
                                             "run",
                                             "--headless",
                                             "--startup",
                                             "none",
                                             "--size",
                                             "320x200"};

// The name removed under a running desktop, and a second desktop of it started: when the first
// ends, the name stays the second's, which the tools reach and a third `run` does not pass by.
TEST(Strangers, ADesktopRemovesItsNameOnlyWhileItIsItsOwn) {
  DesktopHarness first;
  ASSERT_TRUE(first.Start({"--size", "320x200"}));
  ASSERT_TRUE(UnlinkSegment(first.name()));
  ChildProcess second(kSecondRun, SameName(first), first.workDir() + "/second.log");
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        return first.Workbench({"window", "list"}).exitCode == 0;
      },
      15s))
      << ReadFileText(first.workDir() + "/second.log");

  kill(first.desktopPid(), SIGTERM);
  EXPECT_EQ(first.WaitForExit(first.desktopPid(), 15s), 0) << first.DesktopLog();
  EXPECT_TRUE(first.MachineExists());
  const CommandResult listed = first.Workbench({"window", "list"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  const CommandResult third = first.Run(kSecondRun);
  EXPECT_EQ(third.exitCode, 1);
  EXPECT_NE(third.err.find("already running"), std::string::npos) << third.err;
  EXPECT_EQ(first.Workbench({"quit"}).exitCode, 0);
  EXPECT_TRUE(second.WaitForEnd(15s));
  EXPECT_EQ(second.exitCode(), 0);
}

// The segment cut short under a desktop with both programs: no SIGBUS anywhere; the desktop ends
// with one line and exit code 1, and its name is gone for the next `run`. A program that meets
// the cut ends the same way; one that does not is told to end by the desktop, as on a quit.
class CutShort : public testing::TestWithParam<size_t> {};

TEST_P(CutShort, TheDesktopAndItsProgramsEndWithOneLineEach) {
  DesktopHarness desktop;
  ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
  const pid_t velmora = desktop.StartUntilActive(desktop.PrepareProgram("velmora", {}), "Velmora");
  const pid_t frissel =
      desktop.StartUntilActive(desktop.PrepareProgram("frissel", {"LOOP_WAIT=1"}), "Frissel");
  ASSERT_GT(velmora, 0);
  ASSERT_GT(frissel, 0);
  ASSERT_TRUE(desktop.WaitForDrawing());
  ASSERT_TRUE(desktop.CutMachine(GetParam()));

  EXPECT_EQ(desktop.WaitForExit(desktop.desktopPid(), 15s), 1)
      << "signal " << desktop.lastSignal() << ": " << desktop.DesktopLog();
  EXPECT_EQ(desktop.DesktopLog(),
            "workbench run: the desktop's shared memory was cut short by another process; "
            "ending\n");
  for (const pid_t pid : {velmora, frissel}) {
    const std::optional<int> code = desktop.WaitForExit(pid, 15s);
    const std::string log = desktop.ProgramLog(pid);
    EXPECT_TRUE(code == 1 || code == 0) << "signal " << desktop.lastSignal() << ": " << log;
    EXPECT_EQ(LineCount(log), code == 1 ? 1u : 0u) << log;
    if (code == 1) {
      EXPECT_TRUE(log.ends_with("cut short by another process; ending\n") ||
                  log.ends_with("has ended; ending with it\n"))
          << log;
    }
  }
  EXPECT_FALSE(desktop.MachineExists());
}

// To nothing, within the header, within the bitmaps.
INSTANTIATE_TEST_SUITE_P(Sizes, CutShort, testing::Values(size_t{0}, size_t{4096}, size_t{65536}),
                         [](const testing::TestParamInfo<size_t>& size) {
                           return "To" + std::to_string(size.param) + "Bytes";
                         });

// A /dev/shm too small for the screen (a tmpfs of 1 MiB in a mount namespace of the test's own):
// `run` fails at once in one line.
TEST(Strangers, ASharedMemoryTooSmallForTheScreenFailsTheStartInOneLine) {
  const std::string smallShm = "mount -t tmpfs -o size=1m tmpfs /dev/shm";
  if (RunCommand({"unshare", "-m", "sh", "-c", smallShm}).exitCode != 0) {
    GTEST_SKIP() << "no mount namespace with a tmpfs of its own here (unshare -m and mount need "
                    "CAP_SYS_ADMIN)";
  }
  DesktopHarness desktop;
  const CommandResult run =
      RunCommand({"unshare", "-m", "sh", "-c",
                  smallShm + " && exec \"$0\" run --headless --startup none --size 1024x768",
                  DesktopHarness::BinDir() + "/workbench"},
                 SameName(desktop));
  EXPECT_EQ(run.exitCode, 1) << "signal " << run.signal << ": " << run.err;
  EXPECT_EQ(
      run.err.rfind("workbench run: cannot make room for desktop '" + desktop.name() + "'", 0), 0u)
      << run.err;
  EXPECT_EQ(LineCount(run.err), 1u) << run.err;
}

// The desktop killed while something would hold its programs: each program still ends within
// a pass or two of its death, with one line and exit code 1.
struct Strander {
  const char* name;
  std::function<void(DesktopHarness&)> beforePrograms;
  std::function<std::unique_ptr<StoppedHolder>(DesktopHarness&, pid_t, pid_t)> afterPrograms;
};

void PrintTo(const Strander& strander, std::ostream* out) {
  *out << strander.name;
}

// A header that names a live process of someone else as the desktop, with no start time.
void ForgeDesktopPid(DesktopHarness& desktop) {
  HostileWriter writer(desktop.name());
  ASSERT_TRUE(writer.valid());
  writer.header().desktopPid = 1;
  writer.header().desktopStartTime = 0;
}

// Whether the process waits in a futex at this moment (/proc/PID/syscall names the call it is
// in): the wait for a lock, where the programs' sleeps are nanosleeps.
bool WaitsOnALock(pid_t pid) {
  const std::string call = ReadFileText("/proc/" + std::to_string(pid) + "/syscall");
  return call.starts_with(std::to_string(SYS_futex) + " ");
}

// A process stopped holding the layer-info lock, once both programs wait for it.
std::unique_ptr<StoppedHolder> HoldLayerLock(DesktopHarness& desktop, pid_t velmora,
                                             pid_t frissel) {
  auto holder = std::make_unique<StoppedHolder>(desktop.name(), StoppedHolder::Lock::LayerInfo);
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] { return WaitsOnALock(velmora) && WaitsOnALock(frissel); }, 5s));
  return holder;
}

const Strander kStranders[] = {
    {"AForgedDesktopPid", ForgeDesktopPid, nullptr},
    {"AStoppedHolderOfTheLayerLock", nullptr, HoldLayerLock},
};

class Stranded : public testing::TestWithParam<Strander> {};

TEST_P(Stranded, NoProgramOutlivesItsDesktop) {
  DesktopHarness desktop;
  ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
  if (GetParam().beforePrograms) GetParam().beforePrograms(desktop);
  const pid_t velmora = desktop.StartUntilActive(desktop.PrepareProgram("velmora", {}), "Velmora");
  const pid_t frissel =
      desktop.StartUntilActive(desktop.PrepareProgram("frissel", {"LOOP_WAIT=1"}), "Frissel");
  ASSERT_GT(velmora, 0);
  ASSERT_GT(frissel, 0);
  std::unique_ptr<StoppedHolder> holder;
  if (GetParam().afterPrograms) holder = GetParam().afterPrograms(desktop, velmora, frissel);
  kill(desktop.desktopPid(), SIGKILL);
  for (const pid_t pid : {velmora, frissel}) {
    EXPECT_EQ(desktop.WaitForExit(pid, 5s), 1) << desktop.ProgramLog(pid);
    EXPECT_NE(desktop.ProgramLog(pid).find("has ended; ending with it"), std::string::npos)
        << desktop.ProgramLog(pid);
    EXPECT_EQ(LineCount(desktop.ProgramLog(pid)), 1u) << desktop.ProgramLog(pid);
  }
}

INSTANTIATE_TEST_SUITE_P(Stranders, Stranded, testing::ValuesIn(kStranders),
                         [](const auto& param) { return std::string(param.param.name); });

// A request whose tool gave up while the desktop was stopped is withdrawn: once the desktop
// goes on, nothing happens of what was reported as failed.
struct GivenUp {
  const char* name;
  std::vector<std::string> tool;  // "ID" stands for the front window's id
};

void PrintTo(const GivenUp& request, std::ostream* out) {
  *out << request.name;
}

const GivenUp kGivenUp[] = {
    {"Quit", {"quit"}},
    {"WindowMove", {"window", "move", "ID", "40", "50"}},
};

class Withdrawn : public testing::TestWithParam<GivenUp> {};

TEST_P(Withdrawn, NothingHappensOfARequestReportedAsFailed) {
  DesktopHarness desktop;
  ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
  const std::vector<ListedWindow> before = desktop.Windows();
  ASSERT_FALSE(before.empty());
  const std::string id = std::to_string(before.front().id);
  std::vector<std::string> tool = GetParam().tool;
  std::replace(tool.begin(), tool.end(), std::string("ID"), id);

  // Stopped while it held its tables' lock, the desktop refuses the tool before any request is
  // made: stopped again, until it stops between two takes of the lock.
  CommandResult failed;
  for (int attempt = 0; attempt < 20; ++attempt) {
    ASSERT_EQ(kill(desktop.desktopPid(), SIGSTOP), 0);
    failed = desktop.Workbench(tool);
    ASSERT_EQ(kill(desktop.desktopPid(), SIGCONT), 0);
    if (failed.err.find("locked by") == std::string::npos) break;
  }
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  EXPECT_NE(failed.err.find("did not answer"), std::string::npos) << failed.err;

  // A later request is carried out, so the desktop has looked at its mailbox since.
  const CommandResult front = desktop.Workbench({"window", "front", id});
  EXPECT_EQ(front.exitCode, 0) << front.err;
  EXPECT_TRUE(desktop.Running(desktop.desktopPid())) << desktop.DesktopLog();
  const std::vector<ListedWindow> after = desktop.Windows();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front().x, before.front().x);
  EXPECT_EQ(after.front().y, before.front().y);
  EXPECT_TRUE(desktop.Quit());
}

INSTANTIATE_TEST_SUITE_P(Requests, Withdrawn, testing::ValuesIn(kGivenUp),
                         [](const auto& param) { return std::string(param.param.name); });

// Another user's link, planted in a shared sticky folder where the user writes a picture,
// pointing at a file of the user's: the tool refuses in one line and writes nothing.
TEST(Strangers, APlantedLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
  DesktopHarness desktop;
  ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
  const fs::path shared = fs::path(desktop.workDir()) / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  const fs::path mine = fs::path(desktop.workDir()) / "mine.txt";
  ASSERT_TRUE(WriteFileText(mine, "precious"));
  const std::vector<std::vector<std::string>> tools = {
      {"screenshot", (shared / "shot.png").string()},
      {"record", (shared / "clip.gif").string(), "--seconds", "1"},
  };
  for (const std::vector<std::string>& tool : tools) {
    fs::create_symlink(mine, tool[1]);
    ASSERT_EQ(lchown(tool[1].c_str(), 65534, 65534), 0);
    const CommandResult refused = desktop.Workbench(tool);
    EXPECT_EQ(refused.exitCode, 1) << tool[0];
    EXPECT_NE(refused.err.find("not following " + tool[1] + ", a symbolic link of another user"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(LineCount(refused.err), 1u) << refused.err;
    EXPECT_EQ(ReadFileText(mine), "precious") << tool[0];
    fs::remove(tool[1]);
    EXPECT_TRUE(fs::is_empty(shared)) << tool[0];
  }
  EXPECT_TRUE(desktop.Quit());
}

}  // namespace
