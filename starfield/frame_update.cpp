// The frame update. Sines and cosines of the three rotation rates are taken once per frame; the
// per-star work is table look-ups, one multiplication and one division per projected
// coordinate, and the turn in double precision only while ROTATE is on and a rate is not 0.
#include "starfield/frame_update.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "starfield/star_spawn.h"
#include "surface/prefetch.h"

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

// The integer quotient of product by a positive divisor, truncated towards zero. Below 2^53
// in magnitude the product and its quotient in double precision are exact to within half a
// unit in the last place of the quotient, less than its distance 1 / divisor to the next
// integer, so truncating that quotient gives the integer one: at a fraction of what a 64-bit
// integer division costs, four times for every star drawn.
int64_t Quotient(int64_t product, int32_t divisor) {
  constexpr int64_t kExactBelow = int64_t{1} << 53;
  if (product >= kExactBelow || product <= -kExactBelow) return product / divisor;
  return static_cast<int64_t>(static_cast<double>(product) / divisor);
}

// offset x focalLength / depth + centre. The product is formed in 64 bits: with a focal length
// above 46341 (the narrowest views on large screens) it leaves the 32-bit range. A result
// beyond 32 bits saturates, which keeps it outside the drawing area.
int32_t Project(int32_t offset, int32_t focalLength, int32_t depth, int32_t centre) {
  const int64_t point = Quotient(int64_t{offset} * focalLength, depth) + centre;
  return static_cast<int32_t>(std::clamp<int64_t>(point, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// A frame waits on memory: each star's segment record, its pen array and its pixels lie apart
// from its record. Asking for them some stars ahead lets those waits overlap the work on the
// stars in between: first the segment record, and once that has had time to arrive, the pen
// array and the pixels of the line that the record holds.
constexpr uint32_t kSegmentLead = 12;
constexpr uint32_t kPenLead = 6;

[[gnu::always_inline]] inline void PrefetchAhead(const StarField& field, uint32_t i,
                                                 uint32_t animated) {
  if (i + kSegmentLead < animated) Prefetch(field.stars[i + kSegmentLead].segment);
  if (i + kPenLead < animated) PrefetchSegment(field.canvas, field.stars[i + kPenLead].segment);
}

void LeaveView(StarField& field, uint32_t i) {
  StarRecord& star = field.stars[i];
  if (star.drawn == 1) EraseSegment(field.canvas, star.segment);
  SpawnStar(field, i);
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
  DrawSegment(field.canvas, star.segment, star.headX, star.headY, star.trailX, star.trailY,
              field.pens->rampPens[DepthBand(star.z)], 16);
  star.drawn = 1;
}

}  // namespace

void UpdateRotationRates(StarField& field) {
  const int32_t frames = FieldFrames(*field.settings);
  field.rotationTick = (field.rotationTick + 1) % frames;
  if (field.rotationTick == 0) {
    const double rollScale = static_cast<double>(frames * frames * 10);
    const double pitchYawScale = static_cast<double>(frames * frames * 25);
    field.rollChange = static_cast<double>(field.draws.Draw() % 5 - 1) / rollScale;
    field.yawChange = static_cast<double>(field.draws.Draw() % 5 - 1) / pitchYawScale;
    field.pitchChange = static_cast<double>(field.draws.Draw() % 5 - 1) / pitchYawScale;
  }
  const double rollLimit = 0.4 / frames;
  const double turnLimit = 0.1 / frames;
  field.rollSpeed = std::min(std::max(field.rollSpeed + field.rollChange, -rollLimit), rollLimit);
  field.yawSpeed = std::min(std::max(field.yawSpeed + field.yawChange, -turnLimit), turnLimit);
  field.pitchSpeed =
      std::min(std::max(field.pitchSpeed + field.pitchChange, -turnLimit), turnLimit);
}

void UpdateStarField(StarField& field) {
  ViewTurns turns;
  const bool rotate = field.settings->ROTATE != 0;
  if (rotate) {
    UpdateRotationRates(field);
    turns =
        ViewTurns{MakeTurn(field.yawSpeed), MakeTurn(field.pitchSpeed), MakeTurn(field.rollSpeed)};
  }
  // Compared as an unsigned count, as the pacing keeps it against MAX_OBJECTS.
  const uint32_t animated = std::min(static_cast<uint32_t>(*field.starCount), field.starTotal);
  for (uint32_t i = 0; i < animated; ++i) {
    PrefetchAhead(field, i, animated);
    AnimateStar(field, i, rotate ? &turns : nullptr);
  }
  // Retired stars: only those that an earlier frame animated can still be drawn.
  for (uint32_t i = animated; i < field.drawnLimit; ++i) {
    if (field.stars[i].drawn == 1) LeaveView(field, i);
  }
  field.drawnLimit = animated;
}
