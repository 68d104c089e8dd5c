#include "platform/host/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace host {
namespace {

constexpr int kMaxLinkHops = 40;  // as many as the kernel follows in one path
// The temporary file is the target's name, this, and six characters of mkostemp's. Its writer
// holds an flock on it until it is renamed: one that nobody holds was left by a writer that was
// killed.
constexpr std::string_view kPartial = ".partial-";
constexpr size_t kUniqueLength = 6;

std::string ErrnoText() {
  return std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the link at path, of that status, may be followed as the kernel's protected_symlinks
// rule has it, whether or not the kernel applies it: not a link of another user in a sticky
// folder that everyone may write (/tmp), unless the folder is that user's own. Such a link is
// how another user would make this process write over a file of its own.
bool MayFollow(const std::string& path, const struct stat& link, std::string* error) {
  if (link.st_uid == ::geteuid()) return true;
  const std::string folder = FolderOf(path);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return true;  // the write fails there anyhow
  const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
  if (!shared || status.st_uid == link.st_uid) return true;
  *error = "not following " + path + ", a symbolic link of another user (uid " +
           std::to_string(link.st_uid) + ") in the shared folder " + folder;
  return false;
}

// The file path names once the symbolic links it ends in are followed; a link that points
// nowhere yet names the file it would create.
bool FollowLinks(const std::string& path, std::string* target, std::string* error) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      *target = current;
      return true;
    }
    if (!MayFollow(current, status, error)) return false;
    char link[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), link, sizeof(link) - 1);
    if (length < 0) {
      *error = ErrnoText();
      return false;
    }
    const std::string next(link, static_cast<size_t>(length));
    current = next.starts_with('/') ? next : FolderOf(current) + "/" + next;
  }
  *error = "too many levels of symbolic links";
  return false;
}

// The mode of the file replaced, or what a new file gets under the process's umask.
mode_t ModeFor(const std::string& target) {
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) return status.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether name is one of the target's temporary files: as mkostemp makes them, and no other.
bool IsPartialOf(std::string_view name, std::string_view target) {
  if (!name.starts_with(target) || name.size() != target.size() + kPartial.size() + kUniqueLength ||
      name.substr(target.size(), kPartial.size()) != kPartial) {
    return false;
  }
  for (const char c : name.substr(target.size() + kPartial.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Whether the descriptor is still the file the path names (nobody removed or replaced it).
bool StillAt(int fd, const std::string& path) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Removes the target's temporary files that their writers left when they were killed: those of
// this user that no writer holds. A file that merely looks like one is left.
void RemoveAbandonedPartials(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string name = NameOf(target);
  Directory dir(folder);
  while (const dirent* entry = dir.Next()) {
    if (!IsPartialOf(entry->d_name, name)) continue;
    const std::string path = folder + "/" + entry->d_name;
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    if (StillAt(fd.get(), path)) ::unlink(path.c_str());
  }
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return false;
    written += static_cast<size_t>(result);
  }
  return true;
}

}  // namespace

FileReplacement::~FileReplacement() {
  fd_.Close();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool FileReplacement::Open(const std::string& path, std::string* error,
                           std::optional<mode_t> mode) {
  if (!FollowLinks(path, &target_, error)) return false;
  struct stat status {};
  if (::stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  RemoveAbandonedPartials(target_);
  // Held from its making: another writer's clean-up that took it in between is seen and the
  // file made again.
  for (int attempt = 0; attempt < 3 && temporary_.empty(); ++attempt) {
    std::string temporary = target_ + std::string(kPartial) + std::string(kUniqueLength, 'X');
    fd_ = FileDescriptor(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd_.valid()) {
      *error = ErrnoText();
      return false;
    }
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0 && StillAt(fd_.get(), temporary)) {
      temporary_ = temporary;
    }
  }
  if (temporary_.empty()) {
    *error = "the temporary file kept being taken";
    return false;
  }
  if (::fchmod(fd_.get(), mode.value_or(ModeFor(target_))) != 0) {
    *error = ErrnoText();
    return false;
  }
  return true;
}

bool FileReplacement::Commit(std::string* error) {
  FileDescriptor fd = std::move(fd_);
  if (!fd.valid()) {
    *error = "no file is open";
    return false;
  }
  if (::fsync(fd.get()) != 0) {
    *error = ErrnoText();
    return false;
  }
  if (fd.Close() != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    *error = ErrnoText();
    return false;
  }
  temporary_.clear();
  return true;
}

bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error,
                 std::optional<mode_t> mode) {
  FileReplacement file;
  if (!file.Open(path, error, mode)) return false;
  if (!WriteAll(file.fd(), bytes)) {
    *error = ErrnoText();
    return false;
  }
  return file.Commit(error);
}

}  // namespace host
