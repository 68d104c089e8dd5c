/*
 * Builds the paths of a user's settings from the environment, read afresh at each call, so no
 * state is kept between calls. The settings, icon and autostart paths all start from ConfigHome(),
 * whose empty result stays empty in each. Only the ownership check and the folder maker touch the
 * disk.
 */
#include "platform/host/user_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

std::string ConfigHome() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  return std::string(home) + "/.config";
}

}  // namespace

std::string UserSettingsFolder() {
  const std::string config = ConfigHome();
  // Appending to an empty result would name a folder at the root, "/velmora-frissel".
  return config.empty() ? "" : config + "/velmora-frissel";
}

std::string UserIconPath(const std::string& name) {
  const std::string folder = UserSettingsFolder();
  return folder.empty() ? "" : folder + "/" + name + ".info";
}

bool OwnSettingsFolder(std::string* error) {
  const std::string folder = UserSettingsFolder();
  struct stat status {};
  if (folder.empty() || ::stat(folder.c_str(), &status) != 0) return true;
  // stat follows a symbolic link, so the owner compared is that of the folder it leads to.
  if (S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()) return true;
  *error = "the settings folder " + folder +
           (S_ISDIR(status.st_mode)
                ? " belongs to another user (uid " + std::to_string(status.st_uid) + ")"
                : " is not a folder") +
           "; not using it";
  return false;
}

std::string UserAutostartFolder() {
  const std::string config = ConfigHome();
  return config.empty() ? "" : config + "/autostart";
}

bool MakeFoldersOf(const std::string& path, std::string* error) {
  // Starting at 1 skips the root's slash, and the last part is left out: "/a/b/c.info" makes "/a",
  // then "/a/b".
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    // A folder already there keeps its mode.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot make " + folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace host
