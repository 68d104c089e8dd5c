// `workbench autostart on|off`: the XDG autostart entry that starts `workbench run --root` when
// the user's session starts, with this workbench's own path, so that the entry starts the
// install it was made by.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "desktop/commands.h"
#include "desktop/installed_files.h"
#include "platform/host/file_replacement.h"
#include "platform/host/user_settings.h"

namespace desktop {

namespace {

constexpr char kEntryName[] = "velmora-frissel-root.desktop";

// A path as one argument of an Exec line: quoted when it holds a character the line reserves.
// In the file, each backslash is written twice.
std::string ExecArgument(const std::string& path) {
  if (path.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos) return path;
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    quoted += c;
  }
  return quoted + "\"";
}

std::string EntryText() {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Velmora and Frissel on the desktop\n"
         "Comment=Stars and snow behind the windows of your own X11 desktop\n"
         "Exec=" +
         ExecArgument(desktop::OwnFolder() + "/workbench") +
         " run --root\n"
         "Icon=frissel\n"
         "Terminal=false\n";
}

}  // namespace

int RunAutostartCommand(const Arguments& args) {
  const bool on = args.size() == 1 && args[0] == "on";
  const bool off = args.size() == 1 && args[0] == "off";
  if (!on && !off) return UsageError("autostart");
  const std::string folder = host::UserAutostartFolder();
  if (folder.empty()) {
    return Failure("autostart",
                   "no folder for autostart entries: neither XDG_CONFIG_HOME nor "
                   "HOME is set");
  }
  const std::string path = folder + "/" + kEntryName;
  std::string error;
  if (on) {
    const std::string text = EntryText();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    if (!host::MakeFoldersOf(path, &error) || !host::ReplaceFile(path, bytes, &error)) {
      return Failure("autostart", "cannot write " + path + ": " + error);
    }
    std::printf("wrote %s: `workbench run --root` starts with your next session\n", path.c_str());
    return 0;
  }
  if (unlink(path.c_str()) != 0) {
    if (errno != ENOENT) {
      return Failure("autostart", "cannot remove " + path + ": " + std::strerror(errno));
    }
    std::printf("no autostart entry at %s; nothing removed\n", path.c_str());
    return 0;
  }
  std::printf("removed %s: the desktop no longer starts with your session\n", path.c_str());
  return 0;
}

}  // namespace desktop
