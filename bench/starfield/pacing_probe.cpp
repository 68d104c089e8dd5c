// How many stars the frame pacing sustains on a running desktop, for the frame update and for
// the frame update as it was before it was tuned (tests/support/baseline_walks.h), in turns
// within one run, each drawing as it did (the program's own generator, and the C library's
// rand()). Each turn starts Velmora afresh, as a program start would (MAX_OBJECTS
// 1,000,000 and starCount from it), lets the pacing settle, and then measures main-loop passes
// through the real RunPacedFrame and its timer sleeps: the mean and last starCount, and the
// process's processor time over the wall time beside CPU_USAGE. Run it through pacing_probe.sh.
//
// A program takes no arguments, so the probe reads its own from the environment:
//   PROBE_ROUNDS (3)  turns of each variant, alternating, the baseline first
//   PROBE_SETTLE (5)  seconds each turn runs before it is measured
//   PROBE_SECONDS (15)  seconds measured in each turn
//   PROBE_CPU_USAGE (10)  CPU_USAGE, 1 to 100
//   PROBE_ONLY  "tuned" or "baseline" for one variant only
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/libraries.h"
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "starfield/frame_update.h"
#include "starfield/velmora.h"
#include "tests/support/baseline_walks.h"

namespace {

constexpr int32_t kMaxObjects = 1000000;

struct Options {
  int rounds = 3;
  int settleSeconds = 5;
  int measuredSeconds = 15;
  int cpuUsage = 10;
  std::string only;  // empty: both variants, in turns
};

// The value of the environment variable, or fallback when it is not set.
int IntegerSetting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

bool ReadOptions(Options& options) {
  options.rounds = IntegerSetting("PROBE_ROUNDS", options.rounds);
  options.settleSeconds = IntegerSetting("PROBE_SETTLE", options.settleSeconds);
  options.measuredSeconds = IntegerSetting("PROBE_SECONDS", options.measuredSeconds);
  options.cpuUsage = IntegerSetting("PROBE_CPU_USAGE", options.cpuUsage);
  const char* only = std::getenv("PROBE_ONLY");
  options.only = only != nullptr ? only : "";
  return options.rounds > 0 && options.settleSeconds >= 0 && options.measuredSeconds > 0 &&
         options.cpuUsage >= 1 && options.cpuUsage <= 100 &&
         (options.only.empty() || options.only == "tuned" || options.only == "baseline");
}

// One frame of the star field by the variant under measurement.
class ProbeFrame final : public FrameUpdate {
 public:
  ProbeFrame(Velmora& velmora, bool tuned) : velmora_(velmora), tuned_(tuned) {}
  void UpdateFrame() override {
    if (tuned_) {
      UpdateStarField(velmora_.field);
    } else {
      baseline::UpdateStarField(velmora_.field);
    }
  }

