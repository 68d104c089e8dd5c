// The private machine of the unit tests: a fresh context with its own screen, colour map and
// exchange in the test's own process, bound with a service log for the fixture's lifetime, so
// no case sees what an earlier one left. Below it, the test library's side of the services'
// hooks (service_hooks.h): they record into the log of the bound context.
#include "platform/host/test_machine.h"

#include <cstring>

#include "platform/host/exchange.h"
#include "platform/host/input_description.h"
#include "platform/host/kernel.h"
#include "platform/host/libraries_host.h"
#include "platform/host/process.h"
#include "platform/host/requester_host.h"
#include "platform/host/service_hooks.h"

namespace host {

TestMachine::TestMachine(const ScreenConfig& config) : context_("/nonexistent/test-program") {
  context_.machine = Machine::CreatePrivate(config);
  context_.log = &log_;
  previous_ = BindContext(&context_);
  host::OpenLibraries(context_, "");
}

TestMachine::~TestMachine() {
  BindContext(previous_);
}

uint8_t TestMachine::LivePixel(int x, int y) {
  if (x < 0 || y < 0 || x >= machine().width() || y >= machine().height()) return 0;
  return machine().live()[y * machine().width() + x];
}

uint8_t TestMachine::ReferencePixel(int x, int y) {
  if (x < 0 || y < 0 || x >= machine().width() || y >= machine().height()) return 0;
  return machine().reference()[y * machine().width() + x];
}

void TestMachine::Draw(int x, int y, uint8_t pen) {
  Fill(x, y, 1, 1, pen);
}

void TestMachine::Fill(int x, int y, int width, int height, uint8_t pen) {
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) {
      if (column < 0 || row < 0 || column >= machine().width() || row >= machine().height()) {
        continue;
      }
      machine().live()[row * machine().width() + column] = pen;
      MarkChanged(machine().changeMarks(), static_cast<size_t>(row) * machine().width() + column);
      machine().reference()[row * machine().width() + column] = pen;
    }
  }
}

void TestMachine::Cover(int x, int y, uint8_t pen) {
  if (x < 0 || y < 0 || x >= machine().width() || y >= machine().height()) return;
  machine().live()[y * machine().width() + x] = pen;
  MarkChanged(machine().changeMarks(), static_cast<size_t>(y) * machine().width() + x);
}

bool TestMachine::LiveEqualsReference() {
  const size_t size = static_cast<size_t>(machine().width()) * machine().height();
  return std::memcmp(machine().live(), machine().reference(), size) == 0;
}

void TestMachine::ClearChangeMarks() {
  const size_t pixels = static_cast<size_t>(machine().width()) * machine().height();
  std::memset(machine().changeMarks(), 0, ChangeMarkCount(pixels));
}

std::vector<uint8_t> TestMachine::LiveCopy() {
  const size_t pixels = static_cast<size_t>(machine().width()) * machine().height();
  return std::vector<uint8_t>(machine().live(), machine().live() + pixels);
}

size_t TestMachine::UnmarkedChanges(const std::vector<uint8_t>& before) {
  size_t unmarked = 0;
  for (size_t offset = 0; offset < before.size(); ++offset) {
    if (machine().live()[offset] == before[offset]) continue;
    if (machine().changeMarks()[offset >> kChangeMarkShift] == 0) ++unmarked;
  }
  return unmarked;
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
  host::OpenLibraries(context_, missing);
}

void TestMachine::SetProgram(const std::string& executablePath) {
  SetProgramPath(context_, executablePath);
}

bool TestMachine::PressKey(const std::string& description) {
  InputKey key;
  if (!ParseInputDescription(description.c_str(), &key)) return false;
  DispatchKeyStroke(header(), key);
  return true;
}

bool TestMachine::SendCommand(const std::string& brokerName, int32_t command) {
  return SendBrokerCommand(header(), brokerName, command) == CommandResult::Sent;
}

// The hooks. Without a log they do what the live ones do (live_hooks.cpp).
namespace hooks {

void Delay(Context& context, int32_t ticks) {
  if (context.log != nullptr) {
    context.log->delays.push_back(ticks);
    if (!context.log->sleep) return;
  }
  SleepTicks(ticks);
}

void TimerDelay(Context& context, uint64_t microseconds) {
  if (context.log != nullptr) {
    context.log->timerSleeps.push_back(static_cast<uint32_t>(microseconds));
    if (!context.log->sleep) return;
  }
  SleepMicroseconds(microseconds);
}

int32_t EasyRequest(Context& context, const EasyStruct& easyStruct) {
  if (context.log == nullptr) return AwaitDesktopAnswer(context, easyStruct);
  auto text = [](const char* t) { return std::string(t != nullptr ? t : ""); };
  context.log->requesters.push_back({text(easyStruct.es_Title), text(easyStruct.es_TextFormat),
                                     text(easyStruct.es_GadgetFormat)});
  return context.log->requesterAnswer;
}

// A test's process keeps its niceness while it has a log: one case must not slow the next.
void TaskPriorityChanged(Context& context, int8_t priority) {
  if (context.log == nullptr) ApplyHostPriority(context.task, priority);
}

void PenObtained(Context& context, uint32_t red, uint32_t green, uint32_t blue, int32_t pen) {
  if (context.log != nullptr) context.log->penRequests.push_back({red, green, blue, pen});
}

void PenReleased(Context& context, uint32_t pen) {
  if (context.log != nullptr) context.log->releasedPens.push_back(pen);
}

// A close of a base that was never open is logged as "(none)".
void LibraryClosed(Context& context, const Library* library) {
  if (context.log == nullptr) return;
  const bool named = library != nullptr && library->lib_Name != nullptr;
  context.log->closedLibraries.push_back(named ? library->lib_Name : "(none)");
}

}  // namespace hooks
}  // namespace host
