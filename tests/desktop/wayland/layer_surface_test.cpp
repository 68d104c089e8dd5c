// The layer surface against a compositor of the test's own, served from a thread: the surface it
// asks for (bottom layer, all four edges, no room made, no keyboard, no input), commits only when
// the compositor called for a frame and never two within 20 ms, damage only where pixels
// changed, and never a byte written to a buffer the compositor holds: this compositor releases
// buffers only when the test says so. A lost connection turns the root lost.
#include "desktop/wayland/layer_surface.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "desktop/wayland/layer_shell_server.h"  // made from the protocol at build time
#include "tests/support/desktop_harness.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The size the compositor configures. Contents copies this many pixels from every buffer, so the
// client has to take exactly this size, with rows that follow each other without padding.
constexpr int kWidth = 320, kHeight = 200;

// One commit as it was received. The pixels are a copy, since the client may draw in the buffer
// again after its release; the pointer serves only to tell buffers apart and may outlive what it
// points to.
struct Commit {
  wl_resource* buffer = nullptr;
  std::vector<uint32_t> pixels;  // the buffer's contents when committed
  std::vector<desktop::Rect> damage;
  // Taken while the commit is handled, from a steady clock, so that a change of the system's time
  // cannot alter the interval between two commits.
  Clock::time_point when;
  bool askedFrame = false;
};

// Everything the compositor saw, guarded by its lock.
struct Seen {
  uint32_t layer = 99, anchor = 0, keyboard = 99;
  int32_t zone = 0;
  bool inputRegionSet = false, inputRegionEmpty = true;
  std::vector<Commit> commits;
  std::vector<wl_resource*> held;                 // attached and committed, not released
  std::vector<std::vector<uint32_t>> heldPixels;  // each one's contents when last committed
  int heldWritten = 0;                            // commits that found a held buffer changed
  int committedWhileWaiting = 0;  // commits before the last frame callback was answered
  int32_t bufferScale = 1;
  int32_t bufferWidth = 0;  // of the last buffer committed
};

class FakeCompositor {
 public:
  // outputScale: one output, OUT-1, of that scale; 0: none named (the compositor chooses).
  explicit FakeCompositor(const std::string& runtime, int outputScale = 0)
      : display_(wl_display_create()), outputScale_(outputScale) {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    socket_ = wl_display_add_socket_auto(display_);
    wl_display_init_shm(display_);
    wl_global_create(display_, &wl_compositor_interface, 4, this, BindCompositor);
    wl_global_create(display_, &zwlr_layer_shell_v1_interface, 1, this, BindShell);
    if (outputScale_ > 0) wl_global_create(display_, &wl_output_interface, 4, this, BindOutput);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeCompositor() {
    stop_ = true;
    thread_.join();
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
  }

  const char* socket() const { return socket_; }
  std::mutex& lock() { return lock_; }
  Seen& seen() { return seen_; }  // under lock()

  // Carried out by the compositor's thread at its next turn.
  void AnswerFrame() { answerFrame_ = true; }
  void ReleaseOldest() { release_ = 0; }
  void ReleaseAllButOldest() { release_ = 1; }  // the oldest stays held
  void DropClients() { dropClients_ = true; }

 private:
  // What the client has requested for its next commit. Only the compositor's thread uses it, so it
  // needs no lock.
  struct Surface {
    FakeCompositor* compositor = nullptr;
    wl_resource* pending = nullptr;
    std::vector<desktop::Rect> damage;
    wl_resource* frame = nullptr;  // asked for with the commit to come
  };

  static void Nothing(wl_client*, wl_resource*) {}
  static void Destroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

  static void BindCompositor(wl_client* client, void* data, uint32_t version, uint32_t id) {
    static const struct wl_compositor_interface kImpl = {CreateSurface, CreateRegion};
    wl_resource* resource =
        wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &kImpl, data, nullptr);
  }
  static void CreateRegion(wl_client* client, wl_resource* compositor, uint32_t id) {
    static const struct wl_region_interface kImpl = {
        Destroy,
        [](wl_client*, wl_resource* region, int32_t, int32_t, int32_t, int32_t) {
          auto* self = static_cast<FakeCompositor*>(wl_resource_get_user_data(region));
          std::lock_guard guard(self->lock_);
          self->seen_.inputRegionEmpty = false;
        },
        [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}};
    wl_resource* region = wl_resource_create(client, &wl_region_interface, 1, id);
    wl_resource_set_implementation(region, &kImpl, wl_resource_get_user_data(compositor), nullptr);
  }
  static void CreateSurface(wl_client* client, wl_resource* compositor, uint32_t id) {
    static const struct wl_surface_interface kImpl = {
        .destroy = Destroy,
        .attach = [](wl_client*, wl_resource* surface, wl_resource* buffer, int32_t,
                     int32_t) { SurfaceOf(surface)->pending = buffer; },
        .damage = nullptr,
        .frame =
            [](wl_client* c, wl_resource* surface, uint32_t callback) {
              SurfaceOf(surface)->frame =
                  wl_resource_create(c, &wl_callback_interface, 1, callback);
              wl_resource_set_implementation(SurfaceOf(surface)->frame, nullptr, nullptr, nullptr);
            },
        .set_opaque_region = nullptr,
        .set_input_region =
            [](wl_client*, wl_resource* surface, wl_resource*) {
              std::lock_guard guard(SurfaceOf(surface)->compositor->lock_);
              SurfaceOf(surface)->compositor->seen_.inputRegionSet = true;
            },
        .commit =
            [](wl_client*, wl_resource* surface) {
              SurfaceOf(surface)->compositor->OnCommit(*SurfaceOf(surface));
            },
        .set_buffer_transform = nullptr,
        .set_buffer_scale =
            [](wl_client*, wl_resource* surface, int32_t scale) {
              std::lock_guard guard(SurfaceOf(surface)->compositor->lock_);
              SurfaceOf(surface)->compositor->seen_.bufferScale = scale;
            },
        .damage_buffer =
            [](wl_client*, wl_resource* surface, int32_t x, int32_t y, int32_t w, int32_t h) {
              SurfaceOf(surface)->damage.push_back({x, y, w, h});
            },
        .offset = nullptr};
    auto* self = static_cast<FakeCompositor*>(wl_resource_get_user_data(compositor));
    wl_resource* surface = wl_resource_create(client, &wl_surface_interface, 4, id);
    auto* state = new Surface;
    state->compositor = self;
    wl_resource_set_implementation(surface, &kImpl, state,
                                   [](wl_resource* r) { delete SurfaceOf(r); });
    self->surface_ = surface;
  }
  static Surface* SurfaceOf(wl_resource* surface) {
    return static_cast<Surface*>(wl_resource_get_user_data(surface));
  }

