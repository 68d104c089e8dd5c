// Screen pictures as files: the PNG keeps pen numbers and the colour map; the GIF's frames, put
// together, give back each screen recorded.
#include "desktop/screen/image_files.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/temp_folder.h"

namespace {

// Checks the picture writers by reading their output back. Pen pictures make a round trip through
// WritePenPng and ReadPenPng, and a bad path or bad contents must give false. Recorded screens go
// through GifRecorder into a temporary folder, and Replay decodes that file with giflib into full
// screens and delays to compare with the originals.
TEST(PenPng, KeepsPensAndPalette) {
  desktop::PenPicture picture;
  picture.width = 5;
  picture.height = 3;
  // 17 leaves 1 when divided by 16, so pixel i gets pen i, 0 to 14. No two pixels share a pen, so
  // a swapped or shifted pixel shows.
  for (int i = 0; i < 15; ++i) picture.pens.push_back(static_cast<uint8_t>(i * 17 % 16));
  for (uint16_t rgb4 : {0xAAA, 0x000, 0xFFF, 0x68B})
    picture.palette.push_back(desktop::RgbOfRgb4(rgb4));
  picture.palette.resize(16);
  const TempFolder folder("image_files");
  const std::string path = (folder / "picture.png").string();
  std::string error;
  ASSERT_TRUE(desktop::WritePenPng(path, picture, &error)) << error;
  desktop::PenPicture read;
  ASSERT_TRUE(desktop::ReadPenPng(path, &read, &error)) << error;
  EXPECT_EQ(read.width, 5);
  EXPECT_EQ(read.height, 3);
  EXPECT_EQ(read.pens, picture.pens);
  EXPECT_EQ(read.palette, picture.palette);
  EXPECT_EQ(read.palette[3], (desktop::Rgb{0x66, 0x88, 0xBB}));
}

TEST(PenPng, ReportsFilesItCannotWriteOrRead) {
  desktop::PenPicture picture{1, 1, {0}, {desktop::Rgb{}}};
  std::string error;
  EXPECT_FALSE(desktop::WritePenPng("/nonexistent-folder/x.png", picture, &error));
  EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos);
  const TempFolder folder("image_files");
  const std::string path = (folder / "picture.notpng").string();
  ASSERT_TRUE(WriteFileText(path, "not a picture"));
  desktop::PenPicture read;
  EXPECT_FALSE(desktop::ReadPenPng(path, &read, &error));
}

// Replays a GIF's frames onto one canvas: the screens it shows, with each one's delay.
struct Replayed {
  std::vector<std::vector<uint8_t>> screens;
  std::vector<int> delays;
};

Replayed Replay(const std::string& path) {
  Replayed replayed;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    // A gtest ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // here and the empty result stops the caller at its check of the screen count.
    ADD_FAILURE() << "cannot read " << path;
    return replayed;
  }
  std::vector<uint8_t> canvas(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& frame = gif->SavedImages[i];
    const GifImageDesc& d = frame.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      // A frame may cover just part of the screen; pixels outside its rectangle keep what earlier
      // frames left on the canvas.
      std::memcpy(&canvas[(d.Top + y) * gif->SWidth + d.Left], frame.RasterBits + y * d.Width,
                  d.Width);
    }
    GraphicsControlBlock control;
    DGifSavedExtensionToGCB(gif, i, &control);
    replayed.screens.push_back(canvas);
    replayed.delays.push_back(control.DelayTime);
  }
  EXPECT_EQ(gif->SColorMap->ColorCount, 256);
  DGifCloseFile(gif, &error);
  return replayed;
}

TEST(GifRecorder, FramesReplayToTheScreensAndRepeatsLengthenTheDelay) {
  const int w = 8, h = 6;
  std::vector<uint8_t> a(w * h, 0), b = a, c = a;
  b[3 * w + 2] = 5;
  c = b;
  c[0] = 7;
  // The changes from b to c sit in opposite corners, so their bounding box is the whole picture,
  // and the pen 5 that b set between them must survive.
  c[w * h - 1] = 2;
  const TempFolder folder("image_files");
  const std::string path = (folder / "picture.gif").string();
  desktop::GifRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path, w, h, {desktop::Rgb{1, 2, 3}}, &error)) << error;
  // The three equal screens in a row become one frame with delay 10 + 10 + 10 = 30, so five calls
  // give three frames.
  for (const std::vector<uint8_t>* frame : {&a, &b, &b, &b, &c}) {
    ASSERT_TRUE(recorder.AddFrame(frame->data(), 10, &error)) << error;
  }
  ASSERT_TRUE(recorder.Close(&error)) << error;
  EXPECT_EQ(recorder.frames(), 3);
  const Replayed replayed = Replay(path);
  ASSERT_EQ(replayed.screens.size(), 3u);
  EXPECT_EQ(replayed.screens[0], a);
  EXPECT_EQ(replayed.screens[1], b);
  EXPECT_EQ(replayed.screens[2], c);
  EXPECT_EQ(replayed.delays, (std::vector<int>{10, 30, 10}));
}

}  // namespace
