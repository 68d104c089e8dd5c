#include "desktop/mirror/monitor_split.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace desktop {
namespace {

// What one monitor's screen has not taken yet of what the display's roles told.
struct MonitorSlot {
  Rect area;                            // on the display
  std::vector<Rect> exposed;            // in the monitor's coordinates
  std::vector<host::InputKey> hotkeys;  // as its screen last asked
  std::vector<host::InputKey> pressed;
};

// The display's own roles, which every monitor's roles share, and the monitors' slots.
struct SharedRoles {
  RealDesktop real;             // its sink the newest: each monitor's sink follows it (Successor)
  unsigned windowsChanged = 0;  // how many times the windows changed
  std::vector<std::weak_ptr<MonitorSlot>> slots;  // of the screens there are, oldest first
  std::vector<uint8_t> obstacles;                 // the display's, as last taken
  unsigned obstaclesChanged = 0;                  // how many times they changed

  void TakeObstacles() {
    if (real.sink->TakeObstacles(&obstacles)) ++obstaclesChanged;
  }

  std::vector<std::shared_ptr<MonitorSlot>> Live() {
    std::erase_if(slots, [](const std::weak_ptr<MonitorSlot>& slot) { return slot.expired(); });
    std::vector<std::shared_ptr<MonitorSlot>> live;
    for (const std::weak_ptr<MonitorSlot>& slot : slots) live.push_back(slot.lock());
    return live;
  }

  // Each exposed area goes to the monitors it lies on.
  void TakeExposed() {
    const std::vector<std::shared_ptr<MonitorSlot>> live = Live();
    for (const Rect& area : real.sink->TakeExposed()) {
      for (const std::shared_ptr<MonitorSlot>& slot : live) {
        const Rect on = Intersect(area, slot->area);
        if (!on.Empty())
          slot->exposed.push_back({on.x - slot->area.x, on.y - slot->area.y, on.width, on.height});
      }
    }
  }

  // Each key pressed goes to the monitors whose programs have a hotkey on it.
  void TakeKeys() {
    const std::vector<std::shared_ptr<MonitorSlot>> live = Live();
    for (const host::InputKey& key : real.keys->TakeKeys()) {
      for (const std::shared_ptr<MonitorSlot>& slot : live) {
        if (std::any_of(slot->hotkeys.begin(), slot->hotkeys.end(),
                        [&](const host::InputKey& hotkey) { return hotkey.code == key.code; })) {
          slot->pressed.push_back(key);
        }
      }
    }
  }

  void GrabAll() {
    std::vector<host::InputKey> all;
    for (const std::shared_ptr<MonitorSlot>& slot : Live())
      all.insert(all.end(), slot->hotkeys.begin(), slot->hotkeys.end());
    real.keys->GrabHotkeys(all);
  }
};

// Draws on the display's sink inside one monitor: a batch in the monitor's coordinates is moved
// to the display's.
class MonitorSink final : public PixelSink {
 public:
  MonitorSink(std::shared_ptr<SharedRoles> shared, std::shared_ptr<MonitorSlot> slot,
              std::string name, std::shared_ptr<PixelSink> target)
      : shared_(std::move(shared)),
        slot_(std::move(slot)),
        name_(std::move(name)),
        target_(std::move(target)) {}

  std::string way() const override { return target_->way(); }
  int width() const override { return area().width; }
  int height() const override { return area().height; }
  std::string output() const override { return name_; }
  std::vector<Rect> TakeExposed() override {
    shared_->TakeExposed();
    return std::exchange(slot_->exposed, {});
  }
  void Send(const PixelBatch& batch, const uint16_t* palette) override {
    moved_.Clear();
    MoveRuns(batch.clears, &moved_.clears);
    for (const uint8_t pen : batch.pens) MoveRuns(batch.fills[pen], &moved_.fills[pen]);
    moved_.pens = batch.pens;
    moved_.pixels = batch.pixels;
    target_->Send(moved_, palette);
  }
  void Sync() override { target_->Sync(); }
  // The display's, cut to the monitor.
  bool TakeObstacles(std::vector<uint8_t>* mask) override {
    shared_->TakeObstacles();
    if (obstaclesSeen_ == shared_->obstaclesChanged) return false;
    obstaclesSeen_ = shared_->obstaclesChanged;
    const std::vector<uint8_t>& all = shared_->obstacles;
    const Rect on = Intersect(area(), {0, 0, target_->width(), target_->height()});
    mask->clear();
    if (all.size() != static_cast<size_t>(target_->width()) * target_->height()) return true;
    mask->assign(static_cast<size_t>(width()) * height(), 0);
    for (int y = on.y; y < on.y + on.height; ++y) {
      const auto from = all.begin() + static_cast<ptrdiff_t>(y) * target_->width() + on.x;
      std::copy(from, from + on.width,
                mask->begin() + static_cast<ptrdiff_t>(y - area().y) * width() + on.x - area().x);
    }
    return true;
  }
  // When the display's sink gives way to another, each monitor's does too: its own pixels are
  // given back through the old one first (the view does that), then drawn on the new.
  std::shared_ptr<PixelSink> Successor() override {
    if (target_ == shared_->real.sink) {
      if (std::shared_ptr<PixelSink> next = target_->Successor())
        shared_->real.sink = std::move(next);
    }
    if (target_ == shared_->real.sink) return nullptr;
    return std::make_shared<MonitorSink>(shared_, slot_, name_, shared_->real.sink);
  }

