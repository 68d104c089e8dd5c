// The host's side of the drawing declarations: what a ColorMap and a LayerLock are. A process
// gets its ColorMap from LockPubScreen; the LayerLock is the machine's own layer-info mutex.
#pragma once

#include <pthread.h>

#include "platform/host/machine.h"

// A process's handle on the screen's colour map in the machine it was made for.
struct ColorMap {
  host::MachineHeader* header = nullptr;
};

// Never constructed: a Layer_Info's lock points at the machine's layerLock.
struct LayerLock {
  pthread_mutex_t mutex;
};

namespace host {

// The header a colour map belongs to, or null once its screen was unlocked for the last time.
inline MachineHeader* ColorMapHeader(const ColorMap* colorMap) {
  return colorMap == nullptr ? nullptr : colorMap->header;
}

inline LayerLock* LayerLockOf(MachineHeader& header) {
  return reinterpret_cast<LayerLock*>(&header.layerLock);
}

inline pthread_mutex_t* MutexOf(LayerLock* lock) {
  return reinterpret_cast<pthread_mutex_t*>(lock);
}

}  // namespace host
