// A Program whose hooks only record that they were called, for the shell's tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/program.h"

class FakeProgram : public Program {
 public:
  bool StartAnimation() override {
    calls.push_back("start");
    active = canStart;
    return active;
  }
  void StopAnimation() override {
    calls.push_back("stop");
    active = false;
  }
  bool AnimationActive() const override { return active; }
  void PrepareMainLoop() override { calls.push_back("prepare"); }
  void RunPass() override {
    calls.push_back("pass");
    ++passes;
    if (onPass) onPass(passes);
  }

  bool canStart = true;  // false: as if no Workbench screen could be locked
  bool active = false;
  int passes = 0;
  std::function<void(int pass)> onPass;
  std::vector<std::string> calls;
};
