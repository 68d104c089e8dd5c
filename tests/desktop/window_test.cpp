// The desktop in its SDL2 window on a virtual X display: a picture of the display (xwd) shows
// the desktop's colours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

// Looks only in these three folders, in this order, and not in PATH. An empty string means the
// program is absent, and callers test for that.
std::string FindProgram(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(folder) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Probes display n by connecting to its Unix socket, so 97 means /tmp/.X11-unix/X97. A failed
// socket() leaves fd at -1, connect then fails too and the result is false. True says that some
// server listens there, not which one.
bool Answers(int display) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "/tmp/.X11-unix/X%d", display);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

// A virtual X server on a free display number, ended with the test.
class VirtualDisplay {
 public:
  bool Start() {
    const std::string server = FindProgram("Xvfb");
    if (server.empty()) return false;
    // The first number depends on the pid, which makes parallel runs less likely to collide: pid
    // 1234 leaves 2 and starts at 92.
    for (int n = 90 + getpid() % 7; n < 130; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      // Either sign, a lock file or a listening server, is enough to pass over the number.
      if (access(lock.c_str(), F_OK) == 0 || Answers(n)) continue;
      const std::string display = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        // In the child, the server's output goes to /dev/null to keep it out of the test's own.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // The 24-bit screen suits XwdColours, which reads 24 or 32 bits a pixel. Without TCP the
        // server still has the Unix socket that Answers probes.
        execl(server.c_str(), server.c_str(), display.c_str(), "-screen", "0", "1280x1024x24",
              "-br", "-nolisten", "tcp", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
      }
      if (DesktopHarness::WaitUntil([&] { return Answers(n) || Ended(); }, 10s) && !Ended()) {
        number_ = n;
        return true;
      }
      Stop();  // lost the race for that number: try the next
    }
    return false;
  }
  ~VirtualDisplay() { Stop(); }
  std::string name() const { return ":" + std::to_string(number_); }

 private:
  // Polls without blocking. Once the child is reaped, the comma expression clears pid_, so Stop
  // cannot signal a number the system may have given to another process.
  bool Ended() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_ && (pid_ = -1, true); }
  // Asks with SIGTERM first, then kills after five seconds and waits, so no zombie stays behind.
  // With pid_ at -1 it does nothing, which lets the destructor run after an earlier Stop or
  // without a Start.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!DesktopHarness::WaitUntil([&] { return Ended(); }, 5s)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int number_ = -1;
};

// The caller must make sure four bytes exist at offset. Each byte is widened before its shift, so
// a top byte of 0x80 or more does not overflow a signed int.
uint32_t BigEndian32(const std::string& bytes, size_t offset) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Counts the colours (0xRRGGBB) of an XWD picture of 24 or 32 bits a pixel; empty when the file
// is not one.
std::map<uint32_t, size_t> XwdColours(const std::string& bytes) {
  std::map<uint32_t, size_t> colours;
  // Covers the fixed header reads below, the last of which ends at byte 80.
  if (bytes.size() < 100) return colours;
  const uint32_t headerSize = BigEndian32(bytes, 0);
  const uint32_t width = BigEndian32(bytes, 16), height = BigEndian32(bytes, 20);
  const uint32_t byteOrder = BigEndian32(bytes, 28);
  const uint32_t bitsPerPixel = BigEndian32(bytes, 44), bytesPerLine = BigEndian32(bytes, 48);
  const uint32_t masks[3] = {BigEndian32(bytes, 56), BigEndian32(bytes, 60),
                             BigEndian32(bytes, 64)};
  const uint32_t colourCount = BigEndian32(bytes, 76);
  // The pixels follow the header and a colour table of 12 bytes an entry: a header of 100 bytes
  // and 256 entries put them at 3172.
  const size_t pixels = size_t{headerSize} + size_t{colourCount} * 12;
  if ((bitsPerPixel != 24 && bitsPerPixel != 32) ||
      pixels + size_t{bytesPerLine} * height > bytes.size()) {
    return colours;
  }
  const uint32_t step = bitsPerPixel / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Rows advance by bytesPerLine, not width * step, because a line may end in padding.
      const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + pixels +
                                                       size_t{y} * bytesPerLine + x * step);
      uint32_t value = 0;
      for (uint32_t i = 0; i < step; ++i) {
        // Byte order 0 puts the lowest byte first: 33 22 11 00 becomes 0x00112233. Otherwise the
        // index runs backwards, and 00 11 22 33 gives the same value.
        value |= uint32_t{p[byteOrder == 0 ? i : step - 1 - i]} << (8 * i);
      }
      uint32_t rgb = 0;
      for (const uint32_t mask : masks) {
        // The trailing zeros of a mask tell how far its channel must move down: 0x00FF0000 has 16,
        // so 0x00112233 yields 0x11.
        const int shift = __builtin_ctz(mask);
        rgb = rgb << 8 | ((value & mask) >> shift & 0xFF);
      }
      ++colours[rgb];
    }
  }
  return colours;
}

// Packs the colour as XwdColours packs its keys, so the result can be looked up in that map
// directly.
uint32_t Rgb24(uint16_t rgb4) {
  const desktop::Rgb rgb = desktop::RgbOfRgb4(rgb4);
  return uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | rgb.blue;
}

TEST(DesktopWindow, ShowsTheDesktopsPensOnTheDisplay) {
  const std::string xwd = FindProgram("xwd");
  // Declared before the desktop and so destroyed after it: the server outlives its client.
  VirtualDisplay display;
  if (xwd.empty() || !display.Start()) GTEST_SKIP() << "no Xvfb or xwd on this machine";
  DesktopHarness desktop;
  DesktopHarness::StartOptions options;
  options.headless = false;
  options.environment = {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11"};
  ASSERT_TRUE(desktop.Start({"--size", "320x200", "--scale", "2"}, options));
  const host::MachineHeader& header = desktop.machine()->header();
  // The expected colours come from the running machine's pens, so the test holds no palette of its
  // own.
  const uint32_t backdrop = Rgb24(header.pens[0].rgb4);
  const uint32_t shine = Rgb24(header.pens[2].rgb4);
  const uint32_t titleBar = Rgb24(header.pens[3].rgb4);
  const std::string picture = desktop.workDir() + "/root.xwd";
  std::map<uint32_t, size_t> colours;
  // The window appears once the server has mapped it and the desktop has drawn a frame.
  const bool shown = DesktopHarness::WaitUntil(
      [&] {
        const CommandResult taken = desktop.Run(
            {"/bin/sh", "-c", xwd + " -root -silent -display " + display.name() + " > " + picture});
        // A failed capture is not an error yet; the next poll takes a new picture.
        if (taken.exitCode != 0) return false;
        std::ifstream file(picture, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        colours = XwdColours(bytes.str());
        // Most of the 640 x 400 window is backdrop.
        return colours[backdrop] > 640 * 400 / 3 && colours[shine] > 0 && colours[titleBar] > 0;
      },
      15s);
  EXPECT_TRUE(shown) << "backdrop " << colours[backdrop] << ", pen 2 " << colours[shine]
                     << ", pen 3 " << colours[titleBar] << "; " << desktop.DesktopLog();
}

TEST(DesktopWindow, WithoutADisplayRunSaysSoInOneLine) {
  DesktopHarness desktop;
  const CommandResult result =
      desktop.Run({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11",
                   DesktopHarness::BinDir() + "/workbench", "run"},
                  10s);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_NE(result.err.find("display"), std::string::npos) << result.err;
}

}  // namespace
