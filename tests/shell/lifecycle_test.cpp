// Start-up and shutdown: the failure requester and which services are closed on each missing
// service, a whole run ended by the Exchange, and a second copy that cannot make its broker.
#include "shell/lifecycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/commodities.h"
#include "platform/host/test_machine.h"
#include "platform/libraries.h"
#include "shell/identity.h"
#include "tests/shell/fake_program.h"

namespace {

using Names = std::vector<std::string>;
using Calls = std::vector<std::string>;

// The order matters: the tests compare it element by element with the log of closed libraries. The
// timer device is not a library and so never appears in it.
const Names kAllLibraries = {"intuition.library", "graphics.library", "commodities.library",
                             "icon.library", "layers.library"};

// Keeps the order of the full list, so the result can be compared directly with the closing log.
Names AllBut(const std::string& missing) {
  Names names;
  for (const std::string& name : kAllLibraries) {
    if (name != missing) names.push_back(name);
  }
  return names;
}

TEST(FailureRequesterTest, IsClearedThenFilled) {
  EasyStruct requester;
  // Fills the structure with a nonzero pattern first, so a field the function forgets to set
  // cannot pass as zero or null.
  std::memset(&requester, 0xA5, sizeof(requester));
  FillFailureRequester(requester, kVelmoraIdentity);
  EXPECT_EQ(requester.es_StructSize, 28u);
  EXPECT_EQ(requester.es_Flags, 0u);
  EXPECT_STREQ(requester.es_Title, "Velmora");
  EXPECT_STREQ(requester.es_TextFormat, "failed to open libraries");
  EXPECT_STREQ(requester.es_GadgetFormat, " Shit ! ");
  EXPECT_EQ(requester.es_Screen, nullptr);
  EXPECT_EQ(requester.es_TagList, nullptr);
}

// A start-up with something missing, and what must be seen of it afterwards.
struct MissingCase {
  // May name several services, separated by commas.
  const char* missing;
  const ProgramIdentity* identity;
  // False whenever intuition.library is among the missing, since the requester is shown through
  // it.
  bool requester;  // whether the failure requester is shown
  // Only what did open is closed. A missing timer leaves all five libraries to close.
  Names closed;    // the libraries closed, in order
};

const std::vector<MissingCase> kMissingCases = {
    {"layers.library", &kFrisselIdentity, true, AllBut("layers.library")},
    {"graphics.library", &kVelmoraIdentity, true, AllBut("graphics.library")},
    {"commodities.library", &kVelmoraIdentity, true, AllBut("commodities.library")},
    {"icon.library", &kFrisselIdentity, true, AllBut("icon.library")},
    {"intuition.library", &kVelmoraIdentity, false, AllBut("intuition.library")},
    {"intuition.library,layers.library",
     &kFrisselIdentity,
     false,
     {"graphics.library", "commodities.library", "icon.library"}},
    {"timer.device", &kVelmoraIdentity, true, kAllLibraries},
};

// Goes through the whole run rather than the service check alone, so it also shows that a failed
// start closes what it opened and still returns 0.
TEST(StartUpTest, MissingServiceShowsTheRequesterOnlyWithIntuition) {
  for (const MissingCase& c : kMissingCases) {
    SCOPED_TRACE(std::string(c.identity->name) + " without " + c.missing);
    host::TestMachine machine;
    machine.OpenLibraries(c.missing);
    Shell shell(*c.identity);
    FakeProgram program;

    EXPECT_EQ(RunProgram(shell, program), 0);

    if (c.requester) {
      ASSERT_EQ(machine.log().requesters.size(), 1u);
      EXPECT_EQ(machine.log().requesters[0].title, c.identity->name);
      EXPECT_EQ(machine.log().requesters[0].text, "failed to open libraries");
      EXPECT_EQ(machine.log().requesters[0].gadgets, " Shit ! ");
    } else {
      EXPECT_TRUE(machine.log().requesters.empty());
    }
    EXPECT_TRUE(program.calls.empty()) << "nothing may start after a missing service";
    EXPECT_EQ(machine.log().closedLibraries, c.closed);
    EXPECT_EQ(shell.timerRequest, nullptr);

    // Nothing is left to close a second time.
    ReleaseServices(shell);
    // An unchanged log means the second release closed nothing, so releasing again after a run is
    // harmless.
    EXPECT_EQ(machine.log().closedLibraries, c.closed);
  }
}

// The same missing device stops Velmora in the table above; here the check succeeds and merely
// leaves the request null.
TEST(StartUpTest, FrisselDoesNotNeedTheTimer) {
  host::TestMachine machine;
  machine.OpenLibraries("timer.device");
  Shell shell(kFrisselIdentity);
  EXPECT_TRUE(CheckServices(shell));
  EXPECT_EQ(shell.timerRequest, nullptr);
  // A successful check leaves the libraries open, and without RunProgram the test has to release
  // them itself.
  ReleaseServices(shell);
}

// Ends the run from inside the main loop, as the Exchange would.
void KillOnPass(host::TestMachine& machine, FakeProgram& program, const char* name, int pass) {
  // The machine is captured by reference and must outlive the run; the name and pass number are
  // copied because they are gone when this function returns. The fake counts a pass before calling
  // the hook, so pass 1 is the first.
  program.onPass = [&machine, name, pass](int done) {
    if (done == pass) machine.SendCommand(name, CXCMD_KILL);
  };
}

// The kill is sent during the third pass and no fourth follows, so the loop handles its messages
// before it starts another pass.
TEST(RunProgramTest, RunsUntilKilledThenTakesEverythingDown) {
  host::TestMachine machine;
  Shell shell(kVelmoraIdentity);
  FakeProgram program;
  KillOnPass(machine, program, "Velmora", 3);

  EXPECT_EQ(RunProgram(shell, program), 0);

  EXPECT_EQ(program.calls, (Calls{"start", "prepare", "pass", "pass", "pass", "stop"}));
  EXPECT_STREQ(shell.settings.CX_POPKEY, "control alt w");
  // Checked first because the next line reads the front element.
  ASSERT_FALSE(machine.log().delays.empty());
  EXPECT_EQ(machine.log().delays.front(), 0) << "the initial delay";
  EXPECT_TRUE(machine.log().requesters.empty());
  EXPECT_EQ(machine.log().closedLibraries, kAllLibraries);
  EXPECT_EQ(shell.timerRequest, nullptr);
  EXPECT_EQ(shell.broker.broker, nullptr);
  EXPECT_EQ(IntuitionBase, nullptr);
  EXPECT_EQ(LayersBase, nullptr);
}

// A failed start of the animation does not end the program: the loop is still prepared and runs.
// At the end "stop" is missing from the calls because the animation is not active.
TEST(RunProgramTest, AnimationAlreadyOffIsNotStoppedAgain) {
  host::TestMachine machine;
  Shell shell(kFrisselIdentity);
  FakeProgram program;
  program.canStart = false;
  KillOnPass(machine, program, "Frissel", 1);

  EXPECT_EQ(RunProgram(shell, program), 0);

  EXPECT_EQ(program.calls, (Calls{"start", "prepare", "pass"}));
  EXPECT_EQ(machine.log().closedLibraries, kAllLibraries);
}

// The first copy is only a broker set up by hand, with no loop running, so its message waits until
// the test asks for it.
TEST(RunProgramTest, SecondCopyEndsSilentlyAndTheFirstIsToldToEnd) {
  host::TestMachine machine;
  ToolSettings settings;
  // The hotkey is filled in directly, as no tool types are read for this copy.
  std::strcpy(settings.CX_POPKEY, kDefaultPopKey);
  BrokerState first{MakeBrokerRecord(kFrisselIdentity)};
  FakeProgram firstProgram;
  ASSERT_TRUE(SetUpBroker(first, settings, firstProgram));

  Shell shell(kFrisselIdentity);
  FakeProgram program;
  EXPECT_EQ(RunProgram(shell, program), 0);

  // Not even "start" is recorded: the broker is made before the animation starts.
  EXPECT_TRUE(program.calls.empty());
  EXPECT_TRUE(machine.log().requesters.empty());
  EXPECT_EQ(machine.log().closedLibraries, kAllLibraries);
  // False tells the caller to end. The check must come after the second copy's run, whose attempt
  // to make the same broker is what sends the message.
  EXPECT_FALSE(HandleBrokerMessages(first, firstProgram)) << "the first copy gets Unique";
  TearDownBroker(first);
}

}  // namespace
