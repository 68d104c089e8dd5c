// The host context: a fresh one starts clean whatever the last one left, and its end gives back
// everything it held in the machine.
#include "platform/host/context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/commodities.h"
#include "platform/graphics.h"
#include "platform/host/libraries_host.h"
#include "platform/host/test_machine.h"
#include "platform/intuition.h"

namespace host {
namespace {

TEST(ContextTest, AFreshContextStartsClean) {
  {
    TestMachine first;
    SetSignal(SIGBREAKF_CTRL_C | 0x30, SIGBREAKF_CTRL_C | 0x30);
    SetTaskPri(FindTask(nullptr), -20);
    first.SetProgram("/opt/toys/velmora");
    ASSERT_NE(LockPubScreen("Workbench"), nullptr);  // left locked
  }
  TestMachine second;
  EXPECT_EQ(SetSignal(0, 0), 0u);
  EXPECT_EQ(FindTask(nullptr)->tc_Node.ln_Pri, 0);
  EXPECT_STREQ(FindTask(nullptr)->tc_Node.ln_Name, "test-program");
  Screen* screen = LockPubScreen("Workbench");
  ASSERT_NE(screen, nullptr);
  UnlockPubScreen(nullptr, screen);
  // One unlock ends the only lock: the screen keeps no way into the machine.
  EXPECT_EQ(screen->BitMap.Pixels, nullptr);
}

TEST(ContextTest, ABreakWithoutAContextIsIgnored) {
  Context* previous = BindContext(nullptr);
  SignalBreak();
  BindContext(previous);
  TestMachine machine;
  EXPECT_EQ(SetSignal(0, 0), 0u);
}

// A context attached to a named machine, as start-up attaches to the desktop, ended while it
// still holds a screen lock, pen shares and a broker: the desktop's machine sees all of it back.
TEST(ContextTest, ItsEndGivesBackWhatItHeld) {
  std::string error;
  const std::string name = "context-test-" + std::to_string(getpid());
  std::unique_ptr<Machine> desktop = Machine::Create(name, ScreenConfig(), &error);
  ASSERT_NE(desktop, nullptr) << error;
  MachineHeader& header = desktop->header();
  MsgPort* port = CreateMsgPort();
  CxObj* broker = nullptr;
  {
    Context context("/opt/toys/frissel");
    context.machine = Machine::Attach(name, &error);
    ASSERT_NE(context.machine, nullptr) << error;
    Context* previous = BindContext(&context);
    OpenLibraries(context, "");
    Screen* screen = LockPubScreen("Workbench");
    ASSERT_NE(screen, nullptr);
    ASSERT_GE(ObtainBestPenA(screen->ViewPort.ColorMap, 0xF0000000, 0, 0, nullptr), 0);
    NewBroker record{NB_VERSION, "Frissel", "", "", NBU_UNIQUE, 0, 0, port, 0};
    broker = CxBroker(&record, nullptr);
    ASSERT_NE(broker, nullptr);
    BindContext(previous);
  }
  EXPECT_EQ(IntuitionBase, nullptr);
  EXPECT_EQ(GfxBase, nullptr);
  for (const ProcessSlot& process : header.processes) EXPECT_NE(process.pid, getpid());
  for (const PenEntry& pen : header.pens) EXPECT_EQ(pen.shareCount, 0);
  for (const BrokerSlot& slot : header.brokers) EXPECT_EQ(slot.used, 0);
  // The program still owns its broker and port; they no longer lead into the machine.
  EXPECT_EQ(GetMsg(port), nullptr);
  DeleteCxObjAll(broker);
  DeleteMsgPort(port);
}

}  // namespace
}  // namespace host
