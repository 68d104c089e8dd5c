// Runs a program to its end, as a test needs it run: an argument vector (no shell, so nothing
// to quote), extra environment entries, optional standard input, and its standard output,
// standard error and exit status captured. A program still running when the bound passes is
// killed with its process group, and the test fails saying which.
//
//   CommandOptions options;
//   options.environment = {"DISPLAY=:93"};
//   const CommandResult result = RunCommand({"xwd", "-root"}, options);
//   ASSERT_EQ(result.exitCode, 0) << result.err;
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct CommandOptions {
  std::vector<std::string>
      environment;                   // "NAME=VALUE" entries added to ours; they win, the last first
  std::vector<std::string> unset;    // names taken out of ours
  std::optional<std::string> input;  // the standard input; none: /dev/null
  std::string workingDirectory;      // empty: ours
  std::chrono::milliseconds bound{30000};
};

struct CommandResult {
  int exitCode = -1;  // -1: ended by a signal, killed at the bound, or never started
  int signal = 0;     // the signal that ended it, 0 if none
  bool timedOut = false;
  pid_t pid = -1;  // the process it was, for checks of what it left behind
  std::string out;
  std::string err;
};

// Runs argv[0] (a path, or a name looked up in PATH) with argv as its arguments, in a process
// group of its own, and waits for it within options.bound. Adds a test failure when it cannot
// start or has to be killed.
CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options = {});

// A program started to run beside the test, in a process group of its own, its output and
// errors going to a log file (or nowhere). It is ended with its group (TERM, then KILL when
// it outlasts the grace) and reaped at the latest when this goes out of scope.
class ChildProcess {
 public:
  ChildProcess() = default;
  // Starts argv as RunCommand would (options.bound aside); pid() is -1, and a test failure
  // added, when it cannot.
  ChildProcess(const std::vector<std::string>& argv, const CommandOptions& options,
               const std::string& logPath = "");
  ~ChildProcess() { End(std::chrono::seconds(3)); }
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  pid_t pid() const { return pid_; }
  // Whether it still runs; once it has ended, it is reaped and its status kept.
  bool Running();
  // Waits up to bound for it to end; whether it did.
  bool WaitForEnd(std::chrono::milliseconds bound);
  // How it ended: its exit code, or nothing (still running, or ended by a signal).
  std::optional<int> exitCode() const;
  int signal() const;  // the signal that ended it, 0 if none
  // Ends it and its group, unless it has ended already.
  void End(std::chrono::milliseconds grace);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;  // from waitpid once reaped; -1 when it could not be had
};

// Our environment with the options' entries taken out and added, as "NAME=VALUE" texts.
std::vector<std::string> ChildEnvironment(const CommandOptions& options);

// The argv[0] to execute: itself when it holds a '/', else the first executable of that name in
// PATH; empty when there is none.
std::string FindExecutable(const std::string& name);
