// `workbench icon`: create, show and edit the tool types of icon files. Every change is checked
// in full before anything is written, and files are replaced atomically, so a refused command
// leaves the icon byte for byte as it was. A program's name in place of a file stands for the
// user's own copy of its icon (user_settings.h), made from the installed one at the first change.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

#include "desktop/commands.h"
#include "desktop/installed_files.h"
#include "desktop/screen/icon_art.h"
#include "desktop/tools/program_keys.h"
#include "platform/host/ascii_case.h"
#include "platform/host/icon_file.h"
#include "platform/host/user_settings.h"
#include "platform/icon.h"

namespace desktop {

namespace {

using IconPointer = std::unique_ptr<DiskObject, decltype(&FreeDiskObject)>;
using ToolTypes = std::vector<std::string>;

// The icon a command acts on: read from source, written to path (the same file, but for a
// program's icon that the user has no copy of yet), and the program it belongs to, if any.
struct IconTarget {
  std::string path;
  std::string source;
  std::string program;    // "" for an icon of no program of this build
  bool named = false;     // given by the program's name
  std::string installed;  // of a program given by its name: its icon as installed
};

constexpr std::string_view kIconSuffix = ".info";
int Fail(const std::string& message) {
  return Failure("icon", message);
}

int Usage(const std::string& problem = "") {
  return UsageError("icon", problem);
}

// The icon library appends ".info" itself; the commands take the file's own name so that what
// the user typed is what is touched, and refuse names that are not icon files.
bool IsIconFileName(const std::string& path) {
  if (path.size() <= kIconSuffix.size() || !path.ends_with(kIconSuffix)) return false;
  return path[path.size() - kIconSuffix.size() - 1] != '/';
}

bool LoadIcon(const std::string& path, IconPointer& icon, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!host::ReadIconFile(path, bytes, error)) {
    error = "cannot read " + path + ": " + error;
    return false;
  }
  icon.reset(host::ParseDiskObject(bytes));
  if (icon == nullptr) {
    error = path + " is damaged: not a sound icon file";
    return false;
  }
  return true;
}

// Writes icon with its tool types replaced by entries.
bool SaveIcon(const std::string& path, const DiskObject& icon, const ToolTypes& entries,
              std::string& error) {
  std::vector<char*> pointers;
  for (const std::string& entry : entries) pointers.push_back(const_cast<char*>(entry.c_str()));
  pointers.push_back(nullptr);
  DiskObject changed = icon;
  changed.do_ToolTypes = pointers.data();
  const std::vector<uint8_t> bytes = host::SerializeDiskObject(changed);
  if (bytes.empty() || !host::WriteIconFile(path, bytes, error)) {
    error = "cannot write " + path + (error.empty() ? "" : ": " + error);
    return false;
  }
  return true;
}

ToolTypes EntriesOf(const DiskObject& icon) {
  ToolTypes entries;
  for (char* const* entry = icon.do_ToolTypes; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

bool IsDisabled(std::string_view entry) {
  return entry.starts_with('(');
}

// The name of an entry, also of a disabled one: "(WARP=5)" and "WARP=5" are both "WARP".
std::string_view EntryName(std::string_view entry) {
  if (IsDisabled(entry)) {
    entry.remove_prefix(1);
    return entry.substr(0, entry.find_first_of("=)"));
  }
  return entry.substr(0, entry.find('='));
}

bool ReadToolTypeList(const std::string& path, ToolTypes& entries, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    entries.push_back(line);
  }
  return true;
}

// Refuses to overwrite: an existing icon may hold settings a user made.
int Create(const IconTarget& target, const Arguments& options) {
  const std::string& path = target.path;
  std::string imagePath;
  std::string toolTypesPath;
  for (size_t i = 0; i < options.size(); ++i) {
    const bool hasValue = i + 1 < options.size();
    if (options[i] == "--image" && hasValue) {
      imagePath = options[++i];
    } else if (options[i] == "--tooltypes" && hasValue) {
      toolTypesPath = options[++i];
    } else {
      return Usage("unknown or incomplete option '" + options[i] + "'");
    }
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return Fail(path + " already exists");

  std::string error;
  IconImages art;
  if (!imagePath.empty() && !ReadIconArt(imagePath, art, error)) return Fail(error);
  ToolTypes entries;
  if (!toolTypesPath.empty() && !ReadToolTypeList(toolTypesPath, entries, error)) {
    return Fail(error);
  }

  DiskObject icon;
  icon.do_Type = WBTOOL;
  icon.do_Gadget.UserData = 1;  // the icon revision of current icons
  if (art.count > 0) {
    icon.do_Gadget.Width = art.images[0].Width;
    icon.do_Gadget.Height = art.images[0].Height;
    icon.do_Gadget.GadgetRender = &art.images[0];
  }
  if (art.count > 1) icon.do_Gadget.SelectRender = &art.images[1];
  if (!SaveIcon(path, icon, entries, error)) return Fail(error);
  return 0;
}

const char* TypeName(uint8_t type) {
  static constexpr const char* kNames[] = {"disk",     "drawer", "tool", "project",
                                           "trashcan", "device", "kick", "app icon"};
  return type >= 1 && type <= 8 ? kNames[type - 1] : "unknown";
}

void PrintImage(const char* label, const Image* image) {
  if (image == nullptr) {
    std::printf("%s: none\n", label);
    return;
  }
  std::printf("%s: %dx%d, depth %d\n", label, image->Width, image->Height, image->Depth);
}

int Show(const IconTarget& target, const Arguments& rest) {
  if (!rest.empty()) return Usage();
  IconPointer icon(nullptr, FreeDiskObject);
  std::string error;
  if (!LoadIcon(target.source, icon, error)) return Fail(error);
  if (target.named) std::printf("file: %s\n", target.source.c_str());
  std::printf("type: %s (%d)\n", TypeName(icon->do_Type), icon->do_Type);
  PrintImage("image", icon->do_Gadget.GadgetRender);
  PrintImage("selected image", icon->do_Gadget.SelectRender);
  if (icon->do_DefaultTool != nullptr) std::printf("default tool: %s\n", icon->do_DefaultTool);
  const ToolTypes entries = EntriesOf(*icon);
  std::printf("tool types:%s\n", entries.empty() ? " none" : "");
  for (const std::string& entry : entries) std::printf("  %s\n", entry.c_str());
  return 0;
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Why an entry for KEY or KEY=VALUE cannot be written as asked, or "" when it can. Control
// characters would break the one-line listings and cannot be typed back in a value.
std::string SettingProblem(std::string_view setting) {
  const std::string_view key = setting.substr(0, setting.find('='));
  if (key.empty()) return "'" + std::string(setting) + "' has an empty key";
  if (HasControlCharacter(key)) return "a key holds a control character";
  if (HasControlCharacter(setting))
    return "the value of " + std::string(key) + " holds a control character";
  if (key.starts_with('(')) return "a key cannot begin with '(', which marks a disabled entry";
  return "";
}

bool Save(const IconTarget& target, const DiskObject& icon, const ToolTypes& entries,
          std::string& error) {
  if (target.path != target.source && !host::MakeFoldersOf(target.path, &error)) return false;
  return SaveIcon(target.path, icon, entries, error);
}

// What was written, and when a program's change takes effect: it reads its icon only at start.
void SayWritten(const IconTarget& target) {
  if (target.program.empty()) {
    std::printf("wrote %s\n", target.path.c_str());
  } else {
    std::printf("wrote %s; a running %s takes it at its next start\n", target.path.c_str(),
                target.program.c_str());
  }
}

auto NamedEntry(std::string_view key, bool disabled) {
  return [key, disabled](const std::string& entry) {
    return IsDisabled(entry) == disabled && host::EqualIgnoringCase(EntryName(entry), key);
  };
}

// Each KEY=VALUE, or bare KEY (a switch turned on), replaces the first enabled entry of that
// name; without one it goes after the first disabled entry of the name, which stays as the
// reminder of the default, or at the end. In a program's icon, a key the program does not read
// or a number key without a number is refused: it would do nothing, or not what it says.
int Set(const IconTarget& target, const Arguments& settings) {
  if (settings.empty()) return Usage();
  for (const std::string& setting : settings) {
    const std::string problem = SettingProblem(setting);
    if (!problem.empty()) return Usage(problem);
    const std::string mistake = desktop::SettingMistake(target.program, setting);
    if (!mistake.empty()) {
      std::fprintf(stderr,
                   "workbench icon: %s; nothing written (`workbench icon show %s` lists "
                   "its keys)\n",
                   mistake.c_str(), target.program.c_str());
      return 2;
    }
  }
  IconPointer icon(nullptr, FreeDiskObject);
  std::string error;
  if (!LoadIcon(target.source, icon, error)) return Fail(error);
  ToolTypes entries = EntriesOf(*icon);
  for (const std::string& setting : settings) {
    const std::string_view key = std::string_view(setting).substr(0, setting.find('='));
    const auto enabled = std::find_if(entries.begin(), entries.end(), NamedEntry(key, false));
    if (enabled != entries.end()) {
      *enabled = setting;
      continue;
    }
    const auto reminder = std::find_if(entries.begin(), entries.end(), NamedEntry(key, true));
    entries.insert(reminder != entries.end() ? reminder + 1 : entries.end(), setting);
  }
  if (!Save(target, *icon, entries, error)) return Fail(error);
  for (const std::string& setting : settings) {
    const std::string note = desktop::UsedValueNote(target.program, setting);
    if (!note.empty()) std::printf("%s\n", note.c_str());
  }
  SayWritten(target);
  return 0;
}

// The enabled entries of key in the installed icon of a program given by its name: what its
// unset puts back. None for any other icon, or when the installed one cannot be read.
ToolTypes InstalledEntries(const IconTarget& target, std::string_view key) {
  ToolTypes found;
  IconPointer installed(nullptr, FreeDiskObject);
  std::string ignored;
  if (target.installed.empty() || !LoadIcon(target.installed, installed, ignored)) return found;
  for (const std::string& entry : EntriesOf(*installed)) {
    if (NamedEntry(key, false)(entry)) found.push_back(entry);
  }
  return found;
}

// Removes the enabled entries of key; a program's installed ones go back in their place (where
// the first one was, else after the disabled default, else at the end). Says what the program
// then reads.
void UnsetKey(const IconTarget& target, const std::string& key, ToolTypes& entries) {
  const auto first = std::find_if(entries.begin(), entries.end(), NamedEntry(key, false));
  const bool had = first != entries.end();
  size_t at = static_cast<size_t>(first - entries.begin());
  std::erase_if(entries, NamedEntry(key, false));
  const ToolTypes installed = InstalledEntries(target, key);
  if (!had) {
    const auto reminder = std::find_if(entries.begin(), entries.end(), NamedEntry(key, true));
    at = reminder != entries.end() ? static_cast<size_t>(reminder - entries.begin()) + 1
                                   : entries.size();
  }
  entries.insert(entries.begin() + static_cast<ptrdiff_t>(std::min(at, entries.size())),
                 installed.begin(), installed.end());
  const std::optional<desktop::ProgramKey> known = desktop::FindKey(target.program, key);
  if (!installed.empty()) {
    std::printf("%s: as installed\n", installed.front().c_str());
  } else if (!had) {
    std::printf("%s: not set; nothing to remove\n", key.c_str());
  } else if (known && !known->defaultValue.empty()) {
    std::printf("%s removed: %s uses its default, %s\n", key.c_str(), target.program.c_str(),
                known->defaultValue.c_str());
  } else {
    std::printf("%s removed\n", key.c_str());
  }
}

// Removes every enabled entry of each KEY; disabled entries stay, as the option's reminder. In
// a program's own copy, a KEY its installed icon sets goes back to the installed setting.
int Unset(const IconTarget& target, const Arguments& keys) {
  if (keys.empty()) return Usage();
  for (const std::string& key : keys) {
    if (key.find('=') != std::string::npos) return Usage("'" + key + "' is not a KEY");
    const std::string problem = SettingProblem(key);
    if (!problem.empty()) return Usage(problem);
  }
  IconPointer icon(nullptr, FreeDiskObject);
  std::string error;
  if (!LoadIcon(target.source, icon, error)) return Fail(error);
  const ToolTypes before = EntriesOf(*icon);
  ToolTypes entries = before;
  for (const std::string& key : keys) UnsetKey(target, key, entries);
  if (entries == before) {
    std::printf("%s unchanged; nothing written\n", target.source.c_str());
    return 0;
  }
  if (!Save(target, *icon, entries, error)) return Fail(error);
  SayWritten(target);
  return 0;
}

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The program whose icon a file is by its name, velmora.info anywhere; "" for none.
std::string ProgramOfFile(const std::string& path) {
  const size_t leaf = path.rfind('/') + 1;  // 0 when there is no folder
  const std::string name = path.substr(leaf, path.size() - leaf - kIconSuffix.size());
  return desktop::IsProgramName(name) ? name : "";
}

// A program's icon by its name: the user's copy when there is one, else the installed one (the
// system-wide one, or the one beside the build's programs) read from there and written to the
// user's copy.
bool ProgramIcon(const std::string& name, IconTarget& target, std::string& error) {
  target.program = name;
  target.named = true;
  target.path = host::UserIconPath(name);
  const std::string installed = desktop::InstalledIcon(name);
  if (target.path.empty()) {
    error = "no folder for the settings of " + name + ": neither XDG_CONFIG_HOME nor HOME is set";
    return false;
  }
  target.source = Exists(target.path) ? target.path : installed;
  target.installed = installed;
  return true;
}

std::string ProgramList() {
  std::string list;
  for (const std::string& name : desktop::ProgramNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

struct IconSubcommand {
  const char* name;
  int (*run)(const IconTarget& target, const Arguments& rest);
};

// name      handler
constexpr IconSubcommand kIconSubcommands[] = {
    {"create", Create},
    {"show", Show},
    {"set", Set},
    {"unset", Unset},
};

}  // namespace

int RunIconCommand(const Arguments& args) {
  if (args.size() < 2) return Usage();
  if (args[0] == "info") return args.size() == 2 ? ShowIconInformation(args[1]) : Usage();
  const std::string& given = args[1];
  for (const IconSubcommand& subcommand : kIconSubcommands) {
    if (args[0] != subcommand.name) continue;
    IconTarget target;
    const bool byName = args[0] != "create" && desktop::IsProgramName(given);
    if (byName) {
      std::string error;
      if (!ProgramIcon(given, target, error)) return Fail(error);
    } else if (IsIconFileName(given)) {
      target = {given, given, ProgramOfFile(given), false, ""};
    } else {
      return Usage("'" + given + "' is not an icon file name (NAME.info) nor a program (" +
                   ProgramList() + ")");
    }
    return subcommand.run(target, Arguments(args.begin() + 2, args.end()));
  }
  return Usage("unknown command '" + args[0] + "'");
}

}  // namespace desktop
