// The tools that act on a running desktop. Tools that only read (lists, pictures) read the
// machine directly; tools that change windows, or quit, ask the desktop through its mailbox,
// since the desktop alone draws; the Exchange's commands and keys go to the brokers directly.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "desktop/commands.h"
#include "desktop/desktop_process.h"
#include "desktop/screen/image_files.h"
#include "desktop/screen/scene.h"
#include "desktop/tools/listings.h"
#include "platform/commodities.h"
#include "platform/host/ascii_case.h"
#include "platform/host/exchange.h"
#include "platform/host/guards.h"
#include "platform/host/input_description.h"
#include "platform/host/process.h"
#include "platform/host/requester_host.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRequestBound = std::chrono::milliseconds(5000);
constexpr auto kQuitBound = std::chrono::seconds(15);

bool ParseInt(const std::string& text, long low, long high, long* value) {
  const char* end = text.data() + text.size();
  auto [next, problem] = std::from_chars(text.data(), end, *value);
  return problem == std::errc() && next == end && *value >= low && *value <= high;
}

std::unique_ptr<host::Machine> Attach(const char* command) {
  std::string error;
  std::unique_ptr<host::Machine> machine = desktop::AttachDesktop(host::InstanceName(), &error);
  if (!machine) Failure(command, error);
  return machine;
}

// A copy of the screen's bitmap taken under the layer-info lock, so no half-drawn change shows.
// False, with *error naming the lock's holder, when a program holds the lock past the bound.
bool Snapshot(host::Machine& machine, bool reference, desktop::PenPicture* picture,
              std::string* error) {
  picture->width = machine.width();
  picture->height = machine.height();
  const size_t size = static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height);
  {
    host::LayerLockGuard lock(machine.header(), desktop::kLayerLockBound);
    if (!lock.held()) {
      *error = "the screen is locked by " + desktop::HolderName(machine.header());
      return false;
    }
    const uint8_t* bits = reference ? machine.reference() : machine.live();
    picture->pens.assign(bits, bits + size);
  }
  picture->palette = desktop::PaletteOf(machine.header(), machine.penCount());
  return true;
}

struct ExchangeCommand {
  const char* name;
  int32_t command;
};

// tool word   the Exchange's command
constexpr ExchangeCommand kExchangeCommands[] = {
    {"enable", CXCMD_ENABLE},
    {"disable", CXCMD_DISABLE},
    {"kill", CXCMD_KILL},
};

int ListBrokers(host::Machine& machine) {
  std::vector<host::BrokerView> brokers;
  std::string error;
  if (!host::RegisteredBrokers(machine.header(), &brokers, &error)) {
    return Failure("exchange", error);
  }
  std::fputs(desktop::BrokerListing(brokers).c_str(), stdout);
  return 0;
}

// "the brokers are Velmora, Frissel", for a name that matched none.
std::string KnownBrokers(host::Machine& machine) {
  std::vector<host::BrokerView> brokers;
  std::string error;
  if (!host::RegisteredBrokers(machine.header(), &brokers, &error)) return error;
  std::string names;
  for (const host::BrokerView& broker : brokers) {
    names += (names.empty() ? "" : ", ") + desktop::OneLine(broker.name);
  }
  return names.empty() ? "no broker is registered" : "the brokers are " + names;
}

const host::WindowSlot* FindWindow(const std::vector<host::WindowSlot>& windows, long id) {
  for (const host::WindowSlot& window : windows) {
    if (window.id == id) return &window;
  }
  return nullptr;
}

// Ctrl-C, SIGTERM and SIGHUP, while held, end a recording early instead of the process: they
// are blocked and taken between frames, so the GIF is always finished and put in place. A
// signal ignored when the command started (a background job's Ctrl-C) stays ignored.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
        sigaddset(&set_, signal);
      }
    }
    sigprocmask(SIG_BLOCK, &set_, &before_);
  }
  ~StopSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Waits until deadline; true as soon as one of the signals came (also before the wait).
  bool WaitUntil(Clock::time_point deadline) const {
    while (true) {
      const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
      const timespec timeout = {static_cast<time_t>(seconds.count()),
                                static_cast<long>((left - seconds) / std::chrono::nanoseconds(1))};
      if (sigtimedwait(&set_, nullptr, &timeout) > 0) return true;
      if (errno != EINTR) return false;  // EAGAIN: the deadline passed
    }
  }

 private:
  sigset_t set_;
  sigset_t before_;
};

