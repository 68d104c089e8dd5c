// The cost of one animated star in a frame: UpdateStarField on a private 1920 x 1080 machine with
// 100,000 stars, beside a baseline that does the same arithmetic and line walk into a plain byte
// array (no rastport, no layer-info lock, no pool, no pen bookkeeping beyond a vector). Both
// take the same fixed sequence of draws. The figure to read is the ratio printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/host/test_machine.h"
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "starfield/frame_update.h"
#include "starfield/star_spawn.h"
#include "starfield/velmora.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int32_t kStars = 100000;
constexpr int kWarmUpFrames = 100;  // past the first generation's burst of departures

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

// A segment as the baseline keeps it: the same walk parameters, the pens in a vector.
struct PlainSegment {
  int32_t startX = 0, startY = 0;
  int16_t count = 0, stepX = 0, stepY = 0, diagX = 0, diagY = 0;
  int16_t error = 0, errorStep = 0, errorDiagStep = 0;
  std::vector<int16_t> pens;
};

// The star field's update with the screen replaced by a byte array.
class PlainField {
 public:
  PlainField(const StarField& tables, const int32_t (*ramp)[16], int width, int height)
      : field_(tables),
        ramp_(ramp),
        width_(width),
        height_(height),
        pixels_(static_cast<size_t>(width) * height, 0),
        records_(tables.starTotal),
        segments_(tables.starTotal) {
    std::copy(tables.stars, tables.stars + tables.starTotal, records_.begin());
    field_.stars = records_.data();
    field_.draws = draws_.Source();
  }

  void Frame() {
    for (uint32_t i = 0; i < field_.starTotal; ++i) Animate(i);
  }

