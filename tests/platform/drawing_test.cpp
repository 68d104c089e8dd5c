// The public screen, the colour map's shared pens and the layer-info lock, on a private machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <iterator>
#include <thread>
#include <vector>

#include "platform/commodities.h"
#include "platform/graphics.h"
#include "platform/host/process.h"
#include "platform/host/test_machine.h"
#include "platform/intuition.h"
#include "platform/layers.h"

namespace host {
namespace {

// The cast comes before the shift because 0xF << 28 does not fit a signed int; 0xF becomes
// 0xF0000000, the value in the gun's top four bits.
uint32_t Gun(int value) {
  return static_cast<uint32_t>(value) << 28;
}

// Asks for a 4-bit colour as the programs do, with the lower 28 bits of each gun as given.
int32_t Obtain(ColorMap* colorMap, uint16_t rgb4, uint32_t low = 0) {
  // Shifts bind tighter than &, so 0xF10 splits into 0xF, 1 and 0 and goes out as 0xF0000000,
  // 0x10000000 and 0. The same low is put into all three guns and has to stay below 1 << 28, or it
  // would change the colour asked for.
  return ObtainBestPenA(colorMap, Gun(rgb4 >> 8 & 0xF) | low, Gun(rgb4 >> 4 & 0xF) | low,
                        Gun(rgb4 & 0xF) | low, nullptr);
}

// A locked screen of a fresh machine, unlocked when the fixture ends.
class ScreenFixture {
 public:
  // The configuration gives width, height, depth, bar height and whether pens may be shared.
  // Locking may fail, so a test checks screen for null before it uses colorMap().
  explicit ScreenFixture(const ScreenConfig& config = {640, 480, 8, 10, true})
      : machine(config), screen(LockPubScreen("Workbench")) {}
  // Runs while machine still exists, since members are destroyed only after this body; the null
  // check covers a test that stopped at its ASSERT_NE on screen.
  ~ScreenFixture() {
    if (screen != nullptr) UnlockPubScreen(nullptr, screen);
  }
  ColorMap* colorMap() { return screen->ViewPort.ColorMap; }
  // A reference into the machine's header, so a test sees each later change to the entry without
  // asking again.
  PenEntry& pen(int number) { return machine.header().pens[number]; }
  // Counts the shares this process holds, where pen().shareCount is the entry's total. The guard
  // keeps the registry locked until the number has been read out of the slot.
  uint16_t ownShares(int number) {
    RegistryGuard guard(machine.header());
    return CurrentProcessSlot(machine.context())->penShares[number];
  }

  // Has to stay declared before screen: members are initialised in this order, and LockPubScreen
  // needs the machine in place.
  TestMachine machine;
  Screen* screen;
};

TEST(Screen, LockGivesTheWorkbenchScreenWithItsFields) {
  TestMachine machine({320, 200, 5, 12, true});
  machine.Draw(7, 3, 4);
  Screen* screen = LockPubScreen("Workbench");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->LeftEdge, 0);
  EXPECT_EQ(screen->TopEdge, 0);
  EXPECT_EQ(screen->Width, 320);
  EXPECT_EQ(screen->Height, 200);
  EXPECT_EQ(screen->BarHeight, 12);
  EXPECT_STREQ(screen->Title, "Workbench Screen");
  // A row takes one byte per pixel whatever the depth: 320 bytes for 320 pixels, though the depth
  // here is 5.
  EXPECT_EQ(screen->BitMap.BytesPerRow, 320);
  EXPECT_EQ(screen->BitMap.Rows, 200);
  EXPECT_EQ(screen->BitMap.Depth, 5);
  EXPECT_EQ(screen->RastPort.BitMap, &screen->BitMap);
  EXPECT_EQ(screen->RastPort.FgPen, 1);
  EXPECT_EQ(screen->RastPort.BgPen, 0);
  EXPECT_EQ(screen->RastPort.DrawMode, JAM2);
  ASSERT_NE(screen->ViewPort.ColorMap, nullptr);
  ASSERT_NE(screen->LayerInfo.lock, nullptr);

