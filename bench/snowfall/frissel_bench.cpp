// The cost of one flake turn: SnowStep on a private 1920 x 1080 machine with 10,000 flakes, beside
// the snow step as it was before it was tuned (tests/support/baseline_walks.h) and a floor that
// makes the same moves on a plain byte array (no rastport, no guarded pixel calls, no layer-info
// lock, no pool). All start from the same settled scene; SnowStep and the floor draw from the
// program's own generator, the step before tuning from the C library's rand (baseline_walks.h),
// seeded alike. Before anything is timed, the tuned step and the one before tuning run 200
// steps each from the same scene and must leave the same screen and flakes, and the floor 50
// steps beside SnowStep. BM_SnowStep then runs the tuned step and the one before tuning in
// turns, a step each, so that the shared machine's noise falls on both alike; BM_PlainArrayFloor
// runs SnowStep and the floor one after the other. The counters are processor time per flake
// turn and the tuned step's ratios.
//
// The benchmark's argument is what happens before each step: nothing (steps back to back), the
// main loop's pause of LOOP_WAIT 3 ticks (60 ms, in which a shared machine gives the caches to
// others), or every cache flushed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/counter_table.h"
#include "bench/in_turns.h"
#include "platform/host/test_machine.h"
#include "platform/intuition.h"
#include "snowfall/flakes.h"
#include "snowfall/snow_step.h"
#include "tests/support/baseline_walks.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBarHeight = 10;
constexpr int32_t kFlakes = 10000;
constexpr unsigned kSeed = 20190320;
constexpr int kSettleSteps = 600;
constexpr uint8_t kBackgroundPen = 0;
constexpr uint8_t kSnowPen = 9;
constexpr uint8_t kWindowPen = 3;

// Windows whose top edges the snow settles on: x, y, width, height in drawing-area points.
constexpr int kWindows[][4] = {
    {100, 200, 500, 300}, {700, 400, 600, 250}, {1400, 150, 400, 600}, {300, 750, 900, 200}};

using StepFunction = void (*)(FlakeList&, int32_t&);

