/*
 * Runs sway without a screen as the user nobody and lets a test start clients in it, take pictures
 * and read its window tree. Start prepares folders and a config, launches sway and polls until its
 * sockets answer, keeping their names in waylandDisplay_ and swaySocket_. Environment hands these
 * to the commands and clients run later, so Start must have succeeded before the other calls are
 * of use. AsNobody wraps the command lines, sway's own included.
 */
#include "tests/support/headless_sway.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

// Creates the folder if needed and hands it to nobody. Giving a folder to another user takes
// privileges, so an ordinary user gets false here, as does a system without a group called
// nogroup.
bool OwnedByNobody(const std::filesystem::path& path, mode_t mode) {
  const passwd* user = getpwnam("nobody");
  const group* users = getgrnam("nogroup");
  if (user == nullptr || users == nullptr) return false;
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return !error && chmod(path.c_str(), mode) == 0 &&
         chown(path.c_str(), user->pw_uid, users->gr_gid) == 0;
}

// The name of the first entry of folder that starts with prefix and does not end with suffix
// left out, or "".
std::string EntryLike(const std::string& folder, const std::string& prefix,
                      const std::string& notEnding) {
  // With an error code the iterator of a folder that cannot be read is simply at its end, so the
  // result is "".
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // The lock file shares the socket's prefix: wayland-1 is taken and wayland-1.lock passed over.
    if (name.starts_with(prefix) && !name.ends_with(notEnding)) return name;
  }
  return "";
}

}  // namespace

HeadlessSway::HeadlessSway() = default;

HeadlessSway::~HeadlessSway() {
  sway_.End(3s);  // sway and what it started (swaybg) share its group
}

// Tells two kinds of failure apart. Where sway cannot run on this machine, why is filled in and no
// test failure is added; a sway that runs but does not answer adds a test failure and leaves why
// alone.
bool HeadlessSway::Start(const Options& options, std::string* why) {
  for (const char* program : {"sway", "swaymsg", "foot", "grim", "setpriv"}) {
    if (FindExecutable(program).empty()) {
      *why = std::string("no ") + program + " on this machine";
      return false;
    }
  }
  // Every folder on the way must let nobody through; the base is the test's own.
  chmod(base_.path().c_str(), 0755);
  runtime_ = (base_ / "runtime").string();
  if (!OwnedByNobody(runtime_, 0700) || !OwnedByNobody(base_ / "home", 0700) ||
      !OwnedByNobody(base_ / "shared", 0755)) {
    *why = "cannot make folders for the user nobody";
    return false;
  }
  std::string config = "output * bg " + options.background + " solid_color\n" +
                       "output HEADLESS-1 resolution " + std::to_string(options.width) + "x" +
                       std::to_string(options.height) + "\n";
  // The caller's lines come after the harness's own, one per line.
  for (const std::string& line : options.config) config += line + "\n";
  const std::string configPath = (base_ / "sway.config").string();
  WriteFileText(configPath, config);
  // The file belongs to the user running the test, so nobody needs the read permission for others.
  chmod(configPath.c_str(), 0644);

  CommandOptions run;
  run.environment = {"HOME=" + (base_ / "home").string(),
                     "XDG_RUNTIME_DIR=" + runtime_,
                     "WLR_BACKENDS=headless",
                     "WLR_RENDERER=pixman",
                     "WLR_LIBINPUT_NO_DEVICES=1",
                     "WLR_HEADLESS_OUTPUTS=" + std::to_string(options.outputs)};
  // Drops what the tester's own session set, so that nothing points sway or its clients at that
  // session's display or socket.
  run.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_SESSION_TYPE"};
  sway_ = ChildProcess(AsNobody({"sway", "-c", configPath}), run, (base_ / "sway.log").string());
  const bool up = DesktopHarness::WaitUntil(
      [&] {
        if (!sway_.Running()) return true;
        waylandDisplay_ = EntryLike(runtime_, "wayland-", ".lock");
        const std::string ipc = EntryLike(runtime_, "sway-ipc.", ".lock");
        // SWAYSOCK takes a full path, while WAYLAND_DISPLAY may be a bare name that is looked up
        // in XDG_RUNTIME_DIR.
        swaySocket_ = ipc.empty() ? "" : runtime_ + "/" + ipc;
        if (waylandDisplay_.empty() || swaySocket_.empty()) return false;
        CommandOptions quiet;
        quiet.environment = Environment();
        // The sockets' files can exist before sway serves them, so a real answer is asked for.
        // Environment() must be called after both names are set, as it passes them on.
        return RunCommand(AsNobody({"swaymsg", "-t", "get_version"}), quiet).exitCode == 0;
      },
      20s);
  // The wait also ends with true when sway has ended, so this is asked before up.
  if (!sway_.Running()) {
    *why = "sway cannot start here: " + ReadFileText(base_ / "sway.log");
    return false;
  }
  if (!up)
    ADD_FAILURE() << "sway did not answer on its socket: " << ReadFileText(base_ / "sway.log");
  return up;
}