  // The output's logical size is the layer surface's configure size.
  static void BindOutput(wl_client* client, void* data, uint32_t version, uint32_t id) {
    static const struct wl_output_interface kImpl = {.release = Destroy};
    auto* self = static_cast<FakeCompositor*>(data);
    wl_resource* output =
        wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(output, &kImpl, self, nullptr);
    wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT, kWidth * self->outputScale_,
                        kHeight * self->outputScale_, 60000);
    wl_output_send_scale(output, self->outputScale_);
    wl_output_send_name(output, "OUT-1");
    wl_output_send_done(output);
  }

  static void BindShell(wl_client* client, void* data, uint32_t, uint32_t id) {
    static const struct zwlr_layer_shell_v1_interface kImpl = {GetLayerSurface};
    wl_resource* resource = wl_resource_create(client, &zwlr_layer_shell_v1_interface, 1, id);
    wl_resource_set_implementation(resource, &kImpl, data, nullptr);
  }
  static void GetLayerSurface(wl_client* client, wl_resource* shell, uint32_t id, wl_resource*,
                              wl_resource*, uint32_t layer, const char*) {
    // Size, margin and acknowledgement are accepted and ignored; the values the test checks are
    // noted under the lock.
    static const struct zwlr_layer_surface_v1_interface kImpl = {
        .set_size = [](wl_client*, wl_resource*, uint32_t, uint32_t) {},
        .set_anchor =
            [](wl_client*, wl_resource* r, uint32_t anchor) {
              std::lock_guard guard(Of(r)->lock_);
              Of(r)->seen_.anchor = anchor;
            },
        .set_exclusive_zone =
            [](wl_client*, wl_resource* r, int32_t zone) {
              std::lock_guard guard(Of(r)->lock_);
              Of(r)->seen_.zone = zone;
            },
        .set_margin = [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
        .set_keyboard_interactivity =
            [](wl_client*, wl_resource* r, uint32_t keyboard) {
              std::lock_guard guard(Of(r)->lock_);
              Of(r)->seen_.keyboard = keyboard;
            },
        .get_popup = Nothing,
        .ack_configure = [](wl_client*, wl_resource*, uint32_t) {},
        .destroy = Destroy};
    auto* self = static_cast<FakeCompositor*>(wl_resource_get_user_data(shell));
    // Has to be set before the surface's first commit, which is answered with a configure event
    // sent through this resource.
    self->layer_ = wl_resource_create(client, &zwlr_layer_surface_v1_interface, 1, id);
    wl_resource_set_implementation(self->layer_, &kImpl, self, nullptr);
    std::lock_guard guard(self->lock_);
    self->seen_.layer = layer;
  }
  // For layer surfaces only: their user data is the compositor itself, while that of a wl_surface
  // is its Surface.
  static FakeCompositor* Of(wl_resource* r) {
    return static_cast<FakeCompositor*>(wl_resource_get_user_data(r));
  }

  void Serve();
  void TakeTurn();

  // Checks, under the lock, that no buffer the compositor holds was written since it was
  // committed.
  void CheckHeld();

  wl_display* display_;
  int outputScale_;
  const char* socket_ = nullptr;
  wl_resource* surface_ = nullptr;
  wl_resource* layer_ = nullptr;
  bool configured_ = false;
  std::vector<wl_resource*> frames_;  // callbacks asked for with a commit, not answered
  std::mutex lock_;
  Seen seen_;
  std::atomic<bool> stop_{false}, answerFrame_{false}, dropClients_{false};
  std::atomic<int> release_{-1};  // the held buffers from this one on are released
  std::thread thread_;

 public:
  void OnCommit(Surface& surface);
};

