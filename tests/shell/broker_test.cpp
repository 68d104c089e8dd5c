// The broker against the test machine's exchange: hotkeys and Exchange commands posted as the
// desktop would post them, a real SIGINT for Ctrl-C, and a fake program recording its hooks.
#include "shell/broker.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/commodities.h"
#include "platform/host/kernel.h"
#include "platform/host/machine.h"
#include "platform/host/test_machine.h"
#include "shell/identity.h"
#include "tests/shell/fake_program.h"

namespace {

using Calls = std::vector<std::string>;

// Drives the broker through its life: SetUpBroker registers it and starts the program,
// HandleBrokerMessages drains what the exchange has posted, and TearDownBroker takes everything
// away again. FakeProgram records the start and stop hooks, so a test compares that list with the
// broker's record in the machine's header. Most of the behaviour is in a table of scenarios, each
// a row of steps played against a machine of its own. A drain returns false when the program
// should end, and the teardown is then left to the caller.
const char* const kHotkey = "control alt w";

// The exchange's record of the broker of that name, or null.
const host::BrokerSlot* FindBroker(host::TestMachine& machine, const char* name) {
  host::RegistryGuard guard(machine.header());
  for (const host::BrokerSlot& slot : machine.header().brokers) {
    // The used flag is tested before the name, so a name left in an unused record cannot match.
    if (slot.used && std::strcmp(slot.name, name) == 0) return &slot;
  }
  return nullptr;
}

int RegisteredBrokers(host::TestMachine& machine) {
  host::RegistryGuard guard(machine.header());
  int count = 0;
  for (const host::BrokerSlot& slot : machine.header().brokers) count += slot.used ? 1 : 0;
  return count;
}

class BrokerTest : public ::testing::Test {
 protected:
  BrokerTest() : state_{MakeBrokerRecord(kVelmoraIdentity)} {
    // Set-up parses this text, and the tests press the same one, so the two have to stay equal for
    // a key press to reach the broker.
    std::strcpy(settings_.CX_POPKEY, kHotkey);
  }

  void TearDown() override {
    // The broker is null when set-up failed or the test has already torn it down, and then only
    // the count below is checked.
    if (state_.broker != nullptr) TearDownBroker(state_);
    EXPECT_EQ(RegisteredBrokers(machine_), 0) << "TearDownBroker left a broker registered";
  }

  // False means either no record or an inactive one; a test that must tell them apart looks up the
  // slot itself.
  bool BrokerActive() {
    const host::BrokerSlot* slot = FindBroker(machine_, "Velmora");
    return slot != nullptr && slot->active != 0;
  }

  // Declared first and so destroyed last: the machine outlives the broker state and the program
  // that work with it.
  host::TestMachine machine_;
  ToolSettings settings_;
  BrokerState state_;
  FakeProgram program_;
};

TEST_F(BrokerTest, RecordHoldsTheProgramsValues) {
  const NewBroker record = MakeBrokerRecord(kFrisselIdentity);
  EXPECT_EQ(record.nb_Version, 5);
  EXPECT_STREQ(record.nb_Name, "Frissel");
  EXPECT_STREQ(record.nb_Title, "Frissel 2.11 by the Frissel team");
  EXPECT_STREQ(record.nb_Descr, "PPC port by the Frissel team");
  EXPECT_EQ(record.nb_Unique, 3);
  EXPECT_EQ(record.nb_Flags, 0);
  EXPECT_EQ(record.nb_Pri, 0);
  // The record starts without a port and with priority 0; the priority in the exchange comes from
  // the settings at set-up, as the next test shows with -3.
  EXPECT_EQ(record.nb_Port, nullptr);
  EXPECT_EQ(record.nb_ReservedChannel, 0);
}

TEST_F(BrokerTest, SetUpRegistersAnActiveBrokerWhenTheAnimationStarts) {
  settings_.CX_PRIORITY = -3;
  ASSERT_TRUE(SetUpBroker(state_, settings_, program_));
  EXPECT_EQ(program_.calls, Calls{"start"});
  const host::BrokerSlot* slot = FindBroker(machine_, "Velmora");
  ASSERT_NE(slot, nullptr);
  EXPECT_STREQ(slot->title, "Velmora 2.11 by the Velmora team");
  EXPECT_STREQ(slot->descr, "PPC port by the Velmora team");
  EXPECT_EQ(slot->pri, -3);
  EXPECT_TRUE(slot->active);
}

TEST_F(BrokerTest, SetUpLeavesTheBrokerInactiveWhenTheAnimationFails) {
  program_.canStart = false;
  // Set-up succeeds even though the program could not start: the broker stays registered but
  // inactive, so that a later enable command can reach it.
  ASSERT_TRUE(SetUpBroker(state_, settings_, program_));
  EXPECT_FALSE(BrokerActive());
  EXPECT_FALSE(program_.active);
}

TEST_F(BrokerTest, UnparsableHotkeyFailsWithNothingRegisteredAndOneLineNamingIt) {
  std::strcpy(settings_.CX_POPKEY, "control alt nosuchkey");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SetUpBroker(state_, settings_, program_));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, std::string(FindTask(nullptr)->tc_Node.ln_Name) +
                      ": CX_POPKEY \"control alt nosuchkey\" is not a hotkey description; the "
                      "program ends\n");
  // No hook has run, so the bad hotkey is found before the program is started, and the port is
  // gone again by the time the call returns.
  EXPECT_TRUE(program_.calls.empty());
  EXPECT_EQ(RegisteredBrokers(machine_), 0);
  EXPECT_EQ(state_.broker, nullptr);
  EXPECT_EQ(state_.brokerPort, nullptr);
}

