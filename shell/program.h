// What each program supplies to the shared spine (lifecycle.h): its identity, its options,
// its two animation hooks and the body of its main loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/tool_settings.h"

struct ToolKey;  // a tool type key with its rule (tool_types.h)

struct ProgramIdentity {
  const char* name;         // the failure requester's title and the broker's name
  const char* versionTag;   // preceded by one NUL; --version shows it (AboutProgram)
  const char* brokerTitle;  // nb_Title
  const char* brokerDescr;  // nb_Descr
  bool needsTimer;          // Velmora: its own timer request is a required service
  const ToolKey* keys;      // the tool type keys in the order they are read
  size_t keyCount;
};

class Program {
 public:
  // Switches the animation on (restarting it when it is on) and returns whether it runs.
  virtual bool StartAnimation() = 0;
  // Switches the animation off; nothing while it is off.
  virtual void StopAnimation() = 0;
  // The active flag of the program's screen surface.
  virtual bool AnimationActive() const = 0;
  // Start-up's last step before the main loop (frame pacing, or seeding the generator).
  virtual void PrepareMainLoop() = 0;
  // One pass of the main loop after the broker's messages: a frame or snow step, and the wait.
  virtual void RunPass() = 0;

 protected:
  ~Program() = default;
};
