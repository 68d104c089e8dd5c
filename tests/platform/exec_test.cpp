// The kernel's services: the task and its signals, ports and messages, I/O requests on the
// timer device, sleeps, memory blocks, text formatting and the libraries.
#include "platform/exec.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/host/kernel.h"
#include "platform/host/libraries_host.h"
#include "platform/host/ports.h"
#include "platform/host/process.h"
#include "platform/host/test_machine.h"
#include "platform/libraries.h"
#include "platform/timer.h"
#include "platform/utility.h"
#include "tests/support/sanitizers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Calls the exec services as a program does and checks their results, the objects they change and
// the log the machine keeps. Tests of the task, signals, timer, delays and libraries build a
// TestMachine first; those of ports, system time, memory and text need none. Sleeps are only
// logged unless log().sleep is set, so a test of real sleeping sets it and measures with
// MicrosecondsSince, on a clock that does not jump when the system time is set. A timer request
// has a fixed order: port, request, open, send, close, then delete the request before its port.
int64_t MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

TEST(TaskTest, OwnTaskIsNamedAfterTheExecutable) {
  host::TestMachine machine;
  machine.SetProgram("/opt/toys/velmora");
  Task* task = FindTask(nullptr);
  ASSERT_NE(task, nullptr);
  EXPECT_STREQ(task->tc_Node.ln_Name, "velmora");
  EXPECT_EQ(machine.context().program.directory, "/opt/toys");
  // A name finds nothing, even the own task's name; null is the way to ask for the own task.
  EXPECT_EQ(FindTask("velmora"), nullptr);
}

TEST(TaskTest, ProgramFolderOfPathsWithoutFolders) {
  host::TestMachine machine;
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  };
  // A bare name gets the current folder. For a program in the root the folder is the slash itself,
  // as cutting before it would leave an empty text.
  for (const Case& c : {Case{"frissel", "frissel", "."}, Case{"/frissel", "frissel", "/"}}) {
    machine.SetProgram(c.path);
    EXPECT_EQ(machine.context().program.name, c.name) << c.path;
    EXPECT_EQ(machine.context().program.directory, c.folder) << c.path;
  }
}

TEST(TaskTest, SetTaskPriClampsAndReturnsThePreviousPriority) {
  host::TestMachine machine;
  Task* task = FindTask(nullptr);
  struct Case {
    int32_t asked;
    int8_t kept;
  };
  // Carries the kept value into the next round, where it is the expected result: 200 is held at
  // 127, and the call after it returns 127. Without the clamp, 200 would wrap to -56 in the
  // int8_t.
  int8_t previous = 0;
  for (const Case& c : {Case{5, 5}, Case{200, 127}, Case{-127, -127}, Case{-300, -128}}) {
    EXPECT_EQ(SetTaskPri(task, c.asked), previous) << c.asked;
    EXPECT_EQ(task->tc_Node.ln_Pri, c.kept) << c.asked;
    previous = c.kept;
  }
  // Null is not taken for the own task here, unlike in FindTask: the result is 0 and not the -128
  // just set.
  EXPECT_EQ(SetTaskPri(nullptr, 3), 0);
}

TEST(SignalTest, SetSignalChangesOnlyTheMaskedBits) {
  host::TestMachine machine;
  EXPECT_EQ(SetSignal(0, 0), 0u);
  // The mask says which bits take the new values, and the result is the state before the call.
  // 0xF0 under mask 0x30 sets 0x30; zero under mask 0x10 later clears that bit and leaves 0x20. A
  // zero mask only reads.
  EXPECT_EQ(SetSignal(0xF0, 0x30), 0u);
  EXPECT_EQ(SetSignal(0, 0), 0x30u);
  EXPECT_EQ(SetSignal(0, 0x10), 0x30u);
  EXPECT_EQ(SetSignal(0, 0), 0x20u);
}

