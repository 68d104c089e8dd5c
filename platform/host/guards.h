// Guards for what the host and the desktop acquire: each one gives back what it holds when it
// ends, on every path out of its scope. A function that acquires something takes a guard from
// here (libpng's handles have theirs in png_handles.h, so that only libpng's users see png.h).
#pragma once

#include <dirent.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace host {

// A file descriptor, closed when the guard ends unless release() handed it on.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.release();
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // The descriptor, which the caller now owns; the guard holds none afterwards.
  int release() { return std::exchange(fd_, -1); }
  // Closes it now: 0, or -1 with errno set when the close itself failed (a write that did not
  // land). Closing a guard that holds none gives 0.
  int Close() {
    const int fd = release();
    return fd >= 0 ? ::close(fd) : 0;
  }

 private:
  int fd_ = -1;
};

// A standard C stream, closed with fclose when the guard ends.
struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using FileStream = std::unique_ptr<std::FILE, StreamCloser>;

// Runs cleanUp when the scope ends, unless Cancel() said the work succeeded: the roll-back of a
// set-up made in several steps, any of which may fail.
template <typename CleanUp>
class ScopeExit {
 public:
  explicit ScopeExit(CleanUp cleanUp) : cleanUp_(std::move(cleanUp)) {}
  ~ScopeExit() {
    if (armed_) cleanUp_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  void Cancel() { armed_ = false; }

 private:
  CleanUp cleanUp_;
  bool armed_ = true;
};

// A folder opened for reading its entries, closed when the guard ends.
class Directory {
 public:
  explicit Directory(const std::string& path) : dir_(::opendir(path.c_str())) {}
  ~Directory() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // False when the folder could not be opened; it then has no entries.
  bool open() const { return dir_ != nullptr; }
  // The next entry (".", ".." included), or null after the last.
  const dirent* Next() { return dir_ != nullptr ? ::readdir(dir_) : nullptr; }

 private:
  DIR* dir_;
};

// How LockRobust took a lock.
enum class LockResult {
  Taken,      // it was free, or its holder let it go
  TakenOver,  // its holder died holding it; what it guards may be half changed
  Failed,     // not taken: the mutex is unusable
  TimedOut,   // not taken: it was still held at the deadline
};

// Takes a robust, error-checking mutex (the machine's locks), making it usable again when its
// holder died. A caller that already holds it would wait for itself forever: the process stops
// with the line fault on standard error instead. With a deadline (CLOCK_MONOTONIC), it waits no
// longer than that; a deadline already past makes it a single try.
LockResult LockRobust(pthread_mutex_t& mutex, const char* fault,
                      const timespec* deadline = nullptr);
// What the result of a lock, timed lock or try of such a mutex means, as LockRobust tells it
// (a try that found the mutex held: TimedOut), after the same steps for a dead holder or a
// second take.
LockResult LockOutcome(int result, pthread_mutex_t& mutex, const char* fault);

// Holds a robust mutex for its scope (LockRobust); a lock taken over from a holder that died
// is counted in *takeovers when that is given. RegistryGuard and LayerLockGuard (machine.h) are
// this guard for the machine's two locks.
class RobustLockGuard {
 public:
  explicit RobustLockGuard(pthread_mutex_t& mutex, std::atomic<uint32_t>* takeovers = nullptr,
                           const timespec* deadline = nullptr);
  ~RobustLockGuard();
  RobustLockGuard(const RobustLockGuard&) = delete;
  RobustLockGuard& operator=(const RobustLockGuard&) = delete;

  // Whether the lock is held: false only when it was unusable or the deadline passed.
  bool held() const { return held_; }

 private:
  pthread_mutex_t& mutex_;
  bool held_;
};

}  // namespace host
