// Another process of the same user writing into a desktop's segment, as a program with a stray
// pointer or a hostile one would: the segment mapped as it is, without any of the checks that
// attaching makes, and written at will; or cut short, as `truncate -s` would. A StoppedHolder
// is such a process holding the registry lock (or the layer-info lock), stopped (SIGSTOP)
// until it goes out of scope, when it is killed.
//
//   HostileWriter writer(desktop.name());
//   ASSERT_TRUE(writer.valid());
//   writer.header().width = -1;
//   writer.Fill(offsetof(host::MachineHeader, pens), 4096, 0x01);
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/machine.h"

class HostileWriter {
 public:
  // Maps the segment of the desktop named instance; valid() is false when it cannot.
  explicit HostileWriter(const std::string& instance);
  ~HostileWriter();
  HostileWriter(const HostileWriter&) = delete;
  HostileWriter& operator=(const HostileWriter&) = delete;

  bool valid() const { return bytes_ != nullptr; }
  size_t size() const { return size_; }
  host::MachineHeader& header() { return *reinterpret_cast<host::MachineHeader*>(bytes_); }
  // Sets length bytes from offset on to value, cut at the segment's end.
  void Fill(size_t offset, size_t length, uint8_t value);
  // The same for one member of the header, or an object inside it.
  template <typename T>
  void FillObject(T& object, uint8_t value) {
    Fill(static_cast<size_t>(reinterpret_cast<uint8_t*>(&object) - bytes_), sizeof(T), value);
  }

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

// Cuts the segment of the desktop named instance to size bytes; false when it cannot.
bool CutSegment(const std::string& instance, size_t size);

// Removes the name of the desktop's segment, as another process of the user may, leaving the
// segment to whoever has it open; false when there was none.
bool UnlinkSegment(const std::string& instance);

class StoppedHolder {
 public:
  enum class Lock { Registry, LayerInfo };
  // Forks a process that maps the desktop's segment, takes the lock and stops; pid() is -1
  // (and a test failure added) when it did not get that far.
  explicit StoppedHolder(const std::string& instance, Lock lock = Lock::Registry);
  // Kills and reaps it.
  ~StoppedHolder();
  StoppedHolder(const StoppedHolder&) = delete;
  StoppedHolder& operator=(const StoppedHolder&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};
