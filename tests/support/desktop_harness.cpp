/*
 * Runs a real desktop process under a name of its own and lets a test start programs against it,
 * drive it and look at its screen. Children that outlive a call go through Spawn into processes_,
 * where the lookups by pid find them and the destructor ends them. Start attaches the machine, the
 * memory shared with the desktop; the broker, pen share and bitmap queries read it directly, while
 * Screenshot, Windows and Quit run the workbench command. The waiting methods build on WaitUntil.
 * The free functions at the end read command listings and compare pictures pixel by pixel.
 */
#include "tests/support/desktop_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "desktop/desktop_process.h"
#include "platform/host/process.h"
#include "tests/support/hostile_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// With the pid it keeps names apart: two harnesses in process 4711 become e2e-4711-0 and
// e2e-4711-1, so neither they nor test binaries run in parallel share a machine.
std::atomic<int> instanceCounter{0};

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hard link cannot cross file systems, so the build folder and the work folder may need the copy
// instead. The mode is set on the copy alone: a link shares its inode with the build's file, whose
// mode would change too.
bool LinkOrCopy(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) return true;
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return false;
  return chmod(to.c_str(), 0755) == 0;
}

}  // namespace

DesktopHarness::DesktopHarness() {
  name_ = "e2e-" + std::to_string(getpid()) + "-" + std::to_string(instanceCounter++);
  // workDir_ is already set here: its initializer reads folder_, which is declared before it, so
  // those members must keep their order.
  desktopLog_ = workDir_ + "/desktop.log";
}

DesktopHarness::~DesktopHarness() {
  // Only the processes that are the machine's: a test may have forged a slot for another.
  std::vector<pid_t> attached;
  // The pids are gathered while the machine is still attached; after the reset below there are no
  // slots left to learn them from.
  std::vector<host::AttachedProcess> slots;
  std::string error;
  if (machine_ && host::AttachedProcesses(machine_->header(), &slots, &error)) {
    for (const host::AttachedProcess& slot : slots) {
      if (host::ProcessOfMachine(*machine_, slot.pid, slot.startTime)) attached.push_back(slot.pid);
    }
  }
  // A request to quit comes first, with its result ignored, since the loop below ends whatever is
  // still in processes_.
  if (desktopPid_ > 0 && Running(desktopPid_)) Workbench({"quit"}, 20s);
  machine_.reset();
  // The desktop first: it ends the programs of its startup drawer itself.
  for (Started& started : processes_) started.process.End(3s);
  // Programs the desktop could not end (one killed hard leaves its programs behind).
  for (pid_t pid : attached) {
    // Asked again here, because programs from the list may have ended with the desktop or in the
    // loop above.
    if (desktop::ProcessRuns(pid)) kill(pid, SIGKILL);
  }
  // Removes the segment's name if a desktop that was killed left it behind. After an orderly quit
  // the name is gone already and the call simply fails.
  shm_unlink(host::Machine::SegmentName(name_).c_str());
  // The log can still be read here: folder_ is a member, so the work folder outlives the
  // destructor's body.
  if (testing::Test::HasFailure() && desktopPid_ > 0) {
    std::fprintf(stderr, "--- desktop %s log ---\n%s--- end ---\n", name_.c_str(),
                 DesktopLog().c_str());
  }
}

std::string DesktopHarness::BinDir() {
  return WORKBENCH_BIN_DIR;
}

// The desktop's name, and settings of the test's own: neither the tester's settings nor icons
// installed on the machine reach the programs.
std::vector<std::string> DesktopHarness::OwnEnvironment() const {
  return {"WORKBENCH=" + name_, "XDG_CONFIG_HOME=" + workDir_ + "/config",
          "XDG_CONFIG_DIRS=" + workDir_ + "/config-dirs"};
}

// Starts a child and records it with its log, so that Find, ProgramLog and the destructor know it.
// The harness's own environment entries come first and the caller's after them, the same order as
// in Run.
pid_t DesktopHarness::Spawn(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment,
                            const std::string& logPath) {
  CommandOptions options;
  options.environment = OwnEnvironment();
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  ChildProcess process(argv, options, logPath);
  const pid_t pid = process.pid();
  // The pid was read before this move, as process is moved from here on. A child that did not
  // start is not recorded.
  if (pid > 0) processes_.push_back({std::move(process), logPath});
  return pid;
}

