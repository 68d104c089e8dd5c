// A star field on a private machine: the Workbench screen attached through the surface's
// StartAnimation (with no pens or set-up of its own), ramp rows of one pen each so that a
// pixel's pen tells the band it was drawn in, and scripted random draws.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "platform/host/test_machine.h"
#include "shell/tool_settings.h"
#include "starfield/star_field.h"
#include "surface/pens.h"
#include "surface/screen_surface.h"
#include "tests/support/scripted_draws.h"

// Draws that place a star at (1, 1, 46226) with speed class 5 at WARP 5, on the first attempt.
inline constexpr std::initializer_list<int32_t> kPlainSpawn = {179, 89, 0, 0, 0, 0, 3};

// The pen of every point of ramp row b.
inline uint8_t BandPen(int32_t band) {
  return static_cast<uint8_t>(100 + band);
}

class StarFieldFixture : public ::testing::Test {
 protected:
  explicit StarFieldFixture(const host::ScreenConfig& config = {640, 480, 8, 10, true})
      : machine_(config) {
    machine_.OpenLibraries();
    for (int32_t band = 0; band < 16; ++band) {
      for (int32_t colour = 0; colour < 16; ++colour) pens_.rampPens[band][colour] = BandPen(band);
    }
    field_.settings = &settings_;
    field_.surface = &surface_;
    field_.pens = &pens_;
    field_.starCount = &starCount_;
    field_.draws = draws_.Source();
  }

  ~StarFieldFixture() override {
    TearDownStarField(field_);
    ::StopAnimation(surface_, noParts_);
  }

  void Attach() { ASSERT_TRUE(::StartAnimation(surface_, settings_, noParts_)); }

  // Attaches and sets up a field of `count` stars with every placement scripted.
  void SetUpField(int32_t count, std::initializer_list<int32_t> placementDraws) {
    Attach();
    settings_.MAX_OBJECTS = count;
    starCount_ = count;
    draws_.Add(placementDraws);
    SetUpStarField(field_);
  }

  // Sets up one star and puts it at (x, y, z) with class w, as if just placed.
  StarRecord& PlaceOne(int32_t x, int32_t y, int32_t z, int32_t w) {
    SetUpField(1, {179, 89, 0, 0, 0, 0, 3, 0});
    StarRecord& star = field_.stars[0];
    star.x = x;
    star.y = y;
    star.z = z;
    star.speedClass = w;
    return star;
  }

  // The live pen at a drawing-area point.
  uint8_t Pixel(int32_t x, int32_t y) {
    return machine_.LivePixel(surface_.left + x, surface_.top + y);
  }

  struct NoParts : AnimationParts {
    void ObtainPens() override {}
    void SetUpAnimation() override {}
    void TearDownAnimation() override {}
    void ReleasePens() override {}
  };

  host::TestMachine machine_;
  ToolSettings settings_;
  ScreenSurface surface_;
  RampPens pens_;
  ScriptedDraws draws_;
  int32_t starCount_ = 0;
  StarField field_;
  NoParts noParts_;
};
