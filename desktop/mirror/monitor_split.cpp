#include "desktop/mirror/monitor_split.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace desktop {
namespace {

// The display's own roles, which every monitor's roles share, and what each monitor has not
// taken yet of what they told.
struct SharedRoles {
  RealDesktop real;             // its sink the newest: each monitor's sink follows it (Successor)
  std::vector<Rect> areas;      // per monitor
  unsigned windowsChanged = 0;  // how many times the windows changed
  std::vector<std::vector<Rect>> exposed;            // per monitor, in its coordinates
  std::vector<std::vector<host::InputKey>> hotkeys;  // per monitor, as its screen last asked
  std::vector<std::vector<host::InputKey>> pressed;  // per monitor
  std::vector<uint8_t> obstacles;                    // the display's, as last taken
  unsigned obstaclesChanged = 0;                     // how many times they changed

  void TakeObstacles() {
    if (real.sink->TakeObstacles(&obstacles)) ++obstaclesChanged;
  }

  // Each exposed area goes to the monitors it lies on.
  void TakeExposed() {
    for (const Rect& area : real.sink->TakeExposed()) {
      for (size_t i = 0; i < areas.size(); ++i) {
        const Rect on = Intersect(area, areas[i]);
        if (!on.Empty())
          exposed[i].push_back({on.x - areas[i].x, on.y - areas[i].y, on.width, on.height});
      }
    }
  }

  // Each key pressed goes to the monitors whose programs have a hotkey on it.
  void TakeKeys() {
    for (const host::InputKey& key : real.keys->TakeKeys()) {
      for (size_t i = 0; i < hotkeys.size(); ++i) {
        if (std::any_of(hotkeys[i].begin(), hotkeys[i].end(),
                        [&](const host::InputKey& hotkey) { return hotkey.code == key.code; })) {
          pressed[i].push_back(key);
        }
      }
    }
  }

  void GrabAll() {
    std::vector<host::InputKey> all;
    for (const std::vector<host::InputKey>& some : hotkeys)
      all.insert(all.end(), some.begin(), some.end());
    real.keys->GrabHotkeys(all);
  }
};

// Draws on the display's sink inside one monitor: a batch in the monitor's coordinates is moved
// to the display's.
class MonitorSink final : public PixelSink {
 public:
  MonitorSink(std::shared_ptr<SharedRoles> shared, size_t index, std::string name,
              std::shared_ptr<PixelSink> target)
      : shared_(std::move(shared)), index_(index), name_(std::move(name)), target_(target) {}

  std::string way() const override { return target_->way(); }
  int width() const override { return area().width; }
  int height() const override { return area().height; }
  std::string output() const override { return name_; }
  std::vector<Rect> TakeExposed() override {
    shared_->TakeExposed();
    return std::exchange(shared_->exposed[index_], {});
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
    return std::make_shared<MonitorSink>(shared_, index_, name_, shared_->real.sink);
  }

 private:
  const Rect& area() const { return shared_->areas[index_]; }
  void MoveRuns(const std::vector<PixelRun>& runs, std::vector<PixelRun>* to) const {
    const Rect& on = area();
    for (const PixelRun& run : runs) {
      to->push_back(
          {static_cast<int16_t>(run.x + on.x), static_cast<int16_t>(run.y + on.y), run.length});
    }
  }

  std::shared_ptr<SharedRoles> shared_;
  size_t index_;
  std::string name_;
  std::shared_ptr<PixelSink> target_;  // the display's sink it draws on
  PixelBatch moved_;                   // kept, so that its runs' room is had once
  unsigned obstaclesSeen_ = 0;
};

// The windows on one monitor, moved into its coordinates.
class MonitorWindows final : public WindowSource {
 public:
  MonitorWindows(std::shared_ptr<SharedRoles> shared, size_t index)
      : shared_(std::move(shared)), index_(index) {}

  bool Poll(const std::string&) override {
    if (shared_->real.windows->Poll("")) ++shared_->windowsChanged;
    if (seen_ && changes_ == shared_->windowsChanged) return false;
    seen_ = true;
    changes_ = shared_->windowsChanged;
    const Rect& on = shared_->areas[index_];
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
  size_t index_;
  bool seen_ = false;
  unsigned changes_ = 0;
  std::vector<host::WindowSlot> windows_;
};

// One monitor's hotkeys among all the monitors'; its notes are the first monitor's to say.
class MonitorKeys final : public KeySource {
 public:
  MonitorKeys(std::shared_ptr<SharedRoles> shared, size_t index)
      : shared_(std::move(shared)), index_(index) {}

  void GrabHotkeys(const std::vector<host::InputKey>& hotkeys) override {
    shared_->hotkeys[index_] = hotkeys;
    shared_->GrabAll();
  }
  std::vector<host::InputKey> TakeKeys() override {
    shared_->TakeKeys();
    return std::exchange(shared_->pressed[index_], {});
  }
  std::vector<std::string> TakeNotes() override {
    return index_ == 0 ? shared_->real.keys->TakeNotes() : std::vector<std::string>{};
  }

 private:
  std::shared_ptr<SharedRoles> shared_;
  size_t index_;
};

}  // namespace

std::vector<RealDesktop> SplitByMonitor(RealDesktop real) {
  std::vector<RealDesktop> screens;
  if (real.monitors.size() < 2) {
    screens.push_back(std::move(real));
    return screens;
  }
  std::vector<Monitor> monitors = std::move(real.monitors);
  std::stable_sort(monitors.begin(), monitors.end(), [](const Monitor& a, const Monitor& b) {
    if (a.primary != b.primary) return a.primary;
    return a.area.x != b.area.x ? a.area.x < b.area.x : a.area.y < b.area.y;
  });
  auto shared = std::make_shared<SharedRoles>();
  shared->real = std::move(real);
  for (const Monitor& monitor : monitors) shared->areas.push_back(monitor.area);
  shared->exposed.resize(monitors.size());
  shared->hotkeys.resize(monitors.size());
  shared->pressed.resize(monitors.size());
  for (size_t i = 0; i < monitors.size(); ++i) {
    RealDesktop screen;
    screen.connections = shared->real.connections;
    screen.sink = std::make_shared<MonitorSink>(shared, i, monitors[i].name, shared->real.sink);
    screen.windows = std::make_unique<MonitorWindows>(shared, i);
    screen.keys = std::make_unique<MonitorKeys>(shared, i);
    screen.monitors = {monitors[i]};
    screens.push_back(std::move(screen));
  }
  return screens;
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
