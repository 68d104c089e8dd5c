// The robust lock shared by the machine's two locks (the registry and the layer-info lock);
// the other guards are whole in guards.h.
#include "platform/host/guards.h"

#include <cerrno>
#include <cstdlib>

namespace host {

LockResult LockRobust(pthread_mutex_t& mutex, const char* fault, const timespec* deadline) {
  // The deadline is an absolute monotonic time, not a duration, so setting the wall clock does not
  // move it.
  const int result = deadline != nullptr
                         ? pthread_mutex_clocklock(&mutex, CLOCK_MONOTONIC, deadline)
                         : pthread_mutex_lock(&mutex);
  return LockOutcome(result, mutex, fault);
}

LockResult LockOutcome(int result, pthread_mutex_t& mutex, const char* fault) {
  if (result == 0) return LockResult::Taken;
  if (result == ETIMEDOUT || result == EBUSY) return LockResult::TimedOut;
  if (result == EOWNERDEAD) {
    // The lock is already held here. Unlocking it without this call would make the mutex
    // permanently unusable for every process.
    pthread_mutex_consistent(&mutex);
    return LockResult::TakenOver;
  }
  // Reported because the mutex is error-checking; a plain one would simply hang.
  if (result == EDEADLK) {
    std::fputs(fault, stderr);
    std::fputc('\n', stderr);
    std::abort();
  }
  // The mutex is not held on this path, for instance after ENOTRECOVERABLE.
  return LockResult::Failed;
}

RobustLockGuard::RobustLockGuard(pthread_mutex_t& mutex, std::atomic<uint32_t>* takeovers,
                                 const timespec* deadline)
    : mutex_(mutex) {
  const LockResult result =
      LockRobust(mutex_, "workbench: a machine lock was taken twice by its holder", deadline);
  // Counted while the lock is held.
  if (result == LockResult::TakenOver && takeovers != nullptr) ++*takeovers;
  held_ = result == LockResult::Taken || result == LockResult::TakenOver;
}

RobustLockGuard::~RobustLockGuard() {
  // After a timeout or failure the mutex is not this guard's to unlock.
  if (held_) pthread_mutex_unlock(&mutex_);
}

}  // namespace host
