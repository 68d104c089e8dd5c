/*
 * Builds paths from the executable's folder in the current context and a data folder fixed at
 * build time. Of these, only the startup drawer is tested here for being a folder.
 */
#include "desktop/installed_files.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/host/context.h"
#include "platform/host/installed_icons.h"

namespace desktop {
namespace {

// stat follows symbolic links, so a link to a folder counts; a path that cannot be examined does
// not.
bool IsFolder(const std::string& path) {
  struct stat info = {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string OwnFolder() {
  return host::CurrentContext().program.directory;
}

std::string DataFolder() {
  // VF_DATA_FROM_BIN: the data folder relative to the commands' folder, or absolute.
  const std::string data = VF_DATA_FROM_BIN;
  // A relative value is appended unresolved: /opt/bin with ../share/x gives /opt/bin/../share/x.
  return data.starts_with('/') ? data : OwnFolder() + "/" + data;
}

std::string InstalledIcon(const std::string& program) {
  return host::InstalledIconPath(program, OwnFolder());
}

std::string DefaultStartupFolder() {
  for (const std::string& folder : {OwnFolder() + "/startup", DataFolder() + "/startup"}) {
    if (IsFolder(folder)) return folder;
  }
  return "";
}

std::string DefaultStartupFolderOrNone() {
  const std::string folder = DefaultStartupFolder();
  // Finding none is no error here: the caller gets the empty string and the message.
  if (folder.empty()) {
    std::fprintf(stderr,
                 "workbench run: no startup drawer in %s/startup or %s/startup; starting no "
                 "program\n",
                 OwnFolder().c_str(), DataFolder().c_str());
  }
  return folder;
}

}  // namespace desktop