  // The rastport is a view of the live bitmap itself.
  EXPECT_EQ(ReadPixel(&screen->RastPort, 7, 3), 4);
  // Pen 9 is neither the default foreground pen 1 nor the 4 drawn above, so finding it at (8, 3)
  // proves that this call and the write took effect.
  SetAPen(&screen->RastPort, 9);
  EXPECT_EQ(WritePixel(&screen->RastPort, 8, 3), 0);
  EXPECT_EQ(machine.LivePixel(8, 3), 9);
  // Drawing through the rastport reaches the live pixels only; the reference picture keeps its
  // backdrop pen.
  EXPECT_EQ(machine.ReferencePixel(8, 3), 0);

  // A second lock hands out the same Screen object and is counted, so two unlocks are now owed.
  EXPECT_EQ(LockPubScreen(nullptr), screen) << "no name means the default public screen";
  EXPECT_EQ(machine.header().counters.screenLocks, 2u);
  UnlockPubScreen(nullptr, screen);
  UnlockPubScreen("Workbench", screen);
  UnlockPubScreen(nullptr, screen);  // one unlock too many
  EXPECT_EQ(machine.header().counters.screenUnlocks, 2u);
}

TEST(Screen, RelockStartsWithTheDefaultPens) {
  TestMachine machine;
  Screen* screen = LockPubScreen("Workbench");
  ASSERT_NE(screen, nullptr);
  // All three values differ from the defaults 1, 0 and JAM2, so a setting that survived the unlock
  // would show after the next lock.
  SetABPenDrMd(&screen->RastPort, 5, 6, JAM1);
  UnlockPubScreen(nullptr, screen);
  screen = LockPubScreen("Workbench");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->RastPort.FgPen, 1);
  EXPECT_EQ(screen->RastPort.BgPen, 0);
  EXPECT_EQ(screen->RastPort.DrawMode, JAM2);
  UnlockPubScreen(nullptr, screen);
}

TEST(Screen, NoScreenWhenClosedOrOfAnotherName) {
  TestMachine machine;
  // Names are compared with their case, and a refused lock leaves the counter at 0.
  EXPECT_EQ(LockPubScreen("workbench"), nullptr);
  EXPECT_EQ(LockPubScreen("Other"), nullptr);
  machine.SetScreenOpen(false);
  EXPECT_EQ(LockPubScreen("Workbench"), nullptr);
  EXPECT_EQ(machine.header().counters.screenLocks, 0u);
}

TEST(Screen, CallsWithNullOrForeignObjectsChangeNothing) {
  TestMachine machine;
  // A Screen the test made itself, not one handed out by LockPubScreen; unlocking it must not
  // count as an unlock.
  Screen foreign;
  UnlockPubScreen(nullptr, nullptr);
  UnlockPubScreen(nullptr, &foreign);
  EXPECT_EQ(GetRGB4(nullptr, 0), -1);
  EXPECT_EQ(ObtainBestPenA(nullptr, 0, 0, 0, nullptr), -1);
  ReleasePen(nullptr, 3);
  LockLayerInfo(nullptr);
  UnlockLayerInfo(nullptr);
  Layer_Info layers;
  LockLayerInfo(&layers);
  UnlockLayerInfo(&layers);
  // The null port is what gets this broker refused. The error starts as CBERR_OK, so CBERR_SYSERR
  // below can only have been written by the call.
  NewBroker record{NB_VERSION, "Lonely", "", "", NBU_UNIQUE, 0, 0, nullptr, 0};
  int32_t error = CBERR_OK;
  EXPECT_EQ(CxBroker(&record, &error), nullptr);
  EXPECT_EQ(error, CBERR_SYSERR);
  DeleteCxObjAll(nullptr);
  const ServiceCounters& counters = machine.header().counters;
  EXPECT_EQ(counters.screenUnlocks, 0u);
  EXPECT_EQ(counters.layerLocks, 0u);
  EXPECT_EQ(counters.layerUnlocks, 0u);
  EXPECT_EQ(counters.pensObtained, 0u);
  EXPECT_EQ(counters.pensReleased, 0u);
  for (const BrokerSlot& slot : machine.header().brokers) EXPECT_EQ(slot.used, 0);
}

