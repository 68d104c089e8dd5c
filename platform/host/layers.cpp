// The layer-info lock: the machine's robust, error-checking, process-shared mutex. A holder that
// died leaves it to the next taker; a holder that takes it again is stopped with a message,
// since it would otherwise wait for itself forever. A program waits for it as long as its
// desktop runs, looking at the desktop every slice: a holder that never lets go (stopped, say)
// keeps it waiting only until the desktop ends.
#include "platform/layers.h"

#include <pthread.h>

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

}  // namespace

void LockLayerInfo(Layer_Info* layerInfo) {
  host::MachineHeader* header = HeaderOf(layerInfo);
  if (header == nullptr) return;
  // Held from here until UnlockLayerInfo, so taken as RobustLockGuard takes it, without a scope.
  pthread_mutex_t& mutex = *host::MutexOf(layerInfo->lock);
  constexpr char kFault[] = "LockLayerInfo: the layer-info lock is already held by this task";
  static constexpr timespec kNow = {0, 0};  // passed already: one try
  host::LockResult result = host::LockRobust(mutex, kFault, &kNow);
  while (result == host::LockResult::TimedOut) {
    const timespec deadline = host::DeadlineAfter(kWaitSlice);
    result = host::LockRobust(mutex, kFault, &deadline);
    host::CurrentContext().desktop.Check();
  }
  if (result == host::LockResult::TakenOver) ++header->counters.layerTakeovers;
  if (result != host::LockResult::Failed) {
    host::NoteLayerHolder(*header);
    ++header->counters.layerLocks;
  }
}

void UnlockLayerInfo(Layer_Info* layerInfo) {
  host::MachineHeader* header = HeaderOf(layerInfo);
  if (header == nullptr) return;
  // Unlocking a lock this task does not hold changes nothing.
  host::ForgetLayerHolder(*header);
  if (pthread_mutex_unlock(host::MutexOf(layerInfo->lock)) == 0) ++header->counters.layerUnlocks;
}
