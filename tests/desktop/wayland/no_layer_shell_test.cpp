// `workbench run --root` where it cannot put anything behind the windows: under a compositor of
// the test's own that offers surfaces and shared memory but no layer surfaces (as GNOME's), with
// no display at all, and with a compositor named that is not there. Each time one line says why
// not and what works instead; the exit code is 3 where there is nothing to show on, as for a
// window that cannot be opened.
#include <gtest/gtest.h>
#include <wayland-server.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/desktop_harness.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_folder.h"

namespace {

// A compositor that advertises wl_compositor and wl_shm only, served from a thread of the
// test's own until it goes out of scope.
class BareCompositor {
 public:
  explicit BareCompositor(const std::string& runtimeFolder) : display_(wl_display_create()) {
    setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    socket_ = wl_display_add_socket_auto(display_);
    wl_display_init_shm(display_);
    wl_global_create(display_, &wl_compositor_interface, 4, nullptr, BindCompositor);
    if (socket_ != nullptr) thread_ = std::thread([this] { Serve(); });
  }
  ~BareCompositor() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
  }
  BareCompositor(const BareCompositor&) = delete;
  BareCompositor& operator=(const BareCompositor&) = delete;

  const char* socket() const { return socket_; }

 private:
  // The client leaves before asking anything of it: no request needs carrying out.
  static void BindCompositor(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
  }
  void Serve() {
    wl_event_loop* loop = wl_display_get_event_loop(display_);
    while (!stop_) {
      wl_event_loop_dispatch(loop, 20);
      wl_display_flush_clients(display_);
    }
  }

  wl_display* display_;
  const char* socket_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

CommandResult RunRoot(const std::vector<std::string>& environment) {
  CommandOptions options;
  options.environment = environment;
  options.environment.push_back("WORKBENCH=no-layer-shell-" + std::to_string(getpid()));
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "SWAYSOCK",
                   "XDG_CURRENT_DESKTOP"};
  options.bound = std::chrono::seconds(20);
  return RunCommand({DesktopHarness::BinDir() + "/workbench", "run", "--root"}, options);
}

int LineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(RootWithoutLayerSurfaces, ACompositorWithoutThemSaysWhatWorksInstead) {
  TempFolder runtime("bare-compositor");
  BareCompositor compositor(runtime.path().string());
  ASSERT_NE(compositor.socket(), nullptr);
  // The line names the compositor as the session does, and no other.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"XDG_CURRENT_DESKTOP=Weston", "the Wayland compositor of Weston offers no layer surfaces"},
      {"XDG_CURRENT_DESKTOP=", "this Wayland compositor offers no layer surfaces"},
  };
  for (const auto& [named, said] : cases) {
    const CommandResult result = RunRoot({"WAYLAND_DISPLAY=" + std::string(compositor.socket()),
                                          "XDG_RUNTIME_DIR=" + runtime.path().string(), named});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_EQ(LineCount(result.err), 1) << result.err;
    EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("GNOME"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("X11 session"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Workbench window"), std::string::npos) << result.err;
  }
}

TEST(RootWithoutLayerSurfaces, NoDisplayAtAllOrACompositorThatCannotBeReached) {
  TempFolder runtime("no-compositor");
  struct Case {
    std::vector<std::string> environment;
    int exitCode;  // 3 for nothing to show on, 1 for a compositor named but not there
  };
  const Case cases[] = {
      {{}, 3},
      {{"WAYLAND_DISPLAY=nobody-listens", "XDG_RUNTIME_DIR=" + runtime.path().string()}, 1},
  };
  for (const auto& [environment, exitCode] : cases) {
    const CommandResult result = RunRoot(environment);
    EXPECT_EQ(result.exitCode, exitCode) << result.err;
    EXPECT_EQ(LineCount(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("X11 session"), std::string::npos) << result.err;
  }
}

}  // namespace