TEST(SignalTest, BreakSetsCtrlCUntilSetSignalClearsIt) {
  host::TestMachine machine;
  host::SignalBreak();
  // The clearing call returns the old state, so one call both tests for a break and uses it up.
  EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
  EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_C), 0u);
}

TEST(SignalTest, InterruptAndTerminateSetCtrlC) {
  host::TestMachine machine;
  // Must come before the first kill, since the default action of either signal would end the test
  // run.
  host::InstallBreakHandlers();
  for (int signal : {SIGINT, SIGTERM}) {
    ASSERT_EQ(kill(getpid(), signal), 0);
    // A signal sent to the own single-threaded process is handled before kill returns; the
    // deadline only guards against a slow delivery.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Polls with an empty mask so as not to use up the break. The check after the loop clears it,
    // and the next signal starts from a clear bit.
    while ((SetSignal(0, 0) & SIGBREAKF_CTRL_C) == 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C) << signal;
  }
}

TEST(PortTest, PortsAreMadeWithTheirNameAndPriority) {
  MsgPort* plain = CreateMsgPort();
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->name.empty());
  EXPECT_EQ(plain->priority, 0);
  MsgPort* named = CreatePort("reply", 5);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->name, "reply");
  EXPECT_EQ(named->priority, 5);
  DeleteMsgPort(plain);
  DeletePort(named);
}

TEST(PortTest, MessagesComeOutOldestFirst) {
  MsgPort* port = CreateMsgPort();
  Message messages[3];
  // The port hands back these same addresses, so the messages must live until they have been taken
  // out.
  for (Message& message : messages) host::PutMsg(port, &message);
  for (Message& message : messages) EXPECT_EQ(GetMsg(port), &message);
  EXPECT_EQ(GetMsg(port), nullptr);
  EXPECT_EQ(GetMsg(nullptr), nullptr);
  DeleteMsgPort(port);
}

// Keeps messages outside the port until MoveIn fetches them, and counts how often it was asked to.
struct Mailbox {
  std::vector<Message*> posted;  // what another process posted, not yet in the port
  int refills = 0;
};

// The refill hook of a port, which gets refillContext back as an untyped pointer and casts it
// unchecked. It appends behind the waiting messages to keep them oldest first, and empties the
// mailbox so that none enters the port twice.
void MoveIn(MsgPort* port, void* context) {
  auto* mailbox = static_cast<Mailbox*>(context);
  ++mailbox->refills;
  for (Message* message : mailbox->posted) port->messages.push_back(message);
  mailbox->posted.clear();
}

TEST(PortTest, GetMsgRefillsBeforeItLooks) {
  MsgPort* port = CreateMsgPort();
  Mailbox mailbox;
  port->refill = MoveIn;
  port->refillContext = &mailbox;
  Message waiting;
  Message posted;
  host::PutMsg(port, &waiting);
  mailbox.posted.push_back(&posted);
  // The refill happens although a message already waits: posted moves in behind waiting, which
  // still comes out first. The call that finds the port empty refills too, which makes three.
  EXPECT_EQ(GetMsg(port), &waiting);
  EXPECT_EQ(mailbox.refills, 1);
  EXPECT_EQ(GetMsg(port), &posted);
  EXPECT_EQ(GetMsg(port), nullptr);
  EXPECT_EQ(mailbox.refills, 3);
  DeleteMsgPort(port);
}

// Global because Sink is given no context to write to; it is cleared before use so that nothing
// from earlier is counted.
std::vector<Message*> sunk;
void Sink(MsgPort*, Message* message) {
  sunk.push_back(message);
}