// setpriv replaces itself with the program, so the child's pid is the program's own. It demands a
// choice about supplementary groups when the group is changed; clearing them leaves nobody none of
// the test user's groups.
std::vector<std::string> HeadlessSway::AsNobody(const std::vector<std::string>& argv) const {
  std::vector<std::string> full = {FindExecutable("setpriv"), "--reuid=nobody", "--regid=nogroup",
                                   "--clear-groups"};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

std::vector<std::string> HeadlessSway::Environment() const {
  return {"HOME=" + (base_ / "home").string(),  "XDG_RUNTIME_DIR=" + runtime_,
          "WAYLAND_DISPLAY=" + waylandDisplay_, "SWAYSOCK=" + swaySocket_,
          "XDG_SESSION_TYPE=wayland",           "LANG=C.UTF-8"};
}

CommandResult HeadlessSway::Run(const std::vector<std::string>& argv) const {
  CommandOptions options;
  options.environment = Environment();
  options.unset = {"DISPLAY"};
  options.bound = 20s;
  return RunCommand(AsNobody(argv), options);
}

// The caller owns the returned process and must see to its end: the destructor here ends just
// sway's own group.
ChildProcess HeadlessSway::StartClient(const std::vector<std::string>& argv,
                                       const std::string& log) const {
  CommandOptions options;
  options.environment = Environment();
  options.unset = {"DISPLAY"};
  return ChildProcess(AsNobody(argv), options, folder() + "/" + log);
}

// grim runs as nobody, so folder() must be writable for that user. With an empty output name it
// captures the outputs together in one picture.
XwdPicture HeadlessSway::Picture(const std::string& output) const {
  const std::string path = folder() + "/picture-" + std::to_string(pictures_++) + ".ppm";
  std::vector<std::string> grim = {"grim", "-t", "ppm"};
  if (!output.empty()) grim.insert(grim.end(), {"-o", output});
  grim.push_back(path);
  const CommandResult result = Run(grim);
  if (result.exitCode != 0) {
    ADD_FAILURE() << "grim: " << result.err;
    return {};
  }
  XwdPicture picture = ReadPpm(ReadFileText(path));
  std::filesystem::remove(path);
  if (picture.empty()) ADD_FAILURE() << "grim wrote no picture that reads as one";
  return picture;
}

// Settled means that two pictures in a row are equal; last moves on with each try, so the newest
// one is returned even when the bound passes first. Two failed pictures are both empty and
// therefore also count as settled.
XwdPicture HeadlessSway::SettledPicture(std::chrono::milliseconds bound) const {
  XwdPicture last = Picture();
  DesktopHarness::WaitUntil(
      [&] {
        XwdPicture next = Picture();
        const bool same = next == last;
        last = std::move(next);
        return same;
      },
      bound);
  return last;
}

nlohmann::json HeadlessSway::Tree() const {
  const CommandResult result = Run({"swaymsg", "-t", "get_tree", "-r"});
  if (result.exitCode != 0) return nullptr;
  // Parsing without exceptions gives a discarded value for bad text. Neither that nor the null
  // above is an object, so SwayFrame answers both with zeros.
  return nlohmann::json::parse(result.out, nullptr, false);
}

// Searches depth first for the window with this app_id and returns x, y, width and height with the
// title bar included. sway's rect leaves the bar out: a rect at y 30 of height 200 under a bar of
// 24 gives y 6 and height 224. Four zeros mean not found.
std::vector<int> SwayFrame(const nlohmann::json& tree, const std::string& appId) {
  if (!tree.is_object()) return {0, 0, 0, 0};
  // app_id is null on nodes that are no Wayland window, so its type is checked before the
  // comparison.
  if (tree.value("app_id", nlohmann::json()).is_string() && tree["app_id"] == appId) {
    const auto& rect = tree["rect"];
    const int bar = tree["deco_rect"].value("height", 0);
    return {rect.value("x", 0), rect.value("y", 0) - bar, rect.value("width", 0),
            rect.value("height", 0) + bar};
  }
  for (const char* key : {"nodes", "floating_nodes"}) {
    if (!tree.contains(key)) continue;
    for (const nlohmann::json& child : tree[key]) {
      const std::vector<int> frame = SwayFrame(child, appId);
      // A width of 0 is the sign for not found, so the search goes on with the next child.
      if (frame[2] > 0) return frame;
    }
  }
  return {0, 0, 0, 0};
}
