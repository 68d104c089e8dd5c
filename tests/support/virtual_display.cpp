#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sstream>

#include "tests/support/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

bool Answers(int display) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "/tmp/.X11-unix/X%d", display);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

std::string DisplayName(int display) {
  return ":" + std::to_string(display);
}

uint32_t BigEndian32(const std::string& bytes, size_t offset) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

XwdPicture ReadXwd(const std::string& bytes) {
  XwdPicture picture;
  if (bytes.size() < 100) return picture;
  const uint32_t headerSize = BigEndian32(bytes, 0);
  const uint32_t width = BigEndian32(bytes, 16), height = BigEndian32(bytes, 20);
  const uint32_t byteOrder = BigEndian32(bytes, 28);
  const uint32_t bitsPerPixel = BigEndian32(bytes, 44), bytesPerLine = BigEndian32(bytes, 48);
  const uint32_t masks[3] = {BigEndian32(bytes, 56), BigEndian32(bytes, 60),
                             BigEndian32(bytes, 64)};
  const uint32_t colourCount = BigEndian32(bytes, 76);
  const size_t pixels = size_t{headerSize} + size_t{colourCount} * 12;
  if ((bitsPerPixel != 24 && bitsPerPixel != 32) || masks[0] == 0 || masks[1] == 0 ||
      masks[2] == 0 || pixels + size_t{bytesPerLine} * height > bytes.size()) {
    return picture;
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.colours.reserve(size_t{width} * height);
  const uint32_t step = bitsPerPixel / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + pixels +
                                                       size_t{y} * bytesPerLine + x * step);
      uint32_t value = 0;
      for (uint32_t i = 0; i < step; ++i) {
        value |= uint32_t{p[byteOrder == 0 ? i : step - 1 - i]} << (8 * i);
      }
      uint32_t rgb = 0;
      for (const uint32_t mask : masks) {
        rgb = rgb << 8 | ((value & mask) >> __builtin_ctz(mask) & 0xFF);
      }
      picture.colours.push_back(rgb);
    }
  }
  return picture;
}

std::map<uint32_t, size_t> ColourCounts(const XwdPicture& picture) {
  std::map<uint32_t, size_t> counts;
  for (const uint32_t colour : picture.colours) ++counts[colour];
  return counts;
}

std::string PictureDifferences(const XwdPicture& a, const XwdPicture& b) {
  if (a.width != b.width || a.height != b.height) return "pictures of different sizes";
  size_t count = 0;
  std::ostringstream points;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.At(x, y) == b.At(x, y)) continue;
      if (++count <= 8) points << " " << x << "," << y;
    }
  }
  return std::to_string(count) + " pixels differ:" + points.str();
}

bool VirtualDisplay::Start() {
  return Start(Options());
}

bool VirtualDisplay::Start(const Options& options) {
  const std::string server = FindExecutable("Xvfb");
  if (server.empty()) return false;
  for (int n = 90 + getpid() % 7; n < 130; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(lock.c_str(), F_OK) == 0 || Answers(n)) continue;
    std::vector<std::string> argv = {server, DisplayName(n), "-screen", "0", options.screen};
    argv.insert(argv.end(), options.serverArgs.begin(), options.serverArgs.end());
    argv.insert(argv.end(), {"-nolisten", "tcp"});
    server_ = ChildProcess(argv, {});
    if (DesktopHarness::WaitUntil([&] { return Answers(n) || !server_.Running(); }, 10s) &&
        server_.Running()) {
      number_ = n;
      return true;
    }
    server_.End(5s);  // lost the race for that number: try the next
  }
  return false;
}

std::string VirtualDisplay::name() const {
  return DisplayName(number_);
}

VirtualDisplay::~VirtualDisplay() {
  server_.End(5s);
}

CommandResult VirtualDisplay::Xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandOptions options;
  options.environment = {"DISPLAY=" + name()};
  options.bound = 10s;
  return RunCommand(argv, options);
}

XwdPicture VirtualDisplay::Picture() const {
  CommandOptions options;
  options.bound = 20s;
  const CommandResult taken = RunCommand({"xwd", "-root", "-silent", "-display", name()}, options);
  XwdPicture picture = taken.exitCode == 0 ? ReadXwd(taken.out) : XwdPicture();
  if (picture.empty()) ADD_FAILURE() << "no picture of " << name() << ": " << taken.err;
  return picture;
}
