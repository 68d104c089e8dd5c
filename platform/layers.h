// The screen's layers: the lock that keeps its windows still while a program reads a pixel and
// writes the pixel that depends on it.
#pragma once

struct LayerLock;  // the host's process-shared lock

struct Layer_Info {
  LayerLock* lock = nullptr;
};

// Exclusive use of the screen's layers until UnlockLayerInfo. Never taken twice by one caller.
void LockLayerInfo(Layer_Info* layerInfo);
void UnlockLayerInfo(Layer_Info* layerInfo);
