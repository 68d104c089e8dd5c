// Brokers, their hotkeys and the exchange's commands, on a private machine.
#include "platform/commodities.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/exec.h"
#include "platform/host/exchange.h"
#include "platform/host/ports.h"
#include "platform/host/test_machine.h"

namespace host {
namespace {

using Received = std::vector<std::pair<uint32_t, int32_t>>;  // type, id

// The id matches the sender that TestBroker attaches to its filter.
const std::pair<uint32_t, int32_t> kHotkey{CXM_IEVENT, 1};

// A broker made the way the programs make theirs: a filter with a sender of id 1 and, when
// swallowing, a translator without events; with its own port. Deleted with the fixture.
class TestBroker {
 public:
  // When CxBroker refuses the record, the constructor returns early with broker and filter still
  // null and the reason in error. Tests of refused brokers read those fields.
  TestBroker(const char* name, int8_t pri, const char* hotkey = "control alt w",
             bool swallow = true, int16_t unique = NBU_UNIQUE | NBU_NOTIFY)
      : port(CreateMsgPort()),
        record{NB_VERSION, name, "Title of the broker", "What it does", unique, 0, pri, port, 0} {
    broker = CxBroker(&record, &error);
    if (broker == nullptr) return;
    filter = CreateCxObj(CX_FILTER, hotkey, 0);
    AttachCxObj(broker, filter);
    // The order of the children matters: the sender must come before the translator, which ends
    // the event for whatever follows it.
    AttachCxObj(filter, CreateCxObj(CX_SEND, port, 1));
    if (swallow) AttachCxObj(filter, CreateCxObj(CX_TRANSLATE, nullptr, 0));
    // A new broker starts inactive, so it is switched on last, when its tree is complete.
    ActivateCxObj(broker, 1);
  }
  // Deleting the broker can move queued messages into the port, so the port is drained after that
  // and before it is deleted itself.
  ~TestBroker() {
    DeleteCxObjAll(broker);
    Drain();
    DeleteMsgPort(port);
  }

  // Takes and answers every waiting message.
  Received Drain() {
    Received received;
    while (Message* message = GetMsg(port)) {
      // Type and id are read before the reply, because a replied message belongs to its sender
      // again.
      received.emplace_back(CxMsgType(message), CxMsgID(message));
      ReplyMsg(message);
    }
    return received;
  }

