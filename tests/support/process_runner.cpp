/*
 * Starts programs with fork and execve, each in a process group of its own, and collects how they
 * end. SpawnChild is the shared way in: RunCommand gives it two pipes, drains them and reaps the
 * child against one deadline, while ChildProcess gives it a log file and keeps the pid and wait
 * status for later questions. Once a status has been collected the pid is no longer signalled,
 * because the system may give that number to another process.
 */
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/host/guards.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

using Fd = host::FileDescriptor;

struct Pipe {
  Fd read, write;
};

bool MakePipe(Pipe* pipe) {
  int fds[2];
  // Close-on-exec keeps these ends out of programs started meanwhile, where a stray write end
  // would hold back the end of file; dup2 clears the flag on the child's own streams.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe->read = Fd(fds[0]);
  pipe->write = Fd(fds[1]);
  return true;
}

std::string Words(const std::vector<std::string>& argv) {
  std::string words;
  for (const std::string& arg : argv) words += (words.empty() ? "" : " ") + arg;
  return words;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The standard input as a file in memory that holds all of it: the child reads it at its own
// pace, and we never block writing, nor take a SIGPIPE when the child does not read it.
Fd InputFile(const std::optional<std::string>& input) {
  if (!input) return Fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  Fd file(memfd_create("test-input", MFD_CLOEXEC));
  size_t written = 0;
  while (file.get() >= 0 && written < input->size()) {
    const ssize_t count = write(file.get(), input->data() + written, input->size() - written);
    if (count <= 0) return Fd();
    written += static_cast<size_t>(count);
  }
  // The child shares this file offset, so without the rewind it would start reading at the end and
  // see no input.
  if (file.get() >= 0 && lseek(file.get(), 0, SEEK_SET) != 0) return Fd();
  return file;
}

// Starts argv in a process group of its own with in, out and err as its standard streams; -1
// and *error when it cannot be started (the executable is missing, say).
pid_t SpawnChild(const std::vector<std::string>& argv, const CommandOptions& options, int in,
                 int out, int err, std::string* error) {
  if (argv.empty()) {
    *error = "no program given";
    return -1;
  }
  const std::string executable = FindExecutable(argv[0]);
  if (executable.empty()) {
    *error = "no program '" + argv[0] + "' found";
    return -1;
  }
  // What needs allocating is built before the fork, because another thread may hold the
  // allocator's lock at that moment and the child could then wait on it forever.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = ChildEnvironment(options);
  std::vector<char*> argPointers = Pointers(args);
  std::vector<char*> envPointers = Pointers(env);
  const char* directory =
      options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
  // The child writes its errno here when it cannot exec; a successful exec closes it empty.
  Pipe failure;
  if (!MakePipe(&failure)) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on: the test process may have threads.
    setpgid(0, 0);
    int code = 0;
    if ((directory != nullptr && chdir(directory) != 0) || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0) {
      code = errno;
    } else {
      execve(executable.c_str(), argPointers.data(), envPointers.data());
      code = errno;
    }
    (void)!write(failure.write.get(), &code, sizeof(code));
    _exit(127);
  }
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    return -1;
  }
  setpgid(pid, pid);  // also here, so that a kill of the group cannot come before the child's
  // Our copy has to go before the read, which would otherwise never see the end of file that a
  // successful exec produces.
  failure.write.Close();
  int code = 0;
  ssize_t count;
  do {
    count = read(failure.read.get(), &code, sizeof(code));
  } while (count < 0 && errno == EINTR);
  if (count <= 0) return pid;
  waitpid(pid, nullptr, 0);
  *error = "cannot run " + executable + ": " + std::strerror(code);
  return -1;
}

