// The flake list: spawning, unlinking and clearing, and the pixels clearing gives back.
#include <vector>

#include "tests/snowfall/snow_fixture.h"

namespace {

using FlakeListTest = SnowFixture;

// The columns of the list from head to tail, checking every back link on the way.
std::vector<int32_t> Columns(const FlakeList& list) {
  std::vector<int32_t> columns;
  const Flake* previous = nullptr;
  for (const Flake* flake = list.flakes; flake != nullptr; flake = flake->next) {
    EXPECT_EQ(flake->prev, previous) << "at column " << flake->x;
    columns.push_back(flake->x);
    previous = flake;
  }
  // The stored count must agree with the number of flakes actually linked.
  EXPECT_EQ(columns.size(), list.flakeCount);
  return columns;
}

TEST_F(FlakeListTest, NewFlakeIsAnUndrawnFlakeInRowZeroAtTheHead) {
  // With 15 planes the first flake's draw of 1 gives plane 1 mod 15 + 1 = 2, and the second's 29
  // gives the highest plane, 15.
  settings.PLANES = 15;
  script.Add({3, 1});
  SpawnFlake(list);
  script.Add({27, 29});  // column 27 mod 10, plane 29 mod 15 + 1
  SpawnFlake(list);

  ASSERT_EQ(list.flakeCount, 2u);
  const Flake* flake = list.flakes;
  EXPECT_EQ(flake->x, 7);
  EXPECT_EQ(flake->y, 0);
  EXPECT_EQ(flake->plane, 15);
  EXPECT_EQ(flake->stuckCount, 0);
  EXPECT_EQ(flake->drift, 0);
  EXPECT_EQ(flake->drawn, 0);
  EXPECT_EQ(flake->tick, 0);
  EXPECT_EQ(flake->next->plane, 2);
  EXPECT_EQ(Columns(list), (std::vector<int32_t>{7, 3}));
  EXPECT_TRUE(machine.LiveEqualsReference()) << "a new flake is not plotted";
}

TEST_F(FlakeListTest, SpawnTakesNoDrawWhenItCannotAdd) {
  struct Case {
    const char* name;
    int32_t maxObjects;
    int existing;
    bool withPool;
    bool adds;
  };
  const Case cases[] = {
      {"MAX_OBJECTS 0", 0, 0, true, false},
      {"at the limit", 3, 3, true, false},
      {"below the limit", 3, 2, true, true},
      {"MAX_OBJECTS -1 counts as unsigned", -1, 3, true, true},
      {"no pool", 1000, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing drops the pool as well, so a case gets one only by creating it again, and the case
    // without a pool just leaves that out.
    ClearFlakes(list);
    if (c.withPool) CreateFlakePool(list);
    // A high limit lets the existing flakes in; the limit under test is set after them.
    settings.MAX_OBJECTS = 1000;
    for (int i = 0; i < c.existing; ++i) {
      script.Add({i, 0});
      SpawnFlake(list);
    }
    // As unsigned, -1 is 4294967295, so three flakes are still below it.
    settings.MAX_OBJECTS = c.maxObjects;
    const size_t drawsBefore = script.taken();
    if (c.adds) script.Add({5, 0});
    SpawnFlake(list);
    EXPECT_EQ(list.flakeCount, static_cast<uint32_t>(c.existing + (c.adds ? 1 : 0)));
    // A spawn that adds takes two draws, column and plane. One that cannot add must take none, or
    // every later draw would shift.
    EXPECT_EQ(script.taken() - drawsBefore, c.adds ? 2u : 0u);
  }
}

TEST_F(FlakeListTest, RemoveKeepsBothDirectionsConsistent) {
  struct Case {
    const char* name;
    int flakes;
    int removed;  // index from the head
    std::vector<int32_t> left;
  };
  const Case cases[] = {
      {"head", 4, 0, {2, 1, 0}},
      {"middle", 4, 2, {3, 2, 0}},
      {"tail", 4, 3, {3, 2, 1}},
      {"only", 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearFlakes(list);
    CreateFlakePool(list);
    // Each flake goes in at the head, so four of them read 3, 2, 1, 0 from there; removing index 2
    // takes out column 1 and leaves 3, 2, 0.
    for (int column = 0; column < c.flakes; ++column) {
      script.Add({column, 0});
      SpawnFlake(list);
    }
    Flake* victim = list.flakes;
    for (int i = 0; i < c.removed; ++i) victim = victim->next;
    RemoveFlake(list, victim);
    EXPECT_EQ(Columns(list), c.left);
    if (c.left.empty()) {
      EXPECT_EQ(list.flakes, nullptr);
    }
  }
}

TEST_F(FlakeListTest, ClearGivesBackDrawnFlakesOnlyAndLeavesCoveredOnesAlone) {
  Place(1, 4, true);
  Place(2, 5, true);
  Flake* covered = Place(3, 6, true);
  Flake* undrawn = Place(4, 0, false);
  // A pen found nowhere else in this test, so a wrong give-back here would stand out.
  undrawn->underPen = 5;
  Cover(4, 0, kSnowPen);  // what would show if clearing touched an undrawn flake's pixel
  // This flake still counts as drawn but a window now shows at its pixel, which clearing must not
  // overwrite.
  Cover(covered->x, covered->y, kWindowPen);
  // The counters run on from the set-up, so only their growth across the clear is compared.
  const uint32_t locksBefore = machine.header().counters.layerLocks;
  const uint32_t unlocksBefore = machine.header().counters.layerUnlocks;

  ClearFlakes(list);

  EXPECT_EQ(list.flakes, nullptr);
  EXPECT_EQ(list.flakeCount, 0u);
  EXPECT_EQ(list.flakePool, nullptr);
  EXPECT_EQ(At(1, 4), kBackgroundPen);
  EXPECT_EQ(At(2, 5), kBackgroundPen);
  EXPECT_EQ(At(3, 6), kWindowPen);
  EXPECT_EQ(At(4, 0), kSnowPen);
  // Outside a batch every give-back locks by itself: three drawn flakes, three locks.
  EXPECT_EQ(machine.header().counters.layerLocks - locksBefore, 3u);
  EXPECT_EQ(machine.header().counters.layerUnlocks - unlocksBefore, 3u);
}

TEST_F(FlakeListTest, ClearWithoutPoolLeavesAnEmptyList) {
  // The first call drops the pool made in the set-up; the second then runs with none.
  ClearFlakes(list);
  ClearFlakes(list);
  EXPECT_EQ(list.flakes, nullptr);
  EXPECT_EQ(list.flakeCount, 0u);
  EXPECT_TRUE(machine.LiveEqualsReference());
}

}  // namespace