 private:
  static int32_t Project(int32_t offset, int32_t focal, int32_t depth, int32_t centre) {
    const int64_t point = int64_t{offset} * focal / depth + centre;
    return static_cast<int32_t>(std::clamp<int64_t>(point, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  }

  template <typename Visit>
  static void Walk(const PlainSegment& s, Visit visit) {
    int32_t x = s.startX, y = s.startY;
    int16_t e = s.error;
    for (int16_t j = 0; j < s.count; ++j) {
      visit(j, x, y);
      x += s.stepX;
      y += s.stepY;
      if (e < 0) {
        e = static_cast<int16_t>(e + s.errorStep);
      } else {
        e = static_cast<int16_t>(e + s.errorDiagStep);
        x += s.diagX;
        y += s.diagY;
      }
    }
  }

  void Erase(PlainSegment& s) {
    Walk(s, [&](int16_t j, int32_t x, int32_t y) {
      if (s.pens[j] == -1) return;
      uint8_t& pixel = pixels_[static_cast<size_t>(y) * width_ + x];
      if (pixel == s.pens[j]) pixel = 0;
    });
  }

  void Draw(PlainSegment& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const int32_t* ramp) {
    Erase(s);
    s.count = 0;
    // As DrawSegment: a line too long for a 16-bit walk is not drawn.
    if (std::abs(int64_t{x2} - x1) > 16383 || std::abs(int64_t{y2} - y1) > 16383) return;
    const auto dx = static_cast<int16_t>(x2 - x1), dy = static_cast<int16_t>(y2 - y1);
    const int16_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int16_t adx = static_cast<int16_t>(std::abs(dx)),
                  ady = static_cast<int16_t>(std::abs(dy));
    if (adx >= ady) {
      s.count = static_cast<int16_t>(adx + 1);
      s.stepX = sx, s.stepY = 0, s.diagX = 0, s.diagY = sy;
      s.error = static_cast<int16_t>(2 * ady - adx);
      s.errorStep = static_cast<int16_t>(2 * ady);
      s.errorDiagStep = static_cast<int16_t>(2 * ady - 2 * adx);
    } else {
      s.count = static_cast<int16_t>(ady + 1);
      s.stepX = 0, s.stepY = sy, s.diagX = sx, s.diagY = 0;
      s.error = static_cast<int16_t>(2 * adx - ady);
      s.errorStep = static_cast<int16_t>(2 * adx);
      s.errorDiagStep = static_cast<int16_t>(2 * adx - 2 * ady);
    }
    if (s.pens.size() < static_cast<size_t>(s.count)) s.pens.resize(s.count);
    s.startX = x1;
    s.startY = y1;
    Walk(s, [&](int16_t j, int32_t x, int32_t y) {
      s.pens[j] = -1;
      if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
      uint8_t& pixel = pixels_[static_cast<size_t>(y) * width_ + x];
      if (pixel != 0) return;
      const int32_t pen = ramp[j * 16 / s.count];
      s.pens[j] = static_cast<int16_t>(pen);
      pixel = static_cast<uint8_t>(pen);
    });
  }

  void Leave(uint32_t i) {
    if (records_[i].drawn == 1) {
      Erase(segments_[i]);
      segments_[i].count = 0;
    }
    SpawnStar(field_, i);
  }

  void Animate(uint32_t i) {
    StarRecord& star = records_[i];
    const int32_t w = star.speedClass;
    star.x += field_.moveDX[w];
    star.y += field_.moveDY[w];
    star.z += field_.moveDZ[w];
    if (star.z > kVolumeLimit || std::abs(star.x) > kVolumeLimit ||
        std::abs(star.y) > kVolumeLimit || star.z <= 0) {
      return Leave(i);
    }
    star.headX = Project(star.x, field_.focalLength, star.z, field_.centreX);
    star.headY = Project(star.y, field_.focalLength, star.z, field_.centreY);
    const int32_t dz = star.z + field_.trailDZ[w];
    if (dz > 0) {
      star.trailX = Project(star.x + field_.trailDX[w], field_.focalLength, dz, field_.centreX);
      star.trailY = Project(star.y + field_.trailDY[w], field_.focalLength, dz, field_.centreY);
    }
    if (star.headX <= 0 || star.headX >= width_ || star.headY <= 0 || star.headY >= height_) {
      return Leave(i);
    }
    Draw(segments_[i], star.headX, star.headY, star.trailX, star.trailY, ramp_[DepthBand(star.z)]);
    star.drawn = 1;
  }

  StarField field_;
  FixedDraws draws_;
  const int32_t (*ramp_)[16];
  int width_, height_;
  std::vector<uint8_t> pixels_;
  std::vector<StarRecord> records_;
  std::vector<PlainSegment> segments_;
};

// Velmora switched on over a private machine, with every star animated.
struct VelmoraOnMachine {
  VelmoraOnMachine()
      : machine({kScreenWidth, kScreenHeight, 8, 10, true}), shell(kVelmoraIdentity) {
    machine.OpenLibraries();
    shell.settings.MAX_OBJECTS = kStars;
    shell.pacing.starCount = kStars;
    velmora.field.draws = draws.Source();
    if (!velmora.StartAnimation()) std::abort();
  }
  ~VelmoraOnMachine() { velmora.StopAnimation(); }

  host::TestMachine machine;
  Shell shell;
  FixedDraws draws;
  Velmora velmora{shell};
};

void BM_UpdateStarField(benchmark::State& state) {
  VelmoraOnMachine on;
  for (int frame = 0; frame < kWarmUpFrames; ++frame) on.velmora.UpdateFrame();
  for (auto _ : state) on.velmora.UpdateFrame();
  state.SetItemsProcessed(state.iterations() * kStars);
}

void BM_PlainArrayBaseline(benchmark::State& state) {
  VelmoraOnMachine on;  // only for the tables, the first generation and the ramp
  const StarField& field = on.velmora.field;
  PlainField plain(field, on.velmora.pens.rampPens, field.surface->width, field.surface->height);
  for (int frame = 0; frame < kWarmUpFrames; ++frame) plain.Frame();
  for (auto _ : state) plain.Frame();
  state.SetItemsProcessed(state.iterations() * kStars);
}

// A fixed number of frames, so that each side sets up and warms up once.
constexpr int kTimedFrames = 100;
BENCHMARK(BM_PlainArrayBaseline)->Unit(benchmark::kMillisecond)->Iterations(kTimedFrames);
BENCHMARK(BM_UpdateStarField)->Unit(benchmark::kMillisecond)->Iterations(kTimedFrames);

// Prints the runs as usual, then the processor time per star as a ratio to the baseline's
// (processor time, since the machine may be shared).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      perIteration_[name.substr(0, name.find('/'))] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto baseline = perIteration_.find("BM_PlainArrayBaseline");
    const auto update = perIteration_.find("BM_UpdateStarField");
    if (baseline == perIteration_.end() || update == perIteration_.end()) return;
    std::printf("UpdateStarField per animated star: %.2f x the plain-array baseline\n",
                update->second / baseline->second);
  }

 private:
  std::map<std::string, double> perIteration_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
