// The hotkeys of `workbench run --root` from the X keyboard: keys pressed on a virtual display
// with xdotool reach the brokers as `workbench key` delivers them, whatever the lock keys'
// state; a key another client holds is said once and stays theirs; a broker's key is let go
// when the broker goes.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/input_description.h"
#include "tests/support/root_desktop.h"

// Last: Xlib's macros (None, Bool, Status) would change the names in the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

host::InputKey Parsed(const char* description) {
  host::InputKey key;
  EXPECT_TRUE(host::ParseInputDescription(description, &key)) << description;
  return key;
}

bool grabRefused = false;
int NoteGrabError(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) grabRefused = true;
  return 0;
}

// Whether the client can grab the key with these modifiers on the root: nobody else holds it.
bool ClientGrabs(Client& client, KeySym keysym, unsigned modifiers) {
  client.Sync();
  const XErrorHandler before = XSetErrorHandler(NoteGrabError);
  grabRefused = false;
  XGrabKey(client.display(), XKeysymToKeycode(client.display(), keysym), modifiers, client.root(),
           False, GrabModeAsync, GrabModeAsync);
  client.Sync();
  XSetErrorHandler(before);
  return !grabRefused;
}

class RootKeys : public RootOnDisplay {
 protected:
  void SetUp() override {
    RootOnDisplay::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (FindExecutable("xdotool").empty()) GTEST_SKIP() << "no xdotool on this machine";
  }

  // The presses the root reports within a bound after xdotool typed keys.
  std::vector<host::InputKey> Typed(const std::vector<std::string>& keys, size_t expected) {
    std::vector<std::string> args = {"key"};
    args.insert(args.end(), keys.begin(), keys.end());
    EXPECT_EQ(display_.Xdotool(args).exitCode, 0);
    std::vector<host::InputKey> pressed;
    DesktopHarness::WaitUntil(
        [&] {
          root_->Poll();
          for (const host::InputKey& key : root_->TakeKeys()) pressed.push_back(key);
          return pressed.size() >= expected;
        },
        expected == 0 ? 500ms : 5s);
    return pressed;
  }
};

TEST_F(RootKeys, APressOfAGrabbedKeyIsTheHotkeysEventWhateverTheLocks) {
  const char* const hotkeys[] = {"control alt f", "shift f1", "control esc", "ctrl lalt 7"};
  std::vector<host::InputKey> grabbed;
  for (const char* hotkey : hotkeys) grabbed.push_back(Parsed(hotkey));
  root_->GrabHotkeys(grabbed);
  root_->Poll();
  EXPECT_TRUE(root_->TakeNotes().empty());

  struct Case {
    const char* locks;  // a lock key switched on before, and off again after
    const char* typed;
    const char* hotkey;
  };
  const Case cases[] = {
      {"", "ctrl+alt+f", "control alt f"},          {"Num_Lock", "ctrl+alt+f", "control alt f"},
      {"Caps_Lock", "ctrl+alt+f", "control alt f"}, {"", "shift+F1", "shift f1"},
      {"", "ctrl+Escape", "control esc"},           {"", "ctrl+alt+7", "ctrl lalt 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " with " + c.locks);
    const bool locked = c.locks[0] != '\0';
    if (locked) {
      ASSERT_EQ(display_.Xdotool({"key", c.locks}).exitCode, 0);
    }
    const std::vector<host::InputKey> pressed = Typed({c.typed}, 1);
    if (locked) {
      ASSERT_EQ(display_.Xdotool({"key", c.locks}).exitCode, 0);
    }
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_TRUE(host::MatchesHotkey(Parsed(c.hotkey), pressed[0]))
        << host::DescribeInputKey(pressed[0]);
    EXPECT_EQ(pressed[0].upstroke, 0);
  }
  // Keys that are no hotkey, or a hotkey's key with other modifiers, stay the focused window's.
  EXPECT_TRUE(Typed({"f", "ctrl+f", "ctrl+alt+shift+f", "F1"}, 0).empty());

  // Let go of, a key is another client's to grab.
  EXPECT_FALSE(ClientGrabs(*client_, XK_f, ControlMask | Mod1Mask));
  root_->GrabHotkeys({Parsed("shift f1")});
  EXPECT_TRUE(ClientGrabs(*client_, XK_f, ControlMask | Mod1Mask));
  EXPECT_TRUE(Typed({"ctrl+alt+f"}, 0).empty());
}

TEST_F(RootKeys, AKeyAnotherClientHoldsIsSaidOnceAndStaysTheirs) {
  ASSERT_TRUE(ClientGrabs(*client_, XK_s, ControlMask | Mod1Mask));
  root_->GrabHotkeys({Parsed("control alt s"), Parsed("control alt f")});
  std::vector<std::string> notes = root_->TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("\"control alt s\""), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("another client holds it"), std::string::npos) << notes[0];

  // The hotkeys change and the key is tried again: still held, and not said again.
  root_->GrabHotkeys({Parsed("control alt s")});
  EXPECT_TRUE(root_->TakeNotes().empty());
  EXPECT_TRUE(Typed({"ctrl+alt+s"}, 0).empty());
  EXPECT_TRUE(ClientGrabs(*client_, XK_f, ControlMask | Mod1Mask)) << "f is still held";
}