// The pointer leads into processes_, so it holds only until the next Spawn, which may move the
// elements.
DesktopHarness::Started* DesktopHarness::Find(pid_t pid) {
  for (Started& started : processes_) {
    if (started.process.pid() == pid) return &started;
  }
  return nullptr;
}

testing::AssertionResult DesktopHarness::Start(const std::vector<std::string>& runArgs) {
  return Start(runArgs, StartOptions());
}

// Starts the desktop and waits until it is drawn, has ended or the bound has passed. The three
// outcomes are told apart after the wait, and both failures carry the desktop's log.
testing::AssertionResult DesktopHarness::Start(const std::vector<std::string>& runArgs,
                                               const StartOptions& options) {
  std::vector<std::string> argv = {BinDir() + "/workbench", "run"};
  if (options.headless) argv.push_back("--headless");
  argv.insert(argv.end(), runArgs.begin(), runArgs.end());
  // The tests start the programs they want themselves, not the build's startup drawer.
  if (std::find(runArgs.begin(), runArgs.end(), "--startup") == runArgs.end()) {
    argv.insert(argv.end(), {"--startup", "none"});
  }
  desktopPid_ = Spawn(argv, options.environment, desktopLog_);
  if (desktopPid_ < 0) return testing::AssertionFailure() << "cannot start the desktop";
  // Ready once the screen is drawn: the desktop publishes its windows after drawing.
  std::string error;
  // The condition also holds for a desktop that ended, so that a failed start is reported at once
  // and not after the whole bound.
  const bool ready = WaitUntil(
      [&] {
        if (!Running(desktopPid_)) return true;
        // Tried again at each poll, as the segment appears some time after the process starts.
        // error keeps the message of the last failed attempt for the report below.
        if (!machine_) machine_ = host::Machine::Attach(name_, &error);
        // A segment of the name that an earlier process of this pid left is not the desktop's
        // until it has cleared it and made its own: only the one it holds counts.
        if (machine_ && !machine_->DesktopRuns()) machine_.reset();
        if (!machine_) return false;
        // The desktop writes this table from another process, so the slot is read under the
        // registry's guard.
        host::RegistryGuard guard(machine_->header());
        return machine_->header().windows[0].used != 0;
      },
      options.bound);
  // Asked before ready is looked at, because the wait also returns true when the desktop ended.
  if (!Running(desktopPid_)) {
    machine_.reset();
    return testing::AssertionFailure() << "the desktop ended at start-up: " << DesktopLog();
  }
  if (!ready) {
    return testing::AssertionFailure()
           << "the desktop was not ready within the bound: " << error << " " << DesktopLog();
  }
  return testing::AssertionSuccess();
}

std::string DesktopHarness::DesktopLog() const {
  return ReadFileText(desktopLog_);
}

CommandResult DesktopHarness::Workbench(const std::vector<std::string>& args,
                                        std::chrono::milliseconds bound) {
  std::vector<std::string> argv = {BinDir() + "/workbench"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, bound);
}

CommandResult DesktopHarness::Run(const std::vector<std::string>& argv,
                                  std::chrono::milliseconds bound) {
  CommandOptions options;
  options.bound = bound;
  return Run(argv, std::move(options));
}

CommandResult DesktopHarness::Run(const std::vector<std::string>& argv, CommandOptions options) {
  const std::vector<std::string> own = OwnEnvironment();
  options.environment.insert(options.environment.begin(), own.begin(), own.end());
  return RunCommand(argv, options);
}

// A failed command does not stop the test here: whatever reached stdout is still parsed and
// returned.
std::vector<ListedWindow> DesktopHarness::Windows() {
  const CommandResult listed = Workbench({"window", "list"});
  EXPECT_EQ(listed.exitCode, 0) << "workbench window list: " << listed.err;
  return ParseWindowList(listed.out);
}

