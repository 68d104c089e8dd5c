// The desktop and its tools against a segment that another process of the user has written
// into: a corrupt header, a garbage or held lock, tables full of junk, forged processes. The
// desktop runs on and ends on SIGTERM; every tool ends in time with 0 or 1 and no sanitizer
// report; no process outside the desktop is ever signalled; no second desktop takes the name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

#include "platform/host/process.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/hostile_writer.h"

namespace {

using namespace std::chrono_literals;

// Every tool but quit, as a user would call it; the files they write go into folder.
std::vector<std::vector<std::string>> Tools(const std::string& folder) {
  return {
      {"exchange", "list"},
      {"exchange", "disable", "Velmora"},
      {"key", "control alt w"},
      {"window", "list"},
      {"window", "move", "1", "10", "20"},
      {"screenshot", folder + "/shot.png"},
      {"screenshot", folder + "/reference.png", "--reference"},
      {"record", folder + "/clip.gif", "--seconds", "1"},
      {"requester", "list"},
      {"requester", "answer"},
  };
}

// The tool ended by itself in time, with 0 or 1, and no sanitizer spoke.
testing::AssertionResult EndedCleanly(const CommandResult& result) {
  if (result.timedOut || result.signal != 0 || (result.exitCode != 0 && result.exitCode != 1)) {
    return testing::AssertionFailure() << "exit " << result.exitCode << ", signal " << result.signal
                                       << ", stderr: " << result.err;
  }
  if (result.err.find("Sanitizer") != std::string::npos ||
      result.err.find("runtime error") != std::string::npos) {
    return testing::AssertionFailure() << "a sanitizer report: " << result.err;
  }
  return testing::AssertionSuccess();
}

// The desktop ends on SIGTERM, in time and with exit code 0.
testing::AssertionResult EndsOnTerm(DesktopHarness& desktop) {
  kill(desktop.desktopPid(), SIGTERM);
  const std::optional<int> code = desktop.WaitForExit(desktop.desktopPid(), 20s);
  if (!code) return testing::AssertionFailure() << "still running 20 s after SIGTERM";
  if (*code != 0) return testing::AssertionFailure() << "exit code " << *code;
  return testing::AssertionSuccess();
}

struct Corruption {
  const char* name;
  std::function<void(HostileWriter&)> write;
  bool killProgram;  // a program dies after the write: the desktop gives its pixels back
};

void PrintTo(const Corruption& corruption, std::ostream* out) {
  *out << corruption.name;
}

template <typename Member>
std::function<void(HostileWriter&)> Set(Member host::MachineHeader::*member, Member value) {
  return [member, value](HostileWriter& writer) { writer.header().*member = value; };
}

std::function<void(HostileWriter&)> FillTables(uint8_t value) {
  return [value](HostileWriter& writer) {
    const size_t from = offsetof(host::MachineHeader, pens);
    writer.Fill(from, offsetof(host::MachineHeader, counters) - from, value);
  };
}

// Each table's texts run to the end of their fields, in slots that are in use.
void Unterminated(HostileWriter& writer) {
  host::MachineHeader& header = writer.header();
  header.brokers[0].used = 1;
  writer.FillObject(header.brokers[0].name, 'b');
  writer.FillObject(header.brokers[0].title, 't');
  writer.FillObject(header.brokers[0].descr, 'd');
  writer.FillObject(header.windows[0].title, 'w');
  header.requesters[0].state = host::RequesterState::Open;
  writer.FillObject(header.requesters[0].title, 'r');
  writer.FillObject(header.requesters[0].text, 'x');
  writer.FillObject(header.requesters[0].gadgets, 'g');
  writer.FillObject(header.processes[0].name, 'p');
  writer.FillObject(header.mailbox.error, 'e');
}

// clang-format off
const Corruption kCorruptions[] = {
    // name                      what is written                                  program killed
    {"WidthMinusOne",            Set(&host::MachineHeader::width, int16_t{-1}),       false},
    {"HeightPastTheSegment",     Set(&host::MachineHeader::height, int16_t{32767}),   true},
    {"LiveOffsetPastTheEnd",     Set(&host::MachineHeader::liveOffset, ~uint64_t{0}), true},
    {"ReferenceOffsetInside",    Set(&host::MachineHeader::referenceOffset, uint64_t{64}), true},
    {"ChangeMarksPastTheEnd",    Set(&host::MachineHeader::changeMarksOffset, uint64_t{1} << 40), false},
    {"Depth200",                 Set(&host::MachineHeader::depth, uint8_t{200}),      false},
    {"DepthZero",                Set(&host::MachineHeader::depth, uint8_t{0}),        true},
    {"RegistryLockGarbage",      [](HostileWriter& w) { w.FillObject(w.header().registryLock, 0xA5); }, false},
    {"RegistryLockWordHeld",     [](HostileWriter& w) { w.Fill(offsetof(host::MachineHeader, registryLock), 4, 0x3F); }, true},
    {"LayerLockGarbage",         [](HostileWriter& w) { w.FillObject(w.header().layerLock, 0x5A); }, true},
    {"TablesOfOnes",             FillTables(0x01),                                    true},
    {"TablesOfAllBits",          FillTables(0xFF),                                    false},
    {"TextsWithoutTheirEnd",     Unterminated,                                        false},
    {"MailboxGarbage",           [](HostileWriter& w) { w.FillObject(w.header().mailbox, 0x7E); }, false},
};
// clang-format on

class HostileSegment : public testing::TestWithParam<Corruption> {};

TEST_P(HostileSegment, TheDesktopRunsOnAndEveryToolEndsInTime) {
  DesktopHarness desktop;
  ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
  pid_t program = -1;
  if (GetParam().killProgram) {
    program = desktop.StartUntilActive(desktop.PrepareProgram("velmora", {}), "Velmora");
    ASSERT_GT(program, 0);
    ASSERT_TRUE(desktop.WaitForDrawing());
  }
  {
    HostileWriter writer(desktop.name());
    ASSERT_TRUE(writer.valid());
    GetParam().write(writer);
  }
  if (program > 0) {
    kill(program, SIGKILL);
    desktop.WaitForExit(program, 10s);
  }
  for (const auto& tool : Tools(desktop.workDir())) {
    EXPECT_TRUE(EndedCleanly(desktop.Workbench(tool, 30s))) << tool[0] << " " << tool[1];
    ASSERT_TRUE(desktop.Running(desktop.desktopPid()))
        << "after " << tool[0] << " " << tool[1] << ": " << desktop.DesktopLog();
  }
  EXPECT_TRUE(EndsOnTerm(desktop)) << desktop.DesktopLog();
}

INSTANTIATE_TEST_SUITE_P(Corruptions, HostileSegment, testing::ValuesIn(kCorruptions),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(HostileSegmentLock, AStoppedHolderMakesToolsFailNamingItAndHoldsUpNoEnd) {
  DesktopHarness desktop;
  ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
  StoppedHolder holder(desktop.name());
  ASSERT_GT(holder.pid(), 0);
  for (const auto& tool : Tools(desktop.workDir())) {
    const CommandResult result = desktop.Workbench(tool, 30s);
    EXPECT_TRUE(EndedCleanly(result)) << tool[0];
    if (tool[0] == "window" || tool[0] == "exchange" || tool[0] == "requester" ||
        tool[0] == "key") {
      EXPECT_EQ(result.exitCode, 1) << tool[0];
      EXPECT_NE(result.err.find("locked by process " + std::to_string(holder.pid())),
                std::string::npos)
          << result.err;
    }
  }
  EXPECT_TRUE(EndsOnTerm(desktop)) << desktop.DesktopLog();
}

// A program waiting for a registry lock that nobody will let go of still ends with its desktop.
TEST(HostileSegmentLock, AProgramWaitingForAStuckLockEndsWithItsDesktop) {
  DesktopHarness desktop;
  ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
  const pid_t velmora = desktop.StartUntilActive(desktop.PrepareProgram("velmora", {}), "Velmora");
  ASSERT_GT(velmora, 0);
  {
    HostileWriter writer(desktop.name());
    ASSERT_TRUE(writer.valid());
    // The lock word of a holder that does not exist: every wait for it runs to its end.
    writer.Fill(offsetof(host::MachineHeader, registryLock), 4, 0x3F);
  }
  // The program's next look at its broker's port waits for the lock.
  EXPECT_EQ(desktop.Workbench({"exchange", "disable", "Velmora"}).exitCode, 1);
  ASSERT_TRUE(desktop.Running(velmora));
  kill(desktop.desktopPid(), SIGKILL);
  EXPECT_EQ(desktop.WaitForExit(velmora, 10s), 1) << desktop.ProgramLog(velmora);
  EXPECT_NE(desktop.ProgramLog(velmora).find("has ended"), std::string::npos);
}

// A slot of the process table naming a process that never attached: quit neither waits for it
// nor signals it, whether the slot gives its start time or none.
TEST(HostileSegmentProcesses, QuitNeverSignalsAProcessThatDidNotAttach) {
  for (const bool withStartTime : {false, true}) {
    DesktopHarness desktop;
    ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
    ChildProcess sleeper({"/bin/sleep", "60"}, CommandOptions());
    const pid_t stranger = sleeper.pid();
    ASSERT_GT(stranger, 0);
    {
      HostileWriter writer(desktop.name());
      ASSERT_TRUE(writer.valid());
      host::ProcessSlot& slot = writer.header().processes[3];
      slot.pid = stranger;
      slot.startTime = withStartTime ? host::ProcessStartTime(stranger) : 0;
    }
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(desktop.Workbench({"quit"}, 30s).exitCode, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 4s) << "quit waited for the stranger";
    EXPECT_TRUE(sleeper.Running()) << "start time given: " << withStartTime;
  }
}

// A forged desktop pid: the tools still reach the desktop, and a second one of the name refuses
// to start while it runs.
TEST(HostileSegmentProcesses, AForgedDesktopPidLetsNoSecondDesktopTakeTheName) {
  DesktopHarness desktop;
  ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
  for (const int32_t forged : {0, 1, static_cast<int32_t>(getpid())}) {
    {
      HostileWriter writer(desktop.name());
      ASSERT_TRUE(writer.valid());
      writer.header().desktopPid = forged;
      writer.header().desktopStartTime = 12345;
    }
    EXPECT_EQ(desktop.Workbench({"window", "list"}).exitCode, 0) << forged;
    const CommandResult second = desktop.Workbench({"run", "--headless"}, 30s);
    EXPECT_EQ(second.exitCode, 1) << forged;
    EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
    EXPECT_TRUE(desktop.MachineExists());
  }
  EXPECT_TRUE(desktop.Quit());
}

}  // namespace
