// An icon as GetDiskObject gives it, freed with FreeDiskObject when it goes out of scope.
#pragma once

#include <memory>

#include "platform/icon.h"

struct IconDeleter {
  void operator()(DiskObject* icon) const { FreeDiskObject(icon); }
};
using IconPointer = std::unique_ptr<DiskObject, IconDeleter>;
