// DrawSegment and EraseSegment against the plain walks they were tuned from
// (tests/support/baseline_walks.h): the same random script of lines, erases and screen changes
// runs once through each on a fresh machine, and after every step the screen, the segments'
// fields and saved pens, the lock counts and the rastport's pens must be alike. The lines come
// from anywhere around the drawing area, so they start, end, enter and leave off it; some are too
// long for a 16-bit walk; the ramps have cells without a pen; windows cover points between steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/exec.h"
#include "platform/graphics.h"
#include "surface/saved_segment.h"
#include "surface_fixture.h"
#include "tests/support/baseline_walks.h"
#include "tests/support/fixed_draws.h"
#include "tests/support/same_runs.h"

namespace {

constexpr int kSegments = 6;
constexpr int kSteps = 800;
constexpr uint8_t kWindowPen = 7;

// How the drawing area lies on the screen's bitmap. The real area lies inside it; the others are
// set by hand to show that no point off the bitmap is read or written.
struct Geometry {
  const char* name;
  int32_t left, top, width, height;  // relative to the area taken from the screen
};

struct Walks {
  void (*draw)(SegmentCanvas&, SavedSegment*, int32_t, int32_t, int32_t, int32_t, const int32_t*,
               int32_t);
  void (*erase)(SegmentCanvas&, SavedSegment*);
};
constexpr Walks kTuned = {&DrawSegment, &EraseSegment};
constexpr Walks kBaseline = {&baseline::DrawSegment, &baseline::EraseSegment};

// Everything a step leaves that the two walks must agree on.
std::vector<int64_t> Snapshot(AttachedScreen& screen, const SavedSegment* segments) {
  std::vector<int64_t> state;
  const BitMap& bitmap = *screen.surface.rastPort->BitMap;
  state.insert(state.end(), bitmap.Pixels, bitmap.Pixels + bitmap.BytesPerRow * bitmap.Rows);
  for (int i = 0; i < kSegments; ++i) {
    const SavedSegment& s = segments[i];
    state.insert(state.end(), {s.startX, s.startY, s.count, s.capacity, s.stepX, s.stepY, s.diagX,
                               s.diagY, s.error, s.errorStep, s.errorDiagStep});
    state.insert(state.end(), s.savedPens, s.savedPens + s.count);
  }
  const host::MachineHeader& header = screen.machine.header();
  RastPort* rp = screen.surface.rastPort;
  state.insert(state.end(), {header.counters.layerLocks.load(), header.counters.layerUnlocks.load(),
                             GetAPen(rp), GetBPen(rp), GetDrMd(rp)});
  return state;
}

// Runs the script of seed through one pair of walks; the state after every step.
RunSnapshots RunScript(const Walks& walks, const Geometry& geometry, bool doNotLock,
                       unsigned seed) {
  AttachedScreen screen({48, 43, 8, 10, true});  // a 48 x 32 drawing area below the bar
  screen.Attach(0);
  ScreenSurface& surface = screen.surface;
  surface.left += geometry.left;
  surface.top += geometry.top;
  surface.width += geometry.width;
  surface.height += geometry.height;
  SetABPenDrMd(surface.rastPort, 9, 4, JAM2);

  std::mt19937 random(seed);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int i = 0; i < 60; ++i) {  // window pixels the lines must leave alone
    screen.machine.Fill(pick(0, 47), pick(11, 42), pick(1, 6), pick(1, 3), kWindowPen);
  }

  MemPool* pool = CreatePool(0, 10000, 10000);
  SegmentCanvas canvas{&surface, pool, static_cast<uint16_t>(doNotLock ? 1 : 0)};
  SavedSegment segments[kSegments] = {};
  int32_t ramp[40];
  RunSnapshots states;
  for (int step = 0; step < kSteps; ++step) {
    SavedSegment* segment = &segments[pick(0, kSegments - 1)];
    const int action = pick(0, 99);
    if (action < 8) {
      walks.erase(canvas, segment);
    } else if (action < 16) {
      // A window moved over a point, or the desktop gave one back.
      screen.machine.Cover(pick(0, 47), pick(0, 42), static_cast<uint8_t>(pick(0, 1) * kWindowPen));
    } else {
      for (int32_t& pen : ramp) pen = pick(0, 9) == 0 ? -1 : pick(20, 40);
      const bool tooLong = pick(0, 49) == 0;
      const int reach = tooLong ? 20000 : pick(0, 2) == 0 ? 90 : 30;
      const int32_t x1 = pick(-20, 67);
      const int32_t y1 = pick(-20, 51);
      walks.draw(canvas, segment, x1, y1, x1 + pick(-reach, reach), y1 + pick(-reach, reach), ramp,
                 pick(0, 4) == 0 ? pick(1, 40) : 16);
    }
    states.push_back(Snapshot(screen, segments));
  }
  for (SavedSegment& segment : segments) walks.erase(canvas, &segment);
  states.push_back(Snapshot(screen, segments));
  DeletePool(pool);
  return states;
}

TEST(SavedSegmentModelTest, TunedWalksDoWhatThePlainWalksDid) {
  const Geometry geometries[] = {
      {"the area taken from the screen", 0, 0, 0, 0},
      {"an area reaching past the bitmap's right and bottom edges", 3, 2, 10, 8},
      {"an area starting left of and above the bitmap", -7, -15, 0, 0},
  };
  for (const Geometry& geometry : geometries) {
    for (const bool doNotLock : {false, true}) {
      for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message()
                     << geometry.name << ", DONOTLOCK " << doNotLock << ", seed " << seed);
        const auto expected = RunScript(kBaseline, geometry, doNotLock, seed);
        ExpectSameRuns(RunScript(kTuned, geometry, doNotLock, seed), expected);
      }
    }
  }
}

}  // namespace
