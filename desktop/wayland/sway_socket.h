// The connection to sway's IPC socket (SWAYSOCK): sends what the window reader asks for and
// feeds it what arrives, never waiting. A closed or broken connection is dropped quietly: the
// windows last read stay as they were. The window source of sway (sway_source.h) reads them.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "desktop/mirror/connection.h"
#include "desktop/wayland/sway_windows.h"

namespace desktop {

class SwaySocket final : public Connection {
 public:
  // Connects to the socket at path; null, with a one-line reason, when it cannot.
  static std::unique_ptr<SwaySocket> Connect(const std::string& path, std::string* error);
  ~SwaySocket() override;
  SwaySocket(const SwaySocket&) = delete;
  SwaySocket& operator=(const SwaySocket&) = delete;

  // Sends and takes what it can; asks for the tree again once a period has passed since the
  // last time (sway tells nothing of a floating window moved or resized).
  void Pump();
  // How many times the windows changed: each screen's source keeps the count it last saw.
  unsigned changes() const { return changes_; }
  const SwayWindows& windows() const { return windows_; }
  bool open() const { return fd_ >= 0; }

  const char* kind() const override { return "sway"; }
  bool lost() const override { return fd_ < 0; }
  int fd() const override { return fd_; }  // -1 once dropped
  void Flush() override { Send(); }
  void Read() override { Pump(); }
  void Dispatch() override { Pump(); }

 private:
  explicit SwaySocket(int fd);
  void Send();
  void Drop();

  int fd_;
  SwayWindows windows_;
  std::string unsent_;
  unsigned changes_ = 0;
  std::chrono::steady_clock::time_point lastTree_;
};

}  // namespace desktop
