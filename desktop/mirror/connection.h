// A connection to a server of the real desktop: the X server, the Wayland compositor, sway's
// IPC socket. The mirror waits on every connection's descriptor at once, reads what arrived as
// it arrives, and at each refresh has each connection hand its news to the roles made on it
// (pixel_sink.h, window_source.h, key_source.h).
#pragma once

namespace desktop {

class Connection {
 public:
  virtual ~Connection() = default;
  // What it connects to, for messages: "X display", "Wayland compositor", "sway".
  virtual const char* kind() const = 0;
  // Whether the server is gone; every later call then does nothing.
  virtual bool lost() const = 0;
  // The descriptor to wait on; -1 when there is none any more.
  virtual int fd() const = 0;
  // Before a wait: sends what waits to be sent.
  virtual void Flush() = 0;
  // After a wait that found fd readable: takes in what arrived, without waiting, so that the
  // next wait sleeps again.
  virtual void Read() = 0;
  // At each refresh: hands what arrived to the roles.
  virtual void Dispatch() = 0;
};

}  // namespace desktop