TEST(PortTest, ReplyMsgGoesToTheReplyPortOrItsSink) {
  MsgPort* queueing = CreateMsgPort();
  MsgPort* sinking = CreateMsgPort();
  // With a sink set, a reply is handed to that function and not queued, so GetMsg finds nothing on
  // this port.
  sinking->sink = Sink;
  sunk.clear();
  Message toQueue;
  toQueue.mn_ReplyPort = queueing;
  Message toSink;
  toSink.mn_ReplyPort = sinking;
  // Has no reply port, so its reply goes nowhere and must do no harm.
  Message toNobody;
  ReplyMsg(&toQueue);
  ReplyMsg(&toSink);
  ReplyMsg(&toNobody);
  ReplyMsg(nullptr);
  EXPECT_EQ(GetMsg(queueing), &toQueue);
  EXPECT_EQ(GetMsg(queueing), nullptr);
  EXPECT_EQ(GetMsg(sinking), nullptr);
  EXPECT_EQ(sunk, std::vector<Message*>{&toSink});
  DeleteMsgPort(queueing);
  DeleteMsgPort(sinking);
}

// A timer request as the programs open it, closed and deleted with its port at the end.
class TimerRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = CreateMsgPort();
    // The size covers the whole TimeRequest, and the cast relies on the IORequest standing at its
    // start.
    request_ = reinterpret_cast<TimeRequest*>(CreateIORequest(port_, sizeof(TimeRequest)));
    ASSERT_NE(request_, nullptr);
  }
  void TearDown() override {
    // The request refers to the port as its reply port, so it goes first. The device is not closed
    // here; a test that opened it closes it.
    DeleteIORequest(&request_->Request);
    DeleteMsgPort(port_);
  }
  // Sends one timed request and returns DoIO's error, 0 for success. The device must be open
  // already. Seconds is zero, so the whole time goes into Microseconds, even two seconds as
  // 2000000.
  int8_t Sleep(uint32_t microseconds) {
    request_->Request.io_Command = TR_ADDREQUEST;
    request_->Time.Seconds = 0;
    request_->Time.Microseconds = microseconds;
    return DoIO(&request_->Request);
  }

  host::TestMachine machine_;
  MsgPort* port_ = nullptr;
  TimeRequest* request_ = nullptr;
};

TEST_F(TimerRequestTest, NewRequestIsZeroedAndRepliesToItsPort) {
  EXPECT_EQ(request_->Request.io_Message.mn_ReplyPort, port_);
  EXPECT_EQ(request_->Request.io_Message.mn_Length, sizeof(TimeRequest));
  EXPECT_EQ(request_->Request.io_Device, nullptr);
  EXPECT_EQ(request_->Request.io_Command, 0);
  EXPECT_EQ(request_->Time.Seconds, 0u);
  EXPECT_EQ(request_->Time.Microseconds, 0u);
}

TEST_F(TimerRequestTest, RequestsTooSmallOrWithoutPortAreRefused) {
  EXPECT_EQ(CreateIORequest(nullptr, sizeof(TimeRequest)), nullptr);
  // One byte short is the nearest size to be refused; exactly sizeof(IORequest) is accepted, as a
  // later test shows.
  EXPECT_EQ(CreateIORequest(port_, sizeof(IORequest) - 1), nullptr);
  EXPECT_EQ(CreateIORequest(port_, 0), nullptr);
}

TEST_F(TimerRequestTest, TimerDeviceOpensAndCloses) {
  ASSERT_EQ(OpenDevice(TIMERNAME, UNIT_MICROHZ, &request_->Request, 0), 0);
  EXPECT_NE(request_->Request.io_Device, nullptr);
  CloseDevice(&request_->Request);
  EXPECT_EQ(request_->Request.io_Device, nullptr);
}

TEST_F(TimerRequestTest, OtherDevicesAndAMissingTimerFailToOpen) {
  EXPECT_NE(OpenDevice("serial.device", 0, &request_->Request, 0), 0);
  EXPECT_NE(OpenDevice(nullptr, 0, &request_->Request, 0), 0);
  EXPECT_NE(OpenDevice(TIMERNAME, 0, nullptr, 0), 0);
  // The names given are those to be missing. The timer is then gone and the open leaves io_Device
  // null; the call without names brings it back.
  machine_.OpenLibraries("timer.device");
  EXPECT_NE(OpenDevice(TIMERNAME, 0, &request_->Request, 0), 0);
  EXPECT_EQ(request_->Request.io_Device, nullptr);
  machine_.OpenLibraries();
  EXPECT_EQ(OpenDevice(TIMERNAME, 0, &request_->Request, 0), 0);
  CloseDevice(&request_->Request);
}

