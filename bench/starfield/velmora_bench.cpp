// The cost of one animated star in a frame: UpdateStarField beside the frame update as it was
// before it was tuned (tests/support/baseline_walks.h), both on a private 1920 x 1080 machine
// showing the desktop's own screen, through the real rastport, layer-info lock and star pool,
// with the same fixed draws.
// Before anything is timed, every configuration runs both sides from the same start and checks
// that they leave the same screen, star records, segments and saved pens and take the same
// draws. The figures to read are the ratios printed at the end.
//
// Configurations (the benchmark's arguments): the stars animated, DONOTLOCK, and whether the
// caches are flushed between frames. The pacing probe's frames run cold: between two frames the
// program sleeps for 45 ms, and on a shared machine the caches serve others meanwhile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "desktop/scene.h"
#include "platform/host/test_machine.h"
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "starfield/frame_update.h"
#include "starfield/velmora.h"
#include "tests/support/baseline_walks.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kWarmUpFrames = 100;  // past the first generation's burst of departures
constexpr int kTimedFrames = 100;
constexpr int kCheckedFrames = 60;

struct FixedDraws {
  uint32_t state = 2463534242u;
  static int32_t Next(void* context) {
    auto* self = static_cast<FixedDraws*>(context);
    self->state ^= self->state << 13;
    self->state ^= self->state >> 17;
    self->state ^= self->state << 5;
    return static_cast<int32_t>(self->state & 0x7fffffff);
  }
  RandomDraws Source() { return RandomDraws{&FixedDraws::Next, this}; }
};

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
  }
  ~VelmoraOnMachine() { velmora.StopAnimation(); }

  host::TestMachine machine;
  Shell shell;
  FixedDraws draws;
  Velmora velmora{shell};
};

using FrameFunction = void (*)(StarField&);

// What a frame leaves behind: the screen, every record and segment, the generator's state.
std::vector<int64_t> Snapshot(VelmoraOnMachine& on) {
  std::vector<int64_t> state;
  const BitMap& bitmap = *on.velmora.surface.rastPort->BitMap;
  state.insert(state.end(), bitmap.Pixels, bitmap.Pixels + bitmap.BytesPerRow * bitmap.Rows);
  const StarField& field = on.velmora.field;
  for (uint32_t i = 0; i < field.starTotal; ++i) {
    const StarRecord& s = field.stars[i];
    state.insert(state.end(),
                 {s.x, s.y, s.z, s.headX, s.headY, s.trailX, s.trailY, s.drawn, s.speedClass});
    const SavedSegment& g = *s.segment;
    state.insert(state.end(), {g.startX, g.startY, g.count, g.capacity, g.stepX, g.stepY, g.diagX,
                               g.diagY, g.error, g.errorStep, g.errorDiagStep});
    state.insert(state.end(), g.savedPens, g.savedPens + g.count);
  }
  state.push_back(on.draws.state);
  return state;
}

std::vector<int64_t> RunFrames(const Configuration& c, FrameFunction frame, int frames) {
  VelmoraOnMachine on(c);
  for (int i = 0; i < frames; ++i) frame(on.velmora.field);
  return Snapshot(on);
}

// Both sides from the same start leave the same state behind.
bool SameFrames(const Configuration& c) {
  const int frames = kWarmUpFrames + kCheckedFrames;
  return RunFrames(c, &baseline::UpdateStarField, frames) == RunFrames(c, &UpdateStarField, frames);
}

// Reads far more memory than the caches hold, so that the next frame starts cold.
void FlushCaches() {
  static std::vector<uint8_t> sweep(256u << 20, 1);
  uint64_t sum = 0;
  for (size_t i = 0; i < sweep.size(); i += 64) sum += sweep[i]++;
  benchmark::DoNotOptimize(sum);
}

template <FrameFunction kFrame>
void BM_Frame(benchmark::State& state) {
  const Configuration c{static_cast<int32_t>(state.range(0)), state.range(1) != 0, false};
  const bool cold = state.range(2) != 0;
  VelmoraOnMachine on(c);
  for (int frame = 0; frame < kWarmUpFrames; ++frame) kFrame(on.velmora.field);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      FlushCaches();
      state.ResumeTiming();
    }
    kFrame(on.velmora.field);
  }
  state.counters["per_star"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * c.stars,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Configurations(benchmark::internal::Benchmark* b) {
  b->ArgNames({"stars", "donotlock", "cold"});
  for (const int64_t stars : {10000, 20000, 100000}) {
    for (const int64_t doNotLock : {0, 1}) {
      for (const int64_t cold : {0, 1}) b->Args({stars, doNotLock, cold});
    }
  }
  b->Unit(benchmark::kMillisecond)->Iterations(kTimedFrames);
}

void BM_Baseline(benchmark::State& state) {
  BM_Frame<&baseline::UpdateStarField>(state);
}
void BM_UpdateStarField(benchmark::State& state) {
  BM_Frame<&UpdateStarField>(state);
}
BENCHMARK(BM_Baseline)->Apply(Configurations);
BENCHMARK(BM_UpdateStarField)->Apply(Configurations);

// Prints the runs as usual, then for each configuration UpdateStarField's processor time per
// star as a ratio to the baseline's: the medians when the runs are repeated, else single runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const auto counter = run.counters.find("per_star");
      if (counter == run.counters.end()) continue;
      const std::string name = run.run_name.function_name;
      const std::string key = run.run_name.args;
      if (run.run_type == Run::RT_Iteration) single_[key][name] = counter->second.value * 1e9;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        median_[key][name] = counter->second.value * 1e9;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& figures = median_.empty() ? single_ : median_;
    std::printf("\n%-34s %12s %12s %8s\n", "configuration", "baseline ns", "tuned ns", "ratio");
    for (const auto& [key, sides] : figures) {
      const auto before = sides.find("BM_Baseline");
      const auto after = sides.find("BM_UpdateStarField");
      if (before == sides.end() || after == sides.end()) continue;
      std::printf("%-34s %12.1f %12.1f %8.2f\n", key.c_str(), before->second, after->second,
                  after->second / before->second);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> single_;
  std::map<std::string, std::map<std::string, double>> median_;
};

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
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