// The program's scene: the machine, the surface and the flakes, settled by the step given.
struct Scene {
  explicit Scene(StepFunction settle = &SnowStep)
      : machine({kWidth, kHeight, 8, kBarHeight, true}) {
    machine.OpenLibraries();
    surface.screen = LockPubScreen("Workbench");
    TakeDrawingArea(surface, *surface.screen);
    surface.backgroundPen = kBackgroundPen;
    surface.active = 1;
    for (const auto& w : kWindows) machine.Fill(w[0], w[1] + surface.top, w[2], w[3], kWindowPen);

    pen.snowPen = kSnowPen;
    pixels.surface = &surface;
    pixels.pen = &pen;
    settings.MAX_OBJECTS = kFlakes;
    list.surface = &surface;
    list.settings = &settings;
    list.draws = &draws;
    list.pixels = &pixels;
    CreateFlakePool(list);

    // Flakes scattered over the backdrop, then left to fall and settle for a while, all from
    // the C library's rand.
    draws.draw = &baseline::LibraryRand;
    std::srand(kSeed);
    TopUp();
    for (Flake* flake = list.flakes; flake != nullptr; flake = flake->next) {
      const int32_t x = std::rand() % surface.width;
      const int32_t y = std::rand() % surface.height;
      const int32_t p =
          PlotOnBackground(pixels, static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
      if (p == -1) continue;
      flake->x = x;
      flake->y = y;
      flake->drawn = 1;
      flake->underPen = static_cast<uint8_t>(p);
      flake->tick = static_cast<uint8_t>(std::rand() % (flake->plane + 2));
    }
    for (int step = 0; step < kSettleSteps; ++step) {
      settle(list, wind);
      TopUp();
    }
    Seed(kSeed);
  }

  // From here on the list draws from the program's own generator; both it and rand are seeded.
  void Seed(unsigned seed) {
    draws.draw = nullptr;
    draws.generator.Seed(seed);
    std::srand(seed);
  }

  ~Scene() {
    ClearFlakes(list);
    UnlockPubScreen(nullptr, surface.screen);
  }

  void TopUp() {
    while (list.flakeCount < static_cast<uint32_t>(kFlakes)) SpawnFlake(list);
  }

  int64_t ComingTurns() const {
    int64_t turns = 0;
    for (const Flake* flake = list.flakes; flake != nullptr; flake = flake->next) {
      if (flake->tick > flake->plane) ++turns;
    }
    return turns;
  }

  host::TestMachine machine;
  ToolSettings settings;
  ScreenSurface surface;
  SnowPen pen;
  GuardedPixels pixels;
  RandomDraws draws;
  FlakeList list;
  int32_t wind = 0;
};

// The same flakes and moves on plain memory: the pixels a byte array, the flakes a vector with a
// free list, the pixel operations inline.
class PlainSnow {
 public:
  explicit PlainSnow(Scene& scene)
      : width_(scene.surface.width), height_(scene.surface.height), settings_(scene.settings) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        pixels_.push_back(scene.machine.LivePixel(x, y + scene.surface.top));
      }
    }
    storage_.resize(kFlakes);
    for (Flake& flake : storage_) free_.push_back(&flake);
    // Copied tail first so that the head stays the newest.
    Flake* tail = scene.list.flakes;
    while (tail != nullptr && tail->next != nullptr) tail = tail->next;
    for (const Flake* f = tail; f != nullptr; f = f->prev) {
      Flake* copy = Spawn();
      const Flake links = *copy;
      *copy = *f;
      copy->next = links.next;
      copy->prev = links.prev;
    }
    wind_ = scene.wind;
    random_.Seed(kSeed);
  }

  void Seed(unsigned seed) { random_.Seed(seed); }

  void TopUp() {
    while (count_ < static_cast<uint32_t>(kFlakes)) {
      Flake* flake = Spawn();
      flake->x = random_.Next() % width_;
      flake->y = 0;
      flake->stuckCount = 0;
      flake->drift = 0;
      flake->drawn = 0;
      flake->tick = 0;
      flake->plane = static_cast<uint8_t>(random_.Next() % settings_.PLANES + 1);
    }
  }

  int64_t ComingTurns() const {
    int64_t turns = 0;
    for (const Flake* flake = head_; flake != nullptr; flake = flake->next) {
      if (flake->tick > flake->plane) ++turns;
    }
    return turns;
  }

  void Step() {
    if (random_.Next() % 500 == 0) wind_ = (random_.Next() % 5 - 2) * settings_.WIND;
    if (random_.Next() % settings_.FEW_FLAKES == 0 && count_ < static_cast<uint32_t>(kFlakes)) {
      Flake* flake = Spawn();
      flake->x = random_.Next() % width_;
      flake->y = flake->stuckCount = flake->drift = 0;
      flake->drawn = flake->tick = 0;
      flake->plane = static_cast<uint8_t>(random_.Next() % settings_.PLANES + 1);
    }
    for (Flake* flake = head_; flake != nullptr;) {
      Flake* next = flake->next;
      const uint8_t t = flake->tick++;
      if (t > flake->plane) {
        flake->tick = 0;
        Move(flake);
      }
      flake = next;
    }
  }

  uint32_t count() const { return count_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }

 private:
  uint8_t& Pixel(int32_t x, int32_t y) { return pixels_[y * width_ + x]; }
  int32_t Plot(int32_t x, int32_t y) {
    uint8_t& p = Pixel(x, y);
    if (!settings_.FORCE && p != kBackgroundPen) return -1;
    const int32_t before = p;
    p = kSnowPen;
    return before;
  }
  void Restore(const Flake& f) {
    uint8_t& p = Pixel(f.x, f.y);
    if (p == kSnowPen) p = f.underPen;
  }
  void Settle(Flake* f, int32_t x, int32_t y, int32_t p) {
    if (f->drawn && x == f->x && y == f->y) {
      if (p != kSnowPen) f->underPen = static_cast<uint8_t>(p);
    } else {
      if (f->drawn) Restore(*f);
      f->underPen = static_cast<uint8_t>(p);
    }
    f->x = x;
    f->y = y;
    f->stuckCount = 0;
    f->drawn = 1;
  }

  void Move(Flake* f) {
    const int32_t s = f->stuckCount;
    const int32_t check = settings_.CHECK_STICK;
    if (check == 0 ? s != 0 : s % check != 0) {
      f->stuckCount = s + 1;
      return;
    }
    const bool flutters = random_.Next() % (settings_.V_FLUTTER + 100) >= 100 && s == 0;
    const int32_t ty = flutters ? f->y : f->y + 1;
    const int32_t r = random_.Next();
    int32_t dx;
    if (f->drift != 0) {
      dx = (r & 1) ? f->drift : 0;
    } else if (wind_ == 0) {
      dx = r % 3 - 1;
    } else {
      const int32_t w = wind_ < 0 ? -wind_ : wind_;
      dx = r % w < w - 1 ? (wind_ < 0 ? 1 : -1) : 0;
    }
    const int32_t tx = f->x + dx;
    if (ty >= height_ || tx < 0 || tx >= width_) {
      if (f->drawn) Restore(*f);
      Remove(f);
      return;
    }
    int32_t p = Plot(tx, ty);
    if (p != -1) {
      Settle(f, tx, ty, p);
      f->drift = dx;
      return;
    }
    if (flutters) return;
    f->drift = 0;
    p = Plot(f->x, ty);
    if (p != -1) {
      Settle(f, f->x, ty, p);
      return;
    }
    if (!f->drawn || (!settings_.REMEMBER && Pixel(f->x, f->y) != kSnowPen)) {
      Remove(f);
      return;
    }
    f->stuckCount = s + 1;
    if (s > settings_.MAX_STICK) {
      Restore(*f);
      Remove(f);
    }
  }

  Flake* Spawn() {
    Flake* flake = free_.back();
    free_.pop_back();
    flake->next = head_;
    flake->prev = nullptr;
    if (head_ != nullptr) head_->prev = flake;
    head_ = flake;
    ++count_;
    return flake;
  }
  void Remove(Flake* f) {
    if (f->next != nullptr) f->next->prev = f->prev;
    if (f->prev != nullptr) {
      f->prev->next = f->next;
    } else {
      head_ = f->next;
    }
    free_.push_back(f);
    --count_;
  }

  int32_t width_;
  int32_t height_;
  const ToolSettings& settings_;
  std::vector<uint8_t> pixels_;
  std::vector<Flake> storage_;
  std::vector<Flake*> free_;
  Flake* head_ = nullptr;
  uint32_t count_ = 0;
  int32_t wind_ = 0;
  LibraryRandom random_;
};

