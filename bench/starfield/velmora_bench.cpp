// The cost of one animated star in a frame: UpdateStarField beside the frame update as it was
// before it was tuned (tests/support/baseline_walks.h), both on a private 1920 x 1080 machine
// showing the desktop's own screen, through the real rastport, layer-info lock and star pool.
// The stars are placed with fixed draws (a xorshift generator); the frames then draw as the
// programs do, UpdateStarField from the program's own generator and the frame before tuning from
// the C library's rand (baseline_walks.h), both seeded alike. Before anything is timed, both
// sides run the same frames from the same start and must leave the same screen, star records,
// segments and saved pens and take the same draws. The figures to read are the ratios printed
// at the end.
//
// The two sides run in turns, a frame each, on the same field, so that the shared machine's
// noise falls on both alike; the counters are processor time per star and frame, and their
// ratio. The arguments: the stars animated, DONOTLOCK, and what happens before each frame:
// nothing (frames back to back), the rest of the frame period that the pacing sleeps at the
// default CPU_USAGE and FRAMES (45 ms, in which a shared machine gives the caches to others),
// or every cache flushed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/counter_table.h"
#include "bench/in_turns.h"
#include "desktop/screen/scene.h"
#include "platform/host/test_machine.h"
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "starfield/frame_update.h"
#include "starfield/velmora.h"
#include "tests/support/baseline_walks.h"
#include "tests/support/fixed_draws.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kWarmUpFrames = 100;  // past the first generation's burst of departures
constexpr int kTimedFrames = 100;
constexpr int kCheckedFrames = 60;
constexpr unsigned kSeed = 20190320;

struct Configuration {
  int32_t stars;
  bool doNotLock;
  bool rotate;
};

// Velmora switched on over a private machine, with every star animated.
struct VelmoraOnMachine {
  explicit VelmoraOnMachine(const Configuration& c)
      : machine({kScreenWidth, kScreenHeight, 8, 10, true}), shell(kVelmoraIdentity) {
    machine.OpenLibraries();
    // The desktop's own screen: its three windows and two icons cover about a third of it.
    desktop::DrawScreen(desktop::MakeScene(machine.header(), desktop::LoadIcons("")),
                        machine.machine());
    shell.settings.MAX_OBJECTS = c.stars;
    shell.settings.DONOTLOCK = c.doNotLock ? 1 : 0;
    shell.settings.ROTATE = c.rotate ? 1 : 0;
    shell.pacing.starCount = c.stars;
    velmora.field.draws = draws.Source();
    if (!velmora.StartAnimation()) std::abort();
    velmora.field.draws = RandomDraws{};
    velmora.field.draws.generator.Seed(kSeed);
    std::srand(kSeed);
  }
  ~VelmoraOnMachine() { velmora.StopAnimation(); }

  host::TestMachine machine;
  Shell shell;
  FixedDraws draws;
  Velmora velmora{shell};
};

using FrameFunction = void (*)(StarField&);

// What a frame leaves behind: the screen, every record and segment, the next draws.
std::vector<int64_t> Snapshot(VelmoraOnMachine& on, FrameFunction frame) {
  std::vector<int64_t> state =
      baseline::StarFieldState(on.velmora.field, *on.velmora.surface.rastPort->BitMap);
  for (int i = 0; i < 4; ++i) {
    state.push_back(frame == &UpdateStarField ? on.velmora.field.draws.Draw() : std::rand());
  }
  return state;
}

std::vector<int64_t> RunFrames(const Configuration& c, FrameFunction frame, int frames) {
  VelmoraOnMachine on(c);
  for (int i = 0; i < frames; ++i) frame(on.velmora.field);
  return Snapshot(on, frame);
}

// Both sides from the same start leave the same state behind.
bool SameFrames(const Configuration& c) {
  const int frames = kWarmUpFrames + kCheckedFrames;
  return RunFrames(c, &baseline::UpdateStarField, frames) == RunFrames(c, &UpdateStarField, frames);
}

// The pacing's rest after a frame at the default CPU_USAGE and FRAMES.
constexpr std::chrono::milliseconds kFrameRest{45};

// One frame by each side in turn on the same field, the first side changing every time: the
// sides make the same moves (SameFrames), each side's draws going on from its own generator, so
// the field goes on as under either alone. The tuned walks keep each segment's visible run as
// well, which the baseline does not: that is set after each baseline frame, untimed.
void BM_FrameUpdate(benchmark::State& state) {
  const Configuration c{static_cast<int32_t>(state.range(0)), state.range(1) != 0, false};
  const auto between = static_cast<Between>(state.range(2));
  VelmoraOnMachine on(c);
  StarField& field = on.velmora.field;
  for (int frame = 0; frame < kWarmUpFrames; ++frame) UpdateStarField(field);
  const auto baselineFrame = [&] {
    Interval(between, kFrameRest);
    const double seconds = ProcessorSeconds([&] { baseline::UpdateStarField(field); });
    for (uint32_t i = 0; i < field.starTotal; ++i)
      SetVisibleRun(field.canvas, field.stars[i].segment);
    return seconds;
  };
  const auto tunedFrame = [&] {
    Interval(between, kFrameRest);
    return ProcessorSeconds([&] { UpdateStarField(field); });
  };
  double before = 0;
  double after = 0;
  bool baselineFirst = true;
  for (auto _ : state) {
    const double first = baselineFirst ? baselineFrame() : tunedFrame();
    const double second = baselineFirst ? tunedFrame() : baselineFrame();
    (baselineFirst ? before : after) += first;
    (baselineFirst ? after : before) += second;
    state.SetIterationTime(first + second);
    baselineFirst = !baselineFirst;
  }
  const double starFrames = static_cast<double>(state.iterations()) * c.stars;
  state.counters["baseline_ns"] = before / starFrames * 1e9;
  state.counters["tuned_ns"] = after / starFrames * 1e9;
  state.counters["ratio"] = after / before;
}

// Per star and frame, in processor time.
BENCHMARK(BM_FrameUpdate)
    ->ArgNames({"stars", "donotlock", "between"})
    ->ArgsProduct({{20000, 100000}, {0, 1}, {kBackToBack, kPause, kFlushed}})
    ->Iterations(kTimedFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(AddSpread);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const Configuration c :
       {Configuration{20000, false, false}, Configuration{20000, true, false},
        Configuration{5000, false, true}}) {
    if (!SameFrames(c)) {
      std::fprintf(stderr,
                   "velmora_bench: UpdateStarField and its baseline differ (%d stars, DONOTLOCK "
                   "%d, ROTATE %d)\n",
                   c.stars, c.doNotLock, c.rotate);
      return 1;
    }
  }
  CounterTable reporter({"baseline_ns", "tuned_ns", "ratio"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