// The buffer must be a shared memory one. The begin and end calls let libwayland handle a client
// that shrinks the memory while it is being read, which would otherwise end the process.
std::vector<uint32_t> Contents(wl_resource* buffer) {
  wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
  wl_shm_buffer_begin_access(shm);
  const auto* data = static_cast<const uint32_t*>(wl_shm_buffer_get_data(shm));
  std::vector<uint32_t> pixels(data, data + kWidth * kHeight);
  wl_shm_buffer_end_access(shm);
  return pixels;
}

void FakeCompositor::CheckHeld() {
  // Compares whole contents, so a write that puts the same pixels back goes unnoticed, and a
  // changed buffer counts again at each check until it is committed anew or released.
  for (size_t i = 0; i < seen_.held.size(); ++i) {
    if (Contents(seen_.held[i]) != seen_.heldPixels[i]) ++seen_.heldWritten;
  }
}

void FakeCompositor::OnCommit(Surface& surface) {
  if (!configured_) {  // the first commit, with no buffer: the size to take
    configured_ = true;
    zwlr_layer_surface_v1_send_configure(layer_, 1, kWidth, kHeight);
    return;
  }
  std::lock_guard guard(lock_);
  CheckHeld();
  if (!frames_.empty()) ++seen_.committedWhileWaiting;
  Commit commit{
      surface.pending, {}, std::move(surface.damage), Clock::now(), surface.frame != nullptr};
  surface.damage.clear();
  if (commit.buffer != nullptr) {
    seen_.bufferWidth = wl_shm_buffer_get_width(wl_shm_buffer_get(commit.buffer));
    commit.pixels = Contents(commit.buffer);
    const auto at = std::find(seen_.held.begin(), seen_.held.end(), commit.buffer);
    if (at == seen_.held.end()) {
      seen_.held.push_back(commit.buffer);
      seen_.heldPixels.push_back(commit.pixels);
    } else {
      seen_.heldPixels[at - seen_.held.begin()] = commit.pixels;
    }
  }
  if (surface.frame != nullptr) frames_.push_back(surface.frame);
  surface.frame = nullptr;
  surface.pending = nullptr;
  seen_.commits.push_back(std::move(commit));
}

