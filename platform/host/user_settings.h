// Where a user's own copies of the programs' icons live: their settings, apart from the icons
// installed for every user (installed_icons.h), which only whoever installs may write.
#pragma once

#include <string>

namespace host {

// $XDG_CONFIG_HOME/velmora-frissel, or ~/.config/velmora-frissel when XDG_CONFIG_HOME is unset,
// empty or not an absolute path (as the XDG base directories say); "" when neither it nor HOME
// gives a folder.
std::string UserSettingsFolder();

// The user's copy of the icon NAME.info (NAME holding no '/'), whether or not it is there; ""
// when there is no settings folder.
std::string UserIconPath(const std::string& name);

// Whether the settings folder, where it is there, is the user's own: false, with *error saying
// whose it is, when it is not a folder of this user (a symbolic link into another user's folder,
// say), whose icons that user could change.
bool OwnSettingsFolder(std::string* error);

// The mode of the user's copies of the icons: theirs alone.
constexpr unsigned kUserIconMode = 0600;

// The folder of the user's XDG autostart entries, $XDG_CONFIG_HOME/autostart (as above).
std::string UserAutostartFolder();

// Makes the folders leading to the file at path that are missing, readable by the user alone (as
// a settings folder should be); false, with *error saying why, when one cannot be made.
bool MakeFoldersOf(const std::string& path, std::string* error);

}  // namespace host
