#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

bool Answers(int display) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "/tmp/.X11-unix/X%d", display);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

// The pid in a display's lock file: the server that holds the number; 0 when there is none.
pid_t LockHolder(int display) {
  std::ifstream lock("/tmp/.X" + std::to_string(display) + "-lock");
  long pid = 0;
  lock >> pid;
  return static_cast<pid_t>(pid);
}

std::string DisplayName(int display) {
  return ":" + std::to_string(display);
}

}  // namespace

bool VirtualDisplay::Start() {
  return Start(Options());
}

bool VirtualDisplay::Start(const Options& options) {
  const std::string server = FindExecutable("Xvfb");
  if (server.empty()) return false;
  // The numbers are spread by pid over a wide range, so that a number a server has just given
  // up (while it may still be going away) is seldom the next one tried.
  constexpr int kFirst = 100;
  constexpr int kCount = 400;
  for (int i = 0; i < kCount; ++i) {
    const int n = kFirst + (getpid() + i) % kCount;
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(lock.c_str(), F_OK) == 0 || Answers(n)) continue;
    std::vector<std::string> argv = {server, DisplayName(n), "-screen", "0", options.screen};
    argv.insert(argv.end(), options.serverArgs.begin(), options.serverArgs.end());
    argv.insert(argv.end(), {"-nolisten", "tcp"});
    server_ = ChildProcess(argv, {});
    // Another test's server may answer on the number this one lost: only the lock's holder owns it.
    const auto owned = [&] { return Answers(n) && LockHolder(n) == server_.pid(); };
    if (DesktopHarness::WaitUntil([&] { return owned() || !server_.Running(); }, 10s) &&
        server_.Running() && owned()) {
      number_ = n;
      return true;
    }
    server_.End(5s);  // lost the race for that number: try the next
  }
  return false;
}

std::string VirtualDisplay::name() const {
  return DisplayName(number_);
}

VirtualDisplay::~VirtualDisplay() {
  server_.End(5s);
}

CommandResult VirtualDisplay::Xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandOptions options;
  options.environment = {"DISPLAY=" + name()};
  options.bound = 10s;
  return RunCommand(argv, options);
}

XwdPicture VirtualDisplay::Picture() const {
  CommandOptions options;
  options.bound = 20s;
  const CommandResult taken = RunCommand({"xwd", "-root", "-silent", "-display", name()}, options);
  XwdPicture picture = taken.exitCode == 0 ? ReadXwd(taken.out) : XwdPicture();
  if (picture.empty()) ADD_FAILURE() << "no picture of " << name() << ": " << taken.err;
  return picture;
}