std::string DesktopHarness::PrepareProgram(const std::string& program,
                                           const std::vector<std::string>& toolTypes,
                                           const std::string& folder) {
  const std::string directory = workDir_ + "/" + (folder.empty() ? program : folder);
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  const std::string executable = directory + "/" + program;
  // A folder that exists already is no error to create_directories, so several programs can be
  // placed in one folder.
  if (error || !LinkOrCopy(BinDir() + "/" + program, executable)) {
    ADD_FAILURE() << "cannot place " << program << " in " << directory;
    return "";
  }
  if (toolTypes.empty()) return executable;
  // Made in one go from a list, which `icon create` takes as it stands: a test may give what
  // `icon set` refuses (a hotkey that is none), as a hand-edited icon would hold it.
  const std::string icon = executable + ".info";
  const std::string list = icon + ".tooltypes";
  std::string text;
  for (const std::string& entry : toolTypes) text += entry + "\n";
  if (!WriteFileText(list, text)) {
    ADD_FAILURE() << "cannot write " << list;
    return "";
  }
  CommandResult created = Workbench({"icon", "create", icon, "--tooltypes", list});
  if (created.exitCode != 0) {
    ADD_FAILURE() << "workbench icon create failed: " << created.err;
    return "";
  }
  return executable;
}

// The log's name holds the pid, which is known only after the start, so the child begins with a
// numbered file that is renamed: start-0.log becomes velmora-4711.log. The child keeps writing
// through its open descriptor, which a rename does not disturb.
pid_t DesktopHarness::StartProgram(const std::string& executable,
                                   const std::vector<std::string>& environment) {
  static std::atomic<int> counter{0};
  const std::string pending = workDir_ + "/start-" + std::to_string(counter++) + ".log";
  const pid_t pid = Spawn({executable}, environment, pending);
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << executable;
    return -1;
  }
  const std::string log =
      workDir_ + "/" + BaseName(executable) + "-" + std::to_string(pid) + ".log";
  // Find cannot return null here, since Spawn has just recorded this pid. If the rename fails, the
  // entry keeps the pending path and ProgramLog still reads the right file.
  if (rename(pending.c_str(), log.c_str()) == 0) Find(pid)->log = log;
  return pid;
}

// After a timeout the program is left running although -1 is returned; it stays in processes_ and
// is ended by the destructor.
pid_t DesktopHarness::StartUntilActive(const std::string& executable, const std::string& brokerName,
                                       std::chrono::milliseconds bound) {
  if (executable.empty()) return -1;
  const pid_t pid = StartProgram(executable);
  if (pid < 0) return -1;
  if (!WaitUntil([&] { return BrokerActive(brokerName); }, bound)) {
    ADD_FAILURE() << "no active broker " << brokerName << " within " << bound.count()
                  << " ms; its log: " << ProgramLog(pid);
    return -1;
  }
  return pid;
}

// Takes the pid of whatever Spawn recorded, the desktop included. lastSignal_ is written once the
// process has ended, so after a timeout it still holds the value of an earlier call.
std::optional<int> DesktopHarness::WaitForExit(pid_t pid, std::chrono::milliseconds bound) {
  Started* process = Find(pid);
  if (process == nullptr) {
    ADD_FAILURE() << "process " << pid << " was not started by the harness";
    return std::nullopt;
  }
  // Also when Running() reaped it already: the status was kept.
  if (!process->process.WaitForEnd(bound)) return std::nullopt;
  lastSignal_ = process->process.signal();
  return process->process.exitCode();
}

// The harness's own children are asked through their ChildProcess, which can reap them and keep
// their status. Other pids, such as programs the desktop started itself, are looked up in the
// system.
bool DesktopHarness::Running(pid_t pid) {
  Started* started = Find(pid);
  if (started != nullptr) return started->process.Running();
  return desktop::ProcessRuns(pid);
}

std::string DesktopHarness::ProgramLog(pid_t pid) const {
  for (const Started& started : processes_) {
    if (started.process.pid() == pid) return ReadFileText(started.log);
  }
  return "";
}

// The file is a numbered go-between: the command writes it, ReadPenPng reads it, and it is removed
// whether or not that worked.
desktop::PenPicture DesktopHarness::Screenshot(bool reference) {
  desktop::PenPicture picture;
  const std::string path = workDir_ + "/screenshot-" + std::to_string(screenshots_++) + ".png";
  std::vector<std::string> args = {"screenshot", path};
  if (reference) args.push_back("--reference");
  const CommandResult result = Workbench(args);
  std::string error;
  if (result.exitCode != 0) {
    ADD_FAILURE() << "workbench screenshot failed: " << result.err;
  } else if (!desktop::ReadPenPng(path, &picture, &error)) {
    ADD_FAILURE() << error;
    // Drops whatever a failed read may have filled in. LiveEqualsReference refuses an empty
    // picture, so a failed screenshot cannot pass as equal.
    picture = {};
  }
  unlink(path.c_str());
  return picture;
}