// The desktop on the display with both programs, each with a hotkey of its own in its icon.
TEST_F(RootDesktop, TheXKeyboardsHotkeysSwitchEachProgram) {
  client_->Open(30, 100, 120, 50, "focus");
  ASSERT_TRUE(StartDesktop());
  const pid_t velmora = desktop_.StartUntilActive(
      desktop_.PrepareProgram("velmora", {"CX_POPKEY=control alt s"}), "Velmora");
  const pid_t frissel = desktop_.StartUntilActive(
      desktop_.PrepareProgram("frissel", {"LOOP_WAIT=1", "CX_POPKEY=control alt f"}), "Frissel");
  ASSERT_GT(velmora, 0);
  ASSERT_GT(frissel, 0);
  const auto on = [&](pid_t pid) { return desktop_.HeldPenShares(pid) > 0; };
  ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return on(velmora) && on(frissel); }, 10s));

  struct Step {
    const char* typed;
    bool velmoraOn;
    bool frisselOn;
  };
  const Step steps[] = {
      {"ctrl+alt+f", true, false},
      {"ctrl+alt+s", false, false},
      {"ctrl+alt+f", false, true},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(Xdotool({"key", step.typed}).exitCode, 0);
    EXPECT_TRUE(DesktopHarness::WaitUntil(
        [&] { return on(velmora) == step.velmoraOn && on(frissel) == step.frisselOn; }, 10s))
        << "after " << step.typed << ": Velmora " << on(velmora) << ", Frissel " << on(frissel);
  }
  EXPECT_EQ(AfterTheWayLine(desktop_.DesktopLog()), "");

  // The broker gone, its key is free again; the other's is still the desktop's.
  ASSERT_EQ(desktop_.Workbench({"exchange", "kill", "Frissel"}).exitCode, 0);
  EXPECT_EQ(desktop_.WaitForExit(frissel, 10s), 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] { return ClientGrabs(*client_, XK_f, ControlMask | Mod1Mask); }, 5s));
  EXPECT_FALSE(ClientGrabs(*client_, XK_s, ControlMask | Mod1Mask));
  EXPECT_TRUE(desktop_.Quit());
  EXPECT_TRUE(ClientGrabs(*client_, XK_s, ControlMask | Mod1Mask));
}

TEST_F(RootDesktop, AHotkeyAnotherClientHoldsIsSaidInOneLine) {
  ASSERT_TRUE(ClientGrabs(*client_, XK_f, ControlMask | Mod1Mask));
  client_->Open(30, 100, 120, 50, "focus");
  ASSERT_TRUE(StartDesktop());
  const pid_t frissel = desktop_.StartUntilActive(
      desktop_.PrepareProgram("frissel", {"CX_POPKEY=control alt f"}), "Frissel");
  ASSERT_GT(frissel, 0);
  std::string log;
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        return (log = desktop_.DesktopLog()).find("another client holds it") != std::string::npos;
      },
      10s))
      << log;
  // Disabled and enabled, the broker's key is asked for again; the refusal is not said again.
  ASSERT_EQ(desktop_.Workbench({"exchange", "disable", "Frissel"}).exitCode, 0);
  ASSERT_EQ(desktop_.Workbench({"exchange", "enable", "Frissel"}).exitCode, 0);
  ASSERT_TRUE(desktop_.Quit());
  log = AfterTheWayLine(desktop_.DesktopLog());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("\"control alt f\""), std::string::npos) << log;
}

}  // namespace