TEST(Screen, AColourMapOutlivingItsLockReadsNothing) {
  TestMachine machine;
  Screen* screen = LockPubScreen("Workbench");
  ASSERT_NE(screen, nullptr);
  // Fetched while the lock is held and used after it ends: the object can still be passed in, but
  // every request through it is answered with -1.
  ColorMap* colorMap = screen->ViewPort.ColorMap;
  UnlockPubScreen(nullptr, screen);
  EXPECT_EQ(GetRGB4(colorMap, 0), -1);
  EXPECT_EQ(Obtain(colorMap, 0xF00), -1);
}

TEST(ColorMap, GetRGB4CoversTheEntriesOfTheDepth) {
  ScreenFixture fixture({64, 32, 4, 10, true});
  ASSERT_NE(fixture.screen, nullptr);
  fixture.machine.SetPen(15, 0x123, PenKind::Free);
  EXPECT_EQ(GetRGB4(fixture.colorMap(), 0), 0xAAA);
  EXPECT_EQ(GetRGB4(fixture.colorMap(), 15), 0x123);
  // Depth 4 gives entries 0 to 15, so 16 is the first one outside. 256 would turn into entry 0 and
  // read 0xAAA if the number were cut to a byte.
  EXPECT_EQ(GetRGB4(fixture.colorMap(), 16), -1);
  EXPECT_EQ(GetRGB4(fixture.colorMap(), -1), -1);
  EXPECT_EQ(GetRGB4(fixture.colorMap(), 256), -1);
}

TEST(ColorMap, ExactColourIsSharedAndAFreeEntryTakenOtherwise) {
  ScreenFixture fixture;
  ASSERT_NE(fixture.screen, nullptr);
  // The low bits are all set to show that guns are cut, not rounded: green arrives as 0x0FFFFFFF
  // and is still stored as 0, giving 0xF00.
  const int32_t red = Obtain(fixture.colorMap(), 0xF00, 0x0FFFFFFF);
  ASSERT_EQ(red, 8) << "the first free entry after the desktop's eight";
  EXPECT_EQ(fixture.pen(8).kind, PenKind::Shared);
  EXPECT_EQ(fixture.pen(8).rgb4, 0xF00) << "the top four bits of each gun";
  EXPECT_EQ(GetRGB4(fixture.colorMap(), 8), 0xF00);
  // Without the low bits this is the same 4-bit colour, so it adds a share to pen 8 instead of
  // taking entry 9.
  EXPECT_EQ(Obtain(fixture.colorMap(), 0xF00), 8);
  EXPECT_EQ(fixture.pen(8).shareCount, 2);
  EXPECT_EQ(Obtain(fixture.colorMap(), 0xF10), 9) << "a free entry beats a near shared pen";
  EXPECT_EQ(fixture.ownShares(8), 2);
  EXPECT_EQ(fixture.ownShares(9), 1);
  EXPECT_EQ(fixture.machine.header().counters.pensObtained, 3u);

  const std::vector<PenRequest>& log = fixture.machine.log().penRequests;
  ASSERT_EQ(log.size(), 3u);
  // The log keeps the guns at their full 32 bits as they were passed, not the 4-bit colour made
  // from them.
  EXPECT_EQ(log[0].red, 0xFFFFFFFFu);
  EXPECT_EQ(log[0].green, 0x0FFFFFFFu);
  EXPECT_EQ(log[0].result, 8);
  EXPECT_EQ(log[2].result, 9);
}

TEST(ColorMap, DesktopPensAreNeverHandedOut) {
  ScreenFixture fixture({64, 32, 3, 10, true});  // eight entries, all the desktop's
  ASSERT_NE(fixture.screen, nullptr);
  EXPECT_EQ(Obtain(fixture.colorMap(), 0xAAA), -1) << "even for a desktop pen's own colour";
  EXPECT_EQ(Obtain(fixture.colorMap(), 0xFFF), -1);
  // Refused requests are logged with their result of -1, but pensObtained counts only those that
  // got a pen.
  ASSERT_EQ(fixture.machine.log().penRequests.size(), 2u);
  EXPECT_EQ(fixture.machine.log().penRequests[1].result, -1);
  EXPECT_EQ(fixture.machine.header().counters.pensObtained, 0u);
}

