// The private machine of the unit tests: a fresh screen, colour map and exchange in the test's
// own process, bound with a service log for the fixture's lifetime, and a fresh task and set
// of libraries, so no case sees what an earlier one left.
#include "platform/host/test_machine.h"

#include <cstring>

#include "platform/host/exchange.h"
#include "platform/host/input_description.h"
#include "platform/host/kernel.h"
#include "platform/host/libraries_host.h"
#include "platform/host/process.h"

namespace host {

TestMachine::TestMachine(const ScreenConfig& config)
    : machine_(Machine::CreatePrivate(config)),
      previousMachine_(CurrentMachine()),
      previousLog_(CurrentServiceLog()) {
  BindMachine(machine_.get());
  BindServiceLog(&log_);
  ResetTask();
  SetProgramPath("/nonexistent/test-program");
  host::OpenLibraries("");
}

TestMachine::~TestMachine() {
  ResetLibraries();
  BindServiceLog(previousLog_);
  BindMachine(previousMachine_);
}

uint8_t TestMachine::LivePixel(int x, int y) {
  if (x < 0 || y < 0 || x >= machine_->width() || y >= machine_->height()) return 0;
  return machine_->live()[y * machine_->width() + x];
}

uint8_t TestMachine::ReferencePixel(int x, int y) {
  if (x < 0 || y < 0 || x >= machine_->width() || y >= machine_->height()) return 0;
  return machine_->reference()[y * machine_->width() + x];
}

void TestMachine::Draw(int x, int y, uint8_t pen) {
  Fill(x, y, 1, 1, pen);
}

void TestMachine::Fill(int x, int y, int width, int height, uint8_t pen) {
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) {
      if (column < 0 || row < 0 || column >= machine_->width() || row >= machine_->height()) {
        continue;
      }
      machine_->live()[row * machine_->width() + column] = pen;
      machine_->reference()[row * machine_->width() + column] = pen;
    }
  }
}

void TestMachine::Cover(int x, int y, uint8_t pen) {
  if (x < 0 || y < 0 || x >= machine_->width() || y >= machine_->height()) return;
  machine_->live()[y * machine_->width() + x] = pen;
}

bool TestMachine::LiveEqualsReference() {
  const size_t size = static_cast<size_t>(machine_->width()) * machine_->height();
  return std::memcmp(machine_->live(), machine_->reference(), size) == 0;
}

void TestMachine::SetPen(int pen, uint16_t rgb4, PenKind kind) {
  if (pen < 0 || pen >= kPenCount) return;
  RegistryGuard guard(header());
  header().pens[pen] = {static_cast<uint16_t>(rgb4 & 0x0FFF), kind, 0};
}

void TestMachine::SetScreenOpen(bool open) {
  header().screenOpen = open ? 1 : 0;
}

void TestMachine::OpenLibraries(const std::string& missing) {
  host::OpenLibraries(missing);
}

void TestMachine::SetProgram(const std::string& executablePath) {
  SetProgramPath(executablePath);
}

bool TestMachine::PressKey(const std::string& description) {
  InputKey key;
  if (!ParseInputDescription(description.c_str(), &key)) return false;
  key.upstroke = 0;
  DispatchInputEvent(header(), key);
  key.upstroke = 1;
  DispatchInputEvent(header(), key);
  return true;
}

bool TestMachine::SendCommand(const std::string& brokerName, int32_t command) {
  return SendBrokerCommand(header(), brokerName, command) == CommandResult::Sent;
}

}  // namespace host