TEST_F(TimerRequestTest, SleepIsRecordedAndSkippedWhileTheLogSaysSo) {
  ASSERT_EQ(OpenDevice(TIMERNAME, 0, &request_->Request, 0), 0);
  const auto start = Clock::now();
  EXPECT_EQ(Sleep(2000000), 0);
  EXPECT_LT(MicrosecondsSince(start), 2000000);
  EXPECT_EQ(machine_.log().timerSleeps, std::vector<uint32_t>{2000000});
  CloseDevice(&request_->Request);
}

TEST_F(TimerRequestTest, DoIOSleepsAtLeastTheTimeAsked) {
  ASSERT_EQ(OpenDevice(TIMERNAME, 0, &request_->Request, 0), 0);
  machine_.log().sleep = true;
  const auto start = Clock::now();
  EXPECT_EQ(Sleep(30000), 0);
  // Only a lower bound is checked, as a busy host may wake the thread late.
  EXPECT_GE(MicrosecondsSince(start), 30000);
  CloseDevice(&request_->Request);
}

// Whether the thread is blocked in clock_nanosleep at this moment, as the kernel tells it.
bool InClockNanosleep(pid_t thread) {
  // The kernel starts this file with the number of the system call the thread is blocked in, or
  // with a word if it is running. A word or an unreadable file makes the read fail, which counts
  // as not asleep.
  std::ifstream state("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  return static_cast<bool>(state >> number) && number == SYS_clock_nanosleep;
}

TEST_F(TimerRequestTest, BreakDuringTheSleepDoesNotShortenIt) {
  ASSERT_EQ(OpenDevice(TIMERNAME, 0, &request_->Request, 0), 0);
  machine_.log().sleep = true;
  host::InstallBreakHandlers();
  // Both ids are taken before the breaker starts, since inside it they would name the breaker.
  // pthread_kill needs the first, the path in /proc the second.
  const pthread_t sleeper = pthread_self();
  const pid_t sleeperThread = gettid();
  constexpr int64_t kSleep = 150000;
  // The break is sent only once the sleeper is seen asleep, with half the sleep still to come:
  // a break before the sleep starts, or at its very end, proves nothing, and is tried again.
  bool landed = false;
  for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
    // Stays at -1 if no break was sent in this try. It is read only after the join, when its value
    // is final.
    std::atomic<int64_t> sentAt{-1};
    const auto start = Clock::now();
    std::thread breaker([&] {
      // Gives up after 75000 us, half of the sleep, so the join below ends even if the sleep is
      // never seen.
      while (MicrosecondsSince(start) < kSleep / 2) {
        if (InClockNanosleep(sleeperThread)) {
          // Aimed at the sleeping thread: a signal to the whole process could be handled by the
          // breaker and leave the sleep undisturbed.
          pthread_kill(sleeper, SIGINT);
          sentAt = MicrosecondsSince(start);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    Sleep(kSleep);
    const int64_t slept = MicrosecondsSince(start);
    breaker.join();
    if (sentAt < 0 || sentAt >= kSleep / 2) continue;
    landed = true;
    EXPECT_GE(slept, kSleep) << "a break " << sentAt << " us into the sleep";
    EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
  }
  EXPECT_TRUE(landed) << "no break landed during the sleep in 5 tries";
  CloseDevice(&request_->Request);
}

TEST_F(TimerRequestTest, FaultyRequestsReportAnErrorWithoutSleeping) {
  // Not opened on the device.
  EXPECT_NE(Sleep(1000), 0);
  ASSERT_EQ(OpenDevice(TIMERNAME, 0, &request_->Request, 0), 0);
  // The device is open now, so the command alone is at fault. The error shows both in DoIO's
  // result and in io_Error.
  request_->Request.io_Command = 3;
  EXPECT_NE(DoIO(&request_->Request), 0);
  EXPECT_NE(request_->Request.io_Error, 0);
  // A block too small to hold the time is not read past its end.
  IORequest* small = CreateIORequest(port_, sizeof(IORequest));
  ASSERT_EQ(OpenDevice(TIMERNAME, 0, small, 0), 0);
  // Device and command are right here, which leaves the size as the only fault: the block ends
  // where the time would begin.
  small->io_Command = TR_ADDREQUEST;
  EXPECT_NE(DoIO(small), 0);
  CloseDevice(small);
  DeleteIORequest(small);
  EXPECT_NE(DoIO(nullptr), 0);
  EXPECT_TRUE(machine_.log().timerSleeps.empty());
  CloseDevice(&request_->Request);
}

TEST(DelayTest, DelaysAreRecordedAndSkippedWhileTheLogSaysSo) {
  host::TestMachine machine;
  const auto start = Clock::now();
  for (int32_t ticks : {0, 100, -1}) Delay(ticks);
  // The 100 ticks alone would take two seconds if they were slept.
  EXPECT_LT(MicrosecondsSince(start), 2000000);
  EXPECT_EQ(machine.log().delays, (std::vector<int32_t>{0, 100, -1}));
}

TEST(DelayTest, DelaySleepsTicksOfAFiftiethOfASecond) {
  host::TestMachine machine;
  machine.log().sleep = true;
  const auto start = Clock::now();
  // Three ticks of 20000 us each make 60000 us.
  Delay(3);
  EXPECT_GE(MicrosecondsSince(start), 60000);
  // Zero and negative ticks must return at once with real sleeping on; -5 read as unsigned would
  // sleep for years.
  Delay(0);
  Delay(-5);
}

TEST(SysTimeTest, SystemTimeGoesForward) {
  TimeVal first;
  TimeVal second;
  GetSysTime(&first);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  GetSysTime(&second);
  EXPECT_LT(first.Microseconds, 1000000u);
  EXPECT_LT(second.Microseconds, 1000000u);
  // Widened to a signed 64-bit value before subtracting. From 5 s 999000 us to 6 s 1000 us this
  // gives 1000000 + 1000 - 999000 = 2000.
  const int64_t elapsed = (int64_t{second.Seconds} - first.Seconds) * 1000000 +
                          second.Microseconds - first.Microseconds;
  EXPECT_GE(elapsed, 2000);
  GetSysTime(nullptr);
}

TEST(MemoryTest, AllocMemClearsOnRequestAndGivesNullForNothing) {
  auto* block = static_cast<uint8_t*>(AllocMem(4096, MEMF_CLEAR));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  FreeMem(block, 4096);
  // Asking for zero bytes gives null too, so null does not by itself mean that memory ran out.
  EXPECT_EQ(AllocMem(0, MEMF_ANY), nullptr);
  FreeMem(nullptr, 0);
}

// Memory that cannot be had gives null, never an exception. The child process runs under an
// address-space limit, so the refusal is real whatever the machine's memory.
[[noreturn]] void AllocateUnderALimit() {
  // 512 shifted by 20 is 512 MiB, well below the 3.75 GiB that 0xF0000000 bytes come to.
  const rlimit limit = {512u << 20, 512u << 20};
  setrlimit(RLIMIT_AS, &limit);
  bool allNull =
      AllocMem(0xF0000000u, MEMF_ANY) == nullptr && AllocMem(0xF0000000u, MEMF_CLEAR) == nullptr;
  // Making the pool succeeds because its large puddle is not fetched yet; the first block of 40
  // bytes needs it and fails.
  MemPool* pool = CreatePool(0, 0xF0000000u, 64);
  allNull = allNull && pool != nullptr && AllocPooled(pool, 40) == nullptr;
  // Now the puddle is small and the block itself is what cannot be had.
  MemPool* small = CreatePool(0, 1024, 1024);
  allNull = allNull && small != nullptr && AllocPooled(small, 0xF0000000u) == nullptr;
  DeletePool(pool);
  DeletePool(small);
  _exit(allNull ? 0 : 1);
}

TEST(MemoryDeathTest, MemoryThatCannotBeHadGivesNull) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer's shadow memory alone is terabytes of address space, so no "
                    "address-space limit leaves it room to run";
  }
  EXPECT_EXIT(AllocateUnderALimit(), ::testing::ExitedWithCode(0), "");
}

TEST(SNPrintfTest, TextIsCutToFitAndAlwaysTerminated) {
  struct Case {
    int32_t size;
    const char* text;
    int32_t length;
  };
  // The full text has 15 characters and the size includes the ending zero: 16 holds it all, 15
  // drops one character and 1 leaves only the zero. The result is the length written, not the full
  // length that snprintf would report.
  for (const Case& c : {Case{264, "PROGDIR:velmora", 15}, Case{16, "PROGDIR:velmora", 15},
                        Case{15, "PROGDIR:velmor", 14}, Case{8, "PROGDIR", 7}, Case{1, "", 0}}) {
    char buffer[300];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(SNPrintf(buffer, c.size, "PROGDIR:%s", "velmora"), c.length) << c.size;
    EXPECT_STREQ(buffer, c.text) << c.size;
    EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer of " << c.size;
  }
  char untouched = 'x';
  // Size 0 has no room even for the ending zero, so nothing is written.
  EXPECT_EQ(SNPrintf(&untouched, 0, "%s", "a"), 0);
  EXPECT_EQ(untouched, 'x');
}

TEST(LibraryTest, EveryLibraryIsOpenByDefault) {
  host::TestMachine machine;
  struct Case {
    Library* base;
    const char* name;
  };
  // The list copies the base pointers, so it must be built after the machine has opened the
  // libraries.
  for (const Case& c : {Case{IntuitionBase, "intuition.library"}, Case{GfxBase, "graphics.library"},
                        Case{CxBase, "commodities.library"}, Case{IconBase, "icon.library"},
                        Case{LayersBase, "layers.library"}}) {
    ASSERT_NE(c.base, nullptr) << c.name;
    EXPECT_STREQ(c.base->lib_Name, c.name);
  }
}

TEST(LibraryTest, MissingLibrariesHaveNoBase) {
  host::TestMachine machine;
  // Blanks around a name do not count. The timer stands in the same list but has no base, so it
  // sets timerMissing.
  machine.OpenLibraries(" layers.library,intuition.library ,timer.device");
  EXPECT_EQ(IntuitionBase, nullptr);
  EXPECT_EQ(LayersBase, nullptr);
  EXPECT_NE(GfxBase, nullptr);
  EXPECT_NE(CxBase, nullptr);
  EXPECT_NE(IconBase, nullptr);
  EXPECT_TRUE(machine.context().libraries.timerMissing);
  // Only the misspelt name comes back; the empty one between two commas is skipped.
  EXPECT_EQ(host::UnknownServiceNames("layers.library,layer.library,,timer.device"),
            std::vector<std::string>{"layer.library"});
}

TEST(LibraryTest, FixtureEndsWithEveryLibraryClosed) {
  { host::TestMachine machine; }
  // The bases are global and would outlast the machine if its end did not set them to null.
  EXPECT_EQ(IntuitionBase, nullptr);
  EXPECT_EQ(LayersBase, nullptr);
}

TEST(LibraryTest, EveryCloseIsRecordedSecondOnesToo) {
  host::TestMachine machine;
  // Kept in a local so that both closes pass the same pointer, whatever the first does to GfxBase.
  Library* graphics = GfxBase;
  CloseLibrary(IntuitionBase);
  CloseLibrary(graphics);
  CloseLibrary(graphics);
  CloseLibrary(nullptr);
  EXPECT_EQ(machine.log().closedLibraries,
            (std::vector<std::string>{"intuition.library", "graphics.library", "graphics.library",
                                      "(none)"}));
}

}  // namespace
