// The requester, answered at once from a service log or through the machine by a thread that
// stands in for the desktop; and the process table with the pen shares it gives back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/host/process.h"
#include "platform/host/requester_host.h"
#include "platform/host/test_machine.h"
#include "platform/intuition.h"

namespace {

using Clock = std::chrono::steady_clock;

// Checks what EasyRequestArgs returns on its two paths, and how processes claim and give up their
// slots. With a service log the call is recorded and answered at once from the log. Without one it
// opens a slot in the machine's header and waits, while a second thread finds that slot under the
// registry guard and answers it or sets the quitting flag. The thread therefore has to be started
// before the call. The process table tests use the same header and guard, and add up the pen
// shares left after a process unregisters.
EasyStruct Requester(const char* gadgets) {
  EasyStruct easyStruct = {};
  easyStruct.es_StructSize = 28;
  easyStruct.es_Title = "Velmora";
  easyStruct.es_TextFormat = "failed to open libraries";
  easyStruct.es_GadgetFormat = gadgets;
  return easyStruct;
}

TEST(RequesterTest, WithALogTheRequesterIsRecordedAndAnsweredAtOnce) {
  host::TestMachine machine;
  machine.log().requesterAnswer = 2;
  const EasyStruct easyStruct = Requester(" Shit ! ");
  EXPECT_EQ(EasyRequestArgs(nullptr, &easyStruct, nullptr, nullptr), 2);
  ASSERT_EQ(machine.log().requesters.size(), 1u);
  EXPECT_EQ(machine.log().requesters[0].title, "Velmora");
  EXPECT_EQ(machine.log().requesters[0].text, "failed to open libraries");
  EXPECT_EQ(machine.log().requesters[0].gadgets, " Shit ! ");
  // A null EasyStruct gives 0 even though the log is set to answer 2, so the configured answer
  // applies only to a real requester.
  EXPECT_EQ(EasyRequestArgs(nullptr, nullptr, nullptr, nullptr), 0);
}

// A button's result is its index plus one, except that the last gives 0: in "A|B|C" index 1 gives
// 2 and index 2 gives 0. An index past the end, such as 7, also gives 0.
TEST(RequesterTest, ButtonsCountFromTheLeftWithTheRightmostZero) {
  struct Case {
    const char* gadgets;
    int32_t index;
    int32_t result;
  };
  for (const Case& c :
       {Case{" Shit ! ", 0, 0}, Case{"Yes|No", 0, 1}, Case{"Yes|No", 1, 0}, Case{"A|B|C", 1, 2},
        Case{"A|B|C", 2, 0}, Case{"A|B|C", 7, 0}, Case{"", 0, 0}}) {
    EXPECT_EQ(host::RequesterButtonResult(c.gadgets, c.index), c.result)
        << c.gadgets << " #" << c.index;
  }
  EXPECT_EQ(host::RequesterButtonCount("A|B|C"), 3);
  // An empty gadget text still counts as one button, whose result is 0 as in the table above.
  EXPECT_EQ(host::RequesterButtonCount(""), 1);
}

// The machine without the log, so requesters go to its slots; the desktop's part is played by
// a thread that acts on the first open requester it sees.
class MachineRequesterTest : public ::testing::Test {
 protected:
  // Clearing the log pointer is what sends EasyRequestArgs to the slots instead of the recorded
  // answer.
  MachineRequesterTest() { machine_.context().log = nullptr; }
  ~MachineRequesterTest() override {
    // Destroying a std::thread that is still joinable would end the process. The check is needed
    // because some tests join the thread themselves and one never starts it.
    if (desktop_.joinable()) desktop_.join();
  }

