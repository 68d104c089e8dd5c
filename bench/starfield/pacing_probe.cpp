// How many stars the frame pacing sustains on a running desktop: Velmora with MAX_OBJECTS
// 1,000,000 and the default CPU_USAGE and FRAMES, switched on, settles for a few seconds and is
// then measured over 20 s of main-loop passes. Prints the mean and last starCount and the
// process's processor time over the wall time beside CPU_USAGE. Run it through pacing_probe.sh.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/libraries.h"
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "starfield/velmora.h"

namespace {

constexpr int32_t kMaxObjects = 1000000;
constexpr std::chrono::seconds kSettle{5};
constexpr std::chrono::seconds kMeasured{20};

}  // namespace

int ProgramEntry() {
  Shell shell(kVelmoraIdentity);
  shell.settings.MAX_OBJECTS = kMaxObjects;
  Velmora velmora(shell);
  if (!CheckServices(shell) || !velmora.StartAnimation()) {
    std::fprintf(stderr, "pacing probe: no services or no Workbench screen\n");
    ReleaseServices(shell);
    return 0;
  }
  velmora.PrepareMainLoop();

  using Clock = std::chrono::steady_clock;
  const Clock::time_point settled = Clock::now() + kSettle;
  while (Clock::now() < settled) velmora.RunPass();

  const std::clock_t cpuStart = std::clock();
  const Clock::time_point start = Clock::now();
  double starSum = 0;
  int64_t passes = 0;
  while (Clock::now() - start < kMeasured) {
    velmora.RunPass();
    starSum += shell.pacing.starCount;
    ++passes;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

  std::printf("screen %d x %d, MAX_OBJECTS %d, FRAMES %d, CPU_USAGE %d%%\n", velmora.surface.width,
              velmora.surface.height, kMaxObjects, shell.settings.FRAMES, shell.settings.CPU_USAGE);
  std::printf("passes %lld over %.1f s (%.1f a second)\n", static_cast<long long>(passes), wall,
              passes / wall);
  std::printf("starCount mean %.0f, last %d\n", passes > 0 ? starSum / passes : 0.0,
              shell.pacing.starCount);
  std::printf("processor share %.1f%% (CPU time %.2f s / wall %.2f s)\n", 100.0 * cpu / wall, cpu,
              wall);
  velmora.StopAnimation();
  ReleaseServices(shell);
  return 0;
}

ProgramAbout AboutProgram() {
  return {"$VER: pacing_probe 1.0 (1.1.2024) by the Velmora team",
          "How many stars Velmora's frame pacing sustains."};
}
