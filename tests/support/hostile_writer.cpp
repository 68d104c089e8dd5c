/*
 * Reaches a desktop's shared memory segment by its name, so that tests can damage it from outside.
 * A writer maps the whole segment at its current size, while cutting and unlinking need no
 * mapping. The holder forks a child that makes a writer of its own, takes a lock through it and
 * stops, and the parent waits for that stop.
 */
#include "tests/support/hostile_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/host/guards.h"

HostileWriter::HostileWriter(const std::string& instance) {
  const host::FileDescriptor fd(shm_open(host::Machine::SegmentName(instance).c_str(), O_RDWR, 0));
  struct stat info = {};
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || info.st_size <= 0) return;
  void* memory = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ | PROT_WRITE,
                      MAP_SHARED, fd.get(), 0);
  if (memory == MAP_FAILED) return;
  bytes_ = static_cast<uint8_t*>(memory);
  size_ = static_cast<size_t>(info.st_size);
}

HostileWriter::~HostileWriter() {
  if (bytes_ != nullptr) munmap(bytes_, size_);
}

// With 4096 bytes mapped, offset 4000 and length 200 write 96 bytes. The first check keeps the
// subtraction from wrapping, and also returns for a writer that mapped nothing, whose size_ is 0.
void HostileWriter::Fill(size_t offset, size_t length, uint8_t value) {
  if (offset >= size_) return;
  std::memset(bytes_ + offset, value, std::min(length, size_ - offset));
}

bool CutSegment(const std::string& instance, size_t size) {
  const host::FileDescriptor fd(shm_open(host::Machine::SegmentName(instance).c_str(), O_RDWR, 0));
  return fd.valid() && ftruncate(fd.get(), static_cast<off_t>(size)) == 0;
}

bool UnlinkSegment(const std::string& instance) {
  return shm_unlink(host::Machine::SegmentName(instance).c_str()) == 0;
}

StoppedHolder::StoppedHolder(const std::string& instance, Lock lock) {
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "cannot fork the lock's holder";
    return;
  }
  if (child == 0) {
    // A group of its own, deaf to SIGHUP and stopped again whenever it is continued: only the
    // SIGKILL of its end lets go of the lock (a group left without its shell gets SIGHUP and
    // SIGCONT from the kernel).
    setpgid(0, 0);
    signal(SIGHUP, SIG_IGN);
    HostileWriter writer(instance);
    if (!writer.valid()) _exit(1);
    if (lock == Lock::LayerInfo) {
      const host::LayerLockGuard guard(writer.header());
      if (!guard.held()) _exit(1);
      for (;;) raise(SIGSTOP);
    }
    const host::RegistryGuard guard(writer.header());
    if (!guard.held()) _exit(1);
    for (;;) raise(SIGSTOP);
  }
  int status = 0;
  // WUNTRACED lets waitpid return for a stop as well as an end, so the lock is already held when
  // pid_ is set. A child that exited instead is reaped here, and pid_ stays -1 so that the
  // destructor signals nobody.
  if (waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) {
    ADD_FAILURE() << "the lock's holder ended before it stopped";
    return;
  }
  pid_ = child;
}

StoppedHolder::~StoppedHolder() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}