TEST(ColorMap, NoSharedPensGivesMinusOne) {
  ScreenFixture fixture({64, 32, 8, 10, false});
  ASSERT_NE(fixture.screen, nullptr);
  EXPECT_EQ(Obtain(fixture.colorMap(), 0xF00), -1);
  EXPECT_EQ(fixture.pen(8).kind, PenKind::Free);
}

// Depth 4: entries 8 to 15 are free, and nothing above 15 exists.
class FullColourMap : public ::testing::Test {
 protected:
  // Fills every free entry with one share each: pen 8 is 0x000, 9 is 0x00F, 10 is 0x0F0, 11 is
  // 0x0FF, 12 is 0xF00, 13 is 0xF0F, 14 is 0xFF0 and 15 is 0x888. The tests below rely on these
  // numbers, and only with no entry free does a request fall back to a near pen.
  FullColourMap() : fixture({64, 32, 4, 10, true}) {
    const uint16_t colours[] = {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0x888};
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(Obtain(fixture.colorMap(), colours[i]), 8 + i);
    }
  }
  ScreenFixture fixture;
};

TEST_F(FullColourMap, DepthLimitsTheEntries) {
  // 0x444 is four steps from both 0x000 and 0x888 on every gun, so no shared pen is near enough to
  // stand in.
  EXPECT_EQ(Obtain(fixture.colorMap(), 0x444), -1) << "entry 16 is beyond a depth of 4";
  EXPECT_EQ(fixture.pen(16).kind, PenKind::Free);
}

TEST_F(FullColourMap, NearestSharedPenWithinTwoStepsOnEveryGun) {
  EXPECT_EQ(Obtain(fixture.colorMap(), 0x112), 8) << "one and two steps from 0x000";
  EXPECT_EQ(fixture.pen(8).shareCount, 2);
  EXPECT_EQ(fixture.pen(8).rgb4, 0x000) << "a shared pen keeps its colour";
  EXPECT_EQ(Obtain(fixture.colorMap(), 0x300), -1) << "three steps on one gun is too far";
  // Two steps below 0xF0F on red and blue, the most that is still accepted.
  EXPECT_EQ(Obtain(fixture.colorMap(), 0xD0D), 13);
  EXPECT_EQ(Obtain(fixture.colorMap(), 0x777), 15);
}

TEST_F(FullColourMap, NearestByDistanceThenLowerPen) {
  // The distances 6 and 9 named below are sums of squared steps: 0x211 to 0x000 is 4 + 1 + 1, and
  // 0x122 to 0x000 is 1 + 4 + 4.
  fixture.machine.SetPen(14, 0x222, PenKind::Shared);  // replaces 0xFF0
  fixture.machine.SetPen(13, 0x200, PenKind::Shared);  // replaces 0xF0F
  // 0x100: pen 8 (0x000) and pen 13 (0x200) are one step away, pen 14 three; the lower wins.
  EXPECT_EQ(Obtain(fixture.colorMap(), 0x100), 8);
  // 0x211: pens 13 and 14 both at distance 2 beat pen 8 at 6; the lower of the two wins.
  EXPECT_EQ(Obtain(fixture.colorMap(), 0x211), 13);
  // 0x122: pen 14 (0x222) at 1 beats pen 8 at 9.
  EXPECT_EQ(Obtain(fixture.colorMap(), 0x122), 14);
}

TEST_F(FullColourMap, ReleaseGivesTheEntryBackAfterTheLastShare) {
  ColorMap* colorMap = fixture.colorMap();
  // The constructor already holds one share of pen 9, so this exact match makes two and it takes
  // two releases to free the entry.
  ASSERT_EQ(Obtain(colorMap, 0x00F), 9);
  EXPECT_EQ(fixture.pen(9).shareCount, 2);
  ReleasePen(colorMap, 9);
  EXPECT_EQ(fixture.pen(9).kind, PenKind::Shared);
  EXPECT_EQ(fixture.pen(9).shareCount, 1);
  ReleasePen(colorMap, 9);
  EXPECT_EQ(fixture.pen(9).kind, PenKind::Free);
  EXPECT_EQ(fixture.pen(9).shareCount, 0);
  EXPECT_EQ(fixture.ownShares(9), 0);
  EXPECT_EQ(fixture.machine.header().counters.pensReleased, 2u);
  // The same colour is refused while the map is full, so getting 9 shows that the entry is really
  // free.
  EXPECT_EQ(Obtain(colorMap, 0x444), 9) << "the freed entry is taken again";
  EXPECT_EQ(fixture.pen(9).rgb4, 0x444);
}

