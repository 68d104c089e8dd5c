#include "desktop/wayland/layer_surface.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/screen/colour.h"
#include "desktop/wayland/damage_boxes.h"
#include "desktop/wayland/layer_shell_client.h"
#include "desktop/wayland/shm_buffers.h"
#include "desktop/wayland/sway_source.h"

namespace desktop {
namespace {

using Clock = std::chrono::steady_clock;
// Fifty commits a second at most, whatever the compositor's refresh.
constexpr auto kCommitPeriod = std::chrono::milliseconds(20);
// The versions asked for: wl_surface.damage_buffer came with 4, and so did wl_output.name.
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kOutputVersion = 4;

struct Output {
  wl_output* output = nullptr;
  uint32_t global = 0;
  std::string name;
};

class LayerSurface final : public Connection, public PixelSink {
 public:
  explicit LayerSurface(wl_display* display) : display_(display) {}
  ~LayerSurface() override;

  bool Start(OpenedWayland* opened);

  const char* kind() const override { return "Wayland compositor"; }
  bool lost() const override { return lost_; }
  int fd() const override { return lost_ ? -1 : wl_display_get_fd(display_); }
  void Flush() override;
  void Read() override {
    if (!lost_) ReadEvents();
  }
  // Reads what the compositor sent, and commits what waited for its frame callback.
  void Dispatch() override;

  std::string way() const override {
    return "drawing on a layer surface of its own below every window: the Wayland compositor "
           "offers layer surfaces";
  }
  int width() const override { return width_; }
  int height() const override { return height_; }
  std::string output() const override { return shownOn_; }
  // Nobody draws on our surface but us.
  std::vector<Rect> TakeExposed() override { return {}; }
  void Send(const PixelBatch& batch, const uint16_t* palette) override;
  void Sync() override;

  // What the compositor's events call.
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry*, uint32_t name);
  static void OnConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                          uint32_t height);
  static void OnClosed(void* data, zwlr_layer_surface_v1*);
  static void OnEnter(void* data, wl_surface*, wl_output* output);
  static void OnLeave(void*, wl_surface*, wl_output*) {}
  static void OnFrameDone(void* data, wl_callback* callback, uint32_t);

 private:
  void MakeSurface();
  void ReadEvents();
  void CheckConnection();
  void Commit();

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  uint32_t compositorVersion_ = 0;
  wl_shm* shm_ = nullptr;
  zwlr_layer_shell_v1* shell_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  wl_callback* frame_ = nullptr;  // the compositor has not yet said it is time for the next
  std::string shownOn_;           // the output the surface entered
  int width_ = 0;
  int height_ = 0;
  bool configured_ = false;
  bool lost_ = false;
  std::vector<uint32_t> picture_;  // what the surface is to show
  DamageBoxes fresh_;              // changed since the last commit
  std::unique_ptr<ShmBuffers> buffers_;
  Clock::time_point lastCommit_;
};

const wl_registry_listener kRegistryListener = {LayerSurface::OnGlobal,
                                                LayerSurface::OnGlobalRemove};

void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                      const char*, int32_t) {}
void OnOutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void*, wl_output*, int32_t) {}
void OnOutputName(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name = name;
}
void OnOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputName, OnOutputDescription};

LayerSurface::~LayerSurface() {
  // The surface goes first, and with it everything it showed.
  if (frame_ != nullptr) wl_callback_destroy(frame_);
  if (layer_ != nullptr) zwlr_layer_surface_v1_destroy(layer_);
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  buffers_.reset();
  for (const std::unique_ptr<Output>& output : outputs_) wl_output_destroy(output->output);
  if (shell_ != nullptr) zwlr_layer_shell_v1_destroy(shell_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (!lost_) wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void LayerSurface::OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version) {
  auto* root = static_cast<LayerSurface*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && root->compositor_ == nullptr) {
    root->compositorVersion_ = std::min(version, kCompositorVersion);
    root->compositor_ = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, root->compositorVersion_));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && root->shm_ == nullptr) {
    root->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
             root->shell_ == nullptr) {
    root->shell_ = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto output = std::make_unique<Output>();
    output->global = name;
    output->output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion)));
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    root->outputs_.push_back(std::move(output));
  }
}