// The live drawing area of the scene, row by row.
std::vector<uint8_t> LiveArea(Scene& scene) {
  std::vector<uint8_t> area;
  for (int y = 0; y < scene.surface.height; ++y) {
    for (int x = 0; x < scene.surface.width; ++x) {
      area.push_back(scene.machine.LivePixel(x, y + scene.surface.top));
    }
  }
  return area;
}

// The flakes in list order and the live drawing area a run of steps leaves behind.
std::vector<int64_t> StepsLeave(StepFunction step) {
  Scene scene(step);
  // The code before tuning took the top-ups' draws from rand as well.
  if (step != &SnowStep) scene.draws.draw = &baseline::LibraryRand;
  for (int i = 0; i < 200; ++i) {
    scene.TopUp();
    step(scene.list, scene.wind);
  }
  std::vector<int64_t> state;
  for (const Flake* f = scene.list.flakes; f != nullptr; f = f->next) {
    state.insert(state.end(),
                 {f->x, f->y, f->stuckCount, f->drift, f->drawn, f->underPen, f->plane, f->tick});
  }
  const std::vector<uint8_t> area = LiveArea(scene);
  state.insert(state.end(), area.begin(), area.end());
  state.push_back(scene.wind);
  return state;
}

// The plain-array floor makes the same moves as SnowStep: a short run of each from the same
// state and draws.
bool PlainMakesTheSameMoves() {
  Scene check;
  PlainSnow checkPlain(check);
  for (int step = 0; step < 50; ++step) {
    check.Seed(kSeed + step);
    check.TopUp();
    SnowStep(check.list, check.wind);
    checkPlain.Seed(kSeed + step);
    checkPlain.TopUp();
    checkPlain.Step();
  }
  return checkPlain.count() == check.list.flakeCount && checkPlain.pixels() == LiveArea(check);
}

