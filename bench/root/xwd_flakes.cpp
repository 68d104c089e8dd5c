// Counts what a snow program shows on an X screen: the pixels of a picture (xwd) that differ
// from one taken before it started, and the flakes among them, a flake being a group of such
// pixels that touch (sideways or corner to corner). Snow that has settled into a heap counts as
// one flake, so the count is of the flakes that stand apart, as an eye would count them.
//
//   xwd_flakes BEFORE.xwd DURING.xwd [PICTURE.png]   prints "flakes N pixels M"
#include <png.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/xwd_picture.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The groups of marked pixels that touch, counted by a walk from each one not yet reached.
size_t CountGroups(std::vector<uint8_t>& marked, int width, int height) {
  size_t groups = 0;
  std::vector<int> stack;
  for (int start = 0; start < width * height; ++start) {
    if (marked[start] == 0) continue;
    ++groups;
    marked[start] = 0;
    stack.push_back(start);
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % width, y = at / width;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const int next = ny * width + nx;
          if (marked[next] == 0) continue;
          marked[next] = 0;
          stack.push_back(next);
        }
      }
    }
  }
  return groups;
}

bool WritePng(const char* path, const XwdPicture& picture) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t colour = picture.At(x, y);
      row[x * 3] = static_cast<uint8_t>(colour >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(colour >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(colour);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: xwd_flakes BEFORE.xwd DURING.xwd [PICTURE.png]\n");
    return 2;
  }
  const XwdPicture before = ReadXwd(ReadFile(argv[1]));
  const XwdPicture during = ReadXwd(ReadFile(argv[2]));
  if (before.empty() || during.empty() || before.width != during.width ||
      before.height != during.height) {
    std::fprintf(stderr, "xwd_flakes: not two xwd pictures of one screen\n");
    return 1;
  }
  std::vector<uint8_t> marked(during.colours.size());
  size_t pixels = 0;
  for (size_t i = 0; i < marked.size(); ++i) {
    marked[i] = during.colours[i] != before.colours[i] ? 1 : 0;
    pixels += marked[i];
  }
  std::printf("flakes %zu pixels %zu\n", CountGroups(marked, during.width, during.height), pixels);
  if (argc == 4 && !WritePng(argv[3], during)) {
    std::fprintf(stderr, "xwd_flakes: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
