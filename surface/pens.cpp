// The drawing pens. Each is first asked of the colour map as a shared pen; when the map refuses,
// the nearest palette entry other than the background stands in and is never released.
#include "surface/pens.h"

#include "platform/graphics.h"

namespace {

constexpr uint32_t kSnowGun = 0xFFFF0000;
constexpr int32_t kNoPen = -1;
constexpr int32_t kLevels = 16;
constexpr int32_t kFirstLevel = 5;  // row 0; row 15 is level 20

RampColour FromRGB4(int32_t rgb4) {
  return {static_cast<uint8_t>((rgb4 >> 8) & 0xF), static_cast<uint8_t>((rgb4 >> 4) & 0xF),
          static_cast<uint8_t>(rgb4 & 0xF)};
}

int32_t SquaredDistance(const RampColour& a, int32_t red, int32_t green, int32_t blue) {
  const int32_t dr = a.red - red;
  const int32_t dg = a.green - green;
  const int32_t db = a.blue - blue;
  return dr * dr + dg * dg + db * db;
}

// The component x of a ramp colour at level L, mixed towards the level's grey by contrast K.
int32_t RampComponent(int32_t x, int32_t contrast, int32_t level) {
  return ((x * contrast + (16 - contrast) * 16) * level) / 321;
}

// The pen of 0 to penCount - 1, but the background, whose colour is nearest to (red, green,
// blue); ties go to the lower pen, and -1 when there is none. colourOf(pen, colour) fills in a
// pen's colour and is false for an entry the colour map does not have.
template <typename ColourOf>
int32_t NearestPen(int32_t penCount, int16_t backgroundPen, int32_t red, int32_t green,
                   int32_t blue, ColourOf colourOf) {
  int32_t best = kNoPen;
  int32_t bestDistance = 0;
  for (int32_t pen = 0; pen < penCount; ++pen) {
    RampColour colour{};
    if (!colourOf(pen, colour) || pen == backgroundPen) continue;
    const int32_t distance = SquaredDistance(colour, red, green, blue);
    if (best == kNoPen || distance < bestDistance) {
      best = pen;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

const RampColour rampColours[16] = {
    // red green blue
    {15, 0, 0},  {15, 2, 0},  {15, 5, 0}, {15, 7, 0}, {15, 10, 0}, {15, 12, 0},
    {15, 15, 0}, {10, 14, 0}, {5, 13, 0}, {0, 12, 0}, {0, 11, 3},  {0, 10, 6},
    {0, 9, 9},   {0, 5, 8},   {0, 1, 8},  {3, 0, 7},
};

void ObtainRampPens(RampPens& pens, const ScreenSurface& surface, uint8_t contrast) {
  pens = RampPens{};
  const int32_t penCount = TablePenCount(surface);
  for (int32_t pen = 0; pen < penCount; ++pen) {
    pens.palette[pen] = FromRGB4(GetRGB4(surface.colorMap, pen));
  }

  for (int32_t level = kFirstLevel + kLevels - 1; level >= kFirstLevel; --level) {
    for (int32_t colour = 15; colour >= 0; --colour) {
      const RampColour& c = rampColours[colour];
      const int32_t red = RampComponent(c.red, contrast, level);
      const int32_t green = RampComponent(c.green, contrast, level);
      const int32_t blue = RampComponent(c.blue, contrast, level);
      int32_t& cell = pens.rampPens[level - kFirstLevel][colour];
      uint8_t& obtained = pens.rampObtained[level - kFirstLevel][colour];

      cell = ObtainBestPenA(surface.colorMap, static_cast<uint32_t>(red) << 28,
                            static_cast<uint32_t>(green) << 28, static_cast<uint32_t>(blue) << 28,
                            nullptr);
      obtained = 1;
      if (cell == kNoPen) {
        cell = NearestPen(penCount, surface.backgroundPen, red, green, blue,
                          [&pens](int32_t pen, RampColour& penColour) {
                            penColour = pens.palette[pen];
                            return true;
                          });
        obtained = 0;
      }
    }
  }
}

void ReleaseRampPens(RampPens& pens, const ScreenSurface& surface) {
  for (int32_t row = 0; row < kLevels; ++row) {
    for (int32_t column = 0; column < 16; ++column) {
      if (!pens.rampObtained[row][column]) continue;
      ReleasePen(surface.colorMap, static_cast<uint32_t>(pens.rampPens[row][column]));
      // Cleared so that no second release can give the pen back twice.
      pens.rampObtained[row][column] = 0;
    }
  }
}

void ObtainSnowPen(SnowPen& pen, const ScreenSurface& surface) {
  const int32_t result = ObtainBestPenA(surface.colorMap, kSnowGun, kSnowGun, kSnowGun, nullptr);
  pen.snowPen = static_cast<int16_t>(result);
  pen.snowPenObtained = 1;
  if (result != kNoPen) return;

  pen.snowPenObtained = 0;
  pen.snowPen =
      static_cast<int16_t>(NearestPen(TablePenCount(surface), surface.backgroundPen, 15, 15, 15,
                                      [&surface](int32_t entry, RampColour& colour) {
                                        const int32_t rgb4 = GetRGB4(surface.colorMap, entry);
                                        colour = FromRGB4(rgb4);
                                        return rgb4 >= 0;
                                      }));
}

void ReleaseSnowPen(SnowPen& pen, const ScreenSurface& surface) {
  if (!pen.snowPenObtained) return;
  ReleasePen(surface.colorMap, static_cast<uint32_t>(pen.snowPen));
  pen.snowPenObtained = 0;
}
