// What finding the changes costs the desktop each refresh, beside what it did before it looked:
// converting every pixel of the screen through the palette. ScreenDamage::Take when nothing
// changed, at 1024 x 768 and at 1920 x 1080, and after one frame of Velmora with its default
// 1,000 stars at 1024 x 768 (the program running for real on a private machine, its frame
// untimed); each without the change marks (last argument 0: every row compared) and with them
// (1). The figures to read are the ratios printed at the end, and the rectangles and pixels a
// star frame yields.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/support/ratio_reporter.h"
#include "desktop/screen/damage.h"
#include "platform/host/test_machine.h"
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "starfield/velmora.h"

namespace {

constexpr int kStars = 1000;

struct Palette {
  explicit Palette(const host::MachineHeader& header) {
    for (int pen = 0; pen < host::kPenCount; ++pen) rgb4[pen] = header.pens[pen].rgb4;
  }
  uint16_t rgb4[host::kPenCount];
};

// The baseline: every pixel through the palette into a frame of 32-bit colours.
void BM_ConvertWholeScreen(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  host::TestMachine machine(
      {static_cast<int16_t>(width), static_cast<int16_t>(height), 8, 10, true});
  std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
  uint32_t colours[host::kPenCount];
  for (auto _ : state) {
    for (int pen = 0; pen < host::kPenCount; ++pen) {
      colours[pen] = 0xFF000000u | machine.header().pens[pen].rgb4;
    }
    const uint8_t* live = machine.machine().live();
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = colours[live[i]];
    benchmark::DoNotOptimize(frame.data());
  }
}

// The live bitmap's change marks, or none (every row compared) when the benchmark's last
// argument is 0.
uint8_t* Marks(benchmark::State& state, host::TestMachine& machine, int argument) {
  return state.range(argument) != 0 ? machine.machine().changeMarks() : nullptr;
}

void BM_TakeUnchanged(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  host::TestMachine machine(
      {static_cast<int16_t>(width), static_cast<int16_t>(height), 8, 10, true});
  desktop::ScreenDamage damage(width, height);
  const Palette palette(machine.header());
  uint8_t* marks = Marks(state, machine, 2);
  damage.Take(machine.machine().live(), palette.rgb4, marks);
  for (auto _ : state) {
    benchmark::DoNotOptimize(damage.Take(machine.machine().live(), palette.rgb4, marks).size());
  }
}

// Velmora switched on over a private machine; each timed Take follows one untimed frame.
void BM_TakeStarFrame(benchmark::State& state) {
  host::TestMachine machine({1024, 768, 8, 10, true});
  machine.OpenLibraries();
  Shell shell(kVelmoraIdentity);
  shell.settings.MAX_OBJECTS = kStars;
  shell.pacing.starCount = kStars;
  Velmora velmora(shell);
  if (!velmora.StartAnimation()) std::abort();
  for (int frame = 0; frame < 100; ++frame) velmora.UpdateFrame();  // past the first burst
  desktop::ScreenDamage damage(1024, 768);
  const Palette palette(machine.header());
  uint8_t* marks = Marks(state, machine, 0);
  damage.Take(machine.machine().live(), palette.rgb4, marks);
  double rects = 0, pixels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    velmora.UpdateFrame();
    state.ResumeTiming();
    const std::vector<desktop::Rect>& changed =
        damage.Take(machine.machine().live(), palette.rgb4, marks);
    rects += static_cast<double>(changed.size());
    for (const desktop::Rect& r : changed) pixels += double{1} * r.width * r.height;
  }
  velmora.StopAnimation();
  state.counters["rects"] = benchmark::Counter(rects, benchmark::Counter::kAvgIterations);
  state.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ConvertWholeScreen)
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TakeUnchanged)
    ->ArgsProduct({{1024}, {768}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TakeStarFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
  return RunWithRatios(argc, argv,
                       {{"BM_TakeUnchanged/1024/768/0", "BM_ConvertWholeScreen/1024/768"},
                        {"BM_TakeUnchanged/1024/768/1", "BM_ConvertWholeScreen/1024/768"},
                        {"BM_TakeUnchanged/1920/1080/0", "BM_ConvertWholeScreen/1920/1080"},
                        {"BM_TakeUnchanged/1920/1080/1", "BM_ConvertWholeScreen/1920/1080"},
                        {"BM_TakeStarFrame/0/iterations:2000", "BM_ConvertWholeScreen/1024/768"},
                        {"BM_TakeStarFrame/1/iterations:2000", "BM_ConvertWholeScreen/1024/768"}});
}
