// The spine both programs share: check the services, read the tool types, register the broker
// (which switches the animation on), wait the initial delay, loop until told to quit, and take
// everything down again. Start reading at RunProgram in lifecycle.cpp.
//
// A program's entry makes a Shell for its identity, a Program that refers to the shell's
// settings (and, in Velmora, to its pacing and timer request), and returns RunProgram:
//
//   int ProgramEntry() {
//     Shell shell(kVelmoraIdentity);
//     Velmora velmora(shell);
//     return RunProgram(shell, velmora);
//   }
#pragma once

#include "platform/intuition.h"
#include "platform/timer.h"
#include "shell/broker.h"
#include "shell/frame_pacing.h"
#include "shell/program.h"
#include "shell/tool_settings.h"

// The text and the one button of the failure requester.
constexpr const char* kFailureText = "failed to open libraries";
constexpr const char* kFailureButton = " Shit ! ";

struct Shell {
  explicit Shell(const ProgramIdentity& programIdentity)
      : identity(&programIdentity), broker{MakeBrokerRecord(programIdentity)} {}

  const ProgramIdentity* identity;
  ToolSettings settings;          // read-only once RunProgram has read the icon
  EasyStruct failureRequester{};  // filled at start-up step 1
  BrokerState broker;
  TimeRequest* timerRequest = nullptr;  // Velmora's, from CheckServices to ReleaseServices
  FramePacing pacing;                   // Velmora's frame values and starCount
};

// Clears the requester and fills it: size 28, no flags, the program's name as the title, the
// failure text and the one button.
void FillFailureRequester(EasyStruct& requester, const ProgramIdentity& identity);

// Velmora first opens its timer request on unit 0. True only when the five libraries are open
// and, for a program that needs it, the timer request too.
bool CheckServices(Shell& shell);
// Closes every open library once (intuition, graphics, commodities, icon, layers), setting its
// base to null, then closes the timer request.
void ReleaseServices(Shell& shell);

// The whole run from the first start-up step to the end of shutdown. Returns 0 on every path.
int RunProgram(Shell& shell, Program& program);