void LayerSurface::OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto* root = static_cast<LayerSurface*>(data);
  std::erase_if(root->outputs_, [name](const std::unique_ptr<Output>& output) {
    if (output->global != name) return false;
    wl_output_destroy(output->output);
    return true;
  });
}

void LayerSurface::OnConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                               uint32_t width, uint32_t height) {
  auto* root = static_cast<LayerSurface*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  // The screen keeps the size it was made with; a later size (the output's mode changed) only
  // crops or leaves a margin.
  if (!root->configured_) {
    root->width_ = static_cast<int>(std::min<uint32_t>(width, INT16_MAX + 1u));
    root->height_ = static_cast<int>(std::min<uint32_t>(height, INT16_MAX + 1u));
    root->configured_ = true;
  }
}

void LayerSurface::OnClosed(void* data, zwlr_layer_surface_v1*) {
  static_cast<LayerSurface*>(data)->lost_ = true;
}

void LayerSurface::OnEnter(void* data, wl_surface*, wl_output* output) {
  auto* root = static_cast<LayerSurface*>(data);
  for (const std::unique_ptr<Output>& known : root->outputs_) {
    if (known->output == output) root->shownOn_ = known->name;
  }
}

void LayerSurface::OnFrameDone(void* data, wl_callback* callback, uint32_t) {
  auto* root = static_cast<LayerSurface*>(data);
  wl_callback_destroy(callback);
  root->frame_ = nullptr;
}

const zwlr_layer_surface_v1_listener kLayerListener = {LayerSurface::OnConfigure,
                                                       LayerSurface::OnClosed};
const wl_surface_listener kSurfaceListener = {LayerSurface::OnEnter, LayerSurface::OnLeave};
const wl_callback_listener kFrameListener = {LayerSurface::OnFrameDone};

bool LayerSurface::Start(OpenedWayland* opened) {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then what the outputs say of themselves.
  if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
    opened->error = "the Wayland compositor went away at once";
    return false;
  }
  if (compositor_ == nullptr || shm_ == nullptr || shell_ == nullptr) {
    opened->unsupported = true;
    // Named as the session names its desktop, when it does: the protocol has no name for it.
    const char* named = std::getenv("XDG_CURRENT_DESKTOP");
    opened->error =
        (named != nullptr && named[0] != '\0' ? std::string("the Wayland compositor of ") + named
                                              : std::string("this Wayland compositor")) +
        " offers no layer surfaces, so nothing can be put behind its windows; --root "
        "works in an X11 session, and without --root the desktop shows in the "
        "Workbench window";
    return false;
  }
  MakeSurface();
  if (wl_display_roundtrip(display_) < 0 || lost_ || !configured_ || width_ <= 0 || height_ <= 0) {
    opened->error = "the Wayland compositor gave the desktop's surface no size";
    return false;
  }
  picture_.assign(static_cast<size_t>(width_) * height_, 0);  // transparent
  buffers_ = std::make_unique<ShmBuffers>(shm_, width_, height_);
  // A first, transparent picture maps the surface, and the compositor says where it shows.
  fresh_.Add({0, 0, width_, height_});
  Commit();
  wl_display_roundtrip(display_);
  CheckConnection();
  return true;
}

// The surface on the bottom layer over a whole output, taking no input, asking for its size.
void LayerSurface::MakeSurface() {
  surface_ = wl_compositor_create_surface(compositor_);
  wl_surface_add_listener(surface_, &kSurfaceListener, this);
  wl_region* nothing = wl_compositor_create_region(compositor_);
  wl_surface_set_input_region(surface_, nothing);  // every click goes to what lies below
  wl_region_destroy(nothing);
  layer_ = zwlr_layer_shell_v1_get_layer_surface(shell_, surface_, nullptr,
                                                 ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, "workbench");
  zwlr_layer_surface_v1_add_listener(layer_, &kLayerListener, this);
  zwlr_layer_surface_v1_set_anchor(
      layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(layer_, 0, 0);
  zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, 0);
  wl_surface_commit(surface_);
}

void LayerSurface::CheckConnection() {
  if (wl_display_get_error(display_) != 0) lost_ = true;
}

// Reads what the compositor sent, without waiting.
void LayerSurface::ReadEvents() {
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) break;
  }
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display_);
    lost_ = true;
    return;
  }
  pollfd ready = {wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&ready, 1, 0) > 0) {
    if (wl_display_read_events(display_) < 0) lost_ = true;
  } else {
    wl_display_cancel_read(display_);
  }
  if (!lost_ && wl_display_dispatch_pending(display_) < 0) lost_ = true;
  CheckConnection();
}