 private:
  Velmora& velmora_;
  bool tuned_;
};

struct Turn {
  double meanStars = 0;
  int32_t lastStars = 0;
  double passesPerSecond = 0;
  double share = 0;  // processor time over wall time, in per cent
};

Turn MeasureTurn(Shell& shell, Velmora& velmora, bool tuned, const Options& options) {
  using Clock = std::chrono::steady_clock;
  // The frame before tuning draws from the C library's rand(), seeded where the set-up seeded it.
  if (!tuned) std::srand(static_cast<unsigned>(std::time(nullptr)));
  if (!velmora.StartAnimation()) return {};
  PrepareFramePacing(shell.pacing, shell.settings);
  ProbeFrame frame(velmora, tuned);
  const auto pass = [&] { RunPacedFrame(shell.pacing, shell.timerRequest, shell.settings, frame); };
  const Clock::time_point settled = Clock::now() + std::chrono::seconds(options.settleSeconds);
  while (Clock::now() < settled) pass();

  const std::clock_t cpuStart = std::clock();
  const Clock::time_point start = Clock::now();
  double starSum = 0;
  int64_t passes = 0;
  while (Clock::now() - start < std::chrono::seconds(options.measuredSeconds)) {
    pass();
    starSum += shell.pacing.starCount;
    ++passes;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  velmora.StopAnimation();
  return {passes > 0 ? starSum / static_cast<double>(passes) : 0.0, shell.pacing.starCount,
          static_cast<double>(passes) / wall, 100.0 * cpu / wall};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintSummary(const char* name, const std::vector<Turn>& turns) {
  std::vector<double> stars;
  std::vector<double> shares;
  for (const Turn& turn : turns) {
    stars.push_back(turn.meanStars);
    shares.push_back(turn.share);
  }
  if (stars.empty()) return;
  std::printf("%-8s starCount median %.0f (%.0f to %.0f), processor share median %.1f%%\n", name,
              Median(stars), *std::min_element(stars.begin(), stars.end()),
              *std::max_element(stars.begin(), stars.end()), Median(shares));
}

}  // namespace

int ProgramEntry() {
  Options options;
  if (!ReadOptions(options)) {
    std::fprintf(stderr,
                 "pacing probe: PROBE_ROUNDS and PROBE_SECONDS must be above 0, PROBE_SETTLE 0 or "
                 "more, PROBE_CPU_USAGE 1 to 100, PROBE_ONLY tuned or baseline\n");
    return 2;
  }
  Shell shell(kVelmoraIdentity);
  shell.settings.MAX_OBJECTS = kMaxObjects;
  shell.settings.CPU_USAGE = static_cast<uint8_t>(options.cpuUsage);
  Velmora velmora(shell);
  if (!CheckServices(shell)) {
    std::fprintf(stderr, "pacing probe: the services cannot be had\n");
    ReleaseServices(shell);
    return 1;
  }
  std::vector<Turn> tuned;
  std::vector<Turn> before;
  for (int round = 0; round < options.rounds; ++round) {
    for (const bool isTuned : {false, true}) {
      if (!options.only.empty() && isTuned != (options.only == "tuned")) continue;
      const Turn turn = MeasureTurn(shell, velmora, isTuned, options);
      if (turn.passesPerSecond == 0) {
        std::fprintf(stderr, "pacing probe: no Workbench screen\n");
        ReleaseServices(shell);
        return 1;
      }
      std::printf(
          "round %d %-8s starCount mean %.0f, last %d; %.1f passes a second; "
          "processor share %.1f%%\n",
          round + 1, isTuned ? "tuned" : "baseline", turn.meanStars, turn.lastStars,
          turn.passesPerSecond, turn.share);
      std::fflush(stdout);
      (isTuned ? tuned : before).push_back(turn);
    }
  }
  std::printf("screen %d x %d, MAX_OBJECTS %d, FRAMES %d, CPU_USAGE %d%%\n", velmora.surface.width,
              velmora.surface.height, kMaxObjects, shell.settings.FRAMES, shell.settings.CPU_USAGE);
  PrintSummary("baseline", before);
  PrintSummary("tuned", tuned);
  if (!before.empty() && !tuned.empty()) {
    std::vector<double> a, b, perShareA, perShareB;
    for (const Turn& t : before) {
      a.push_back(t.meanStars);
      perShareA.push_back(t.meanStars / t.share);
    }
    for (const Turn& t : tuned) {
      b.push_back(t.meanStars);
      perShareB.push_back(t.meanStars / t.share);
    }
    std::printf("sustained stars, tuned over baseline: %.2f\n", Median(b) / Median(a));
    // The pacing lets a turn rest anywhere in its dead band, below the budget or above it: the
    // stars a processor share sustains is the figure that band does not move.
    std::printf("stars per processor share, tuned over baseline: %.2f\n",
                Median(perShareB) / Median(perShareA));
  }
  ReleaseServices(shell);
  return 0;
}

ProgramAbout AboutProgram() {
  return {"$VER: pacing_probe 1.0 (1.1.2024) by the Velmora team",
          "How many stars Velmora's frame pacing sustains, tuned and before tuning."};
}
