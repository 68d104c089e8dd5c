/*
 * Binds the compositor's globals, follows its outputs and drives the surfaces registered on the
 * connection. Start makes the registry and waits for the first answers; later events come in
 * through ReadEvents, whose dispatching runs the static handlers that fill outputs_ and raise
 * outputChanges_. Dispatch then lets the surfaces commit. Once lost_ is set it stays set, and
 * Flush, Read, Dispatch and Roundtrip no longer touch the display. The connection owns the display
 * and the outputs, but holds the surfaces as plain pointers.
 */
#include "desktop/wayland/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "desktop/wayland/layer_shell_client.h"

namespace desktop {
namespace {

// The versions asked for: wl_surface.damage_buffer came with 4, and so did wl_output.name.
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kOutputVersion = 4;

const wl_registry_listener kRegistryListener = {WaylandConnection::OnGlobal,
                                                WaylandConnection::OnGlobalRemove};

WaylandOutput& OutputOf(void* data) {
  return *static_cast<WaylandOutput*>(data);
}

void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                      const char*, int32_t) {}
void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  // An output may announce several modes; only the one flagged as current sets the size.
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  OutputOf(data).width = width;
  OutputOf(data).height = height;
}
void OnOutputDone(void* data, wl_output*) {
  OutputOf(data).done = true;
  // An output's properties arrive as separate events and done closes the batch, so a change is
  // counted here once, not in each handler.
  OutputOf(data).connection->OutputDone();
}
void OnOutputScale(void* data, wl_output*, int32_t scale) {
  OutputOf(data).scale = std::max(scale, 1);
}
void OnOutputName(void* data, wl_output*, const char* name) {
  OutputOf(data).name = name;
}
void OnOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputName, OnOutputDescription};

}  // namespace

// What was made from the display goes before it, since wl_display_disconnect frees the connection
// the proxies belong to. The flush sends requests still queued, and is left out when the
// connection is lost.
WaylandConnection::~WaylandConnection() {
  for (const std::unique_ptr<WaylandOutput>& output : outputs_) wl_output_destroy(output->output);
  if (shell_ != nullptr) zwlr_layer_shell_v1_destroy(shell_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (!lost_) wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void WaylandConnection::OnGlobal(void* data, wl_registry* registry, uint32_t name,
                                 const char* interface, uint32_t version) {
  auto* self = static_cast<WaylandConnection*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && self->compositor_ == nullptr) {
    // Binding above the announced version is a protocol error, so the lower of the two is taken:
    // an announced 6 gives 4, an announced 3 gives 3.
    self->compositorVersion_ = std::min(version, kCompositorVersion);
    self->compositor_ = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, self->compositorVersion_));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && self->shm_ == nullptr) {
    self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
             self->shell_ == nullptr) {
    self->shell_ = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto output = std::make_unique<WaylandOutput>();
    output->connection = self;
    output->global = name;
    output->output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion)));
    // The listener keeps the address of the WaylandOutput itself, which stays put when outputs_
    // grows.
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    self->outputs_.push_back(std::move(output));
  }
}

void WaylandConnection::OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto* self = static_cast<WaylandConnection*>(data);
  std::erase_if(self->outputs_, [&](const std::unique_ptr<WaylandOutput>& output) {
    // Here name is the number the registry gave the global, not the output's own name. Erasing
    // frees the WaylandOutput, so a pointer taken from outputs() earlier must not be used after
    // events were dispatched.
    if (output->global != name) return false;
    wl_output_destroy(output->output);
    ++self->outputChanges_;
    return true;
  });
}

bool WaylandConnection::Start(std::string* error, bool* unsupported) {
  // The first roundtrip below runs OnGlobal, which binds the outputs; their own events can only
  // follow that binding, hence the second roundtrip.
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then what the outputs say of themselves.
  if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
    *error = "the Wayland compositor went away at once";
    return false;
  }
  if (compositor_ == nullptr || shm_ == nullptr || shell_ == nullptr) {
    *unsupported = true;
    // Named as the session names its desktop, when it does: the protocol has no name for it.
    const char* named = std::getenv("XDG_CURRENT_DESKTOP");
    *error =
        (named != nullptr && named[0] != '\0' ? std::string("the Wayland compositor of ") + named
                                              : std::string("this Wayland compositor")) +
        " offers no layer surfaces, so nothing can be put behind its windows; --root "
        "works in an X11 session, and without --root the desktop shows in the "
        "Workbench window";
    return false;
  }
  return true;
}

std::vector<const WaylandOutput*> WaylandConnection::outputs() const {
  std::vector<const WaylandOutput*> told;
  for (const std::unique_ptr<WaylandOutput>& output : outputs_) {
    if (output->done) told.push_back(output.get());
  }
  return told;
}

int WaylandConnection::fd() const {
  return lost_ ? -1 : wl_display_get_fd(display_);
}

bool WaylandConnection::Roundtrip() {
  if (!lost_ && wl_display_roundtrip(display_) < 0) lost_ = true;
  return !lost_;
}

void WaylandConnection::CheckConnection() {
  if (wl_display_get_error(display_) != 0) lost_ = true;
}

// Reads what the compositor sent, without waiting.
void WaylandConnection::ReadEvents() {
  // wl_display_prepare_read fails as long as events are queued, so those are dispatched first.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) break;
  }
  // EAGAIN means only that the socket is full: the rest stays queued for a later flush, and
  // reading goes on.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display_);
    lost_ = true;
    return;
  }
  pollfd ready = {wl_display_get_fd(display_), POLLIN, 0};
  // A prepared read must end in wl_display_read_events or wl_display_cancel_read, or other threads
  // reading this display would wait for it. The timeout of 0 makes poll return at once.
  if (poll(&ready, 1, 0) > 0) {
    if (wl_display_read_events(display_) < 0) lost_ = true;
  } else {
    wl_display_cancel_read(display_);
  }
  // wl_display_read_events only queues what came; the handlers run here.
  if (!lost_ && wl_display_dispatch_pending(display_) < 0) lost_ = true;
  CheckConnection();
}

void WaylandConnection::Flush() {
  if (!lost_ && wl_display_flush(display_) < 0 && errno != EAGAIN) lost_ = true;
}

void WaylandConnection::Read() {
  if (!lost_) ReadEvents();
}

void WaylandConnection::Dispatch() {
  if (lost_) return;
  ReadEvents();
  // By index: a surface may go while another commits.
  for (size_t i = 0; i < surfaces_.size(); ++i) surfaces_[i]->CommitWaiting();
}

}  // namespace desktop