void LayerSurface::Flush() {
  if (!lost_ && wl_display_flush(display_) < 0 && errno != EAGAIN) lost_ = true;
}

void LayerSurface::Dispatch() {
  if (lost_) return;
  ReadEvents();
  Commit();  // what waited for the compositor's frame callback
}

void LayerSurface::Send(const PixelBatch& batch, const uint16_t* palette) {
  if (lost_) return;
  const auto paint = [&](const PixelRun& run, uint32_t colour) {
    uint32_t* at = picture_.data() + static_cast<size_t>(run.y) * width_ + run.x;
    std::fill_n(at, run.length, colour);
    const Rect area{run.x, run.y, run.length, 1};
    fresh_.Add(area);
    buffers_->Changed(area);
  };
  for (const PixelRun& run : batch.clears) paint(run, 0);
  for (const uint8_t pen : batch.pens) {
    const Rgb rgb = RgbOfRgb4(palette[pen]);
    const uint32_t colour =
        0xFF000000u | uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | uint32_t{rgb.blue};
    for (const PixelRun& run : batch.fills[pen]) paint(run, colour);
  }
  Commit();
}

// Shows what changed, unless the compositor has not yet called for the next frame, the last
// commit was less than a period ago, or every buffer is still held.
void LayerSurface::Commit() {
  if (lost_ || !fresh_.Any() || frame_ != nullptr || Clock::now() - lastCommit_ < kCommitPeriod) {
    return;
  }
  ShmBuffers::Buffer* buffer = buffers_->Free();
  if (buffer == nullptr) return;  // one comes back with its release
  buffers_->BringUp(buffer, picture_.data());
  wl_surface_attach(surface_, buffer->buffer, 0, 0);
  for (const Rect& area : fresh_.boxes()) {
    if (compositorVersion_ >= 4) {
      wl_surface_damage_buffer(surface_, area.x, area.y, area.width, area.height);
    } else {
      wl_surface_damage(surface_, area.x, area.y, area.width, area.height);
    }
  }
  fresh_.Clear();
  frame_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frame_, &kFrameListener, this);
  wl_surface_commit(surface_);
  buffer->held = true;
  lastCommit_ = Clock::now();
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) lost_ = true;
}

void LayerSurface::Sync() {
  if (!lost_ && wl_display_roundtrip(display_) < 0) lost_ = true;
}

// libwayland's own complaints would add lines to the one the desktop says.
void Quiet(const char*, va_list) {}

void ConnectSway(OpenedWayland* opened) {
  const char* swaySocket = std::getenv("SWAYSOCK");
  std::string error;
  std::shared_ptr<SwaySocket> sway;
  if (swaySocket != nullptr && *swaySocket != '\0') {
    sway = SwaySocket::Connect(swaySocket, &error);
  } else {
    error = "SWAYSOCK is not set";
  }
  if (!sway) {
    opened->note = "this compositor does not say where its windows are (" + error +
                   "): the snow falls behind every window and settles only where the programs "
                   "find more than background";
    opened->desktop.windows = std::make_unique<NoWindows>();
    return;
  }
  opened->desktop.connections.push_back(sway);
  opened->desktop.windows = std::make_unique<SwaySource>(sway);
}

}  // namespace

OpenedWayland OpenWaylandDesktop() {
  OpenedWayland opened;
  wl_log_set_handler_client(Quiet);
  const char* name = std::getenv("WAYLAND_DISPLAY");
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    opened.error = std::string("cannot reach the Wayland compositor '") +
                   (name != nullptr ? name : "wayland-0") + "': " + std::strerror(errno) +
                   "; --root works in an X11 session or under a Wayland compositor with layer "
                   "surfaces, and without --root the desktop shows in the Workbench window";
    return opened;
  }
  auto surface = std::make_shared<LayerSurface>(display);
  if (!surface->Start(&opened)) return opened;
  opened.desktop.connections = {surface};
  opened.desktop.sink = surface;
  ConnectSway(&opened);
  opened.desktop.keys = std::make_unique<NoKeys>();
  return opened;
}

}  // namespace desktop
