// The commodity shell's spine, shared by both programs. RunProgram is the whole run: start-up
// (services, tool types, broker, initial delay, the program's last preparation), the main loop
// (broker messages, then the program's pass) and shutdown. The shell owns the services, the
// timer request and the broker; the program owns its animation, switched through its hooks.
#include "shell/lifecycle.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/libraries.h"
#include "shell/tool_types.h"

namespace {

constexpr uint32_t kEasyStructSize = 28;

void PutDefaultPopKey(ToolSettings& settings) {
  std::strncpy(settings.CX_POPKEY, kDefaultPopKey, sizeof(settings.CX_POPKEY) - 1);
  settings.CX_POPKEY[sizeof(settings.CX_POPKEY) - 1] = '\0';
}

// The libraries in the order they are closed.
Library** const libraryBases[] = {&IntuitionBase, &GfxBase, &CxBase, &IconBase, &LayersBase};

}  // namespace

void FillFailureRequester(EasyStruct& requester, const ProgramIdentity& identity) {
  std::memset(&requester, 0, sizeof(requester));
  requester.es_StructSize = kEasyStructSize;
  requester.es_Flags = 0;
  requester.es_Title = identity.name;
  requester.es_TextFormat = kFailureText;
  requester.es_GadgetFormat = kFailureButton;
}

bool CheckServices(Shell& shell) {
  if (shell.identity->needsTimer) shell.timerRequest = OpenTimerRequest(UNIT_MICROHZ);
  bool present = true;
  for (Library** base : libraryBases) present = present && *base != nullptr;
  if (shell.identity->needsTimer) present = present && shell.timerRequest != nullptr;
  return present;
}

void ReleaseServices(Shell& shell) {
  for (Library** base : libraryBases) {
    if (*base == nullptr) continue;
    CloseLibrary(*base);
    *base = nullptr;  // nothing may close it a second time
  }
  CloseTimerRequest(shell.timerRequest);
  shell.timerRequest = nullptr;
}

int RunProgram(Shell& shell, Program& program) {
  FillFailureRequester(shell.failureRequester, *shell.identity);
  PutDefaultPopKey(shell.settings);

  if (!CheckServices(shell)) {
    // Without intuition there is no way to say so; the button chosen does not matter.
    if (IntuitionBase != nullptr) {
      EasyRequestArgs(nullptr, &shell.failureRequester, nullptr, nullptr);
    }
  } else {
    ReadToolSettings(shell.settings, *shell.identity);
    if (SetUpBroker(shell.broker, shell.settings, program)) {
      Delay(shell.settings.INITIAL_DELAY);
      program.PrepareMainLoop();
      while (HandleBrokerMessages(shell.broker, program)) program.RunPass();
      TearDownBroker(shell.broker);
    }
  }

  if (program.AnimationActive()) program.StopAnimation();
  ReleaseServices(shell);
  return 0;
}
