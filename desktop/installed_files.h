// Where workbench finds what the build or the install put beside it: the programs and their
// icons in its own folder, the startup drawer in the build's bin/startup/ or, installed, in
// the package's data folder (DIR/share/velmora-frissel, as the build was configured).
#pragma once

#include <string>

namespace desktop {

// The folder of workbench's executable.
std::string OwnFolder();
// The package's data folder of an install beside this workbench, whether or not it is there.
std::string DataFolder();
// The drawer `workbench run` starts when no --startup is given: bin/startup/ of a build tree,
// else the installed one; "" when neither is a folder.
std::string DefaultStartupFolder();
// The same, or "" after one line on standard error saying where it was looked for.
std::string DefaultStartupFolderOrNone();

}  // namespace desktop