void FakeCompositor::TakeTurn() {
  if (answerFrame_.exchange(false)) {
    for (wl_resource* frame : frames_) {
      wl_callback_send_done(frame, 0);
      wl_resource_destroy(frame);
    }
    frames_.clear();
  }
  if (const int from = release_.exchange(-1); from >= 0) {
    std::lock_guard guard(lock_);
    CheckHeld();
    // The oldest alone, or all but the oldest.
    const size_t first = static_cast<size_t>(from), last = from == 0 ? 1 : seen_.held.size();
    for (size_t i = first; i < std::min(last, seen_.held.size()); ++i) {
      wl_buffer_send_release(seen_.held[i]);
    }
    if (first < seen_.held.size()) {
      const auto end = static_cast<std::ptrdiff_t>(std::min(last, seen_.held.size()));
      seen_.held.erase(seen_.held.begin() + from, seen_.held.begin() + end);
      seen_.heldPixels.erase(seen_.heldPixels.begin() + from, seen_.heldPixels.begin() + end);
    }
  }
  if (dropClients_.exchange(false)) {
    {
      std::lock_guard guard(lock_);
      seen_.held.clear();
      seen_.heldPixels.clear();
      seen_.commits.clear();
    }
    frames_.clear();
    wl_display_destroy_clients(display_);
  }
}

void FakeCompositor::Serve() {
  wl_event_loop* loop = wl_display_get_event_loop(display_);
  while (!stop_) {
    // Waits at most 5 ms for requests, which bounds how long a flag or stop_ goes unseen. The
    // flush comes after the turn, so that events sent in it leave in the same round.
    wl_event_loop_dispatch(loop, 5);
    TakeTurn();
    wl_display_flush_clients(display_);
  }
}

}  // namespace

namespace {

// The Wayland back end as the mirror's refreshes and waits drive it.
struct WaylandSide {
  desktop::RealDesktop real;

  void Poll() {
    for (const auto& connection : real.connections) connection->Dispatch();
    real.windows->Poll(real.sink->output());
  }
  void Wait(int timeoutMs) {
    desktop::Connection& display = real.display();
    if (display.lost()) return;
    display.Flush();
    pollfd ready = {display.fd(), POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) > 0) display.Read();
  }
  int width() const { return real.sink->width(); }
  int height() const { return real.sink->height(); }
  bool lost() const { return real.display().lost(); }
  void Send(const desktop::PixelBatch& batch, const uint16_t* palette) {
    real.sink->Send(batch, palette);
  }
  void Sync() { real.sink->Sync(); }
  const std::vector<host::WindowSlot>& windows() const { return real.windows->windows(); }
};

class LayerSurface : public testing::Test {
 protected:
  // The scale of the compositor's one output; 0: it names none.
  virtual int OutputScale() const { return 0; }

  void SetUp() override {
    compositor_ = std::make_unique<FakeCompositor>(runtime_.path().string(), OutputScale());
    ASSERT_NE(compositor_->socket(), nullptr);
    setenv("WAYLAND_DISPLAY", compositor_->socket(), 1);
    unsetenv("SWAYSOCK");
    desktop::OpenedWayland opened = desktop::OpenWaylandDesktop();
    ASSERT_TRUE(opened.screens) << opened.error;
    note_ = opened.note;
    // Without a named output, one screen where the compositor chooses.
    const std::vector<desktop::Monitor> monitors = opened.screens->Monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].name, OutputScale() > 0 ? "OUT-1" : "");
    root_ = std::make_unique<WaylandSide>();
    std::string error;
    ASSERT_TRUE(opened.screens->ScreenOn(monitors[0], &root_->real, &error)) << error;
    palette_[1] = 0xF00;
  }
  void TearDown() override {
    root_.reset();  // the client first: the compositor's thread still serves it
    compositor_.reset();
  }

  size_t Commits() {
    std::lock_guard guard(compositor_->lock());
    return compositor_->seen().commits.size();
  }
  // Polls the root as the desktop's refreshes do until the compositor has seen count commits.
  bool WaitForCommits(size_t count) {
    return DesktopHarness::WaitUntil(
        [&] {
          root_->Poll();
          return Commits() >= count;
        },
        5s);
  }
  // Polls the root for a while; the commits seen after it.
  size_t CommitsAfterPolling() {
    const auto end = Clock::now() + 150ms;
    while (Clock::now() < end) {
      root_->Wait(10);
      root_->Poll();
    }
    return Commits();
  }
  void Draw(int x, int y) {
    desktop::PixelBatch batch;
    batch.fills[1].push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), 1});
    batch.pens.push_back(1);
    root_->Send(batch, palette_);
  }
  Commit Last() {
    std::lock_guard guard(compositor_->lock());
    return compositor_->seen().commits.back();
  }
  Seen SeenNow() {
    std::lock_guard guard(compositor_->lock());
    return compositor_->seen();
  }

  static constexpr uint32_t kRed = 0xFFFF0000;  // pen 1, opaque
  TempFolder runtime_{"fake-compositor"};
  std::unique_ptr<FakeCompositor> compositor_;
  std::unique_ptr<WaylandSide> root_;
  std::string note_;
  uint16_t palette_[256] = {};
};

