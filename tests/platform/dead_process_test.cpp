// A program process that dies holding the layer-info lock, pen shares and a broker, with pixels
// drawn: the machine gets all of it back, the pixels in pens only it held first. Two processes
// share a named machine, as a desktop and a program do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/commodities.h"
#include "platform/exec.h"
#include "platform/graphics.h"
#include "platform/host/context.h"
#include "platform/host/exchange.h"
#include "platform/host/machine.h"
#include "platform/intuition.h"
#include "platform/layers.h"

namespace host {
namespace {

// Binds a context with a fresh named machine for the test and removes it afterwards; kills the
// child if the test ends before it has.
class SharedMachine {
 public:
  SharedMachine() : context("/nonexistent/graphics-test") {
    std::string error;
    context.machine =
        Machine::Create("graphics-test-" + std::to_string(getpid()), ScreenConfig(), &error);
    EXPECT_NE(context.machine, nullptr) << error;
    machine = context.machine.get();
    previous = BindContext(&context);
  }
  ~SharedMachine() {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    BindContext(previous);
  }

  Context context;
  Machine* machine = nullptr;
  Context* previous = nullptr;
  pid_t child = -1;
};

// Where the child draws, in which pen, and what each point shows once the child is reclaimed.
struct DrawnPixel {
  int16_t x;
  int16_t y;
  uint8_t pen;    // written by the child
  uint8_t after;  // live, after the reclaim
};

constexpr uint8_t kRed = 8;    // shared by the child, and later by the test as well
constexpr uint8_t kGreen = 9;  // shared by the child alone, twice
constexpr uint8_t kReferenceUnder = 6;

// x  y   pen     after
constexpr DrawnPixel kDrawn[] = {
    {0, 20, kRed, kRed},               // a living process still shares the pen
    {1, 20, kGreen, 0},                // back to the backdrop the reference shows
    {2, 20, kGreen, kReferenceUnder},  // back to what the reference shows there
    {3, 20, 5, 5},                     // a desktop pen, as a fallback picks it: cannot be told
};

// What the child does before it dies without giving anything back; its exit code says which
// step failed.
[[noreturn]] void HoldEverythingAndDie() {
  Screen* screen = LockPubScreen("Workbench");
  if (screen == nullptr) _exit(2);
  LockLayerInfo(&screen->LayerInfo);
  ColorMap* colorMap = screen->ViewPort.ColorMap;
  if (ObtainBestPenA(colorMap, 0xF0000000, 0, 0, nullptr) != kRed) _exit(3);
  if (ObtainBestPenA(colorMap, 0, 0xF0000000, 0, nullptr) != kGreen) _exit(4);
  if (ObtainBestPenA(colorMap, 0, 0xF0000000, 0, nullptr) != kGreen) _exit(5);
  for (const DrawnPixel& pixel : kDrawn) {
    SetAPen(&screen->RastPort, pixel.pen);
    WritePixel(&screen->RastPort, pixel.x, pixel.y);
  }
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
  const size_t under = 20 * static_cast<size_t>(shared.machine->width()) + 2;
  shared.machine->reference()[under] = shared.machine->live()[under] = kReferenceUnder;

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
  ASSERT_EQ(ObtainBestPenA(colorMap, 0xF0000000, 0, 0, nullptr), kRed);
  EXPECT_TRUE(HasDeadProcesses(header));

  // The one who reclaims holds the layer-info lock, as the desktop does.
  LockLayerInfo(&screen->LayerInfo);
  ReclaimDeadProcesses(*shared.machine);
  UnlockLayerInfo(&screen->LayerInfo);
  for (const DrawnPixel& pixel : kDrawn) {
    EXPECT_EQ(ReadPixel(&screen->RastPort, pixel.x, pixel.y), pixel.after) << "x " << pixel.x;
  }
  EXPECT_EQ(UsedBrokers(header), 0);
  EXPECT_EQ(Shares(header), 1);
  EXPECT_EQ(header.pens[8].kind, PenKind::Shared);
  EXPECT_EQ(header.pens[8].shareCount, 1);
  EXPECT_EQ(header.pens[9].kind, PenKind::Free);
  for (const ProcessSlot& process : header.processes) {
    EXPECT_TRUE(process.pid == 0 || process.pid == getpid());
  }
  EXPECT_FALSE(HasDeadProcesses(header));
  ReleasePen(colorMap, 8);
  EXPECT_EQ(header.pens[8].kind, PenKind::Free);
  UnlockPubScreen(nullptr, screen);
}

}  // namespace
}  // namespace host