// Reads the child's output and error until both close or the deadline passes; false at the
// deadline.
bool Drain(int out, int err, CommandResult* result, Clock::time_point deadline) {
  // Both pipes are watched together, since a child blocked on a full error pipe would never get to
  // close its output.
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&result->out, &result->err};
  int open = 2;
  while (open > 0) {
    // Rounding up keeps a last 0.4 ms as 1 ms; rounding down would give 0 and report the deadline
    // early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (poll(fds, 2, static_cast<int>(std::min<int64_t>(left.count(), 1000))) < 0 &&
        errno != EINTR) {
      return true;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe with nothing left in it may report only POLLHUP, so that too leads to a
      // read, whose 0 marks the end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t count = read(fds[i].fd, buffer, sizeof(buffer));
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        // poll skips entries with a negative descriptor, so the other stream can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

// Waits for the child to end by the deadline: its wait status (-1 if it cannot be had), or
// nothing at the deadline.
std::optional<int> Reap(pid_t pid, Clock::time_point deadline) {
  while (true) {
    int status = 0;
    const pid_t result = waitpid(pid, &status, WNOHANG);
    if (result == pid) return status;
    if (result < 0 && errno != EINTR) return -1;
    // Checked after waitpid, so a child that has ended is collected even when the deadline has
    // already passed.
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::string FindExecutable(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    // A missing colon gives npos, cut to the length: for "/usr/bin:/bin" (13 characters) the
    // folders run from 0 to 8 and from 9 to 13, then start is 14 and the loop ends. An empty
    // entry, also one after a trailing colon, stands for the current folder.
    const size_t colon = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, colon - start);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return "";
}

std::vector<std::string> ChildEnvironment(const CommandOptions& options) {
  auto named = [](const std::string& entry, const std::string& name) {
    // The '=' must follow the name directly, so PATH matches "PATH=/bin" but not "PATHS=/bin".
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
  };
  auto replaced = [&](const std::string& entry) {
    // unset applies to our own entries only; a name that is also in environment still reaches the
    // child with its added value.
    for (const std::string& name : options.unset) {
      if (named(entry, name)) return true;
    }
    for (const std::string& added : options.environment) {
      if (named(entry, added.substr(0, added.find('=')))) return true;
    }
    return false;
  };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replaced(*entry)) entries.push_back(*entry);
  }
  // Of two additions of one name, the later wins.
  const std::vector<std::string>& added = options.environment;
  for (auto entry = added.begin(); entry != added.end(); ++entry) {
    const std::string name = entry->substr(0, entry->find('='));
    if (std::none_of(entry + 1, added.end(),
                     [&](const std::string& e) { return named(e, name); })) {
      entries.push_back(*entry);
    }
  }
  return entries;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options) {
  CommandResult result;
  Pipe out, err;
  const Fd in = InputFile(options.input);
  if (in.get() < 0 || !MakePipe(&out) || !MakePipe(&err)) {
    ADD_FAILURE() << "cannot run " << Words(argv) << ": " << std::strerror(errno);
    return result;
  }
  std::string error;
  const pid_t pid = SpawnChild(argv, options, in.get(), out.write.get(), err.write.get(), &error);
  if (pid < 0) {
    ADD_FAILURE() << error;
    return result;
  }
  result.pid = pid;
  // With our write ends still open, Drain would wait for an end of file until the deadline.
  out.write.Close();
  err.write.Close();
  const auto deadline = Clock::now() + options.bound;
  std::optional<int> status;
  // Drain ends when the last holder of the pipes closes them, so a background process that keeps
  // them open uses up the bound even if the program itself has ended.
  if (Drain(out.read.get(), err.read.get(), &result, deadline)) status = Reap(pid, deadline);
  if (!status) {
    // No status means the pid is still unreaped, so its number cannot have passed to another
    // process. The second Reap has no deadline, since SIGKILL cannot be ignored.
    kill(-pid, SIGKILL);
    status = Reap(pid, Clock::time_point::max());
    result.timedOut = true;
    ADD_FAILURE() << "killed `" << Words(argv) << "`: still running after " << options.bound.count()
                  << " ms";
  }
  if (*status == -1) return result;
  // A child that exited just before the kill keeps exitCode -1, so a timeout does not look like
  // success.
  if (!result.timedOut && WIFEXITED(*status)) result.exitCode = WEXITSTATUS(*status);
  if (WIFSIGNALED(*status)) result.signal = WTERMSIG(*status);
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const CommandOptions& options,
                           const std::string& logPath) {
  const Fd in = InputFile(options.input);
  // One descriptor serves output and errors, and O_APPEND adds to what an earlier program left in
  // the same log.
  const Fd log(logPath.empty()
                   ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                   : open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (in.get() < 0 || log.get() < 0) {
    ADD_FAILURE() << "cannot start " << Words(argv) << ": " << std::strerror(errno);
    return;
  }
  std::string error;
  pid_ = SpawnChild(argv, options, in.get(), log.get(), log.get(), &error);
  if (pid_ < 0) ADD_FAILURE() << error;
}

// The source is left with pid -1, so its destructor ends nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    End(std::chrono::seconds(3));
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

bool ChildProcess::Running() {
  if (pid_ < 0 || status_) return false;
  int status = 0;
  const pid_t result = waitpid(pid_, &status, WNOHANG);
  if (result == pid_) status_ = status;
  // ECHILD means there is no such child left to wait for; -1 records an end whose manner is
  // unknown and stops further waits.
  if (result < 0 && errno == ECHILD) status_ = -1;
  return !status_;
}

bool ChildProcess::WaitForEnd(std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  while (Running()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::optional<int> ChildProcess::exitCode() const {
  if (!status_ || *status_ == -1 || !WIFEXITED(*status_)) return std::nullopt;
  return WEXITSTATUS(*status_);
}

int ChildProcess::signal() const {
  return status_ && *status_ != -1 && WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0;
}

void ChildProcess::End(std::chrono::milliseconds grace) {
  if (!Running()) return;
  kill(-pid_, SIGTERM);
  // The second kill reaches the program even if it has moved to another group.
  kill(pid_, SIGTERM);
  if (WaitForEnd(grace)) return;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  WaitForEnd(std::chrono::hours(1));
}
