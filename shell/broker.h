// The commodity broker: registered under the program's name with one hotkey, drained once per
// pass of the main loop, removed at the end. The animation is switched only through the
// program's StartAnimation and StopAnimation hooks.
#pragma once

#include "platform/commodities.h"
#include "platform/exec.h"
#include "shell/program.h"
#include "shell/tool_settings.h"

// The id the hotkey's sender posts its events with.
constexpr int32_t kHotkeyId = 1;

struct BrokerState {
  NewBroker brokerRecord;  // from MakeBrokerRecord; nb_Pri and nb_Port set by SetUpBroker
  MsgPort* brokerPort = nullptr;
  CxObj* broker = nullptr;  // owns the three objects below
  CxObj* hotkeyFilter = nullptr;
  CxObj* hotkeySender = nullptr;
  CxObj* hotkeyTranslator = nullptr;
};

// The program's NewBroker record: version 5, its name, title and description, unique and
// notify, no flags, priority 0 and no port.
NewBroker MakeBrokerRecord(const ProgramIdentity& identity);

// Creates the port, the broker and its hotkey objects, then calls StartAnimation and activates
// the broker only if that succeeded. True when the broker exists, whatever StartAnimation
// returned; false with nothing left registered and the animation not started (one line said
// when CX_POPKEY is no hotkey description).
bool SetUpBroker(BrokerState& state, const ToolSettings& settings, Program& program);
// Handles every message waiting on the port, then tests Ctrl-C. False when the program is to end
// (Kill, Unique or Ctrl-C); messages after a Kill or Unique stay for TearDownBroker.
bool HandleBrokerMessages(BrokerState& state, Program& program);
// Deletes the broker, answers every message still waiting and deletes the port. Does not stop
// the animation.
void TearDownBroker(BrokerState& state);
