// The layer-info lock: the machine's robust, error-checking, process-shared mutex. A holder that
// died leaves it to the next taker; a holder that takes it again is stopped with a message,
// since it would otherwise wait for itself forever.
#include "platform/layers.h"

#include <pthread.h>

#include <atomic>

#include "platform/host/context.h"
#include "platform/host/guards.h"

namespace {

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

}  // namespace

void LockLayerInfo(Layer_Info* layerInfo) {
  host::MachineHeader* header = HeaderOf(layerInfo);
  if (header == nullptr) return;
  // Held from here until UnlockLayerInfo, so taken as RobustLockGuard takes it, without a scope.
  const host::LockResult result =
      host::LockRobust(*host::MutexOf(layerInfo->lock),
                       "LockLayerInfo: the layer-info lock is already held by this task");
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
