// A virtual X server (Xvfb) of its own for a test, on a free display number, ended with the test;
// and pictures of its screen taken with xwd, read as colours.
//
//   VirtualDisplay display;
//   if (!display.Start()) GTEST_SKIP() << "no Xvfb on this machine";
//   options.environment = {"DISPLAY=" + display.name()};
//   const XwdPicture picture = display.Picture();  // the whole screen
#pragma once

#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/xwd_picture.h"

class VirtualDisplay {
 public:
  struct Options {
    std::string screen = "1280x1024x24";
    std::vector<std::string> serverArgs = {"-br"};  // -br: a black root; -retro: a patterned one
  };

  // Starts Xvfb; false when there is none on this machine or no display number could be had.
  bool Start();
  bool Start(const Options& options);
  ~VirtualDisplay();
  std::string name() const;  // ":N"
  // The server's process, to end it early (a display that goes away).
  ChildProcess& server() { return server_; }

  // The whole screen through `xwd -root`; empty after adding a test failure.
  XwdPicture Picture() const;
  // One xdotool call on this display (commands may be chained as xdotool allows), bounded.
  CommandResult Xdotool(const std::vector<std::string>& args) const;

 private:
  ChildProcess server_;
  int number_ = -1;
};