TEST_F(BrokerTest, SecondBrokerOfTheSameNameIsRefusedAndTheFirstToldToEnd) {
  ASSERT_TRUE(SetUpBroker(state_, settings_, program_));
  BrokerState second{MakeBrokerRecord(kVelmoraIdentity)};
  FakeProgram secondProgram;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SetUpBroker(second, settings_, secondProgram));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a second copy ends silently";
  EXPECT_TRUE(secondProgram.calls.empty());
  EXPECT_EQ(second.brokerPort, nullptr);

  // The refused second set-up left the first broker a message that makes its drain return false.
  // The drain calls no stop hook, so the list still holds only the first start.
  EXPECT_FALSE(HandleBrokerMessages(state_, program_));
  EXPECT_EQ(program_.calls, Calls{"start"});
}

// One scenario: what happens to the exchange and the screen, and when the port is drained.
enum class Step {
  Key,
  Disable,
  Enable,
  Kill,
  Appear,
  CtrlC,
  // This step and the next touch no real screen; they only switch whether the fake program's next
  // start succeeds.
  CloseScreen,
  OpenScreen,
  // Drain expects the call to return true, so that the program goes on, and DrainEnds expects
  // false.
  Drain,
  DrainEnds
};

struct BrokerCase {
  const char* name;
  // Decides whether the start during set-up succeeds, and holds for later starts until a screen
  // step changes it.
  bool startsAtSetUp;
  std::vector<Step> steps;
  Calls calls;  // the hooks called after set-up
  bool brokerActive;
  bool animationActive;
};

// The hotkey toggles, while enable calls start without a stop first, and disable calls stop even
// when the animation is off. A failed start is still listed as "start"; after the hotkey it leaves
// the broker active, after enable inactive. Kill ends a drain at once: with Kill, Key, Disable
// posted, the first drain calls nothing and the second calls stop twice. Ctrl-C instead lets the
// waiting messages be handled first, and ends only one drain, since the next returns true.
const std::vector<BrokerCase> kCases = {
    {"hotkey, hotkey: off, then on from scratch",
     true,
     {Step::Key, Step::Drain, Step::Key, Step::Drain},
     {"stop", "start"},
     true,
     true},
    {"two hotkeys in one drain",
     true,
     {Step::Key, Step::Key, Step::Drain},
     {"stop", "start"},
     true,
     true},
    {"hotkey while off and the screen gone: off, broker still active",
     true,
     {Step::Key, Step::Drain, Step::CloseScreen, Step::Key, Step::Drain},
     {"stop", "start"},
     true,
     false},
    {"disable, then the hotkey does nothing",
     true,
     {Step::Disable, Step::Drain, Step::Key, Step::Drain},
     {"stop"},
     false,
     false},
    {"disable while off", false, {Step::Disable, Step::Drain}, {"stop"}, false, false},
    {"enable with the screen closed keeps the broker inactive",
     true,
     {Step::Disable, Step::Drain, Step::CloseScreen, Step::Enable, Step::Drain},
     {"stop", "start"},
     false,
     false},
    {"enable restarts a running animation",
     true,
     {Step::Enable, Step::Drain},
     {"start"},
     true,
     true},
    {"enable once the screen can be locked",
     false,
     {Step::OpenScreen, Step::Enable, Step::Drain},
     {"start"},
     true,
     true},
    {"other commands are ignored", true, {Step::Appear, Step::Drain}, {}, true, true},
    {"kill leaves the later messages waiting",
     true,
     {Step::Kill, Step::Key, Step::Disable, Step::DrainEnds, Step::Drain},
     {"stop", "stop"},
     false,
     false},
    {"kill ends the drain before the hotkey is handled",
     true,
     {Step::Kill, Step::Key, Step::DrainEnds},
     {},
     true,
     true},
    {"ctrl-c after the waiting messages",
     true,
     {Step::Key, Step::Disable, Step::CtrlC, Step::DrainEnds, Step::Drain},
     {"stop", "stop"},
     false,
     false},
    {"ctrl-c alone", true, {Step::CtrlC, Step::DrainEnds, Step::Drain}, {}, true, true},
};

