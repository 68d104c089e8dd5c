// The icon library on the host: icon names become .info files (PROGDIR:NAME is the user's own
// copy of that icon when there is one, user_settings.h, else the installed one,
// installed_icons.h, else the one in the executable's folder), files are read
// whole with a size limit and written by rename, and FindToolType looks entries up as the programs
// expect. GetDiskObject records why it returned null, for IoErr and Fault. The file format itself
// is in icon_file.cpp.
#include "platform/icon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/dos.h"
#include "platform/host/ascii_case.h"
#include "platform/host/context.h"
#include "platform/host/file_replacement.h"
#include "platform/host/guards.h"
#include "platform/host/icon_file.h"
#include "platform/host/installed_icons.h"
#include "platform/host/user_settings.h"

namespace host {
namespace {

constexpr char kProgramDirectoryPrefix[] = "PROGDIR:";
constexpr char kIconSuffix[] = ".info";

std::string ErrnoText() {
  return std::strerror(errno);
}

bool IsDisabled(const char* entry) {
  return entry[0] == '(';
}

// IoErr's code for a file that could not be read, looked up after the fact: only a file that
// is not there at all is ERROR_OBJECT_NOT_FOUND.
int32_t ReadFailureCode(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? ERROR_OBJECT_NOT_FOUND : ERROR_READ_PROTECTED;
  }
  if (!S_ISREG(status.st_mode)) return ERROR_OBJECT_WRONG_TYPE;
  if (static_cast<uint64_t>(status.st_size) > kMaxIconFileSize) return ERROR_OBJECT_TOO_LARGE;
  return ERROR_READ_PROTECTED;
}

// The user's own copy of a program's icon, PROGDIR:NAME, when one is there; "" otherwise. In
// a settings folder that is not the user's, the copy is not theirs: one line says so, and the
// installed icon is read instead.
std::string UserCopy(const char* name) {
  if (name[0] == '\0' || std::strchr(name, '/') != nullptr) return "";
  std::string refusal;
  if (!OwnSettingsFolder(&refusal)) {
    std::fprintf(stderr, "%s: %s\n", CurrentContext().program.name.c_str(), refusal.c_str());
    return "";
  }
  const std::string path = UserIconPath(name);
  struct stat status {};
  return !path.empty() && ::lstat(path.c_str(), &status) == 0 ? path : "";
}

}  // namespace

std::string IconFilePath(const char* name) {
  const size_t prefixLength = sizeof(kProgramDirectoryPrefix) - 1;
  std::string path;
  if (std::strlen(name) >= prefixLength &&
      EqualIgnoringCase(std::string_view(name, prefixLength), kProgramDirectoryPrefix)) {
    const char* leaf = name + prefixLength;
    if (std::string copy = UserCopy(leaf); !copy.empty()) return copy;
    if (leaf[0] != '\0' && std::strchr(leaf, '/') == nullptr) {
      return InstalledIconPath(leaf, CurrentContext().program.directory);
    }
    path = CurrentContext().program.directory;
    if (!path.empty() && path.back() != '/') path += '/';
    name = leaf;
  }
  return path + name + kIconSuffix;
}

bool ReadIconFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // Non-blocking, so that a FIFO in the icon's place is refused instead of waited on.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) {
    error = ErrnoText();
    return false;
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    error = ErrnoText();
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(status.st_size) > kMaxIconFileSize) {
    error = "larger than 1 MiB";
    return false;
  }
  // Read up to one byte past the limit, in case the file grew since fstat.
  bytes.resize(kMaxIconFileSize + 1);
  size_t size = 0;
  while (size < bytes.size()) {
    const ssize_t result = ::read(file.get(), bytes.data() + size, bytes.size() - size);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) {
      error = ErrnoText();
      bytes.clear();
      return false;
    }
    if (result == 0) break;
    size += static_cast<size_t>(result);
  }
  if (size > kMaxIconFileSize) {
    error = "larger than 1 MiB";
    bytes.clear();
    return false;
  }
  bytes.resize(size);
  bytes.shrink_to_fit();
  return true;
}

bool WriteIconFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                   bool userCopy) {
  if (bytes.size() > kMaxIconFileSize) {
    error = std::to_string(bytes.size()) + " bytes, over the 1 MiB an icon file may have";
    return false;
  }
  return ReplaceFile(path, bytes, &error,
                     userCopy ? std::optional<mode_t>(kUserIconMode) : std::nullopt);
}

}  // namespace host

DiskObject* GetDiskObject(const char* name) {
  if (name == nullptr) return nullptr;
  const std::string path = host::IconFilePath(name);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!host::ReadIconFile(path, bytes, error)) {
    host::CurrentContext().task.failure = {host::ReadFailureCode(path),
                                           "cannot read icon " + path + ": " + error};
    return nullptr;
  }
  DiskObject* icon = host::ParseDiskObject(bytes);
  if (icon == nullptr) {
    host::CurrentContext().task.failure = {ERROR_OBJECT_WRONG_TYPE,
                                           "cannot read icon " + path + ": not a valid icon file"};
  }
  return icon;
}

bool PutDiskObject(const char* name, const DiskObject* icon) {
  if (name == nullptr || icon == nullptr) return false;
  const std::vector<uint8_t> bytes = host::SerializeDiskObject(*icon);
  if (bytes.empty()) return false;
  std::string error;
  return host::WriteIconFile(host::IconFilePath(name), bytes, error);
}

const char* FindToolType(char* const* toolTypeArray, const char* typeName) {
  if (toolTypeArray == nullptr || typeName == nullptr) return nullptr;
  for (char* const* entry = toolTypeArray; *entry != nullptr; ++entry) {
    const char* text = *entry;
    if (host::IsDisabled(text)) continue;
    const char* equals = std::strchr(text, '=');
    const size_t entryNameLength = equals != nullptr ? size_t(equals - text) : std::strlen(text);
    if (host::EqualIgnoringCase(std::string_view(text, entryNameLength), typeName)) {
      return equals != nullptr ? equals + 1 : text + entryNameLength;
    }
  }
  return nullptr;
}
