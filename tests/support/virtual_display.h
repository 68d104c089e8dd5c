// A virtual X server (Xvfb) of its own for a test, on a free display number, ended with the test;
// and pictures of its screen taken with xwd, read as colours.
//
//   VirtualDisplay display;
//   if (!display.Start()) GTEST_SKIP() << "no Xvfb on this machine";
//   options.environment = {"DISPLAY=" + display.name()};
//   const XwdPicture picture = display.Picture();  // the whole screen
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"

// A picture of the screen as 0xRRGGBB colours, row after row.
struct XwdPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> colours;

  bool empty() const { return colours.empty(); }
  uint32_t At(int x, int y) const { return colours[static_cast<size_t>(y) * width + x]; }
  bool operator==(const XwdPicture&) const = default;
};

// An XWD file of 24 or 32 bits a pixel; empty when the bytes are not one.
XwdPicture ReadXwd(const std::string& bytes);
// How often each colour occurs in a picture.
std::map<uint32_t, size_t> ColourCounts(const XwdPicture& picture);
// Where two pictures of one size differ: the count, and the first few points as "x,y" texts.
std::string PictureDifferences(const XwdPicture& a, const XwdPicture& b);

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