TEST_F(BrokerTest, MessagesSwitchTheAnimationAndTheBroker) {
  // Without the handlers the SIGINT raised below would end the test process itself.
  host::InstallBreakHandlers();
  for (const BrokerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own machine, so no message or broker carries over from the row before. The
    // fixture's state_ is never set up here; only its settings are used.
    host::TestMachine machine;
    BrokerState state{MakeBrokerRecord(kVelmoraIdentity)};
    FakeProgram program;
    program.canStart = c.startsAtSetUp;
    ASSERT_TRUE(SetUpBroker(state, settings_, program));
    // The hook calls made by set-up are dropped, so the row lists only what its steps cause.
    program.calls.clear();

    for (Step step : c.steps) {
      switch (step) {
        case Step::Key:
          // This only posts the key. It succeeds with the broker disabled too, so whether the
          // hotkey had an effect shows in the calls and not here.
          ASSERT_TRUE(machine.PressKey(kHotkey));
          break;
        case Step::Disable:
          ASSERT_TRUE(machine.SendCommand("Velmora", CXCMD_DISABLE));
          break;
        case Step::Enable:
          ASSERT_TRUE(machine.SendCommand("Velmora", CXCMD_ENABLE));
          break;
        case Step::Kill:
          ASSERT_TRUE(machine.SendCommand("Velmora", CXCMD_KILL));
          break;
        case Step::Appear:
          ASSERT_TRUE(machine.SendCommand("Velmora", CXCMD_APPEAR));
          break;
        case Step::CtrlC:
          // raise returns only after the handler has run, so the break is already noted when the
          // next drain begins.
          std::raise(SIGINT);
          break;
        case Step::CloseScreen:
          program.canStart = false;
          break;
        case Step::OpenScreen:
          program.canStart = true;
          break;
        case Step::Drain:
          EXPECT_TRUE(HandleBrokerMessages(state, program));
          break;
        case Step::DrainEnds:
          EXPECT_FALSE(HandleBrokerMessages(state, program));
          break;
      }
    }
    EXPECT_EQ(program.calls, c.calls);
    const host::BrokerSlot* slot = FindBroker(machine, "Velmora");
    // The record is expected in every row, even after a kill: a drain may make the broker
    // inactive, but only teardown removes it.
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->active != 0, c.brokerActive);
    EXPECT_EQ(program.active, c.animationActive);

    // The state is torn down before this row's machine goes out of scope, as the fixture's
    // TearDown covers only state_.
    TearDownBroker(state);
    EXPECT_EQ(RegisteredBrokers(machine), 0);
    EXPECT_EQ(state.brokerPort, nullptr);
  }
}

// Kill ends the drain, so the hotkey and the disable command are still queued when teardown
// begins. Teardown has to clear them without acting on them, which is why the calls still hold
// only the first start.
TEST_F(BrokerTest, TearDownAnswersWhatIsStillWaiting) {
  ASSERT_TRUE(SetUpBroker(state_, settings_, program_));
  ASSERT_TRUE(machine_.SendCommand("Velmora", CXCMD_KILL));
  ASSERT_TRUE(machine_.PressKey(kHotkey));
  ASSERT_TRUE(machine_.SendCommand("Velmora", CXCMD_DISABLE));
  EXPECT_FALSE(HandleBrokerMessages(state_, program_));
  TearDownBroker(state_);
  EXPECT_EQ(state_.broker, nullptr);
  EXPECT_EQ(program_.calls, Calls{"start"});
}

}  // namespace
