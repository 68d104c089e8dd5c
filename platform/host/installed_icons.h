// Where a program's icon is found when the user has no copy of their own (user_settings.h): the
// icons installed system-wide, which Linux keeps under the XDG configuration folders, and, for a
// build run where it was built, the icon beside the executable.
#pragma once

#include <string>
#include <vector>

namespace host {

// The folders that may hold the installed icons, in the order they are looked in: each absolute
// folder of XDG_CONFIG_DIRS (/etc/xdg when it is unset or empty) followed by velmora-frissel,
// then that folder of the install the executables in programFolder belong to (PREFIX/etc/xdg,
// /etc/xdg for a prefix of /usr), when not listed already.
std::vector<std::string> InstalledIconFolders(const std::string& programFolder);

// The icon NAME.info (NAME holding no '/') as installed: in the first folder above that holds
// one, else beside the executables in programFolder, whether or not it is there.
std::string InstalledIconPath(const std::string& name, const std::string& programFolder);

}  // namespace host
