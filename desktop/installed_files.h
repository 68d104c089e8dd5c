// Where workbench finds what the build or the install put in place: the programs in its own
// folder, their icons as installed (under the XDG configuration folders, or in a build beside
// the programs), the startup drawer in the build's bin/startup/ or, installed, in the package's
// data folder (DIR/share/velmora-frissel, as the build was configured).
#pragma once

#include <string>

namespace desktop {

// The folder of workbench's executable.
std::string OwnFolder();
// The package's data folder of an install beside this workbench, whether or not it is there.
std::string DataFolder();
// The icon of a program as installed, which the program reads when the user has no copy of their
// own: the path of the first there of the places platform/host/installed_icons.h lists.
std::string InstalledIcon(const std::string& program);
// The drawer `workbench run` starts when no --startup is given: bin/startup/ of a build tree,
// else the installed one; "" when neither is a folder.
std::string DefaultStartupFolder();
// The same, or "" after one line on standard error saying where it was looked for.
std::string DefaultStartupFolderOrNone();

}  // namespace desktop