  // Call this before EasyRequestArgs, which blocks the test's own thread until the slot is
  // answered or the desktop quits. The action runs with the registry guard held, so it must not
  // take the guard again or wait for the other side.
  void ActOnOpenRequester(std::function<void(host::RequesterSlot&)> act) {
    desktop_ = std::thread([this, act] {
      const auto deadline = Clock::now() + std::chrono::seconds(10);
      // The guard is taken afresh for each scan and released before the sleep, so that the thread
      // asking has a chance to open its slot.
      while (Clock::now() < deadline) {
        {
          host::RegistryGuard guard(machine_.header());
          for (host::RequesterSlot& slot : machine_.header().requesters) {
            if (slot.state == host::RequesterState::Open) {
              // The copy is made before the action, because the slot is freed once the requester
              // returns and its texts could no longer be checked there.
              seen_ = slot;
              act(slot);
              return;
            }
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ADD_FAILURE() << "no requester was opened";
      machine_.header().quitting = 1;  // let EasyRequestArgs return
    });
  }

  bool AllSlotsFree() {
    host::RegistryGuard guard(machine_.header());
    for (const host::RequesterSlot& slot : machine_.header().requesters) {
      if (slot.state != host::RequesterState::Free) return false;
    }
    return true;
  }

  host::TestMachine machine_;
  std::thread desktop_;
  // Written by the desktop thread, so a test joins that thread before reading it.
  host::RequesterSlot seen_;
};

TEST_F(MachineRequesterTest, AnswerFromTheDesktopIsReturned) {
  ActOnOpenRequester([](host::RequesterSlot& slot) {
    // Index 0 of "Retry|Cancel" is not the last button, so the answer is 0 + 1 = 1, the value
    // expected from the call below.
    slot.answer = host::RequesterButtonResult(slot.gadgets, 0);
    slot.state = host::RequesterState::Answered;
  });
  const EasyStruct easyStruct = Requester("Retry|Cancel");
  EXPECT_EQ(EasyRequestArgs(nullptr, &easyStruct, nullptr, nullptr), 1);
  desktop_.join();
  EXPECT_STREQ(seen_.title, "Velmora");
  EXPECT_STREQ(seen_.text, "failed to open libraries");
  EXPECT_STREQ(seen_.gadgets, "Retry|Cancel");
  EXPECT_EQ(seen_.ownerPid, getpid());
  EXPECT_TRUE(AllSlotsFree());
}

TEST_F(MachineRequesterTest, QuittingDesktopEndsTheWaitWithZero) {
  // The slot is left Open on purpose: only the quitting flag can end the wait, and the call must
  // still free its slot on the way out.
  ActOnOpenRequester([this](host::RequesterSlot&) { machine_.header().quitting = 1; });
  const EasyStruct easyStruct = Requester("Yes|No");
  EXPECT_EQ(EasyRequestArgs(nullptr, &easyStruct, nullptr, nullptr), 0);
  desktop_.join();
  EXPECT_TRUE(AllSlotsFree());
}

// A title of 200 characters has to arrive as its first sizeof(title) - 1 characters, which leaves
// room for the terminator. A null text arrives as an empty string, and as the action sets no
// answer, the call returns 0.
TEST_F(MachineRequesterTest, LongTextsAreCutToTheirSlot) {
  const std::string title(200, 't');
  ActOnOpenRequester(
      [](host::RequesterSlot& slot) { slot.state = host::RequesterState::Answered; });
  EasyStruct easyStruct = Requester("OK");
  easyStruct.es_Title = title.c_str();
  easyStruct.es_TextFormat = nullptr;
  EXPECT_EQ(EasyRequestArgs(nullptr, &easyStruct, nullptr, nullptr), 0);
  desktop_.join();
  EXPECT_EQ(std::string(seen_.title), title.substr(0, sizeof(seen_.title) - 1));
  EXPECT_STREQ(seen_.text, "");
}

// No desktop thread is started here, so a call that waited instead of giving up would hang the
// test.
TEST_F(MachineRequesterTest, NoFreeSlotAnswersZeroAtOnce) {
  for (host::RequesterSlot& slot : machine_.header().requesters) {
    slot.state = host::RequesterState::Open;
  }
  const EasyStruct easyStruct = Requester("Yes|No");
  EXPECT_EQ(EasyRequestArgs(nullptr, &easyStruct, nullptr, nullptr), 0);
}

TEST(ProcessTableTest, SlotIsClaimedOnceAndNamedAfterTheProgram) {
  host::TestMachine machine;
  machine.SetProgram("/opt/toys/frissel");
  host::RegistryGuard guard(machine.header());
  host::ProcessSlot* slot = host::CurrentProcessSlot(machine.context());
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->pid, getpid());
  EXPECT_STREQ(slot->name, "frissel");
  // The second call must find the slot by its process id rather than claim another one.
  EXPECT_EQ(host::CurrentProcessSlot(machine.context()), slot);
}

TEST(ProcessTableTest, FullTableHasNoSlotForANewcomer) {
  host::TestMachine machine;
  // Every slot gets a nonzero pid that is not this process's, so there is neither an own slot to
  // find nor a free one to claim.
  for (int i = 0; i < host::kMaxProcesses; ++i) machine.header().processes[i].pid = 1000000 + i;
  host::RegistryGuard guard(machine.header());
  EXPECT_EQ(host::CurrentProcessSlot(machine.context()), nullptr);
}

// Pen 10 goes from 3 shares to 3 - 2 = 1 and stays Shared. Pen 11 goes from 1 to 0 and becomes
// Free. Pen 12 keeps its 2, since they are entered in another process's slot.
TEST(ProcessTableTest, UnregisterGivesBackOnlyTheOwnShares) {
  host::TestMachine machine;
  machine.SetPen(10, 0xF00, host::PenKind::Shared);
  machine.SetPen(11, 0x0F0, host::PenKind::Shared);
  machine.SetPen(12, 0x00F, host::PenKind::Shared);
  machine.header().pens[10].shareCount = 3;  // two of them ours
  machine.header().pens[11].shareCount = 1;  // ours alone
  machine.header().pens[12].shareCount = 2;  // another program's
  host::ProcessSlot& other = machine.header().processes[5];
  other.pid = 1000000;
  other.penShares[12] = 2;
  {
    host::RegistryGuard guard(machine.header());
    host::ProcessSlot* own = host::CurrentProcessSlot(machine.context());
    ASSERT_NE(own, nullptr);
    // The slot with the foreign pid counts as taken, so this process must be given a different
    // one.
    ASSERT_NE(own, &other);
    own->penShares[10] = 2;
    own->penShares[11] = 1;
  }
  host::UnregisterProcess(machine.header());

  const host::PenEntry* pens = machine.header().pens;
  EXPECT_EQ(pens[10].shareCount, 1);
  EXPECT_EQ(pens[10].kind, host::PenKind::Shared);
  EXPECT_EQ(pens[11].shareCount, 0);
  EXPECT_EQ(pens[11].kind, host::PenKind::Free);
  EXPECT_EQ(pens[12].shareCount, 2);
  EXPECT_EQ(pens[12].kind, host::PenKind::Shared);
  EXPECT_EQ(other.pid, 1000000);
  // Unregistering also clears the own slot, while the foreign pid checked above stays in place.
  for (const host::ProcessSlot& slot : machine.header().processes) EXPECT_NE(slot.pid, getpid());
}

}  // namespace