TEST_F(LayerSurface, AsksForATransparentBottomLayerThatTakesNothing) {
  EXPECT_EQ(root_->width(), kWidth);
  EXPECT_EQ(root_->height(), kHeight);
  EXPECT_NE(note_.find("SWAYSOCK"), std::string::npos) << note_;
  EXPECT_TRUE(root_->windows().empty());
  ASSERT_TRUE(WaitForCommits(1));
  const Seen seen = SeenNow();
  EXPECT_EQ(seen.layer, ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM);
  // One bit for each edge: 1 + 2 + 4 + 8.
  EXPECT_EQ(seen.anchor, 15u) << "all four edges";
  EXPECT_EQ(seen.zone, -1) << "makes no room for itself";
  EXPECT_EQ(seen.keyboard, 0u);
  EXPECT_TRUE(seen.inputRegionSet && seen.inputRegionEmpty) << "an empty input region";
  const Commit& first = seen.commits[0];
  EXPECT_TRUE(std::all_of(first.pixels.begin(), first.pixels.end(), [](uint32_t p) {
    return p == 0;
  })) << "the backdrop is transparent";
  EXPECT_TRUE(first.askedFrame);
}

TEST_F(LayerSurface, CommitsTheChangedPixelsWhenTheCompositorCallsForAFrame) {
  ASSERT_TRUE(WaitForCommits(1));
  Draw(100, 50);
  EXPECT_EQ(CommitsAfterPolling(), 1u) << "committed before the frame callback";
  compositor_->AnswerFrame();
  ASSERT_TRUE(WaitForCommits(2));
  const Commit second = Last();
  int damaged = 0;
  bool covered = false;
  for (const desktop::Rect& r : second.damage) {
    damaged += r.width * r.height;
    covered = covered || r.Contains(100, 50);
  }
  EXPECT_TRUE(covered);
  EXPECT_EQ(damaged, 1) << "more damaged than the changed pixel";
  for (int i = 0; i < kWidth * kHeight; ++i) {
    ASSERT_EQ(second.pixels[i], i == 50 * kWidth + 100 ? kRed : 0u) << "at " << i;
  }
  EXPECT_GE(second.when - SeenNow().commits[0].when, 19ms) << "more than fifty a second";
  EXPECT_EQ(SeenNow().committedWhileWaiting, 0);
}

TEST_F(LayerSurface, NeverWritesABufferTheCompositorHolds) {
  ASSERT_TRUE(WaitForCommits(1));
  // Every buffer is kept: the first, then two more as the frames come.
  for (int n = 1; n <= 2; ++n) {
    compositor_->AnswerFrame();
    Draw(10 * n, 10);
    ASSERT_TRUE(WaitForCommits(1 + n));
  }
  // Answers the third commit's callback, so that nothing but the held buffers can keep the fourth
  // commit back.
  compositor_->AnswerFrame();
  Draw(30, 10);
  EXPECT_EQ(CommitsAfterPolling(), 3u) << "a commit with every buffer held";
  compositor_->ReleaseOldest();
  ASSERT_TRUE(WaitForCommits(4));
  const Seen seen = SeenNow();
  EXPECT_NE(seen.commits[1].buffer, seen.commits[0].buffer);
  EXPECT_NE(seen.commits[2].buffer, seen.commits[1].buffer);
  // This buffer was last filled before anything was drawn, so it lacks the pixels at x 10 and 20
  // as well as the new one at 30.
  EXPECT_EQ(seen.commits[3].buffer, seen.commits[0].buffer) << "the one released";
  // The reused buffer was brought up to date with what it lacked, and nothing else changed.
  for (const int x : {10, 20, 30}) EXPECT_EQ(seen.commits[3].pixels[10 * kWidth + x], kRed) << x;
  EXPECT_EQ(std::count(seen.commits[3].pixels.begin(), seen.commits[3].pixels.end(), kRed), 3);
  EXPECT_EQ(seen.heldWritten, 0) << "a held buffer was written";
  EXPECT_EQ(seen.committedWhileWaiting, 0);
}

