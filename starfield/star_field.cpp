// Set-up and teardown of the star field. Set-up prepares everything a frame needs, so that the
// per-star work of UpdateStarField is integer arithmetic on table entries: the trig tables, the
// projection constants, the per-class trail offsets and displacements, and one empty segment
// per star.
#include "starfield/star_field.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "starfield/star_spawn.h"

namespace {

constexpr uint32_t kPoolPuddleSize = 10000;
constexpr uint32_t kPoolThreshold = 10000;
constexpr int32_t kTrigScale = 215;
// 46340, not 215 x 215: a trail comes out a little shorter than 75 w^2.
constexpr int32_t kClassDivisor = 46340;
constexpr double kRadiansPerDegree = 0.017453292519943295;

void FillTrigTables(StarField& field) {
  for (int32_t i = 0; i < 360; ++i) {
    const auto v = static_cast<int32_t>(215.0 * std::sin(i * kRadiansPerDegree));
    field.sinTable[i] = v;
    field.cosTable[(i + 270) % 360] = v;
  }
}

void FillClassTables(StarField& field, int32_t frames) {
  const int32_t sinH = field.sinTable[field.flightHeading];
  const int32_t cosH = field.cosTable[field.flightHeading];
  const int32_t sinE = field.sinTable[field.flightElevation];
  const int32_t cosE = field.cosTable[field.flightElevation];
  for (int32_t w = 1; w < kClassTableSize; ++w) {
    const int32_t b = -75 * w * w;
    field.trailDX[w] = (b * sinH * cosE) / kClassDivisor;
    field.trailDY[w] = (b * sinE) / kTrigScale;
    field.trailDZ[w] = (b * cosH * cosE) / kClassDivisor;
    field.moveDX[w] = (field.trailDX[w] * 40) / (frames * w);
    field.moveDY[w] = (field.trailDY[w] * 40) / (frames * w);
    field.moveDZ[w] = (field.trailDZ[w] * 40) / (frames * w);
  }
}

// The records' byte size, or 0 when it does not fit the 32-bit size AllocMem takes.
uint32_t StarsByteSize(uint32_t count) {
  const uint64_t size = uint64_t{count} * sizeof(StarRecord);
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

// Gives back what a set-up that could not finish had made, leaving a field without stars.
void AbandonStarField(StarField& field, uint32_t byteSize) {
  if (field.stars != nullptr) FreeMem(field.stars, byteSize);
  if (field.starPool != nullptr) DeletePool(field.starPool);
  field.stars = nullptr;
  field.starPool = nullptr;
  field.starTotal = 0;
  field.canvas.pool = nullptr;
}

// One empty segment per star, each star placed, the first generation spread over every depth.
bool PlaceFirstGeneration(StarField& field, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    void* memory = AllocPooled(field.starPool, sizeof(SavedSegment));
    if (memory == nullptr) return false;
    StarRecord& star = *new (&field.stars[i]) StarRecord{};
    star.segment = new (memory) SavedSegment{};
    SpawnStar(field, i);
    star.z = field.draws.Draw() % kVolumeLimit + 1;
  }
  return true;
}

}  // namespace

int32_t FieldFrames(const ToolSettings& settings) {
  return std::clamp<int32_t>(settings.FRAMES, 1, 200);
}

int32_t FieldZoom(const ToolSettings& settings) {
  return std::clamp<int32_t>(settings.ZOOM, 1, 89);
}

void SetUpStarField(StarField& field) {
  const ToolSettings& settings = *field.settings;
  field.rollSpeed = field.yawSpeed = field.pitchSpeed = 0.0;
  field.rollChange = field.yawChange = field.pitchChange = 0.0;
  field.draws.SeedFromCalendarTime();

  field.stars = nullptr;
  field.starTotal = 0;
  field.drawnLimit = 0;
  field.starPool = CreatePool(MEMF_ANY, kPoolPuddleSize, kPoolThreshold);
  field.canvas = SegmentCanvas{field.surface, field.starPool, settings.DONOTLOCK};

  FillTrigTables(field);
  field.centreX = field.surface->width / 2;
  field.centreY = field.surface->height / 2;
  const int32_t zoom = FieldZoom(settings);
  field.focalLength =
      (std::max(field.centreX, field.centreY) * field.cosTable[zoom]) / field.sinTable[zoom];
  FillClassTables(field, FieldFrames(settings));
  field.spawnJitter = kSpawnJitter;

  const auto count = static_cast<uint32_t>(settings.MAX_OBJECTS);
  const uint32_t byteSize = StarsByteSize(count);
  if (field.starPool == nullptr || count == 0 || byteSize == 0) {
    AbandonStarField(field, byteSize);
    return;
  }
  field.stars = static_cast<StarRecord*>(AllocMem(byteSize, MEMF_ANY));
  if (field.stars == nullptr || !PlaceFirstGeneration(field, count)) {
    AbandonStarField(field, byteSize);
    return;
  }
  field.starTotal = count;
}

void TearDownStarField(StarField& field) {
  for (uint32_t i = 0; i < field.starTotal; ++i) {
    EraseSegment(field.canvas, field.stars[i].segment);
  }
  if (field.stars != nullptr) FreeMem(field.stars, StarsByteSize(field.starTotal));
  if (field.starPool != nullptr) DeletePool(field.starPool);
  field.stars = nullptr;
  field.starTotal = 0;
  field.drawnLimit = 0;
  field.starPool = nullptr;
  field.canvas.pool = nullptr;
}
