// Copies of the walks as they were before tuning; see baseline_walks.h. Only the namespaces, the
// calls between the copies and the switch of the draws to rand() differ from the code they were
// taken from.
#include "tests/support/baseline_walks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/graphics.h"
#include "platform/layers.h"
#include "starfield/frame_update.h"
#include "starfield/star_spawn.h"

namespace baseline {

// The draws as the code before tuning took them.
namespace {

// Where the program's own generator would draw, the C library's rand() draws instead, lock and
// all, for as long as the frame or step lasts. Scripted draws pass through.
class DrawsBeforeTuning {
 public:
  explicit DrawsBeforeTuning(RandomDraws& draws) : draws_(draws), own_(draws.draw == nullptr) {
    if (own_) draws_.draw = &LibraryRand;
  }
  ~DrawsBeforeTuning() {
    if (own_) draws_.draw = nullptr;
  }
  DrawsBeforeTuning(const DrawsBeforeTuning&) = delete;
  DrawsBeforeTuning& operator=(const DrawsBeforeTuning&) = delete;

 private:
  RandomDraws& draws_;
  bool own_;
};

}  // namespace

int32_t LibraryRand(void*) {
  return static_cast<int32_t>(std::rand());
}

// Saved segments.
namespace {

// The longest major axis whose walk fits 16 bits: the error terms reach 2 x major.
constexpr int64_t kMaxMajor = 16383;

// What one segment operation locks: nothing with DONOTLOCK on.
Layer_Info* SegmentLayer(const SegmentCanvas& canvas) {
  return canvas.doNotLock ? nullptr : canvas.surface->layerInfo;
}

// Saves the A pen and draw mode, sets JAM1 and the background pen, and restores both on scope
// exit, before the lock is released.
class PenState {
 public:
  PenState(RastPort* rp, int16_t backgroundPen)
      : rp_(rp), aPen_(GetAPen(rp)), drawMode_(GetDrMd(rp)) {
    SetDrMd(rp, JAM1);
    SetAPen(rp, static_cast<uint32_t>(backgroundPen));
  }
  ~PenState() {
    SetAPen(rp_, aPen_);
    SetDrMd(rp_, drawMode_);
  }
  PenState(const PenState&) = delete;
  PenState& operator=(const PenState&) = delete;

 private:
  RastPort* rp_;
  uint32_t aPen_;
  uint32_t drawMode_;
};

// One walk over a segment's points.
struct Walk {
  int32_t x;
  int32_t y;
  int16_t e;

  explicit Walk(const SavedSegment& segment)
      : x(segment.startX), y(segment.startY), e(segment.error) {}