// Records seconds * fps frames, or fewer when a stop signal comes or the desktop quits: the
// frames so far are kept. Frame k is shown until (k + 1) / fps seconds, rounded to the GIF's
// hundredths, so each delay carries the rounding of the one before and the delays add up to
// the rate asked for (at 40 a second, 2 and 3 hundredths in turn). A frame is added once its
// time is over: cut short by a stop signal, the last one lasts until the signal came, and the
// recording as long as it was recorded.
int Record(host::Machine& machine, const std::string& path, long seconds, long fps) {
  const StopSignals stop;
  std::string error;
  desktop::GifRecorder recorder;
  if (!recorder.Open(path, machine.width(), machine.height(),
                     desktop::PaletteOf(machine.header(), machine.penCount()), &error)) {
    return Failure("record", error);
  }
  const long frames = seconds * fps;
  const auto start = Clock::now();
  for (long frame = 0; frame < frames; ++frame) {
    if (machine.header().quitting.load() != 0 || !machine.DesktopRuns()) break;
    desktop::PenPicture picture;
    if (!Snapshot(machine, false, &picture, &error)) {
      // The frames so far are kept.
      std::string closeError;
      recorder.Close(&closeError);
      return Failure("record", error + "; the recording ends here");
    }
    const long shownFrom = frame * 100 / fps;  // hundredths of a second since the start
    long shownUntil = (frame + 1) * 100 / fps;
    const auto due = start + std::chrono::microseconds((frame + 1) * 1000000 / fps);
    const bool stopped = stop.WaitUntil(due);
    if (stopped) {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      shownUntil = std::clamp<long>(elapsed.count() / 10, shownFrom + 1, shownUntil);
    }
    if (!recorder.AddFrame(picture.pens.data(), static_cast<int>(shownUntil - shownFrom), &error)) {
      return Failure("record", error);
    }
    if (stopped) break;
  }
  if (!recorder.Close(&error)) return Failure("record", error);
  return 0;
}

// Asks the desktop to open the Exchange (no target) or an icon's Information window.
int ShowOwnWindow(const char* command, const std::string& target) {
  auto machine = Attach(command);
  if (!machine) return 1;
  if (machine->header().shownInWindow == 0) {
    machine.reset();
    return RunSettingsWindow(target);
  }
  if (target.size() >= sizeof(host::DesktopMailbox::text)) {
    return Failure(command, "the path is too long: " + target);
  }
  std::string error;
  const host::DesktopRequest request =
      target.empty() ? host::DesktopRequest::ShowExchange : host::DesktopRequest::ShowInformation;
  if (!desktop::AskDesktop(*machine, request, 0, 0, 0, kRequestBound, &error, target)) {
    return Failure(command, error);
  }
  return 0;
}

}  // namespace

int RunExchangeCommand(const Arguments& args) {
  if (args.size() == 1 && args[0] == "list") {
    auto machine = Attach("exchange");
    return machine ? ListBrokers(*machine) : 1;
  }
  if (args.size() == 1 && args[0] == "show") return ShowOwnWindow("exchange", "");
  if (args.size() != 2) return UsageError("exchange");
  for (const ExchangeCommand& entry : kExchangeCommands) {
    if (args[0] != entry.name) continue;
    auto machine = Attach("exchange");
    if (!machine) return 1;
    std::string error;
    switch (host::SendBrokerCommand(machine->header(), args[1], entry.command, &error)) {
      case host::CommandResult::Sent:
        return 0;
      case host::CommandResult::Locked:
        return Failure("exchange", error);
      case host::CommandResult::NoSuchBroker:
        return Failure("exchange", "no broker named '" + args[1] + "'; " + KnownBrokers(*machine));
      case host::CommandResult::QueueFull:
        return Failure("exchange", "broker '" + args[1] + "' takes no messages: its queue is full");
    }
    return 1;
  }
  return UsageError("exchange");
}

int ShowIconInformation(const std::string& target) {
  if (!target.ends_with(".info")) return ShowOwnWindow("icon", target);
  // The desktop reads the file from a folder of its own.
  char resolved[PATH_MAX];
  if (realpath(target.c_str(), resolved) == nullptr) {
    return Failure("icon", "cannot read " + target + ": " + std::strerror(errno));
  }
  return ShowOwnWindow("icon", resolved);
}

int RunKeyCommand(const Arguments& args) {
  if (args.empty()) return UsageError("key");
  std::string description;
  for (const std::string& word : args) description += (description.empty() ? "" : " ") + word;
  host::InputKey key;
  if (!host::ParseInputDescription(description.c_str(), &key)) {
    return UsageError("key", "not an input description: '" + description + "'");
  }
  auto machine = Attach("key");
  if (!machine) return 1;
  std::string error;
  return host::DispatchKeyStroke(machine->header(), key, &error) ? 0 : Failure("key", error);
}

