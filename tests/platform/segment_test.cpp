// The machine's segment as the kernel holds it: made under a flock, attached only when it is the
// user's own and no one else may write it, and with a header whose geometry fits its size; a
// segment of the name that no desktop holds, of whatever content, is cleared by the next one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/guards.h"
#include "platform/host/machine.h"
#include "platform/host/segment_cut.h"
#include "tests/support/hostile_writer.h"

namespace {

class SegmentTest : public testing::Test {
 protected:
  void TearDown() override { shm_unlink(host::Machine::SegmentName(name_).c_str()); }

  // A segment of the name with these bytes, as some other process left it.
  void Leave(const std::vector<uint8_t>& bytes, mode_t mode = 0600) {
    const host::FileDescriptor fd(
        shm_open(host::Machine::SegmentName(name_).c_str(), O_RDWR | O_CREAT | O_EXCL, mode));
    ASSERT_TRUE(fd.valid()) << std::strerror(errno);
    fchmod(fd.get(), mode);  // whatever the umask says
    ASSERT_EQ(write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The bytes of a header made for a screen of the default size, as a desktop would make it.
  static std::vector<uint8_t> MadeHeader() {
    const std::unique_ptr<host::Machine> machine =
        host::Machine::CreatePrivate(host::ScreenConfig());
    const auto* bytes = reinterpret_cast<const uint8_t*>(&machine->header());
    return std::vector<uint8_t>(bytes, bytes + machine->geometry().size);
  }

  const std::string name_ = "segment-test-" + std::to_string(getpid());
};

TEST_F(SegmentTest, OneNoDesktopHoldsIsClearedInOneLineWhateverItHolds) {
  std::vector<uint8_t> olderLayout = MadeHeader();
  reinterpret_cast<host::MachineHeader*>(olderLayout.data())->layoutVersion = 6;
  const std::vector<std::vector<uint8_t>> leftovers = {
      {},                                // made and never sized
      std::vector<uint8_t>(4096, 0xA5),  // junk
      olderLayout,                       // a desktop of an older build
      MadeHeader(),                      // one of this build whose desktop died
  };
  for (size_t i = 0; i < leftovers.size(); ++i) {
    Leave(leftovers[i]);
    std::string error;
    EXPECT_EQ(host::Machine::Attach(name_, &error) != nullptr && error.empty(),
              i == leftovers.size() - 1)
        << i << ": " << error;
    std::string cleared;
    std::unique_ptr<host::Machine> fresh =
        host::Machine::Create(name_, host::ScreenConfig(), &error, &cleared);
    ASSERT_NE(fresh, nullptr) << i << ": " << error;
    EXPECT_NE(cleared.find("cleared desktop"), std::string::npos) << i;
    EXPECT_TRUE(host::Machine::Attach(name_, &error)->DesktopRuns()) << i << ": " << error;
  }
}

TEST_F(SegmentTest, OneOthersMayWriteIsNotAttached) {
  for (const mode_t mode : {0620, 0602, 0666}) {
    Leave(MadeHeader(), mode);
    std::string error;
    EXPECT_EQ(host::Machine::Attach(name_, &error), nullptr) << std::oct << mode;
    EXPECT_NE(error.find("may be written by other users"), std::string::npos) << error;
    shm_unlink(host::Machine::SegmentName(name_).c_str());
  }
}

TEST_F(SegmentTest, AnotherUsersSegmentGivesAPermissionError) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a segment to another user needs root";
  Leave(MadeHeader(), 0600);
  const std::string path = "/dev/shm" + host::Machine::SegmentName(name_);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << std::strerror(errno);
  std::string error;
  EXPECT_EQ(host::Machine::Attach(name_, &error), nullptr);
  EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
  EXPECT_EQ(host::Machine::Create(name_, host::ScreenConfig(), &error), nullptr);
  EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
  EXPECT_EQ(error.find("already running"), std::string::npos) << error;
}

// A header whose geometry does not fit its segment is not attached: nothing that sizes a loop
// or an address would be taken from it.
TEST_F(SegmentTest, AHeaderWhoseGeometryDoesNotFitIsNotAttached) {
  struct Damage {
    const char* what;
    std::function<void(host::MachineHeader&)> write;
  };
  const Damage damages[] = {
      {"width -1", [](host::MachineHeader& h) { h.width = -1; }},
      {"width 0", [](host::MachineHeader& h) { h.width = 0; }},
      {"height past the end", [](host::MachineHeader& h) { h.height = 32767; }},
      {"depth 0", [](host::MachineHeader& h) { h.depth = 0; }},
      {"depth 200", [](host::MachineHeader& h) { h.depth = 200; }},
      {"live offset", [](host::MachineHeader& h) { h.liveOffset += 64; }},
      {"reference offset", [](host::MachineHeader& h) { h.referenceOffset = ~uint64_t{0}; }},
      {"change marks offset", [](host::MachineHeader& h) { h.changeMarksOffset = 0; }},
      {"total size", [](host::MachineHeader& h) { h.totalSize *= 2; }},
  };
  for (const Damage& damage : damages) {
    std::vector<uint8_t> bytes = MadeHeader();
    damage.write(*reinterpret_cast<host::MachineHeader*>(bytes.data()));
    Leave(bytes);
    std::string error;
    EXPECT_EQ(host::Machine::Attach(name_, &error), nullptr) << damage.what;
    EXPECT_NE(error.find("damaged header"), std::string::npos) << damage.what << ": " << error;
    shm_unlink(host::Machine::SegmentName(name_).c_str());
  }
}

// As many segments as a desktop over a dozen monitors makes, or a tool that reaches each of them
// attaches: a cut of the last is no SIGBUS either. The desktop goes on over zero pages and sees
// the cut; an attached process ends with its line.
class ManySegments : public SegmentTest {
 protected:
  static constexpr int kCount = 12;
  static host::ScreenConfig Small() {
    host::ScreenConfig config;
    config.width = 64;
    config.height = 32;
    return config;
  }
  std::string Name(int i) const { return name_ + "-" + std::to_string(i); }
  void TearDown() override {
    for (int i = 0; i <= host::kWatchedSegments; ++i) {
      shm_unlink(host::Machine::SegmentName(Name(i)).c_str());
    }
  }
  // Each segment made (owner) or attached, the last then cut short and its last pixel written.
  void CutTheLast(bool owner) {
    std::vector<std::unique_ptr<host::Machine>> machines;
    std::string error;
    for (int i = 0; i < kCount; ++i) {
      machines.push_back(owner ? host::Machine::Create(Name(i), Small(), &error)
                               : host::Machine::Attach(Name(i), &error));
      if (machines.back() == nullptr) std::exit(3);
    }
    host::Machine& last = *machines.back();
    if (!CutSegment(last.name(), 4096)) std::exit(4);
    last.live()[last.width() * last.height() - 1] = 1;
    std::exit(last.CutShort() ? 0 : 5);
  }
};

TEST_F(ManySegments, TheirMakerGoesOnOverACutOfTheLast) {
  EXPECT_EXIT(CutTheLast(true), testing::ExitedWithCode(0), "");
}

TEST_F(ManySegments, AProcessAttachedToAllEndsWithItsLineAtACutOfTheLast) {
  std::vector<std::unique_ptr<host::Machine>> made;
  std::string error;
  for (int i = 0; i < kCount; ++i) {
    made.push_back(host::Machine::Create(Name(i), Small(), &error));
    ASSERT_NE(made.back(), nullptr) << error;
  }
  EXPECT_EXIT(CutTheLast(false), testing::ExitedWithCode(1),
              "desktop '" + Name(kCount - 1) + "': its shared memory was cut short");
}

// One more than the process can watch is refused in a line and leaves no name behind.
TEST_F(ManySegments, OneBeyondWhatTheProcessCanWatchIsRefused) {
  std::vector<std::unique_ptr<host::Machine>> made;
  std::string error;
  for (int i = 0; i <= host::kWatchedSegments && error.empty(); ++i) {
    made.push_back(host::Machine::Create(Name(i), Small(), &error));
  }
  ASSERT_EQ(made.back(), nullptr);
  EXPECT_NE(error.find("as many desktops open as it can"), std::string::npos) << error;
  const int refused = static_cast<int>(made.size()) - 1;
  EXPECT_EQ(shm_unlink(host::Machine::SegmentName(Name(refused)).c_str()), -1);
}

}  // namespace
