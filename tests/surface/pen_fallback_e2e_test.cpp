// Both programs on screens where shared pens run short or are refused altogether: they draw in
// existing palette entries instead, only over the backdrop, and give back exactly the shares
// they obtained, no more.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kBrokerBound = 10s;
constexpr auto kDrawBound = 15s;
constexpr auto kSettledBound = 10s;
constexpr auto kExitBound = 10s;

struct ScreenCase {
  const char* name;
  std::vector<std::string> runArgs;
  int depth;
  bool sharedPens;
};

const ScreenCase kScreens[] = {
    {"NoSharedPens", {"--size", "320x200", "--no-shared-pens"}, 8, false},
    {"FourPlanes", {"--size", "320x200", "--depth", "4"}, 4, true},
};

void PrintTo(const ScreenCase& screen, std::ostream* out) {
  *out << screen.name;
}

std::string PrintCase(const testing::TestParamInfo<ScreenCase>& info) {
  return info.param.name;
}

class PenFallbackOnDesktop : public testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(desktop.Start(GetParam().runArgs)); }

  pid_t StartProgram(const std::string& program, const std::vector<std::string>& toolTypes,
                     const char* broker) {
    return desktop.StartUntilActive(desktop.PrepareProgram(program, toolTypes), broker,
                                    kBrokerBound);
  }

  // Every pixel the programs changed shows a drawing pen of this screen's colour map, over the
  // backdrop.
  testing::AssertionResult DrawnInScreenPens(const desktop::PenPicture& live,
                                             const desktop::PenPicture& reference) {
    if (live.pens.empty() || reference.pens.empty()) {
      return testing::AssertionFailure() << "no screenshot";
    }
    const int penCount = 1 << GetParam().depth;
    if (static_cast<int>(live.palette.size()) < penCount) {
      return testing::AssertionFailure() << "a palette of " << live.palette.size() << " entries";
    }
    for (int y = 0; y < live.height; ++y) {
      for (int x = 0; x < live.width; ++x) {
        const int pen = live.At(x, y);
        if (pen == reference.At(x, y)) continue;
        if (pen == 0 || pen >= penCount) {
          return testing::AssertionFailure()
                 << "pen " << pen << " at (" << x << ", " << y << ") on a screen of " << penCount;
        }
      }
    }
    return ChangesOnlyOnBackground(live, reference, 0);
  }

  // No entry of the colour map, and no process, holds a share.
  bool NoShares() {
    host::MachineHeader& header = desktop.machine()->header();
    host::RegistryGuard guard(header);
    for (const host::PenEntry& entry : header.pens) {
      if (entry.shareCount != 0) return false;
    }
    for (const host::ProcessSlot& slot : header.processes) {
      for (uint16_t shares : slot.penShares) {
        if (shares != 0) return false;
      }
    }
    return true;
  }

  // Changed pixels that show one of the desktop's own entries: pens only a fallback picks.
  size_t FallbackPixels(const desktop::PenPicture& live, const desktop::PenPicture& reference) {
    host::MachineHeader& header = desktop.machine()->header();
    size_t count = 0;
    for (size_t i = 0; i < live.pens.size() && i < reference.pens.size(); ++i) {
      count += live.pens[i] != reference.pens[i] &&
               header.pens[live.pens[i]].kind == host::PenKind::Desktop;
    }
    return count;
  }

  host::ServiceCounters& counters() { return desktop.machine()->header().counters; }

  DesktopHarness desktop;
};

TEST_P(PenFallbackOnDesktop, ProgramsDrawInPaletteEntriesAndReleaseOnlyWhatTheyObtained) {
  const pid_t velmora = StartProgram("velmora", {}, "Velmora");
  const pid_t frissel = StartProgram("frissel", {"LOOP_WAIT=1"}, "Frissel");
  ASSERT_GT(velmora, 0);
  ASSERT_GT(frissel, 0);
  ASSERT_TRUE(desktop.WaitForDrawing());

  const desktop::PenPicture reference = desktop.Screenshot(true);
  // Pens that only a fallback picks must show up among the samples: with no shared pens every
  // drawing pen is one; on four planes at least Frissel's white is, since Velmora, started
  // first, has taken the free entries and the desktop's own white is never shared.
  size_t fallbackPixels = 0;
  int samples = 0;
  const bool sawFallback = DesktopHarness::WaitUntil(
      [&] {
        const desktop::PenPicture live = desktop.Screenshot();
        EXPECT_TRUE(DrawnInScreenPens(live, reference)) << "sample " << samples;
        if (!GetParam().sharedPens) {
          EXPECT_TRUE(NoShares()) << "sample " << samples;
        }
        fallbackPixels += FallbackPixels(live, reference);
        return HasFailure() || (++samples >= 3 && fallbackPixels > 0);
      },
      kDrawBound);
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(sawFallback) << "no fallback pen drawn in " << samples << " samples";

  for (const char* broker : {"Velmora", "Frissel"}) {
    ASSERT_EQ(desktop.Workbench({"exchange", "disable", broker}).exitCode, 0);
  }
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        return !desktop.BrokerActive("Velmora") && !desktop.BrokerActive("Frissel") &&
               desktop.LiveMatchesReference() && NoShares();
      },
      kSettledBound));
  EXPECT_TRUE(LiveEqualsReference(desktop.Screenshot(), reference));
  EXPECT_EQ(counters().pensReleased.load(), counters().pensObtained.load());
  EXPECT_EQ(counters().unheldPenReleases.load(), 0u);
  if (!GetParam().sharedPens) {
    EXPECT_EQ(counters().pensObtained.load(), 0u);
  }

  for (const char* broker : {"Velmora", "Frissel"}) {
    ASSERT_EQ(desktop.Workbench({"exchange", "kill", broker}).exitCode, 0);
  }
  EXPECT_EQ(desktop.WaitForExit(velmora, kExitBound), std::optional<int>(0));
  EXPECT_EQ(desktop.WaitForExit(frissel, kExitBound), std::optional<int>(0));
  EXPECT_EQ(counters().unheldPenReleases.load(), 0u);
  EXPECT_TRUE(NoShares());
  EXPECT_TRUE(LiveEqualsReference(desktop.Screenshot(), reference));
}

INSTANTIATE_TEST_SUITE_P(ScreensShortOfPens, PenFallbackOnDesktop, testing::ValuesIn(kScreens),
                         PrintCase);

}  // namespace
