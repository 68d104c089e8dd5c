#include "desktop/wayland/layer_surface.h"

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
#include "desktop/wayland/wayland_connection.h"

namespace desktop {
namespace {

using Clock = std::chrono::steady_clock;
// Fifty commits a second at most, whatever the compositor's refresh.
constexpr auto kCommitPeriod = std::chrono::milliseconds(20);
// wl_surface.set_buffer_scale came with version 3.
constexpr uint32_t kBufferScaleVersion = 3;

// One output's surface: the pixel sink of its screen.
class LayerSurface final : public PixelSink, private FrameTaker {
 public:
  // On output (null: the one the compositor chooses), named name, at scale device pixels a
  // logical one.
  LayerSurface(std::shared_ptr<WaylandConnection> connection, wl_output* output, std::string name,
               int scale);
  ~LayerSurface() override;
  LayerSurface(const LayerSurface&) = delete;
  LayerSurface& operator=(const LayerSurface&) = delete;

  // Maps the surface and waits for its size; false with a one-line reason.
  bool Start(std::string* error);

  std::string way() const override {
    return "drawing on a layer surface of its own below every window: the Wayland compositor "
           "offers layer surfaces";
  }
  int width() const override { return width_; }
  int height() const override { return height_; }
  std::string output() const override { return name_; }
  // Nobody draws on our surface but us.
  std::vector<Rect> TakeExposed() override { return {}; }
  void Send(const PixelBatch& batch, const uint16_t* palette) override;
  void Sync() override;

  // What the compositor's events call.
  static void OnConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                          uint32_t height);
  static void OnClosed(void* data, zwlr_layer_surface_v1*);
  static void OnFrameDone(void* data, wl_callback* callback, uint32_t);

 private:
  void CommitWaiting() override { Commit(); }
  void MakeSurface();
  void Commit();
  bool gone() const { return closed_ || connection_->lost(); }

  std::shared_ptr<WaylandConnection> connection_;
  wl_display* display_;
  wl_output* on_;
  std::string name_;
  int scale_;
  uint32_t compositorVersion_;
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  wl_callback* frame_ = nullptr;  // the compositor has not yet said it is time for the next
  int width_ = 0;
  int height_ = 0;
  bool configured_ = false;
  bool closed_ = false;            // the compositor took the surface away (its output went)
  std::vector<uint32_t> picture_;  // what the surface is to show
  DamageBoxes fresh_;              // changed since the last commit
  std::unique_ptr<ShmBuffers> buffers_;
  Clock::time_point lastCommit_;
};

const zwlr_layer_surface_v1_listener kLayerListener = {LayerSurface::OnConfigure,
                                                       LayerSurface::OnClosed};
const wl_callback_listener kFrameListener = {LayerSurface::OnFrameDone};

LayerSurface::LayerSurface(std::shared_ptr<WaylandConnection> connection, wl_output* output,
                           std::string name, int scale)
    : connection_(std::move(connection)),
      display_(connection_->display()),
      on_(output),
      name_(std::move(name)),
      compositorVersion_(connection_->compositorVersion()) {
  scale_ = compositorVersion_ >= kBufferScaleVersion ? std::max(scale, 1) : 1;
  connection_->Add(this);
}

LayerSurface::~LayerSurface() {
  connection_->Remove(this);
  // The surface goes first, and with it everything it showed.
  if (frame_ != nullptr) wl_callback_destroy(frame_);
  if (layer_ != nullptr) zwlr_layer_surface_v1_destroy(layer_);
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  buffers_.reset();
  connection_->Flush();
}

void LayerSurface::OnConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                               uint32_t width, uint32_t height) {
  auto* self = static_cast<LayerSurface*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  // The screen keeps the size it was made with: a later size (the output's mode or scale
  // changed) is followed by a screen made again.
  if (!self->configured_) {
    const uint32_t most = (INT16_MAX + 1u) / static_cast<uint32_t>(self->scale_);
    self->width_ = static_cast<int>(std::min(width, most)) * self->scale_;
    self->height_ = static_cast<int>(std::min(height, most)) * self->scale_;
    self->configured_ = true;
  }
}

void LayerSurface::OnClosed(void* data, zwlr_layer_surface_v1*) {
  static_cast<LayerSurface*>(data)->closed_ = true;
}

void LayerSurface::OnFrameDone(void* data, wl_callback* callback, uint32_t) {
  auto* self = static_cast<LayerSurface*>(data);
  wl_callback_destroy(callback);
  self->frame_ = nullptr;
}