  // Must stay declared before record: members are initialised in this order, and record copies the
  // port pointer.
  MsgPort* port;
  NewBroker record;
  int32_t error = -1;
  CxObj* broker = nullptr;
  CxObj* filter = nullptr;
};

// Free slots are skipped whatever name they hold. The result points into the machine's own table,
// so a caller sees later changes through it without searching again.
const BrokerSlot* SlotNamed(MachineHeader& header, const char* name) {
  for (const BrokerSlot& slot : header.brokers) {
    if (slot.used != 0 && std::strcmp(slot.name, name) == 0) return &slot;
  }
  return nullptr;
}

TEST(Broker, RegistersItsRecordInactive) {
  TestMachine machine;
  MsgPort* port = CreateMsgPort();
  NewBroker record{NB_VERSION,
                   "Frissel",
                   "Frissel 2.11 by the Frissel team",
                   "PPC port",
                   NBU_UNIQUE | NBU_NOTIFY,
                   0,
                   -3,
                   port,
                   0};
  int32_t error = -1;
  CxObj* broker = CxBroker(&record, &error);
  ASSERT_NE(broker, nullptr);
  EXPECT_EQ(error, CBERR_OK);
  const BrokerSlot* slot = SlotNamed(machine.header(), "Frissel");
  ASSERT_NE(slot, nullptr);
  EXPECT_STREQ(slot->title, "Frissel 2.11 by the Frissel team");
  EXPECT_STREQ(slot->descr, "PPC port");
  EXPECT_EQ(slot->pri, -3);
  EXPECT_EQ(slot->ownerPid, getpid());
  EXPECT_EQ(slot->active, 0);
  // ActivateCxObj returns the previous state, hence 0 here and 1 for the call that switches it
  // off.
  EXPECT_EQ(ActivateCxObj(broker, 1), 0);
  EXPECT_EQ(slot->active, 1);
  EXPECT_EQ(ActivateCxObj(broker, 0), 1);
  EXPECT_EQ(slot->active, 0);
  // The broker goes first, while the port still exists, so that the test can see the port's refill
  // hook cleared.
  DeleteCxObjAll(broker);
  EXPECT_EQ(SlotNamed(machine.header(), "Frissel"), nullptr);
  EXPECT_EQ(port->refill, nullptr) << "the port is unhooked";
  DeleteMsgPort(port);
}

TEST(Broker, RefusesABrokerWithoutRecordOrPort) {
  TestMachine machine;
  int32_t error = -1;
  EXPECT_EQ(CxBroker(nullptr, &error), nullptr);
  EXPECT_EQ(error, CBERR_SYSERR);
  NewBroker record{NB_VERSION, "Velmora", "", "", NBU_UNIQUE, 0, 0, nullptr, 0};
  // The null port is the fault under test; passing no error address also shows that this argument
  // may be left out.
  EXPECT_EQ(CxBroker(&record, nullptr), nullptr);
  EXPECT_EQ(SlotNamed(machine.header(), "Velmora"), nullptr);
}

TEST(Broker, SecondUniqueBrokerIsRefusedAndTheFirstTold) {
  // Declared before the brokers in each test, so that they are destroyed while the machine still
  // exists.
  TestMachine machine;
  TestBroker first("Velmora", 0);
  ASSERT_NE(first.broker, nullptr);
  TestBroker second("Velmora", 0);
  EXPECT_EQ(second.broker, nullptr);
  EXPECT_EQ(second.error, CBERR_DUP);
  // This also empties the port, so the later check on it sees only what the third broker causes.
  EXPECT_EQ(first.Drain(), (Received{{CXM_COMMAND, CXCMD_UNIQUE}}));

  // The first broker still has NBU_NOTIFY in its own record; only the newcomer lacks it. So the
  // flags of the refused record decide whether the first is told.
  TestBroker quiet("Velmora", 0, "control alt w", true, NBU_UNIQUE);
  EXPECT_EQ(quiet.broker, nullptr);
  EXPECT_EQ(quiet.error, CBERR_DUP);
  EXPECT_TRUE(first.Drain().empty()) << "without NBU_NOTIFY the first hears nothing";
}

TEST(Broker, HotkeyReachesTheActiveBrokerOnly) {
  TestMachine machine;
  TestBroker broker("Velmora", 0);
  ASSERT_NE(broker.broker, nullptr);
  EXPECT_EQ(CxObjError(broker.filter), 0);
  ASSERT_TRUE(machine.PressKey("control alt w"));
  ASSERT_TRUE(machine.PressKey("control alt q"));
  // An extra qualifier spoils the match: the filter names control and alt but not shift.
  ASSERT_TRUE(machine.PressKey("control alt shift w"));
  EXPECT_EQ(broker.Drain(), (Received{kHotkey})) << "the release and other keys do not match";

  ActivateCxObj(broker.broker, 0);
  ASSERT_TRUE(machine.PressKey("control alt w"));
  // Sent after the key press, so an event wrongly queued for the inactive broker would show up
  // ahead of this command.
  ASSERT_TRUE(machine.SendCommand("Velmora", CXCMD_ENABLE));
  EXPECT_EQ(broker.Drain(), (Received{{CXM_COMMAND, CXCMD_ENABLE}}))
      << "an inactive broker gets commands but no input events";
  EXPECT_FALSE(machine.SendCommand("Nobody", CXCMD_KILL));
}

TEST(Broker, SwallowingHotkeyStopsLowerPriorities) {
  TestMachine machine;
  // Created from lowest to highest priority, so delivery in order of creation would let Low
  // swallow the key and fail the test.
  TestBroker low("Low", -5);
  TestBroker high("High", 5);
  TestBroker passing("Passing", 10, "control alt w", false);
  ASSERT_TRUE(low.broker && high.broker && passing.broker);
  ASSERT_TRUE(machine.PressKey("control alt w"));
  EXPECT_EQ(passing.Drain(), (Received{kHotkey})) << "highest first; it lets the event pass";
  EXPECT_EQ(high.Drain(), (Received{kHotkey}));
  EXPECT_TRUE(low.Drain().empty()) << "swallowed by the higher broker";

  ActivateCxObj(high.broker, 0);
  ASSERT_TRUE(machine.PressKey("control alt w"));
  EXPECT_EQ(passing.Drain(), (Received{kHotkey}));
  EXPECT_EQ(low.Drain(), (Received{kHotkey})) << "an inactive broker swallows nothing";
}

TEST(Broker, DeleteMovesQueuedMessagesIntoThePort) {
  TestMachine machine;
  TestBroker broker("Velmora", 0);
  ASSERT_NE(broker.broker, nullptr);
  // Neither message is fetched before the deletion, so both are still waiting when the broker
  // goes. The final Drain also checks that they kept their order.
  ASSERT_TRUE(machine.SendCommand("Velmora", CXCMD_KILL));
  ASSERT_TRUE(machine.PressKey("control alt w"));
  DeleteCxObjAll(broker.broker);
  // Cleared so that the fixture's destructor does not delete the same broker again.
  broker.broker = nullptr;
  EXPECT_FALSE(machine.SendCommand("Velmora", CXCMD_KILL)) << "gone from the exchange";
  EXPECT_EQ(broker.Drain(), (Received{{CXM_COMMAND, CXCMD_KILL}, kHotkey}));
}

TEST(Broker, FullQueueDropsTheNewestMessages) {
  TestMachine machine;
  TestBroker broker("Velmora", 0);
  ASSERT_NE(broker.broker, nullptr);
  for (int i = 0; i < kBrokerQueueLength + 5; ++i) {
    // The loop counter serves as the command id, which shows later which messages survived. The
    // first kBrokerQueueLength sends succeed and the last five report false.
    EXPECT_EQ(machine.SendCommand("Velmora", i), i < kBrokerQueueLength) << i;
  }
  const Received received = broker.Drain();
  ASSERT_EQ(received.size(), static_cast<size_t>(kBrokerQueueLength));
  // Ids 0 to kBrokerQueueLength - 1 remain, so a full queue keeps the old messages and turns new
  // ones away.
  EXPECT_EQ(received.front().second, 0);
  EXPECT_EQ(received.back().second, kBrokerQueueLength - 1);
  ASSERT_TRUE(machine.SendCommand("Velmora", CXCMD_DISABLE));
  EXPECT_EQ(broker.Drain(), (Received{{CXM_COMMAND, CXCMD_DISABLE}})) << "room again";
}

TEST(Broker, ObjectErrorsAreRecorded) {
  TestMachine machine;
  TestBroker bad("Velmora", 0, "control alt nokey");
  ASSERT_NE(bad.broker, nullptr);
  // A description that cannot be parsed still yields an object; the failure is recorded in it and
  // must be asked for with CxObjError.
  ASSERT_NE(bad.filter, nullptr);
  EXPECT_EQ(CxObjError(bad.filter), COERR_BADFILTER);
  ASSERT_TRUE(machine.PressKey("control alt w"));
  EXPECT_TRUE(bad.Drain().empty()) << "a bad filter matches nothing";

  CxObj* filter = CreateCxObj(CX_FILTER, "control alt w", 0);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(CxObjError(filter), 0);
  AttachCxObj(filter, nullptr);
  EXPECT_EQ(CxObjError(filter), COERR_NULLATTACH);
  AttachCxObj(filter, filter);
  // Errors add up as bits: attaching the filter to itself adds COERR_BADTYPE and leaves the
  // earlier COERR_NULLATTACH set.
  EXPECT_EQ(CxObjError(filter), COERR_NULLATTACH | COERR_BADTYPE);
  // This filter was never attached to a broker, so no fixture deletes it.
  DeleteCxObjAll(filter);

  EXPECT_EQ(CxObjError(nullptr), COERR_ISNULL);
  // An unknown type gives no object at all, unlike the bad filter above.
  EXPECT_EQ(CreateCxObj(77, nullptr, 0), nullptr);
}

TEST(Broker, HotkeysFollowTheTreeAsItChanges) {
  TestMachine machine;
  TestBroker broker("Velmora", 0, "f1");
  ASSERT_NE(broker.broker, nullptr);
  // A second hotkey with its own sender; then the first filter is deleted on its own.
  CxObj* second = CreateCxObj(CX_FILTER, "rawkey lshift f2", 0);
  // The filter joins a broker that is already active and gets its sender only afterwards, so the
  // hotkeys must follow both changes.
  AttachCxObj(broker.broker, second);
  AttachCxObj(second, CreateCxObj(CX_SEND, broker.port, 7));
  ASSERT_TRUE(machine.PressKey("f1"));
  ASSERT_TRUE(machine.PressKey("shift f2"));
  EXPECT_EQ(broker.Drain(), (Received{kHotkey, {CXM_IEVENT, 7}}));
  // Takes the filter's sender and translator with it. broker.filter points to a deleted object
  // from here on, while the broker and its second filter keep working.
  DeleteCxObjAll(broker.filter);
  ASSERT_TRUE(machine.PressKey("f1"));
  ASSERT_TRUE(machine.PressKey("lshift f2"));
  EXPECT_EQ(broker.Drain(), (Received{{CXM_IEVENT, 7}}));
  // A translator ahead of the sender ends the event before the sender sees it.
  CxObj* third = CreateCxObj(CX_FILTER, "f3", 0);
  AttachCxObj(third, CreateCxObj(CX_TRANSLATE, nullptr, 0));
  AttachCxObj(third, CreateCxObj(CX_SEND, broker.port, 9));
  // Unlike the second filter, this one is attached with its children already in place.
  AttachCxObj(broker.broker, third);
  ASSERT_TRUE(machine.PressKey("f3"));
  EXPECT_TRUE(broker.Drain().empty());
}

TEST(Broker, BrokersOfADeadOwnerAreRemoved) {
  TestMachine machine;
  // The entry is written by hand to imitate a process that died without deleting its broker. It
  // sits in the last slot, so the new broker can take an earlier one and leave this slot's used
  // flag to be checked.
  BrokerSlot& ghost = machine.header().brokers[kMaxBrokers - 1];
  ghost.used = 1;
  ghost.active = 1;
  ghost.ownerPid = 0x7FFFFFF0;  // beyond any pid the system hands out
  std::strcpy(ghost.name, "Velmora");
  // The record asks for a unique name, so a living owner of the same name would have caused
  // CBERR_DUP.
  TestBroker broker("Velmora", 0);
  EXPECT_NE(broker.broker, nullptr) << "the dead owner's broker does not block the name";
  EXPECT_EQ(ghost.used, 0);
}

}  // namespace
}  // namespace host
