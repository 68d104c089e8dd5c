// The layer-info lock: the machine's robust, error-checking, process-shared mutex. A holder that
// died leaves it to the next taker; a holder that takes it again is stopped with a message,
// since it would otherwise wait for itself forever. A program waits for it as long as its
// desktop runs, looking at the desktop every slice: a holder that never lets go (stopped, say)
// keeps it waiting only until the desktop ends.
#include "platform/layers.h"

#include <pthread.h>

#include <atomic>
#include <chrono>

#include "platform/host/context.h"
#include "platform/host/guards.h"

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(100);

// The machine's header when layerInfo is its screen's, else null.
host::MachineHeader* HeaderOf(const Layer_Info* layerInfo) {
  host::MachineHeader& header = host::CurrentContext().machine->header();
  if (layerInfo == nullptr || layerInfo->lock != host::LayerLockOf(header)) return nullptr;
  return &header;
}

// Counts on a counter that only the lock's holder changes. A load and a store do it: a locked
// read-modify-write would wait for every store before it, and Velmora locks for every star.
void CountUnderLock(std::atomic<uint32_t>& counter) {
  counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

constexpr char kTakenTwice[] = "LockLayerInfo: the layer-info lock is already held by this task";

// What a try of the lock that did not take it leads to: the lock taken over from a holder that
// died, or waited for in slices, looking at the desktop after each, while another holds it.
[[gnu::noinline]] host::LockResult AfterTry(pthread_mutex_t& mutex, int tried) {
  host::LockResult result = host::LockOutcome(tried, mutex, kTakenTwice);
  while (result == host::LockResult::TimedOut) {
    const timespec deadline = host::DeadlineAfter(kWaitSlice);
    result = host::LockRobust(mutex, kTakenTwice, &deadline);
    host::CurrentContext().desktop.Check();
  }
  return result;
}

}  // namespace

void LockLayerInfo(Layer_Info* layerInfo) {
  host::MachineHeader* header = HeaderOf(layerInfo);
  if (header == nullptr) return;
  // Held from here until UnlockLayerInfo, so taken as RobustLockGuard takes it, without a scope.
  // Velmora takes it for every star and nearly always finds it free: one try takes it then, in
  // fewer steps than the timed lock of the wait, which is out of line.
  pthread_mutex_t& mutex = *host::MutexOf(layerInfo->lock);
  const int tried = pthread_mutex_trylock(&mutex);
  const host::LockResult result = tried == 0 ? host::LockResult::Taken : AfterTry(mutex, tried);
  if (result == host::LockResult::TakenOver) ++header->counters.layerTakeovers;
  if (result != host::LockResult::Failed) {
    host::NoteLayerHolder(*header);
    CountUnderLock(header->counters.layerLocks);
  }
}

void UnlockLayerInfo(Layer_Info* layerInfo) {
  host::MachineHeader* header = HeaderOf(layerInfo);
  if (header == nullptr) return;
  pthread_mutex_t* mutex = host::MutexOf(layerInfo->lock);
  // The holder noted is this process: it holds the lock, and counts while it still does.
  if (host::ForgetLayerHolder(*header)) {
    CountUnderLock(header->counters.layerUnlocks);
    pthread_mutex_unlock(mutex);
    return;
  }
  // Unlocking a lock this task does not hold changes nothing.
  if (pthread_mutex_unlock(mutex) == 0) ++header->counters.layerUnlocks;
}