bool LayerSurface::Start(std::string* error) {
  MakeSurface();
  if (!connection_->Roundtrip() || closed_ || !configured_ || width_ <= 0 || height_ <= 0) {
    *error = "the Wayland compositor gave the desktop's surface no size";
    return false;
  }
  picture_.assign(static_cast<size_t>(width_) * height_, 0);  // transparent
  buffers_ = std::make_unique<ShmBuffers>(connection_->shm(), width_, height_);
  // A first, transparent picture maps the surface.
  fresh_.Add({0, 0, width_, height_});
  Commit();
  connection_->Roundtrip();
  return true;
}

// The surface on the bottom layer over a whole output, taking no input, asking for its size, its
// buffers at the output's scale.
void LayerSurface::MakeSurface() {
  surface_ = wl_compositor_create_surface(connection_->compositor());
  wl_region* nothing = wl_compositor_create_region(connection_->compositor());
  wl_surface_set_input_region(surface_, nothing);  // every click goes to what lies below
  wl_region_destroy(nothing);
  if (scale_ > 1) wl_surface_set_buffer_scale(surface_, scale_);
  layer_ = zwlr_layer_shell_v1_get_layer_surface(connection_->shell(), surface_, on_,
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

void LayerSurface::Send(const PixelBatch& batch, const uint16_t* palette) {
  if (gone()) return;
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
  if (gone() || !fresh_.Any() || frame_ != nullptr || Clock::now() - lastCommit_ < kCommitPeriod) {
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
  connection_->Flush();
}

void LayerSurface::Sync() {
  connection_->Roundtrip();
}

// The compositor's outputs, each a screen with a surface of its own; the windows from sway.
class WaylandScreens final : public MonitorScreens {
 public:
  explicit WaylandScreens(std::shared_ptr<WaylandConnection> connection)
      : connection_(connection), seen_(connection->outputChanges()) {
    connections_ = {std::move(connection)};
  }

  // sway's socket, or null, with the note that tells why the windows cannot be known.
  void SetSway(std::shared_ptr<SwaySocket> sway) {
    sway_ = std::move(sway);
    if (sway_) connections_.push_back(sway_);
  }

  std::string way() const override {
    return "drawing on a layer surface of its own below every window: the Wayland compositor "
           "offers layer surfaces";
  }
  bool TakeChanged() override {
    if (connection_->lost() || connection_->outputChanges() == seen_) return false;
    seen_ = connection_->outputChanges();
    return true;
  }
  // Each at 0,0: it has a surface of its own, wherever the compositor puts it (which it tells
  // only in another protocol). A compositor that names no output has one screen, unnamed, where
  // it chooses.
  std::vector<Monitor> Monitors() override {
    std::vector<Monitor> monitors;
    for (const WaylandOutput* output : connection_->outputs()) {
      monitors.push_back(
          {output->name, {0, 0, output->width, output->height}, false, output->scale});
    }
    if (monitors.empty()) monitors.push_back({"", {}, true, 1});
    return monitors;
  }
  bool ScreenOn(const Monitor& monitor, RealDesktop* screen, std::string* error) override {
    wl_output* on = nullptr;
    for (const WaylandOutput* output : connection_->outputs()) {
      if (!monitor.name.empty() && output->name == monitor.name) on = output->output;
    }
    auto surface = std::make_shared<LayerSurface>(connection_, on, monitor.name, monitor.scale);
    if (!surface->Start(error)) return false;
    screen->connections = connections_;
    screen->sink = std::move(surface);
    if (sway_) {
      screen->windows = std::make_unique<SwaySource>(sway_, monitor.scale);
    } else {
      screen->windows = std::make_unique<NoWindows>();
    }
    screen->keys = std::make_unique<NoKeys>();
    screen->monitors = {monitor};
    return true;
  }

 private:
  std::shared_ptr<WaylandConnection> connection_;
  std::shared_ptr<SwaySocket> sway_;
  std::vector<std::shared_ptr<Connection>> connections_;
  unsigned seen_;
};

// libwayland's own complaints would add lines to the one the desktop says.
void Quiet(const char*, va_list) {}

// sway's socket when SWAYSOCK names one that answers; else null, with the note saying so.
std::shared_ptr<SwaySocket> ConnectSway(std::string* note) {
  const char* swaySocket = std::getenv("SWAYSOCK");
  std::string error;
  std::shared_ptr<SwaySocket> sway;
  if (swaySocket != nullptr && *swaySocket != '\0') {
    sway = SwaySocket::Connect(swaySocket, &error);
  } else {
    error = "SWAYSOCK is not set";
  }
  if (!sway) {
    *note = "this compositor does not say where its windows are (" + error +
            "): the snow falls behind every window and settles only where the programs find "
            "more than background";
  }
  return sway;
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
  auto connection = std::make_shared<WaylandConnection>(display);
  if (!connection->Start(&opened.error, &opened.unsupported)) return opened;
  auto screens = std::make_unique<WaylandScreens>(connection);
  screens->SetSway(ConnectSway(&opened.note));
  opened.screens = std::move(screens);
  return opened;
}

}  // namespace desktop
