// The commodity broker: SetUpBroker, HandleBrokerMessages and TearDownBroker, each in the order
// the Exchange expects of a well-behaved commodity.
#include "shell/broker.h"

#include "platform/dos.h"
#include "platform/exec.h"
#include "platform/utility.h"

namespace {

constexpr int32_t kLineSize = 640;

// Answers every message still waiting, so that no sender is left holding one.
void AnswerWaitingMessages(MsgPort* port) {
  while (Message* message = GetMsg(port)) ReplyMsg(message);
}

// Deletes the broker with all that hangs below it, answers what waits and deletes the port.
void RemoveBroker(BrokerState& state) {
  DeleteCxObjAll(state.broker);
  AnswerWaitingMessages(state.brokerPort);
  DeleteMsgPort(state.brokerPort);
  state.brokerPort = nullptr;
  state.broker = nullptr;
  state.hotkeyFilter = nullptr;
  state.hotkeySender = nullptr;
  state.hotkeyTranslator = nullptr;
}

// One line naming the description, since without it the program would just end.
void ReportBadHotkey(const char* description) {
  const Task* task = FindTask(nullptr);
  const char* taskName = task->tc_Node.ln_Name != nullptr ? task->tc_Node.ln_Name : "";
  char line[kLineSize];
  SNPrintf(line, kLineSize, "%s: CX_POPKEY \"%s\" is not a hotkey description; the program ends\n",
           taskName, description);
  PutErrStr(line);
}

bool FailBrokerSetUp(BrokerState& state) {
  RemoveBroker(state);
  return false;
}

}  // namespace

NewBroker MakeBrokerRecord(const ProgramIdentity& identity) {
  NewBroker record{};
  record.nb_Version = NB_VERSION;
  record.nb_Name = identity.name;
  record.nb_Title = identity.brokerTitle;
  record.nb_Descr = identity.brokerDescr;
  record.nb_Unique = NBU_UNIQUE | NBU_NOTIFY;
  record.nb_Flags = 0;
  record.nb_Pri = 0;
  record.nb_Port = nullptr;
  record.nb_ReservedChannel = 0;
  return record;
}

bool SetUpBroker(BrokerState& state, const ToolSettings& settings, Program& program) {
  state.brokerPort = CreateMsgPort();
  if (state.brokerPort == nullptr) return false;

  state.brokerRecord.nb_Port = state.brokerPort;
  state.brokerRecord.nb_Pri = settings.CX_PRIORITY;
  state.broker = CxBroker(&state.brokerRecord, nullptr);
  if (state.broker == nullptr) {
    DeleteMsgPort(state.brokerPort);
    state.brokerPort = nullptr;
    return false;
  }

  state.hotkeyFilter = CreateCxObj(CX_FILTER, settings.CX_POPKEY, 0);
  if (state.hotkeyFilter == nullptr) return FailBrokerSetUp(state);
  AttachCxObj(state.broker, state.hotkeyFilter);

  state.hotkeySender = CreateCxObj(CX_SEND, state.brokerPort, kHotkeyId);
  if (state.hotkeySender == nullptr) return FailBrokerSetUp(state);
  AttachCxObj(state.hotkeyFilter, state.hotkeySender);

  state.hotkeyTranslator = CreateCxObj(CX_TRANSLATE, nullptr, 0);
  if (state.hotkeyTranslator == nullptr) return FailBrokerSetUp(state);
  AttachCxObj(state.hotkeyFilter, state.hotkeyTranslator);

  // Among others, a hotkey description the library cannot parse.
  const int32_t error = CxObjError(state.hotkeyFilter);
  if ((error & COERR_BADFILTER) != 0) ReportBadHotkey(settings.CX_POPKEY);
  if (error != 0) return FailBrokerSetUp(state);

  const bool started = program.StartAnimation();
  ActivateCxObj(state.broker, started ? 1 : 0);
  return true;
}

bool HandleBrokerMessages(BrokerState& state, Program& program) {
  while (Message* message = GetMsg(state.brokerPort)) {
    const int32_t id = CxMsgID(message);
    const uint32_t type = CxMsgType(message);
    ReplyMsg(message);

    if (type == CXM_IEVENT) {
      if (id != kHotkeyId) continue;
      // The broker's own state stays as it is.
      if (program.AnimationActive()) {
        program.StopAnimation();
      } else {
        program.StartAnimation();
      }
    } else if (type == CXM_COMMAND) {
      switch (id) {
        case CXCMD_DISABLE:
          ActivateCxObj(state.broker, 0);
          program.StopAnimation();
          break;
        case CXCMD_ENABLE:
          if (program.StartAnimation()) ActivateCxObj(state.broker, 1);
          break;
        case CXCMD_KILL:
        case CXCMD_UNIQUE:
          // What is still waiting is answered by TearDownBroker.
          return false;
        default:
          break;
      }
    }
  }
  // Looked at only once the port is empty; reading it clears it.
  const uint32_t signals = SetSignal(0, SIGBREAKF_CTRL_C);
  return (signals & SIGBREAKF_CTRL_C) == 0;
}

void TearDownBroker(BrokerState& state) {
  RemoveBroker(state);
}
