#include "platform/host/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace host {
namespace {

constexpr int kMaxLinkHops = 40;  // as many as the kernel follows in one path

std::string ErrnoText() {
  return std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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

bool FileReplacement::Open(const std::string& path, std::string* error) {
  if (!FollowLinks(path, &target_, error)) return false;
  struct stat status {};
  if (::stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  std::string temporary = target_ + ".XXXXXX";
  fd_ = FileDescriptor(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd_.valid()) {
    *error = ErrnoText();
    return false;
  }
  temporary_ = temporary;
  if (::fchmod(fd_.get(), ModeFor(target_)) != 0) {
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

bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  FileReplacement file;
  if (!file.Open(path, error)) return false;
  if (!WriteAll(file.fd(), bytes)) {
    *error = ErrnoText();
    return false;
  }
  return file.Commit(error);
}

}  // namespace host
