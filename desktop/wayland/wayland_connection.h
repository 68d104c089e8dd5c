// The desktop's one connection to a Wayland compositor (`workbench run --root` under Wayland): the
// globals every layer surface is made with, and the outputs as the compositor tells them (name,
// mode and scale), counted as they come, go or change. Each output's screen has a layer
// surface of its own (layer_surface.cpp) on this connection; at each refresh the connection
// takes what the compositor sent and has each surface commit what waited for its frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/mirror/connection.h"

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct zwlr_layer_shell_v1;

namespace desktop {

class WaylandConnection;

struct WaylandOutput {
  WaylandConnection* connection = nullptr;  // told when the output is told whole
  wl_output* output = nullptr;
  uint32_t global = 0;
  std::string name;
  int width = 0;  // the current mode, in device pixels
  int height = 0;
  int scale = 1;
  bool done = false;  // told whole once
};

// What commits when the compositor calls for a frame: a layer surface.
class FrameTaker {
 public:
  virtual void CommitWaiting() = 0;

 protected:
  ~FrameTaker() = default;
};

class WaylandConnection final : public Connection {
 public:
  explicit WaylandConnection(wl_display* display) : display_(display) {}
  ~WaylandConnection() override;
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  // Takes the globals and what the outputs say of themselves. False with a one-line reason
  // (*unsupported: the compositor offers no layer surfaces) when the desktop cannot draw here.
  bool Start(std::string* error, bool* unsupported);

  const char* kind() const override { return "Wayland compositor"; }
  bool lost() const override { return lost_; }
  int fd() const override;
  void Flush() override;
  void Read() override;
  // Reads what the compositor sent, and has every surface commit what waited for its frame.
  void Dispatch() override;

  // Sends everything and waits until the compositor has answered it; false once lost.
  bool Roundtrip();
  void CheckConnection();

  wl_display* display() const { return display_; }
  wl_compositor* compositor() const { return compositor_; }
  uint32_t compositorVersion() const { return compositorVersion_; }
  wl_shm* shm() const { return shm_; }
  zwlr_layer_shell_v1* shell() const { return shell_; }
  // The outputs told whole.
  std::vector<const WaylandOutput*> outputs() const;
  // How many times an output came, went or changed.
  unsigned outputChanges() const { return outputChanges_; }

  void Add(FrameTaker* surface) { surfaces_.push_back(surface); }
  void Remove(FrameTaker* surface) { std::erase(surfaces_, surface); }

  // What the compositor's events call.
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry*, uint32_t name);
  void OutputDone() { ++outputChanges_; }

 private:
  void ReadEvents();

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  uint32_t compositorVersion_ = 0;
  wl_shm* shm_ = nullptr;
  zwlr_layer_shell_v1* shell_ = nullptr;
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
  std::vector<FrameTaker*> surfaces_;
  unsigned outputChanges_ = 0;
  bool lost_ = false;
};

}  // namespace desktop
