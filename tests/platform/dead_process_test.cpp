// A program process that dies holding the layer-info lock, pen shares and a broker: the machine
// gets all of it back. Two processes share a named machine, as a desktop and a program do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/commodities.h"
#include "platform/exec.h"
#include "platform/graphics.h"
#include "platform/host/exchange.h"
#include "platform/host/machine.h"
#include "platform/intuition.h"
#include "platform/layers.h"

namespace host {
namespace {

// Binds a fresh named machine for the test and removes it afterwards; kills the child if the
// test ends before it has.
class SharedMachine {
 public:
  SharedMachine() {
    std::string error;
    machine = Machine::Create("graphics-test-" + std::to_string(getpid()), ScreenConfig(), &error);
    EXPECT_NE(machine, nullptr) << error;
    if (machine != nullptr) BindMachine(machine.get());
  }
  ~SharedMachine() {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    BindMachine(nullptr);
  }

  std::unique_ptr<Machine> machine;
  pid_t child = -1;
};

// What the child does before it dies without giving anything back; its exit code says which
// step failed.
[[noreturn]] void HoldEverythingAndDie() {
  Screen* screen = LockPubScreen("Workbench");
  if (screen == nullptr) _exit(2);
  LockLayerInfo(&screen->LayerInfo);
  ColorMap* colorMap = screen->ViewPort.ColorMap;
  if (ObtainBestPenA(colorMap, 0xF0000000, 0, 0, nullptr) < 0) _exit(3);
  if (ObtainBestPenA(colorMap, 0, 0xF0000000, 0, nullptr) < 0) _exit(4);
  if (ObtainBestPenA(colorMap, 0, 0xF0000000, 0, nullptr) < 0) _exit(5);
  NewBroker record{NB_VERSION, "Velmora",       "", "", NBU_UNIQUE | NBU_NOTIFY, 0,
                   0,          CreateMsgPort(), 0};
  if (CxBroker(&record, nullptr) == nullptr) _exit(6);
  _exit(0);
}

int UsedBrokers(const MachineHeader& header) {
  int used = 0;
  for (const BrokerSlot& slot : header.brokers) used += slot.used;
  return used;
}

int Shares(const MachineHeader& header) {
  int shares = 0;
  for (const PenEntry& pen : header.pens) shares += pen.shareCount;
  return shares;
}

TEST(DeadProcess, LeavesNothingBehindOnceReclaimed) {
  SharedMachine shared;
  ASSERT_NE(shared.machine, nullptr);
  MachineHeader& header = shared.machine->header();

  shared.child = fork();
  ASSERT_GE(shared.child, 0);
  if (shared.child == 0) HoldEverythingAndDie();
  // Wait for its end but leave it unreaped: a zombie has ended too.
  siginfo_t info = {};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(shared.child), &info, WEXITED | WNOWAIT), 0);
  ASSERT_EQ(info.si_code, CLD_EXITED);
  ASSERT_EQ(info.si_status, 0) << "the child's step that failed";

  EXPECT_EQ(UsedBrokers(header), 1);
  EXPECT_EQ(Shares(header), 3);
  EXPECT_EQ(header.pens[8].kind, PenKind::Shared);

  // The lock the child died holding is taken over; a bound keeps a fault from hanging the run.
  Screen* screen = LockPubScreen("Workbench");
  ASSERT_NE(screen, nullptr);
  alarm(10);
  LockLayerInfo(&screen->LayerInfo);
  UnlockLayerInfo(&screen->LayerInfo);
  alarm(0);
  EXPECT_EQ(header.counters.layerLocks, 2u);
  EXPECT_EQ(header.counters.layerUnlocks, 1u);

  // The living keep what they hold: a share of the child's red pen.
  ColorMap* colorMap = screen->ViewPort.ColorMap;
  ASSERT_EQ(ObtainBestPenA(colorMap, 0xF0000000, 0, 0, nullptr), 8);

  ReclaimDeadProcesses(header);
  EXPECT_EQ(UsedBrokers(header), 0);
  EXPECT_EQ(Shares(header), 1);
  EXPECT_EQ(header.pens[8].kind, PenKind::Shared);
  EXPECT_EQ(header.pens[8].shareCount, 1);
  EXPECT_EQ(header.pens[9].kind, PenKind::Free);
  for (const ProcessSlot& process : header.processes) {
    EXPECT_TRUE(process.pid == 0 || process.pid == getpid());
  }
  ReleasePen(colorMap, 8);
  EXPECT_EQ(header.pens[8].kind, PenKind::Free);
  UnlockPubScreen(nullptr, screen);
}

}  // namespace
}  // namespace host
