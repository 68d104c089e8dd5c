// The draws of one placement are taken in a fixed order (azimuth, elevation, x, y, z, the
// elevation acceptance, the speed class), so that a scripted sequence of draws places a star
// exactly where expected.
#include "starfield/star_spawn.h"

namespace {

constexpr int32_t kTrigScale = 215;

// A placement's remainders by the jitter and by the class count, each by a constant where the
// set-up and WARP give one: the compiler then multiplies instead of dividing. Half the stars
// of a frame are placed anew, and a division costs more than a placement's look-ups.
[[gnu::always_inline]] inline int32_t JitterRemainder(int32_t draw, int32_t jitter) {
  return jitter == kSpawnJitter ? draw % kSpawnJitter : draw % jitter;
}

[[gnu::always_inline]] inline int32_t ClassRemainder(int32_t draw, int32_t classCount) {
  switch (classCount) {
    case 1:
      return draw % 1;
    case 2:
      return draw % 2;
    case 3:
      return draw % 3;
    case 4:
      return draw % 4;
    case 5:
      return draw % 5;
    case 6:
      return draw % 6;
    case 7:
      return draw % 7;
    case 8:
      return draw % 8;
    case 9:
      return draw % 9;
    default:
      return draw % classCount;
  }
}

// v % 360 for v from -359 to 540, what a remainder by 360 or 180 plus 181 or 271 can be (a
// scripted draw may be negative): a comparison, where the remainder is a multiplication and more.
[[gnu::always_inline]] inline int32_t Degrees(int32_t v) {
  return v >= 360 ? v - 360 : v;
}

}  // namespace

int32_t SpeedClassCount(const ToolSettings& settings) {
  return settings.WARP == 0 ? 1 : settings.WARP;
}

namespace {

// One placement, its draws from draw(). Templated on where the draws come from, so that the
// program's own generator is stepped in place, its state kept in registers over the seven draws
// or more, rather than asked through the hook for scripted draws at each one.
template <typename Draw>
void PlaceStar(StarField& field, StarRecord& star, Draw draw) {
  // Copies: the stores into the star could otherwise alias them and have them read again.
  const int32_t jitter = field.spawnJitter;
  const int32_t classCount = SpeedClassCount(*field.settings);
  for (;;) {
    const int32_t a = Degrees(draw() % 360 + 181);
    const int32_t e = Degrees(draw() % 180 + 271);
    const int32_t cosE = field.cosTable[e];
    star.x = field.sinTable[a] * cosE + JitterRemainder(draw(), jitter) + 1;
    star.y = field.sinTable[e] * kTrigScale + JitterRemainder(draw(), jitter) + 1;
    star.z = field.cosTable[a] * cosE + JitterRemainder(draw(), jitter) + 1;
    // A star on the depth axis would sit on the centre until it passed the viewer.
    if (star.x == 0 && star.y == 0) continue;
    // Thinning by the cosine of the elevation spreads the directions evenly over the sphere.
    if (cosE <= draw() % kTrigScale + 1) continue;
    break;
  }
  star.trailX = field.centreX;
  star.trailY = field.centreY;
  star.drawn = 0;
  star.speedClass = ClassRemainder(draw(), classCount) + 2;
}

}  // namespace

void SpawnStar(StarField& field, uint32_t i) {
  StarRecord& star = field.stars[i];
  RandomDraws& draws = field.draws;
  if (draws.draw == nullptr) {
    PlaceStar(field, star, [&generator = draws.generator] { return generator.Next(); });
  } else {
    PlaceStar(field, star, [&draws] { return draws.Draw(); });
  }
}
