#include "platform/host/installed_icons.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace host {
namespace {

constexpr char kPackageFolder[] = "/velmora-frissel";

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The configuration folder of the install whose commands are in programFolder, as the GNU
// install folders place it: PREFIX/etc, but /etc for a prefix of /usr or /.
std::string InstallConfigFolder(const std::string& programFolder) {
  const std::string bin = WithoutTrailingSlashes(programFolder);
  const size_t slash = bin.rfind('/');
  if (slash == std::string::npos) return "";
  const std::string prefix = bin.substr(0, slash);
  const bool system = prefix.empty() || prefix == "/usr";
  return (system ? std::string("/etc") : prefix + "/etc") + "/xdg";
}

}  // namespace

std::vector<std::string> InstalledIconFolders(const std::string& programFolder) {
  std::vector<std::string> folders;
  const auto add = [&folders](const std::string& config) {
    std::string folder = WithoutTrailingSlashes(config);
    folder = (folder == "/" ? "" : folder) + kPackageFolder;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  };
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  const std::string list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/etc/xdg";
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    // Relative entries are not folders the XDG base directories allow: skipped.
    if (end > start && list[start] == '/') add(list.substr(start, end - start));
    start = end + 1;
  }
  const std::string own = InstallConfigFolder(programFolder);
  if (!own.empty()) add(own);
  return folders;
}

std::string InstalledIconPath(const std::string& name, const std::string& programFolder) {
  const std::string file = "/" + name + ".info";
  for (const std::string& folder : InstalledIconFolders(programFolder)) {
    // Any entry counts, a damaged one too: that is the icon meant, and its fault is reported.
    struct stat status {};
    if (::lstat((folder + file).c_str(), &status) == 0) return folder + file;
  }
  if (programFolder.empty()) return name + ".info";
  const std::string beside = WithoutTrailingSlashes(programFolder);
  return (beside == "/" ? "" : beside) + file;
}

}  // namespace host
