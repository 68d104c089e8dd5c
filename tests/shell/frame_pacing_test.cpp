// Frame pacing with a scripted clock: each case gives the settings, the star count before the
// frame and the two clock readings around it, and expects the star count after it and the
// sleep taken on the timer request (recorded by the test machine, which does not really sleep).
#include "shell/frame_pacing.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/host/test_machine.h"
#include "platform/timer.h"

namespace {

// Stands in for the drawing of one frame: it draws nothing and only counts, so the elapsed time
// comes wholly from the script and the count tells whether the clock was read before or after the
// update.
class CountingUpdate : public FrameUpdate {
 public:
  void UpdateFrame() override { ++frames; }
  int frames = 0;
};

// Hands out the scripted readings in turn and notes how many frames were drawn at each.
struct ScriptedClock {
  // One reading is used per call, so a paced frame takes two: its start, then its end.
  std::vector<TimeVal> readings;
  // Must be set before the first reading, because the callback reads its frame count without a
  // null check.
  const CountingUpdate* update = nullptr;
  // Its size is also the index of the next reading, so the script needs no separate position.
  std::vector<int> framesAtReading;

  // The returned clock keeps a bare pointer to this object, which must stay alive and in place for
  // as long as the pacing may read the time.
  FrameClock Clock() {
    FrameClock clock;
    clock.context = this;
    // The lambda captures nothing and gets its state through the context pointer. It returns
    // nothing, which the ASSERT inside needs in order to leave early; a reading beyond the script
    // then fails the test instead of indexing past the end, and leaves the time unwritten.
    clock.read = [](TimeVal* time, void* context) {
      auto* self = static_cast<ScriptedClock*>(context);
      const size_t next = self->framesAtReading.size();
      ASSERT_LT(next, self->readings.size()) << "more clock readings than scripted";
      self->framesAtReading.push_back(self->update->frames);
      *time = self->readings[next];
    };
    return clock;
  }
};

// One frame, from settings to outcome. Far from the budget the count scales by budget over elapsed
// time: 1000 stars in 20000 us against 5000 give 1000 * 5000 / 20000 = 250. Closer to it the count
// moves by one or stays, and MAX_OBJECTS caps any growth.
struct PacingCase {
  const char* name;
  uint8_t cpuUsage;
  uint8_t frames;
  // Signed here, but compared as unsigned by the pacing: with -1 the count still grows from 5 to 6
  // instead of being capped.
  int32_t maxObjects;
  int32_t starsBefore;
  // Seconds, then microseconds, so {7, 999800} to {8, 300} is 500 us although the second field
  // goes down.
  TimeVal start;
  TimeVal end;
  int32_t starsAfter;
  // What is left of the period: 50000 - 500 = 49500. A frame of 9500 us against a budget of 5000
  // sleeps not at all, although 40500 us of its period remain.
  std::optional<uint32_t> sleep;  // microseconds; nullopt: no sleep
};

// At the defaults (CPU_USAGE 10, FRAMES 20): budget 5000, period 50000.
const std::vector<PacingCase> kCases = {
    {"500 us with 100 stars scales up", 10, 20, 1000, 100, {7, 1000}, {7, 1500}, 1000, 49500},
    {"500 us with 300 stars caps at MAX_OBJECTS", 10, 20, 1000, 300, {7, 0}, {7, 500}, 1000, 49500},
    {"3000 us is near enough", 10, 20, 1000, 400, {7, 0}, {7, 3000}, 400, 47000},
    {"9500 us loses one star", 10, 20, 1000, 400, {7, 0}, {7, 9500}, 399, std::nullopt},
    {"9500 us keeps the last star", 10, 20, 1000, 1, {7, 0}, {7, 9500}, 1, std::nullopt},
    {"20000 us with 1000 stars scales down",
     10,
     20,
     1000,
     1000,
     {7, 0},
     {7, 20000},
     250,
     std::nullopt},
    {"60000 us with 3 stars keeps one", 10, 20, 1000, 3, {7, 0}, {7, 60000}, 1, std::nullopt},
    {"across a second boundary", 10, 20, 1000, 100, {7, 999800}, {8, 300}, 1000, 49500},
    {"5500 us of a 10000 us budget adds one", 20, 20, 1000, 400, {7, 0}, {7, 5500}, 401, 44500},
    {"adding stops at MAX_OBJECTS", 20, 20, 1000, 1000, {7, 0}, {7, 5500}, 1000, 44500},
    {"CPU_USAGE 100 under budget sleeps the rest",
     100,
     20,
     1000,
     400,
     {7, 0},
     {7, 40000},
     401,
     10000},
    {"CPU_USAGE 100 on budget does not sleep",
     100,
     20,
     1000,
     400,
     {7, 0},
     {7, 50000},
     400,
     std::nullopt},
    {"MAX_OBJECTS 0: an over-long frame gives 1",
     10,
     20,
     0,
     0,
     {7, 0},
     {7, 20000},
     1,
     std::nullopt},
    {"MAX_OBJECTS 0: a quick frame caps at 0", 10, 20, 0, 1, {7, 0}, {7, 500}, 0, 49500},
    {"MAX_OBJECTS -1 is the largest unsigned count", 20, 20, -1, 5, {7, 0}, {7, 5500}, 6, 44500},
    // The implementer's choices.
    {"CPU_USAGE 0: one star, and the period is still slept",
     0,
     20,
     1000,
     400,
     {7, 0},
     {7, 3000},
     1,
     47000},
    {"a frame of 0 us scales as 1 us and sleeps the whole period",
     10,
     20,
     1000,
     100,
     {7, 500},
     {7, 500},
     1000,
     50000},
    {"the clock set back adapts nothing", 10, 20, 1000, 400, {9, 0}, {7, 0}, 400, 50000},
    {"a product beyond 32 bits is not cut",
     10,
     20,
     2000000000,
     1000000000,
     {7, 0},
     {7, 500},
     2000000000,
     49500},
    {"a frame longer than 32 bits of microseconds",
     10,
     20,
     1000,
     1000,
     {7, 0},
     {9000, 0},
     1,
     std::nullopt},
};

// The period is the sum of the two truncated parts, not 1000000 / FRAMES itself: at 7 frames and
// 10 percent, 14285 + 128571 = 142856, one less than 1000000 / 7 rounded down.
TEST(FramePacingTest, PrepareComputesTheFrameValues) {
  struct {
    uint8_t cpu, frames;
    int32_t budget, idle, period;
  } const cases[] = {
      {10, 20, 5000, 45000, 50000},
      {10, 7, 14285, 128571, 142856},
      {100, 20, 50000, 0, 50000},
      {0, 1, 0, 1000000, 1000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "CPU_USAGE " << int{c.cpu} << ", FRAMES " << int{c.frames});
    ToolSettings settings;
    settings.CPU_USAGE = c.cpu;
    settings.FRAMES = c.frames;
    // A value unlike the other numbers here, to show that the star count starts at MAX_OBJECTS.
    settings.MAX_OBJECTS = 321;
    FramePacing pacing;
    PrepareFramePacing(pacing, settings);
    EXPECT_EQ(pacing.frameBudget, c.budget);
    EXPECT_EQ(pacing.frameIdle, c.idle);
    EXPECT_EQ(pacing.framePeriod, c.period);
    EXPECT_EQ(pacing.starCount, 321);
  }
}

// Each case gets its own machine, so the sleep log holds just the one frame's sleep.
TEST(FramePacingTest, AdaptsTheStarCountAndSleepsTheRest) {
  for (const PacingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    host::TestMachine machine;
    TimeRequest* timerRequest = OpenTimerRequest(0);
    ASSERT_NE(timerRequest, nullptr);

    ToolSettings settings;
    settings.CPU_USAGE = c.cpuUsage;
    settings.FRAMES = c.frames;
    settings.MAX_OBJECTS = c.maxObjects;
    FramePacing pacing;
    PrepareFramePacing(pacing, settings);
    // Has to follow the preparation, which sets the count to MAX_OBJECTS.
    pacing.starCount = c.starsBefore;
    CountingUpdate update;
    ScriptedClock clock{{c.start, c.end}, &update, {}};
    pacing.clock = clock.Clock();

    RunPacedFrame(pacing, timerRequest, settings, update);

    EXPECT_EQ(update.frames, 1);
    // No frame drawn at the first reading and one at the second: the readings enclose the update.
    EXPECT_EQ(clock.framesAtReading, (std::vector<int>{0, 1})) << "the update is what is timed";
    EXPECT_EQ(pacing.starCount, c.starsAfter);
    if (c.sleep) {
      // The braces make a list of one sleep; parentheses would make that many zeros.
      EXPECT_EQ(machine.log().timerSleeps, std::vector<uint32_t>{*c.sleep});
      EXPECT_EQ(timerRequest->Request.io_Command, TR_ADDREQUEST);
      EXPECT_EQ(timerRequest->Time.Seconds, 0u);
      EXPECT_EQ(timerRequest->Time.Microseconds, *c.sleep);
    } else {
      EXPECT_TRUE(machine.log().timerSleeps.empty());
    }
    CloseTimerRequest(timerRequest);
  }
}

// Three frames on one pacing state at the default settings: 20000 us cuts 1000 stars to 250, 9500
// us takes one more, and 500 us would give 249 * 10 = 2490, which the cap holds at 1000. Preparing
// again between frames would lose the carried count.
TEST(FramePacingTest, StarCountCarriesOverFromFrameToFrame) {
  host::TestMachine machine;
  TimeRequest* timerRequest = OpenTimerRequest(0);
  ASSERT_NE(timerRequest, nullptr);
  ToolSettings settings;
  FramePacing pacing;
  PrepareFramePacing(pacing, settings);
  CountingUpdate update;
  ScriptedClock clock{{{1, 0}, {1, 20000}, {2, 0}, {2, 9500}, {3, 0}, {3, 500}}, &update, {}};
  pacing.clock = clock.Clock();

  RunPacedFrame(pacing, timerRequest, settings, update);
  EXPECT_EQ(pacing.starCount, 250);
  RunPacedFrame(pacing, timerRequest, settings, update);
  EXPECT_EQ(pacing.starCount, 249);
  RunPacedFrame(pacing, timerRequest, settings, update);
  EXPECT_EQ(pacing.starCount, 1000);
  // Only the third frame is within its budget, so it alone sleeps.
  EXPECT_EQ(machine.log().timerSleeps, std::vector<uint32_t>{49500});
  CloseTimerRequest(timerRequest);
}

TEST(TimerRequestTest, MissingDeviceGivesNullAndClosingNullDoesNothing) {
  host::TestMachine machine;
  // The argument names what is missing, not what to open.
  machine.OpenLibraries("timer.device");
  EXPECT_EQ(OpenTimerRequest(0), nullptr);
  CloseTimerRequest(nullptr);
}

}  // namespace
