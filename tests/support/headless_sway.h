// A headless sway of a test's own (software rendering, no input devices), run as the user
// nobody since sway refuses root, with a runtime folder, a home and a config of its own in a
// temporary folder; its clients (foot, grim, swaymsg) run as nobody too. Everything started
// here is ended with its process group when this goes out of scope.
//
//   HeadlessSway sway;
//   std::string why;
//   if (!sway.Start({}, &why)) GTEST_SKIP() << why;
//   ChildProcess foot = sway.StartClient({"foot", "--app-id", "probe"});
//   const XwdPicture picture = sway.Picture();
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xwd_picture.h"

class HeadlessSway {
 public:
  struct Options {
    int width = 640;  // of its first output, HEADLESS-1
    int height = 480;
    int outputs = 1;  // HEADLESS-1, HEADLESS-2, ...
    std::string background = "#204060";
    std::vector<std::string> config;  // more lines of its config
  };

  HeadlessSway();
  ~HeadlessSway();
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;

  // Starts sway and waits until it answers on its socket. False, with the reason, when it cannot
  // run on this machine (a program missing, or sway ending at once).
  bool Start(const Options& options, std::string* why);

  // argv run as nobody.
  std::vector<std::string> AsNobody(const std::vector<std::string>& argv) const;
  // What a client of this sway needs in its environment.
  std::vector<std::string> Environment() const;
  // Runs a client to its end, bounded.
  CommandResult Run(const std::vector<std::string>& argv) const;
  // Starts a client beside the test, its output in the folder.
  ChildProcess StartClient(const std::vector<std::string>& argv, const std::string& log) const;

  // Every output through grim (or the one named); empty after adding a test failure.
  XwdPicture Picture(const std::string& output = "") const;
  // The picture once two in a row agree (the clients have drawn), within bound.
  XwdPicture SettledPicture(std::chrono::milliseconds bound) const;
  // sway's tree (`swaymsg -t get_tree`); null when it cannot be had.
  nlohmann::json Tree() const;
  // A folder that nobody may write to.
  std::string folder() const { return (base_ / "shared").string(); }
  ChildProcess& process() { return sway_; }

 private:
  TempFolder base_{"headless-sway"};
  std::string runtime_;
  std::string waylandDisplay_;
  std::string swaySocket_;
  ChildProcess sway_;
  mutable int pictures_ = 0;
};

// The frame of the first window whose app_id is appId in a sway tree, title bar included
// (x, y, width, height); all 0 when there is none.
std::vector<int> SwayFrame(const nlohmann::json& tree, const std::string& appId);