// The main loop's pause after each step, LOOP_WAIT 3 ticks.
constexpr std::chrono::milliseconds kLoopWait{60};

// Processor time per flake turn of one side, summed over its steps.
struct Side {
  double seconds = 0;
  int64_t turns = 0;
  double PerTurn() const { return turns > 0 ? seconds / static_cast<double>(turns) * 1e9 : 0; }
};

// One step by each side in turn on the same scene, the first side changing every time: the step
// before tuning and SnowStep leave the same state, so the scene goes on as under either alone.
// Before each step, untimed, the list is topped up to 10,000 flakes and the coming turns are
// counted.
void BM_SnowStep(benchmark::State& state) {
  const auto between = static_cast<Between>(state.range(0));
  Scene scene;
  Side sides[2];
  const auto step = [&](int side) {
    scene.TopUp();
    sides[side].turns += scene.ComingTurns();
    Interval(between, kLoopWait);
    const StepFunction function = side == 0 ? &baseline::SnowStep : &SnowStep;
    return ProcessorSeconds([&] { function(scene.list, scene.wind); });
  };
  bool baselineFirst = true;
  for (auto _ : state) {
    const double first = step(baselineFirst ? 0 : 1);
    const double second = step(baselineFirst ? 1 : 0);
    sides[baselineFirst ? 0 : 1].seconds += first;
    sides[baselineFirst ? 1 : 0].seconds += second;
    state.SetIterationTime(first + second);
    baselineFirst = !baselineFirst;
  }
  state.counters["baseline_ns"] = sides[0].PerTurn();
  state.counters["tuned_ns"] = sides[1].PerTurn();
  state.counters["ratio"] = sides[1].PerTurn() / sides[0].PerTurn();
}

// The plain-array floor alone, steps back to back, beside SnowStep alone: how far the tuned step
// is from code without a rastport, a lock or a pool.
void BM_PlainArrayFloor(benchmark::State& state) {
  Side sides[2];
  {
    Scene scene;
    for (auto _ : state) {
      scene.TopUp();
      sides[1].turns += scene.ComingTurns();
      sides[1].seconds += ProcessorSeconds([&] { SnowStep(scene.list, scene.wind); });
    }
  }
  Scene scene;
  PlainSnow plain(scene);
  for (int i = 0; i < state.iterations(); ++i) {
    plain.TopUp();
    sides[0].turns += plain.ComingTurns();
    sides[0].seconds += ProcessorSeconds([&] { plain.Step(); });
  }
  benchmark::DoNotOptimize(plain.pixels().data());
  state.counters["plain_ns"] = sides[0].PerTurn();
  state.counters["tuned_ns"] = sides[1].PerTurn();
  state.counters["to_plain"] = sides[1].PerTurn() / sides[0].PerTurn();
}

// Back to back, 3,000 steps a side; paused or flushed, 200 (the pauses are not timed, but take
// long).
BENCHMARK(BM_PlainArrayFloor)->Iterations(3000)->Unit(benchmark::kMicrosecond)->Apply(AddSpread);
BENCHMARK(BM_SnowStep)
    ->ArgName("between")
    ->Arg(kBackToBack)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(AddSpread);
BENCHMARK(BM_SnowStep)
    ->ArgName("between")
    ->Arg(kPause)
    ->Arg(kFlushed)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(AddSpread);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (StepsLeave(&SnowStep) != StepsLeave(&baseline::SnowStep)) {
    std::fprintf(stderr, "frissel_bench: SnowStep and the step before tuning differ\n");
    return 1;
  }
  if (!PlainMakesTheSameMoves()) {
    std::fprintf(stderr, "frissel_bench: the plain-array floor does not make SnowStep's moves\n");
    return 1;
  }
  CounterTable reporter({"baseline_ns", "tuned_ns", "ratio", "plain_ns", "to_plain"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