int RunWindowCommand(const Arguments& args) {
  const bool list = args.size() == 1 && args[0] == "list";
  const bool move = args.size() == 4 && args[0] == "move";
  const bool depth = args.size() == 2 && (args[0] == "front" || args[0] == "back");
  if (!list && !move && !depth) return UsageError("window");
  long id = 0, x = 0, y = 0;
  if (!list && !ParseInt(args[1], INT32_MIN, INT32_MAX, &id)) {
    return UsageError("window", "not a window id: '" + args[1] + "'");
  }
  if (move && (!ParseInt(args[2], INT16_MIN, INT16_MAX, &x) ||
               !ParseInt(args[3], INT16_MIN, INT16_MAX, &y))) {
    return UsageError("window", "not a position: '" + args[2] + " " + args[3] + "'");
  }
  auto machine = Attach("window");
  if (!machine) return 1;
  if (!list && machine->header().mirrorsDisplay != 0) {
    return Failure("window", "window " + args[0] +
                                 " does not apply: this desktop mirrors an X display, whose "
                                 "windows are moved there");
  }
  std::vector<host::WindowSlot> windows;
  std::string error;
  if (!host::PublishedWindows(machine->header(), &windows, &error)) {
    return Failure("window", error);
  }
  if (list) {
    std::fputs(desktop::WindowListing(windows).c_str(), stdout);
    return 0;
  }
  const host::WindowSlot* window = FindWindow(windows, id);
  if (window == nullptr) return Failure("window", "no window with id " + args[1]);
  if (move) {
    const desktop::Rect titleBar{static_cast<int>(x), static_cast<int>(y), window->width,
                                 desktop::kWindowTitleHeight};
    if (desktop::Intersect(titleBar, {0, 0, machine->width(), machine->height()}).Empty()) {
      return Failure("window",
                     "window " + args[1] + " would leave the screen at " + args[2] + " " + args[3]);
    }
  }
  const host::DesktopRequest request = move                 ? host::DesktopRequest::MoveWindow
                                       : args[0] == "front" ? host::DesktopRequest::WindowToFront
                                                            : host::DesktopRequest::WindowToBack;
  if (!desktop::AskDesktop(*machine, request, static_cast<int32_t>(id), static_cast<int32_t>(x),
                           static_cast<int32_t>(y), kRequestBound, &error)) {
    return Failure("window", error);
  }
  return 0;
}

int RunScreenshotCommand(const Arguments& args) {
  const bool reference = args.size() == 2 && args[1] == "--reference";
  if (args.empty() || args.size() > 2 || (args.size() == 2 && !reference)) {
    return UsageError("screenshot");
  }
  // The file holds PNG data whatever its name says, so the name must say so too.
  const std::string& file = args[0];
  const size_t leaf = file.rfind('/') + 1;  // 0 when there is no folder
  if (file.size() < leaf + 5 ||
      !host::EqualIgnoringCase(std::string_view(file).substr(file.size() - 4), ".png")) {
    return UsageError("screenshot", "'" + args[0] + "' is not a PNG file name (FILE.png)");
  }
  auto machine = Attach("screenshot");
  if (!machine) return 1;
  std::string error;
  desktop::PenPicture picture;
  if (!Snapshot(*machine, reference, &picture, &error) ||
      !desktop::WritePenPng(args[0], picture, &error)) {
    return Failure("screenshot", error);
  }
  return 0;
}

int RunRecordCommand(const Arguments& args) {
  if (args.empty()) return UsageError("record");
  long seconds = 0, fps = 10;
  for (size_t i = 1; i < args.size(); i += 2) {
    const bool known = args[i] == "--seconds" || args[i] == "--fps";
    if (!known || i + 1 >= args.size()) return UsageError("record");
    if (args[i] == "--seconds" && !ParseInt(args[i + 1], 1, 3600, &seconds)) {
      return UsageError("record", "--seconds wants 1 to 3600, not '" + args[i + 1] + "'");
    }
    if (args[i] == "--fps" && !ParseInt(args[i + 1], 1, 50, &fps)) {
      return UsageError("record", "--fps wants 1 to 50, not '" + args[i + 1] + "'");
    }
  }
  if (seconds == 0) return UsageError("record");
  auto machine = Attach("record");
  return machine ? Record(*machine, args[0], seconds, fps) : 1;
}

int RunRequesterCommand(const Arguments& args) {
  const bool list = args.size() == 1 && args[0] == "list";
  const bool answer = !args.empty() && args.size() <= 2 && args[0] == "answer";
  if (!list && !answer) return UsageError("requester");
  long button = -1;
  if (args.size() == 2 && !ParseInt(args[1], 1, 64, &button)) {
    return UsageError("requester", "not a button number (1 is the leftmost): '" + args[1] + "'");
  }
  auto machine = Attach("requester");
  if (!machine) return 1;
  host::MachineHeader& header = machine->header();
  std::string error;
  if (list) {
    // Copied first: the registry lock is not held while the output may block.
    std::vector<host::RequesterView> open;
    if (!host::OpenRequesters(header, &open, &error)) return Failure("requester", error);
    std::fputs(desktop::RequesterListing(open).c_str(), stdout);
    return 0;
  }
  return host::AnswerOldestRequester(header, button, &error) ? 0 : Failure("requester", error);
}

int RunQuitCommand(const Arguments& args) {
  if (!args.empty()) return UsageError("quit");
  auto machine = Attach("quit");
  if (!machine) return 1;
  std::string error;
  if (!desktop::AskDesktop(*machine, host::DesktopRequest::Quit, 0, 0, 0, kRequestBound, &error)) {
    return Failure("quit", error);
  }
  // Done once the desktop has let go of its machine, which it does last.
  const auto deadline = Clock::now() + kQuitBound;
  while (machine->DesktopRuns()) {
    if (Clock::now() >= deadline) return Failure("quit", "the desktop did not end in time");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

}  // namespace desktop
