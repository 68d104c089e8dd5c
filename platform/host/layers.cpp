// The layer-info lock: the machine's robust, error-checking, process-shared mutex. A holder that
// died leaves it to the next taker; a holder that takes it again is stopped with a message,
// since it would otherwise wait for itself forever.
#include "platform/layers.h"

#include <errno.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host/context.h"

namespace {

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
  const int result = pthread_mutex_lock(host::MutexOf(layerInfo->lock));
  if (result == EDEADLK) {
    std::fputs("LockLayerInfo: the layer-info lock is already held by this task\n", stderr);
    std::abort();
  }
  if (result == EOWNERDEAD) {
    pthread_mutex_consistent(host::MutexOf(layerInfo->lock));
    ++header->counters.layerTakeovers;
  }
  if (result == 0 || result == EOWNERDEAD) ++header->counters.layerLocks;
}

void UnlockLayerInfo(Layer_Info* layerInfo) {
  host::MachineHeader* header = HeaderOf(layerInfo);
  if (header == nullptr) return;
  // Unlocking a lock this task does not hold changes nothing.
  if (pthread_mutex_unlock(host::MutexOf(layerInfo->lock)) == 0) ++header->counters.layerUnlocks;
}
