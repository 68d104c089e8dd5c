// A 10 x 10 drawing area on a private machine, with the flake list wired to it and random draws
// that each test scripts. Pen 0 is the backdrop, kSnowPen the snow, kWindowPen a window's frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/exec.h"
#include "platform/host/test_machine.h"
#include "platform/intuition.h"
#include "shell/tool_settings.h"
#include "snowfall/flakes.h"
#include "snowfall/snow_step.h"
#include "surface/guarded_pixels.h"
#include "surface/pens.h"
#include "surface/screen_surface.h"
#include "tests/support/scripted_draws.h"

class SnowFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 10;
  static constexpr int kHeight = 10;
  static constexpr int kBarHeight = 10;
  static constexpr uint8_t kBackgroundPen = 0;
  static constexpr uint8_t kSnowPen = 9;
  static constexpr uint8_t kWindowPen = 3;

  // Draws that steer a turn: the flutter draw, then (with no wind and no drift) the sideways one.
  static constexpr int32_t kFall = 0;
  static constexpr int32_t kFlutter = 100;  // flutters whenever V_FLUTTER is 1 to 100
  static constexpr int32_t kLeft = 0;
  static constexpr int32_t kStraight = 1;
  static constexpr int32_t kRight = 2;

  SnowFixture() : machine({kWidth, kHeight + kBarHeight + 1, 8, kBarHeight, true}) {}

  void SetUp() override {
    machine.OpenLibraries();
    surface.screen = LockPubScreen("Workbench");
    ASSERT_NE(surface.screen, nullptr);
    TakeDrawingArea(surface, *surface.screen);
    surface.backgroundPen = kBackgroundPen;
    surface.active = 1;
    ASSERT_EQ(surface.width, kWidth);
    ASSERT_EQ(surface.height, kHeight);

    pen.snowPen = kSnowPen;
    pixels.surface = &surface;
    pixels.pen = &pen;
    settings.FEW_FLAKES = 2;  // a spawn draw of 0 adds a flake, 1 does not
    draws = script.Source();
    list.surface = &surface;
    list.settings = &settings;
    list.draws = &draws;
    list.pixels = &pixels;
    CreateFlakePool(list);
    ASSERT_NE(list.flakePool, nullptr);
  }

  void TearDown() override {
    if (list.flakePool != nullptr) DeletePool(list.flakePool);
    UnlockPubScreen(nullptr, surface.screen);
  }

  // Drawing-area coordinates on the machine's screen.
  uint8_t At(int x, int y) { return machine.LivePixel(x, y + surface.top); }
  void Wall(int x, int y, int width, int height) {
    machine.Fill(x, y + surface.top, width, height, kWindowPen);
  }
  void Cover(int x, int y, uint8_t coverPen) { machine.Cover(x, y + surface.top, coverPen); }

  // A flake of plane 1 whose turn comes at the next step; a drawn one shows the snow pen.
  Flake* Place(int x, int y, bool drawn, int32_t drift = 0, int32_t stuckCount = 0) {
    script.Add({x, 0});
    SpawnFlake(list);
    Flake* flake = list.flakes;
    flake->y = y;
    flake->drawn = drawn ? 1 : 0;
    flake->underPen = kBackgroundPen;
    flake->drift = drift;
    flake->stuckCount = stuckCount;
    flake->tick = static_cast<uint8_t>(flake->plane + 1);
    if (drawn) Cover(x, y, kSnowPen);
    return flake;
  }

  // One snow step: no new wind, no spawn, then exactly the turn draws given.
  void Step(std::initializer_list<int32_t> turnDraws = {}) {
    script.Add({1, 1});
    script.Add(turnDraws);
    SnowStep(list, wind);
    EXPECT_EQ(script.remaining(), 0u) << "fewer random draws taken than scripted";
  }

  // Steps until a plane-1 flake's next turn, which takes turnDraws.
  void Turn(std::initializer_list<int32_t> turnDraws = {}) {
    Step();
    Step();
    Step(turnDraws);
  }

  bool Contains(const Flake* wanted) {
    for (Flake* flake = list.flakes; flake != nullptr; flake = flake->next) {
      if (flake == wanted) return true;
    }
    return false;
  }

  host::TestMachine machine;
  ToolSettings settings;
  ScreenSurface surface;
  SnowPen pen;
  GuardedPixels pixels;
  ScriptedDraws script;
  RandomDraws draws;
  FlakeList list;
  int32_t wind = 0;
};
