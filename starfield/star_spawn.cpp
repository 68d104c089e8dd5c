// The draws of one placement are taken in a fixed order (azimuth, elevation, x, y, z, the
// elevation acceptance, the speed class), so that a scripted sequence of draws places a star
// exactly where expected.
#include "starfield/star_spawn.h"

namespace {

constexpr int32_t kTrigScale = 215;

}  // namespace

int32_t SpeedClassCount(const ToolSettings& settings) {
  return settings.WARP == 0 ? 1 : settings.WARP;
}

void SpawnStar(StarField& field, uint32_t i) {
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
  star.speedClass = draws.Draw() % SpeedClassCount(*field.settings) + 2;
}