testing::AssertionResult DesktopHarness::ScreenshotsEqual() {
  // Two commands, one after the other: a change on the screen between them can show up as a
  // difference.
  const desktop::PenPicture live = Screenshot();
  return LiveEqualsReference(live, Screenshot(true));
}

bool DesktopHarness::HasBroker(const std::string& brokerName) {
  if (!machine_) return false;
  host::RegistryGuard guard(machine_->header());
  for (const host::BrokerSlot& slot : machine_->header().brokers) {
    // The name of a slot counts only while the slot is in use.
    if (slot.used && brokerName == slot.name) return true;
  }
  return false;
}

// The first used slot of that name decides. A broker that does not exist, or a machine that is not
// attached, reads as inactive.
bool DesktopHarness::BrokerActive(const std::string& brokerName) {
  if (!machine_) return false;
  host::RegistryGuard guard(machine_->header());
  for (const host::BrokerSlot& slot : machine_->header().brokers) {
    if (slot.used && brokerName == slot.name) return slot.active != 0;
  }
  return false;
}

// Counts of 1, 0 and 2 in a slot's penShares give 3. If several slots carry the pid, their shares
// are added together.
int DesktopHarness::HeldPenShares(pid_t pid) {
  if (!machine_) return 0;
  host::RegistryGuard guard(machine_->header());
  int shares = 0;
  for (const host::ProcessSlot& slot : machine_->header().processes) {
    if (slot.pid != pid) continue;
    for (uint16_t count : slot.penShares) shares += count;
  }
  return shares;
}

// Compares one byte per pixel, without the registry's guard, so the answer holds for the moment of
// reading. With no machine attached it is false: WaitForDrawing then returns true at once, and
// WaitForCleanScreen runs to its bound.
bool DesktopHarness::LiveMatchesReference() {
  if (!machine_) return false;
  // The width is widened before the multiplication, so the product is not computed as an int.
  return std::memcmp(machine_->live(), machine_->reference(),
                     static_cast<size_t>(machine_->width()) * machine_->height()) == 0;
}

bool DesktopHarness::WaitForDrawing(std::chrono::milliseconds bound) {
  return WaitUntil([&] { return !LiveMatchesReference(); }, bound);
}

bool DesktopHarness::WaitForCleanScreen(std::chrono::milliseconds bound) {
  return WaitUntil([&] { return LiveMatchesReference(); }, bound);
}

// The machine is not attached again afterwards, so HasBroker and BrokerActive answer false and
// HeldPenShares 0 from here on.
bool DesktopHarness::CutMachine(size_t size) {
  machine_.reset();
  return CutSegment(name_, size);
}

// Checks three things in turn: the command succeeded, the process ended, and the segment's name is
// gone. The destructor then finds the desktop ended and sends no second quit.
testing::AssertionResult DesktopHarness::Quit() {
  const CommandResult result = Workbench({"quit"}, 20s);
  if (result.exitCode != 0) {
    return testing::AssertionFailure() << "workbench quit failed: " << result.err;
  }
  machine_.reset();
  if (!WaitUntil([&] { return !Running(desktopPid_); }, 10s)) {
    return testing::AssertionFailure() << "the desktop still runs after quit";
  }
  if (MachineExists())
    return testing::AssertionFailure() << "the machine is still there after quit";
  return testing::AssertionSuccess();
}

// Opens the segment by name without mapping it, so its size and contents do not matter. A failure
// to open it for whatever reason counts as absent.
bool DesktopHarness::MachineExists() const {
  const int fd = shm_open(host::Machine::SegmentName(name_).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

char DesktopHarness::ProcessState(pid_t pid) {
  const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
  // The program's name stands in parentheses and may itself hold spaces or a ')', so the last one
  // is searched for. In "12 (sh) S 1" it is at index 6 and the state at index 8. Text without one,
  // or cut short after it, gives 0.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// The condition is tested at least once, even with a bound of 0, and once more after the deadline,
// so a change during the last sleep or test still counts. It may run many times, and its own
// duration is not cut off: a slow command inside it can overrun the bound.
bool DesktopHarness::WaitUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  while (true) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(20ms);
  }
}

// A final newline adds no empty line: "a\nb\n" gives two lines and an empty text none. Empty lines
// in between are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// In "7\tShell" the first pass takes "7" up to the tab at index 1, and the second starts at 2,
// finds no further tab and takes the rest, as substr clips the huge count. Empty fields are kept,
// so an empty line gives one empty field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t start = 0, tab = 0; tab != std::string::npos; start = tab + 1) {
    tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
  }
  return fields;
}

