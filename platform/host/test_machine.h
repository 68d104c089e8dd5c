// A private machine for unit tests: a fresh context (task, libraries, screen hold, brokers)
// with a fresh screen, colour map and exchange inside the test's own process, bound as the
// context every service acts on for the fixture's lifetime, with a service log that records
// the calls a test checks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/context.h"
#include "platform/host/machine.h"
#include "platform/host/service_log.h"

namespace host {

class TestMachine {
 public:
  // A 640 x 480 screen of 8 bit-planes with a title bar of height 10, unless told otherwise.
  explicit TestMachine(const ScreenConfig& config = {640, 480, 8, 10, true});
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  Machine& machine() { return *context_.machine; }
  MachineHeader& header() { return context_.machine->header(); }
  ServiceLog& log() { return log_; }
  // The context the services act on while this machine lives. Its log may be set to null, so
  // that the services do what they do in a program (a requester then waits in the machine).
  Context& context() { return context_; }

  // Pixels in screen coordinates. Draw and Fill paint as the desktop does, in the live and the
  // reference bitmap; Cover paints the live bitmap only, as a window moved over a point would.
  uint8_t LivePixel(int x, int y);
  uint8_t ReferencePixel(int x, int y);
  void Draw(int x, int y, uint8_t pen);
  void Fill(int x, int y, int width, int height, uint8_t pen);
  void Cover(int x, int y, uint8_t pen);
  bool LiveEqualsReference();
  // The live bitmap's change marks, which tell the desktop's window what to show again: all
  // cleared, and how many pixels differ from before (a copy of the live bitmap) without their
  // mark set, which the window would not show until its next full sweep.
  void ClearChangeMarks();
  size_t UnmarkedChanges(const std::vector<uint8_t>& before);
  std::vector<uint8_t> LiveCopy();

  // The colour map: entry pen with colour rgb4 (0x0RGB) and owner kind.
  void SetPen(int pen, uint16_t rgb4, PenKind kind);
  // While closed, LockPubScreen("Workbench") fails.
  void SetScreenOpen(bool open);

  // Opens every library but those named in missing (comma-separated, e.g.
  // "layers.library,timer.device"), as the start-up code would.
  void OpenLibraries(const std::string& missing = "");
  // The own task's name and the program's path, which PROGDIR: is the folder of.
  void SetProgram(const std::string& executablePath);

  // Sends an input event as `workbench key` would, and an exchange command to a broker by name.
  // Return false when the description does not parse, no broker has that name, or its queue is
  // full.
  bool PressKey(const std::string& description);
  bool SendCommand(const std::string& brokerName, int32_t command);

 private:
  ServiceLog log_;
  Context context_;
  Context* previous_;  // bound again when this machine ends
};

}  // namespace host