// Buffers come back in every order, some after many commits and more than a screen of changes,
// and changes come both before a buffer is let go of and after: each commit still shows exactly
// the picture drawn so far, and damages all that changed.
TEST_F(LayerSurface, EveryCommitShowsThePictureHoweverLongABufferWasHeld) {
  ASSERT_TRUE(WaitForCommits(1));
  std::vector<uint32_t> picture(kWidth * kHeight, 0);
  uint32_t seed = 7;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % below);
  };
  palette_[2] = 0x0F0;
  std::vector<desktop::Rect> drawn;
  // A batch of random runs, painted into the model as the sink paints it: clears first, then
  // the pens in order.
  const auto batchOf = [&](int runs, bool wide) {
    desktop::PixelBatch batch;
    for (int i = 0; i < runs; ++i) {
      const int pen = next(3), y = next(kHeight), x = next(kWidth - 1);
      const int length = wide ? kWidth - x : 1 + next(kWidth - x);
      const desktop::PixelRun run{static_cast<int16_t>(x), static_cast<int16_t>(y),
                                  static_cast<uint16_t>(length)};
      if (pen == 0) {
        batch.clears.push_back(run);
      } else {
        if (batch.fills[pen].empty()) batch.pens.push_back(static_cast<uint8_t>(pen));
        batch.fills[pen].push_back(run);
      }
      drawn.push_back({x, y, length, 1});
    }
    for (const desktop::PixelRun& run : batch.clears) {
      std::fill_n(picture.begin() + run.y * kWidth + run.x, run.length, 0u);
    }
    for (const uint8_t pen : batch.pens) {
      for (const desktop::PixelRun& run : batch.fills[pen]) {
        std::fill_n(picture.begin() + run.y * kWidth + run.x, run.length,
                    pen == 1 ? kRed : 0xFF00FF00u);
      }
    }
    return batch;
  };
  size_t commits = 1;
  for (int round = 0; round < 12; ++round) {
    // Rounds 4 to 7 draw a screen and more each while one buffer stays held; then it comes back.
    const bool wide = round >= 4 && round < 8;
    drawn.clear();
    root_->Send(batchOf(wide ? kHeight : 10, wide), palette_);  // before a buffer is let go of
    if (wide) {
      compositor_->ReleaseAllButOldest();
    } else {
      compositor_->ReleaseOldest();
    }
    EXPECT_EQ(CommitsAfterPolling(), commits) << "committed before the frame callback";
    root_->Send(batchOf(wide ? kHeight : 10, wide), palette_);  // after, until the frame
    compositor_->AnswerFrame();
    ASSERT_TRUE(WaitForCommits(++commits)) << "round " << round;
    const Commit last = Last();
    ASSERT_TRUE(last.pixels == picture) << "round " << round;
    for (const desktop::Rect& run : drawn) {
      bool covered = false;
      for (const desktop::Rect& r : last.damage) {
        covered = covered || (r.Contains(run.x, run.y) && r.Contains(run.x + run.width - 1, run.y));
      }
      ASSERT_TRUE(covered) << "round " << round << ": " << run.x << "," << run.y;
    }
  }
  EXPECT_EQ(SeenNow().heldWritten, 0) << "a held buffer was written";
}

// On an output of scale 2 the screen has the output's pixels: a buffer twice the surface's
// logical size each way, told to the compositor as of scale 2.
class ScaledLayerSurface : public LayerSurface {
 protected:
  int OutputScale() const override { return 2; }
};

TEST_F(ScaledLayerSurface, HasTheOutputsOwnPixels) {
  EXPECT_EQ(root_->width(), 2 * kWidth);
  EXPECT_EQ(root_->height(), 2 * kHeight);
  EXPECT_EQ(root_->real.sink->output(), "OUT-1");
  ASSERT_TRUE(WaitForCommits(1));
  const Seen seen = SeenNow();
  EXPECT_EQ(seen.bufferScale, 2);
  EXPECT_EQ(seen.bufferWidth, 2 * kWidth);
}

TEST_F(LayerSurface, ALostConnectionTurnsTheRootLost) {
  ASSERT_TRUE(WaitForCommits(1));
  // Sent after the first commit, so that the connection breaks under a root that is already at
  // work.
  compositor_->DropClients();
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        root_->Wait(10);
        root_->Poll();
        return root_->lost();
      },
      5s));
  Draw(1, 1);  // nothing happens, nothing fails
  // Has to return although no compositor is left to answer it.
  root_->Sync();
}

}  // namespace