std::vector<ListedWindow> ParseWindowList(const std::string& text) {
  std::vector<ListedWindow> windows;
  for (const std::string& line : Lines(text)) {
    // ID X Y WIDTH HEIGHT TITLE
    const std::vector<std::string> fields = Fields(line);
    ListedWindow window;
    // The order of these pointers is the order of the columns; the title follows as the sixth
    // field.
    int* numbers[] = {&window.id, &window.x, &window.y, &window.width, &window.height};
    bool read = fields.size() == 6;
    for (size_t i = 0; read && i < std::size(numbers); ++i) {
      const std::string& field = fields[i];
      const auto [end, error] =
          std::from_chars(field.data(), field.data() + field.size(), *numbers[i]);
      // from_chars stops quietly at the first character that is no digit, so "12px" would read as
      // 12; the check of end refuses it.
      read = error == std::errc() && end == field.data() + field.size() && !field.empty();
    }
    if (!read) {
      ADD_FAILURE() << "not a line of `window list`: '" << line << "'";
      continue;
    }
    window.title = fields[5];
    windows.push_back(window);
  }
  return windows;
}

// Pictures of different sizes have no pixels to pair, so the larger one's pixel count is returned:
// 2x2 against 3x2 gives 6.
size_t CountDifferences(const desktop::PenPicture& a, const desktop::PenPicture& b) {
  if (a.width != b.width || a.height != b.height) return std::max(a.pens.size(), b.pens.size());
  size_t count = 0;
  for (size_t i = 0; i < a.pens.size(); ++i) count += a.pens[i] != b.pens[i];
  return count;
}

testing::AssertionResult LiveEqualsReference(const desktop::PenPicture& live,
                                             const desktop::PenPicture& reference) {
  if (live.width != reference.width || live.height != reference.height || live.pens.empty()) {
    return testing::AssertionFailure() << "pictures of " << live.width << "x" << live.height
                                       << " and " << reference.width << "x" << reference.height;
  }
  // Begins as a failure so that points can be streamed into it; it is thrown away when no pixel
  // differs.
  testing::AssertionResult result = testing::AssertionFailure();
  int shown = 0;
  for (int y = 0; y < live.height; ++y) {
    for (int x = 0; x < live.width; ++x) {
      // shown++ is reached for each differing pixel, not just for those printed: with 7
      // differences, 5 points are named and the total still says 7.
      if (live.At(x, y) != reference.At(x, y) && shown++ < 5) {
        result << "(" << x << "," << y << ") live " << int(live.At(x, y)) << " reference "
               << int(reference.At(x, y)) << "; ";
      }
    }
  }
  if (shown == 0) return testing::AssertionSuccess();
  return result << shown << " pixels differ";
}

// What counts is the pen in the reference. With background 0, a pixel of 0 drawn over with 3 is
// accepted, while one of 2 that became 3, or was wiped to 0, is a failure.
testing::AssertionResult ChangesOnlyOnBackground(const desktop::PenPicture& live,
                                                 const desktop::PenPicture& reference,
                                                 uint8_t backgroundPen) {
  if (live.width != reference.width || live.height != reference.height || live.pens.empty()) {
    return testing::AssertionFailure() << "pictures of different sizes";
  }
  testing::AssertionResult result = testing::AssertionFailure();
  int shown = 0;
  for (int y = 0; y < live.height; ++y) {
    for (int x = 0; x < live.width; ++x) {
      if (live.At(x, y) != reference.At(x, y) && reference.At(x, y) != backgroundPen &&
          shown++ < 5) {
        result << "(" << x << "," << y << ") live " << int(live.At(x, y)) << " over reference "
               << int(reference.At(x, y)) << "; ";
      }
    }
  }
  if (shown == 0) return testing::AssertionSuccess();
  return result << shown << " pixels drawn off the background";
}