TEST_F(FullColourMap, ReleasingAPenNotHeldChangesNothing) {
  ColorMap* colorMap = fixture.colorMap();
  ReleasePen(colorMap, 8);  // held once: this one counts
  std::vector<PenEntry> before(std::begin(fixture.machine.header().pens),
                               std::end(fixture.machine.header().pens));
  // Pen 8 was given back just above, 0 and 3 belong to the desktop, 16 and 200 lie beyond the
  // depth, and the last two do not fit a byte. All seven count as unheld releases.
  for (uint32_t pen : {8u, 0u, 3u, 16u, 200u, 256u, 0xFFFFFFFFu}) ReleasePen(colorMap, pen);
  for (int pen = 0; pen < kPenCount; ++pen) {
    SCOPED_TRACE(pen);
    EXPECT_EQ(fixture.pen(pen).kind, before[pen].kind);
    EXPECT_EQ(fixture.pen(pen).shareCount, before[pen].shareCount);
  }
  EXPECT_EQ(fixture.machine.header().counters.pensReleased, 1u);
  EXPECT_EQ(fixture.machine.header().counters.unheldPenReleases, 7u);
  const std::vector<uint32_t>& released = fixture.machine.log().releasedPens;
  ASSERT_EQ(released.size(), 8u) << "every call is logged, effective or not";
  EXPECT_EQ(released[7], 0xFFFFFFFFu);
}

TEST(LayerInfo, LockAndUnlockAreCounted) {
  ScreenFixture fixture;
  ASSERT_NE(fixture.screen, nullptr);
  Layer_Info* layers = &fixture.screen->LayerInfo;
  for (int i = 0; i < 3; ++i) {
    LockLayerInfo(layers);
    UnlockLayerInfo(layers);
  }
  UnlockLayerInfo(layers);  // not held: nothing happens
  EXPECT_EQ(fixture.machine.header().counters.layerLocks, 3u);
  EXPECT_EQ(fixture.machine.header().counters.layerUnlocks, 3u);
}

// A holder that ended without letting go: the next take finds that out on its first try, takes
// the lock over and counts it, and holds it as any other take does.
TEST(LayerInfo, TakesOverTheLockOfAHolderThatEnded) {
  ScreenFixture fixture;
  ASSERT_NE(fixture.screen, nullptr);
  MachineHeader& header = fixture.machine.header();
  // The thread takes the mutex directly, so neither layerHolder nor the lock counter is touched,
  // and the join makes sure it has ended before the next take.
  std::thread([&header] { pthread_mutex_lock(&header.layerLock); }).join();
  Layer_Info* layers = &fixture.screen->LayerInfo;
  LockLayerInfo(layers);
  EXPECT_EQ(header.counters.layerTakeovers, 1u);
  EXPECT_EQ(header.layerHolder.load(), getpid());
  UnlockLayerInfo(layers);
  EXPECT_EQ(header.layerHolder.load(), 0);
  // A plain trylock returns 0 only if the mutex is free and was made consistent after the
  // takeover; the lock it takes has to be let go again below.
  EXPECT_EQ(pthread_mutex_trylock(&header.layerLock), 0) << "let go, and usable again";
  pthread_mutex_unlock(&header.layerLock);
  EXPECT_EQ(header.counters.layerLocks, 1u);
  EXPECT_EQ(header.counters.layerUnlocks, 1u);
}

TEST(LayerInfoDeathTest, TakingTheLockTwiceStopsWithAMessage) {
  ScreenFixture fixture;
  ASSERT_NE(fixture.screen, nullptr);
  Layer_Info* layers = &fixture.screen->LayerInfo;
  // The statement runs in a child process, so the lock taken there is not held here when the
  // fixture ends.
  EXPECT_DEATH(
      {
        LockLayerInfo(layers);
        LockLayerInfo(layers);
      },
      "already held");
}

}  // namespace
}  // namespace host