 private:
  const Rect& area() const { return slot_->area; }
  void MoveRuns(const std::vector<PixelRun>& runs, std::vector<PixelRun>* to) const {
    const Rect& on = area();
    for (const PixelRun& run : runs) {
      to->push_back(
          {static_cast<int16_t>(run.x + on.x), static_cast<int16_t>(run.y + on.y), run.length});
    }
  }

  std::shared_ptr<SharedRoles> shared_;
  std::shared_ptr<MonitorSlot> slot_;
  std::string name_;
  std::shared_ptr<PixelSink> target_;  // the display's sink it draws on
  PixelBatch moved_;                   // kept, so that its runs' room is had once
  unsigned obstaclesSeen_ = 0;
};

// The windows on one monitor, moved into its coordinates.
class MonitorWindows final : public WindowSource {
 public:
  MonitorWindows(std::shared_ptr<SharedRoles> shared, std::shared_ptr<MonitorSlot> slot)
      : shared_(std::move(shared)), slot_(std::move(slot)) {}

  bool Poll(const std::string&) override {
    if (shared_->real.windows->Poll("")) ++shared_->windowsChanged;
    if (seen_ && changes_ == shared_->windowsChanged) return false;
    seen_ = true;
    changes_ = shared_->windowsChanged;
    const Rect& on = slot_->area;
    windows_.clear();
    for (host::WindowSlot window : shared_->real.windows->windows()) {
      if (Intersect({window.x, window.y, window.width, window.height}, on).Empty()) continue;
      window.x = static_cast<int16_t>(window.x - on.x);
      window.y = static_cast<int16_t>(window.y - on.y);
      window.depth = static_cast<int16_t>(windows_.size());
      windows_.push_back(window);
    }
    return true;
  }
  const std::vector<host::WindowSlot>& windows() const override { return windows_; }

 private:
  std::shared_ptr<SharedRoles> shared_;
  std::shared_ptr<MonitorSlot> slot_;
  bool seen_ = false;
  unsigned changes_ = 0;
  std::vector<host::WindowSlot> windows_;
};

// One monitor's hotkeys among all the monitors'; its notes are the oldest screen's to say. A
// screen that ends lets go of its hotkeys.
class MonitorKeys final : public KeySource {
 public:
  MonitorKeys(std::shared_ptr<SharedRoles> shared, std::shared_ptr<MonitorSlot> slot)
      : shared_(std::move(shared)), slot_(std::move(slot)) {}
  ~MonitorKeys() override {
    if (slot_->hotkeys.empty()) return;
    slot_->hotkeys.clear();
    shared_->GrabAll();
  }
  MonitorKeys(const MonitorKeys&) = delete;
  MonitorKeys& operator=(const MonitorKeys&) = delete;

  void GrabHotkeys(const std::vector<host::InputKey>& hotkeys) override {
    slot_->hotkeys = hotkeys;
    shared_->GrabAll();
  }
  std::vector<host::InputKey> TakeKeys() override {
    shared_->TakeKeys();
    return std::exchange(slot_->pressed, {});
  }
  std::vector<std::string> TakeNotes() override {
    const std::vector<std::shared_ptr<MonitorSlot>> live = shared_->Live();
    if (live.empty() || live.front() != slot_) return {};
    return shared_->real.keys->TakeNotes();
  }

 private:
  std::shared_ptr<SharedRoles> shared_;
  std::shared_ptr<MonitorSlot> slot_;
};

// The display's roles shared by the screens of its monitors, as they come and go.
class SplitScreens final : public MonitorScreens {
 public:
  explicit SplitScreens(RealDesktop real) : shared_(std::make_shared<SharedRoles>()) {
    monitors_ = std::move(real.monitors);
    source_ = std::move(real.monitorSource);
    shared_->real = std::move(real);
  }

  std::string way() const override { return shared_->real.sink->way(); }
  bool TakeChanged() override {
    if (!source_ || !source_->TakeChanged()) return false;
    monitors_ = source_->Monitors();
    return true;
  }
  std::vector<Monitor> Monitors() override { return monitors_; }
  bool ScreenOn(const Monitor& monitor, RealDesktop* screen, std::string*) override {
    auto slot = std::make_shared<MonitorSlot>();
    slot->area = monitor.area;
    shared_->slots.push_back(slot);
    screen->connections = shared_->real.connections;
    screen->sink = std::make_shared<MonitorSink>(shared_, slot, monitor.name, shared_->real.sink);
    screen->windows = std::make_unique<MonitorWindows>(shared_, slot);
    screen->keys = std::make_unique<MonitorKeys>(shared_, slot);
    screen->monitors = {monitor};
    return true;
  }

 private:
  std::shared_ptr<SharedRoles> shared_;
  std::vector<Monitor> monitors_;
  std::shared_ptr<MonitorSource> source_;
};

}  // namespace

std::unique_ptr<MonitorScreens> SplitByMonitor(RealDesktop real) {
  return std::make_unique<SplitScreens>(std::move(real));
}

std::vector<Monitor> InScreenOrder(std::vector<Monitor> monitors) {
  std::stable_sort(monitors.begin(), monitors.end(), [](const Monitor& a, const Monitor& b) {
    if (a.primary != b.primary) return a.primary;
    return a.area.x != b.area.x ? a.area.x < b.area.x : a.area.y < b.area.y;
  });
  return monitors;
}

std::string MonitorScreenName(const std::string& name, const std::string& monitor) {
  std::string screen = name + "-";
  for (const char c : monitor) {
    const bool kept =
        std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
    screen += kept ? c : '_';
  }
  return screen;
}

}  // namespace desktop
