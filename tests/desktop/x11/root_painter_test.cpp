// The bare root's sink, which clears a changed tile's box at once and draws the pens in it again:
// on a patterned root, pixels given back show the pattern, the pens left in a cleared box still
// show, and nothing is drawn over a window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Its Xlib comes last, after the headers whose names Xlib's macros would change.
#include "tests/support/root_desktop.h"

namespace {

using desktop::PixelBatch;
using desktop::PixelRun;

struct Drawn {
  int x, y, length;
  uint8_t pen;  // 0: given back
};

constexpr uint32_t kPenColours[] = {0, 0xFF0000, 0x00FF00, 0x0000FF};

class RootPainting : public testing::Test {
 protected:
  void SetUp() override {
    VirtualDisplay::Options options;
    options.screen = "160x96x24";
    options.serverArgs = {"-retro"};  // a pattern shows a pixel given back as the root's own
    if (!display_.Start(options)) GTEST_SKIP() << "no Xvfb on this machine";
    client_ = std::make_unique<Client>(display_.name());
    ASSERT_TRUE(client_->ok());
    window_ = client_->Open(70, 40, 20, 10, "cover");  // frame 70..91 x 40..51
    client_->Sync();
    const char* saved = std::getenv("DISPLAY");
    if (saved != nullptr) savedDisplay_ = saved;
    setenv("DISPLAY", display_.name().c_str(), 1);
    std::string error;
    connection_ = desktop::XConnection::Open(&error);
    ASSERT_TRUE(connection_) << error;
    sink_ = std::make_unique<desktop::XPixelSink>(connection_);
    ASSERT_EQ(0u, sink_->way().rfind("drawing on the root window:", 0)) << sink_->way();
    before_ = display_.Picture();
  }
  void TearDown() override {
    sink_.reset();
    connection_.reset();
    if (savedDisplay_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", savedDisplay_.c_str(), 1);
    }
  }

  // Sends the runs as one batch, remembers what each pixel should show, and waits.
  void Send(const std::vector<Drawn>& runs) {
    PixelBatch batch;
    for (const Drawn& run : runs) {
      const PixelRun pixels{static_cast<int16_t>(run.x), static_cast<int16_t>(run.y),
                            static_cast<uint16_t>(run.length)};
      if (run.pen == 0) {
        batch.clears.push_back(pixels);
      } else {
        if (batch.fills[run.pen].empty()) batch.pens.push_back(run.pen);
        batch.fills[run.pen].push_back(pixels);
      }
      for (int x = run.x; x < run.x + run.length; ++x) wanted_[{x, run.y}] = run.pen;
    }
    sink_->Send(batch, palette_);
    sink_->Sync();
  }

  // Every pixel as before but where a pen is wanted outside the window.
  void ExpectScreen() {
    const XwdPicture now = display_.Picture();
    ASSERT_FALSE(now.empty());
    for (int y = 0; y < now.height; ++y) {
      for (int x = 0; x < now.width; ++x) {
        const auto found = wanted_.find({x, y});
        const bool covered = x >= 70 && x < 92 && y >= 40 && y < 52;
        const uint8_t pen = found == wanted_.end() || covered ? 0 : found->second;
        const uint32_t expected = pen == 0 ? before_.At(x, y) : kPenColours[pen];
        ASSERT_EQ(expected, now.At(x, y)) << "at " << x << "," << y << ", pen " << int{pen};
      }
    }
  }

  VirtualDisplay display_;
  std::unique_ptr<Client> client_;
  Window window_ = 0;
  std::string savedDisplay_;
  std::shared_ptr<desktop::XConnection> connection_;
  std::unique_ptr<desktop::XPixelSink> sink_;
  XwdPicture before_;
  std::map<std::pair<int, int>, uint8_t> wanted_;
  uint16_t palette_[256] = {0, 0xF00, 0x0F0, 0x00F};
};

TEST_F(RootPainting, GivenBackPixelsShowThePatternAndThePensLeftInTheirTileStay) {
  // Single pixels and runs in one tile, a run across two tiles, one into the window.
  Send({{3, 2, 1, 1},
        {5, 2, 3, 2},
        {4, 7, 1, 3},
        {28, 9, 9, 1},
        {9, 14, 1, 2},
        {60, 45, 20, 3},
        {100, 80, 1, 2}});
  ExpectScreen();
  // Given back among pens that stay, in the tile and the one beside it.
  Send({{5, 2, 2, 0}, {4, 7, 1, 0}, {30, 9, 4, 0}, {65, 45, 3, 0}, {100, 80, 1, 0}});
  ExpectScreen();
  // Given back and drawn again in one batch; then all of it given back.
  Send({{5, 2, 2, 3}, {3, 2, 1, 0}, {12, 12, 5, 1}});
  ExpectScreen();
  std::vector<Drawn> all;
  for (const auto& [at, pen] : wanted_) {
    if (pen != 0) all.push_back({at.first, at.second, 1, 0});
  }
  Send(all);
  EXPECT_EQ(before_, display_.Picture());
}

TEST_F(RootPainting, AnExposedPenIsNotDrawnAgainWithItsTile) {
  Send({{40, 20, 6, 1}});
  // A window shown over the pens and taken away: the server paints the pattern there, and the
  // mirror, told of it, finds nothing to send for a pixel that wants no pen.
  const Window over = client_->Open(38, 18, 10, 5, "over");
  XDestroyWindow(client_->display(), over);
  client_->Sync();
  for (int i = 0; i < 100 && sink_->TakeExposed().empty(); ++i) {
    connection_->Dispatch();
    usleep(10000);
  }
  for (int x = 40; x < 46; ++x) wanted_[{x, 20}] = 0;
  // A pen beside them in the same tile: its box reaches over the exposed pixels.
  Send({{39, 20, 1, 2}, {47, 20, 1, 2}});
  ExpectScreen();
}

}  // namespace