  void Step(const SavedSegment& segment) {
    x += segment.stepX;
    y += segment.stepY;
    if (e < 0) {
      e = static_cast<int16_t>(e + segment.errorStep);
    } else {
      e = static_cast<int16_t>(e + segment.errorDiagStep);
      x += segment.diagX;
      y += segment.diagY;
    }
  }
};

// With the A pen at the background pen: gives back every point that still shows its pen.
void ErasePass(const ScreenSurface& surface, const SavedSegment& segment) {
  RastPort* rp = surface.rastPort;
  Walk walk(segment);
  for (int32_t j = 0; j < segment.count; ++j, walk.Step(segment)) {
    const int16_t written = segment.savedPens[j];
    if (written == -1) continue;
    const auto x = static_cast<int16_t>(surface.left + walk.x);
    const auto y = static_cast<int16_t>(surface.top + walk.y);
    if (ReadPixel(rp, x, y) == written) WritePixel(rp, x, y);
  }
}

// The walk of the line from (x1, y1) to (x2, y2) in the segment's step fields; false, with
// nothing set, when the line is too long for a 16-bit walk.
bool SetUpLine(SavedSegment& segment, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               int16_t& count) {
  const int64_t wideDx = static_cast<int64_t>(x2) - x1;
  const int64_t wideDy = static_cast<int64_t>(y2) - y1;
  if (std::llabs(wideDx) > kMaxMajor || std::llabs(wideDy) > kMaxMajor) return false;

  const auto dx = static_cast<int16_t>(wideDx);
  const auto dy = static_cast<int16_t>(wideDy);
  const int16_t xDirection = dx < 0 ? -1 : 1;
  const int16_t yDirection = dy < 0 ? -1 : 1;
  const int16_t adx = static_cast<int16_t>(dx < 0 ? -dx : dx);
  const int16_t ady = static_cast<int16_t>(dy < 0 ? -dy : dy);

  const bool xMajor = adx >= ady;
  const int16_t major = xMajor ? adx : ady;
  const int16_t minor = xMajor ? ady : adx;
  count = static_cast<int16_t>(major + 1);
  segment.stepX = xMajor ? xDirection : 0;
  segment.stepY = xMajor ? 0 : yDirection;
  segment.diagX = xMajor ? 0 : xDirection;
  segment.diagY = xMajor ? yDirection : 0;
  segment.error = static_cast<int16_t>(2 * minor - major);
  segment.errorStep = static_cast<int16_t>(2 * minor);
  segment.errorDiagStep = static_cast<int16_t>(2 * minor - 2 * major);
  return true;
}

void FreeArray(const SegmentCanvas& canvas, SavedSegment& segment) {
  if (segment.capacity > 0) {
    FreePooled(canvas.pool, segment.savedPens,
               static_cast<uint32_t>(segment.capacity) * sizeof(int16_t));
  }
  segment.savedPens = nullptr;
  segment.capacity = 0;
}

// Makes room for count entries, reusing an array that is long enough.
bool EnsureCapacity(const SegmentCanvas& canvas, SavedSegment& segment, int16_t count) {
  if (count <= segment.capacity) return true;
  FreeArray(canvas, segment);
  void* memory = AllocPooled(canvas.pool, static_cast<uint32_t>(count) * sizeof(int16_t));
  if (memory == nullptr) return false;
  segment.savedPens = static_cast<int16_t*>(memory);
  segment.capacity = count;
  return true;
}

// Draws the segment's walk over background pixels inside the drawing area, remembering each pen.
void DrawPass(const ScreenSurface& surface, SavedSegment& segment, const int32_t* ramp,
              int32_t rampCount) {
  RastPort* rp = surface.rastPort;
  Walk walk(segment);
  for (int32_t j = 0; j < segment.count; ++j, walk.Step(segment)) {
    int16_t written = -1;
    if (walk.x >= 0 && walk.x < surface.width && walk.y >= 0 && walk.y < surface.height) {
      const auto x = static_cast<int16_t>(surface.left + walk.x);
      const auto y = static_cast<int16_t>(surface.top + walk.y);
      const int32_t pen = ramp[static_cast<int64_t>(j) * rampCount / segment.count];
      // A ramp cell without a pen draws nothing.
      if (pen >= 0 && ReadPixel(rp, x, y) == surface.backgroundPen) {
        written = static_cast<int16_t>(pen);
        SetAPen(rp, static_cast<uint32_t>(pen));
        WritePixel(rp, x, y);
      }
    }
    segment.savedPens[j] = written;
  }
}

}  // namespace

void DrawSegment(SegmentCanvas& canvas, SavedSegment* segment, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2, const int32_t* ramp, int32_t rampCount) {
  const ScreenSurface& surface = *canvas.surface;
  const LayerInfoLock guard(SegmentLayer(canvas));
  PenState penState(surface.rastPort, surface.backgroundPen);
  ErasePass(surface, *segment);

  // A line that cannot be walked in 16 bits, or whose array cannot be had, is not drawn: the
  // segment stays empty.
  segment->count = 0;
  int16_t count = 0;
  if (!SetUpLine(*segment, x1, y1, x2, y2, count)) return;
  if (!EnsureCapacity(canvas, *segment, count)) return;
  segment->startX = x1;
  segment->startY = y1;
  segment->count = count;
  DrawPass(surface, *segment, ramp, rampCount);
}

void EraseSegment(SegmentCanvas& canvas, SavedSegment* segment) {
  {
    const ScreenSurface& surface = *canvas.surface;
    const LayerInfoLock guard(SegmentLayer(canvas));
    PenState penState(surface.rastPort, surface.backgroundPen);
    ErasePass(surface, *segment);
  }
  FreeArray(canvas, *segment);
  segment->count = 0;
}

// Star spawning.
void SpawnStar(StarField& field, uint32_t i) {
  constexpr int32_t kTrigScale = 215;
  StarRecord& star = field.stars[i];
  RandomDraws& draws = field.draws;
  for (;;) {
    const int32_t a = (draws.Draw() % 360 + 181) % 360;
    const int32_t e = (draws.Draw() % 180 + 271) % 360;
    const int32_t cosE = field.cosTable[e];
    star.x = field.sinTable[a] * cosE + draws.Draw() % field.spawnJitter + 1;
    star.y = field.sinTable[e] * kTrigScale + draws.Draw() % field.spawnJitter + 1;
    star.z = field.cosTable[a] * cosE + draws.Draw() % field.spawnJitter + 1;
    // A star on the depth axis would sit on the centre until it passed the viewer.
    if (star.x == 0 && star.y == 0) continue;
    // Thinning by the cosine of the elevation spreads the directions evenly over the sphere.
    if (cosE <= draws.Draw() % kTrigScale + 1) continue;
    break;
  }
  star.trailX = field.centreX;
  star.trailY = field.centreY;
  star.drawn = 0;
  star.speedClass = draws.Draw() % ::SpeedClassCount(*field.settings) + 2;
}

// The frame update.
namespace {

struct Turn {
  bool on = false;
  double sine = 0.0;
  double cosine = 1.0;
};

struct ViewTurns {
  Turn yaw;
  Turn pitch;
  Turn roll;
};

Turn MakeTurn(double rate) {
  return Turn{rate != 0.0, std::sin(rate), std::cos(rate)};
}

// Both new coordinates from the values before the turn, each truncated towards zero.
void Rotate(int32_t& a, int32_t& b, const Turn& turn) {
  const double oldA = a;
  const double oldB = b;
  a = static_cast<int32_t>(oldA * turn.cosine - oldB * turn.sine);
  b = static_cast<int32_t>(oldB * turn.cosine + oldA * turn.sine);
}

void TurnStar(StarRecord& star, const ViewTurns& turns) {
  if (turns.yaw.on) Rotate(star.x, star.z, turns.yaw);
  if (turns.pitch.on) Rotate(star.y, star.z, turns.pitch);
  if (turns.roll.on) Rotate(star.x, star.y, turns.roll);
}

bool OutsideVolume(const StarRecord& star) {
  return star.z > kVolumeLimit || star.x > kVolumeLimit || star.x < -kVolumeLimit ||
         star.y > kVolumeLimit || star.y < -kVolumeLimit || star.z <= 0;
}

// offset x focalLength / depth + centre. The product is formed in 64 bits: with a focal length
// above 46341 (the narrowest views on large screens) it leaves the 32-bit range. A result
// beyond 32 bits saturates, which keeps it outside the drawing area.
int32_t Project(int32_t offset, int32_t focalLength, int32_t depth, int32_t centre) {
  const int64_t point = int64_t{offset} * focalLength / depth + centre;
  return static_cast<int32_t>(std::clamp<int64_t>(point, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

void LeaveView(StarField& field, uint32_t i) {
  StarRecord& star = field.stars[i];
  if (star.drawn == 1) baseline::EraseSegment(field.canvas, star.segment);
  baseline::SpawnStar(field, i);
}

void AnimateStar(StarField& field, uint32_t i, const ViewTurns* turns) {
  StarRecord& star = field.stars[i];
  const int32_t w = star.speedClass;
  star.x += field.moveDX[w];
  star.y += field.moveDY[w];
  star.z += field.moveDZ[w];
  if (turns != nullptr) TurnStar(star, *turns);
  if (OutsideVolume(star)) {
    LeaveView(field, i);
    return;
  }
  star.headX = Project(star.x, field.focalLength, star.z, field.centreX);
  star.headY = Project(star.y, field.focalLength, star.z, field.centreY);
  const int32_t dz = star.z + field.trailDZ[w];
  if (dz > 0) {
    star.trailX = Project(star.x + field.trailDX[w], field.focalLength, dz, field.centreX);
    star.trailY = Project(star.y + field.trailDY[w], field.focalLength, dz, field.centreY);
  }
  // Column 0 and row 0 never hold a head.
  const ScreenSurface& surface = *field.surface;
  if (star.headX <= 0 || star.headX >= surface.width || star.headY <= 0 ||
      star.headY >= surface.height) {
    LeaveView(field, i);
    return;
  }
  baseline::DrawSegment(field.canvas, star.segment, star.headX, star.headY, star.trailX,
                        star.trailY, field.pens->rampPens[::DepthBand(star.z)], 16);
  star.drawn = 1;
}

}  // namespace

void UpdateStarField(StarField& field) {
  const DrawsBeforeTuning draws(field.draws);
  ViewTurns turns;
  const bool rotate = field.settings->ROTATE != 0;
  if (rotate) {
    ::UpdateRotationRates(field);
    turns =
        ViewTurns{MakeTurn(field.yawSpeed), MakeTurn(field.pitchSpeed), MakeTurn(field.rollSpeed)};
  }
  // Compared as an unsigned count, as the pacing keeps it against MAX_OBJECTS.
  const uint32_t animated = std::min(static_cast<uint32_t>(*field.starCount), field.starTotal);
  for (uint32_t i = 0; i < animated; ++i) AnimateStar(field, i, rotate ? &turns : nullptr);
  // Retired stars: only those that an earlier frame animated can still be drawn.
  for (uint32_t i = animated; i < field.drawnLimit; ++i) {
    if (field.stars[i].drawn == 1) LeaveView(field, i);
  }
  field.drawnLimit = animated;
}

// Guarded pixels.
namespace {

// What a single access locks: nothing inside a batch or with locking off.
Layer_Info* SingleAccessLayer(const GuardedPixels& pixels) {
  return pixels.batchLocked || pixels.doNotLock ? nullptr : pixels.surface->layerInfo;
}

struct Point {
  int16_t x, y;
};

Point RastPortPoint(const ScreenSurface& surface, int16_t x, int16_t y) {
  return {static_cast<int16_t>(surface.left + x), static_cast<int16_t>(surface.top + y)};
}

// Writes one pixel in pen and leaves the rastport's pens and draw mode as they were.
void GuardedWrite(RastPort* rp, Point point, uint32_t pen) {
  const uint32_t aPen = GetAPen(rp);
  const uint32_t bPen = GetBPen(rp);
  const uint32_t drawMode = GetDrMd(rp);
  SetABPenDrMd(rp, pen, bPen, JAM1);
  WritePixel(rp, point.x, point.y);
  SetABPenDrMd(rp, aPen, bPen, drawMode);
}

}  // namespace

void LockSurface(GuardedPixels& pixels) {
  if (pixels.batchLocked || pixels.doNotLock) return;
  LockLayerInfo(pixels.surface->layerInfo);
  pixels.batchLocked = 1;
}

void UnlockSurface(GuardedPixels& pixels) {
  if (!pixels.batchLocked) return;
  UnlockLayerInfo(pixels.surface->layerInfo);
  pixels.batchLocked = 0;
}

int32_t PlotOnBackground(GuardedPixels& pixels, int16_t x, int16_t y, uint8_t force) {
  const int16_t snowPen = pixels.pen->snowPen;
  if (snowPen < 0) return -1;  // no pen to draw with: the flake is blocked everywhere

  const ScreenSurface& surface = *pixels.surface;
  const Point point = RastPortPoint(surface, x, y);
  const LayerInfoLock guard(SingleAccessLayer(pixels));
  const int32_t under = ReadPixel(surface.rastPort, point.x, point.y);
  if (!force && under != surface.backgroundPen) return -1;
  GuardedWrite(surface.rastPort, point, static_cast<uint32_t>(snowPen));
  return under;
}

int32_t RestorePixel(GuardedPixels& pixels, int16_t x, int16_t y, uint8_t pen) {
  const int16_t snowPen = pixels.pen->snowPen;
  if (snowPen < 0) return 0;

  const ScreenSurface& surface = *pixels.surface;
  const Point point = RastPortPoint(surface, x, y);
  const LayerInfoLock guard(SingleAccessLayer(pixels));
  if (ReadPixel(surface.rastPort, point.x, point.y) != snowPen) return 0;
  GuardedWrite(surface.rastPort, point, pen);
  return 1;
}

int32_t IsSnowPixel(GuardedPixels& pixels, int16_t x, int16_t y) {
  const int16_t snowPen = pixels.pen->snowPen;
  if (snowPen < 0) return 0;
  const Point point = RastPortPoint(*pixels.surface, x, y);
  return ReadPixel(pixels.surface->rastPort, point.x, point.y) == snowPen ? 1 : 0;
}

// The snow step.
namespace {

constexpr int32_t kWindChance = 500;
constexpr int32_t kWindSteps = 5;
constexpr int32_t kFlutterBase = 100;

// With a divisor of 0 only 0 counts as a multiple, so such a stuck flake never retries.
bool IsMultiple(int32_t value, int32_t divisor) {
  return divisor == 0 ? value == 0 : value % divisor == 0;
}

// Each rule takes exactly one random number.
int32_t SidewaysStep(const Flake& flake, int32_t wind, int32_t r) {
  if (flake.drift != 0) return (r & 1) ? flake.drift : 0;
  if (wind == 0) return r % 3 - 1;
  const int32_t w = wind < 0 ? -wind : wind;
  const int32_t against = wind < 0 ? 1 : -1;
  return r % w < w - 1 ? against : 0;
}

int32_t Plot(FlakeList& list, int32_t x, int32_t y) {
  return baseline::PlotOnBackground(*list.pixels, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                    list.settings->FORCE != 0 ? 1 : 0);
}

void GiveBackPixel(FlakeList& list, const Flake& flake) {
  baseline::RestorePixel(*list.pixels, static_cast<int16_t>(flake.x), static_cast<int16_t>(flake.y),
                         flake.underPen);
}

// The flake has been plotted at (nx, ny), which showed pen p: it now lives there.
void Settle(FlakeList& list, Flake& flake, int32_t nx, int32_t ny, int32_t p) {
  if (flake.drawn && nx == flake.x && ny == flake.y) {
    // Its own pixel: giving the old pixel back would erase the flake just drawn. The pen it
    // covers changes only when something painted over the flake meanwhile.
    if (p != list.pixels->pen->snowPen) flake.underPen = static_cast<uint8_t>(p);
  } else {
    if (flake.drawn) GiveBackPixel(list, flake);
    flake.underPen = static_cast<uint8_t>(p);
  }
  flake.x = nx;
  flake.y = ny;
  flake.stuckCount = 0;
  flake.drawn = 1;
}

void MoveFlake(FlakeList& list, Flake* flake, int32_t wind) {
  const ToolSettings& settings = *list.settings;
  const int32_t s = flake->stuckCount;

  if (!IsMultiple(s, settings.CHECK_STICK)) {
    flake->stuckCount = s + 1;
    return;
  }

  const int32_t v = list.draws->Draw() % (settings.V_FLUTTER + kFlutterBase);
  const bool flutters = v >= kFlutterBase && s == 0;
  const int32_t ty = flutters ? flake->y : flake->y + 1;
  const int32_t dx = SidewaysStep(*flake, wind, list.draws->Draw());
  const int32_t tx = flake->x + dx;

  if (ty >= list.surface->height || tx < 0 || tx >= list.surface->width) {
    if (flake->drawn) GiveBackPixel(list, *flake);
    RemoveFlake(list, flake);
    return;
  }

  int32_t p = Plot(list, tx, ty);
  if (p != -1) {
    Settle(list, *flake, tx, ty, p);
    flake->drift = dx;
    return;
  }
  if (flutters) return;

  flake->drift = 0;
  p = Plot(list, flake->x, ty);
  if (p != -1) {
    Settle(list, *flake, flake->x, ty, p);
    return;
  }

  if (!flake->drawn) {
    RemoveFlake(list, flake);
    return;
  }
  if (!settings.REMEMBER && !baseline::IsSnowPixel(*list.pixels, static_cast<int16_t>(flake->x),
                                                   static_cast<int16_t>(flake->y))) {
    // Something was drawn over the flake: its pixel is no longer ours to give back.
    RemoveFlake(list, flake);
    return;
  }
  flake->stuckCount = s + 1;
  if (s > settings.MAX_STICK) {
    GiveBackPixel(list, *flake);
    RemoveFlake(list, flake);
  }
}

}  // namespace

void SnowStep(FlakeList& list, int32_t& wind) {
  const ToolSettings& settings = *list.settings;
  const DrawsBeforeTuning drawsBeforeTuning(*list.draws);
  RandomDraws& draws = *list.draws;

  if (draws.Draw() % kWindChance == 0) {
    wind = (draws.Draw() % kWindSteps - 2) * static_cast<int32_t>(settings.WIND);
  }
  if (draws.Draw() % settings.FEW_FLAKES == 0) SpawnFlake(list);

  baseline::LockSurface(*list.pixels);
  for (Flake* flake = list.flakes; flake != nullptr;) {
    Flake* next = flake->next;  // the flake may be removed
    const uint8_t t = flake->tick;
    flake->tick = static_cast<uint8_t>(t + 1);
    if (t > flake->plane) {
      flake->tick = 0;
      MoveFlake(list, flake, wind);
    }
    flake = next;
  }
  baseline::UnlockSurface(*list.pixels);
}

std::vector<int64_t> StarFieldState(const StarField& field, const BitMap& screen) {
  std::vector<int64_t> state(screen.Pixels, screen.Pixels + screen.BytesPerRow * screen.Rows);
  for (uint32_t i = 0; i < field.starTotal; ++i) {
    const StarRecord& s = field.stars[i];
    state.insert(state.end(),
                 {s.x, s.y, s.z, s.headX, s.headY, s.trailX, s.trailY, s.drawn, s.speedClass});
    const SavedSegment& g = *s.segment;
    state.insert(state.end(), {g.startX, g.startY, g.count, g.capacity, g.stepX, g.stepY, g.diagX,
                               g.diagY, g.error, g.errorStep, g.errorDiagStep});
    state.insert(state.end(), g.savedPens, g.savedPens + g.count);
  }
  return state;
}

}  // namespace baseline
