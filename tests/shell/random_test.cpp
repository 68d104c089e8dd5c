// The programs' own generator against the C library's srand and rand: the same draws for the
// same seed, whatever the seed, after a reseed, unseeded and through a copy.
#include "shell/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kDraws = 5000;

std::vector<int32_t> LibraryDraws(unsigned seed, int count) {
  std::srand(seed);
  std::vector<int32_t> draws;
  for (int i = 0; i < count; ++i) draws.push_back(std::rand());
  return draws;
}

std::vector<int32_t> OwnDraws(LibraryRandom& generator, int count) {
  std::vector<int32_t> draws;
  for (int i = 0; i < count; ++i) draws.push_back(generator.Next());
  return draws;
}

// 0 seeds as 1 does in the library; the sign bit and the top of the range are where a seed
// stored in a signed word would go wrong.
constexpr unsigned kSeeds[] = {0,           1,       2,           20190320,     1766245350u,
                               INT_MAX - 1, INT_MAX, 0x80000000u, UINT_MAX - 1, UINT_MAX};

TEST(LibraryRandom, DrawsAsSrandAndRandForEverySeed) {
  for (const unsigned seed : kSeeds) {
    LibraryRandom generator;
    generator.Seed(seed);
    EXPECT_EQ(OwnDraws(generator, kDraws), LibraryDraws(seed, kDraws)) << "seed " << seed;
  }
}

TEST(LibraryRandom, AReseedStartsTheSeedsSequenceWhateverWasDrawnBefore) {
  LibraryRandom generator;
  unsigned previous = 7;
  for (const unsigned seed : kSeeds) {
    generator.Seed(previous);
    OwnDraws(generator, 100 + static_cast<int>(seed % 31));
    generator.Seed(seed);
    EXPECT_EQ(OwnDraws(generator, kDraws), LibraryDraws(seed, kDraws)) << "seed " << seed;
    previous = seed;
  }
}

TEST(LibraryRandom, UnseededItDrawsAsTheLibrarysUnseededRand) {
  // A fresh process, in which nothing has drawn from or seeded the library's generator yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LibraryRandom generator;
        bool same = true;
        for (int i = 0; i < kDraws; ++i) same = same && generator.Next() == std::rand();
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  LibraryRandom generator;
  EXPECT_EQ(OwnDraws(generator, kDraws), LibraryDraws(1, kDraws));
}

TEST(LibraryRandom, ACopyGoesOnFromWhereTheOriginalStoodAndOnItsOwn) {
  auto original = std::make_unique<LibraryRandom>();
  original->Seed(1766245350u);
  OwnDraws(*original, 1000);
  LibraryRandom copied(*original);
  LibraryRandom assigned;
  assigned = *original;
  const std::vector<int32_t> expected = OwnDraws(*original, kDraws);
  original.reset();  // a copy that still pointed into the original's state would read freed memory
  EXPECT_EQ(OwnDraws(copied, kDraws), expected);
  EXPECT_EQ(OwnDraws(assigned, kDraws), expected);
}

TEST(RandomDraws, DrawsFromItsGeneratorUnlessScripted) {
  RandomDraws draws;
  draws.generator.Seed(5);
  std::vector<int32_t> taken;
  for (int i = 0; i < kDraws; ++i) taken.push_back(draws.Draw());
  EXPECT_EQ(taken, LibraryDraws(5, kDraws));

  int32_t scripted = 40;
  draws.draw = [](void* context) { return ++*static_cast<int32_t*>(context); };
  draws.context = &scripted;
  EXPECT_EQ(draws.Draw(), 41);
  EXPECT_EQ(draws.Draw(), 42);
}

TEST(RandomDraws, SeedsFromTheCalendarTimeInSeconds) {
  RandomDraws draws;
  const auto before = static_cast<unsigned>(std::time(nullptr));
  draws.SeedFromCalendarTime();
  const auto after = static_cast<unsigned>(std::time(nullptr));
  const int32_t first = draws.Draw();
  bool matched = false;
  for (unsigned seed = before; seed <= after; ++seed) {
    matched = matched || LibraryDraws(seed, 1)[0] == first;
  }
  EXPECT_TRUE(matched);
}

}  // namespace
