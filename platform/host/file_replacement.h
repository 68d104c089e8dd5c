// Files replaced whole: the new content goes to a temporary file beside the old one and is
// renamed over it only once complete and on disk, so a failure at any point (a full disk, a
// file-size limit, a signal) leaves the old file byte for byte. Through a symbolic link, the
// file the link names is replaced and the link stays; a link of another user in a shared sticky
// folder (/tmp) is not followed, as the kernel's protected_symlinks has it, and nothing is
// written. A temporary file that a killed writer
// left (no process holds it) is removed by the next replacement of the same file.
//
//   host::FileReplacement file;
//   if (!file.Open(path, &error)) return false;
//   ... write to file.fd() ...
//   return file.Commit(&error);
#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>

#include "platform/host/guards.h"

namespace host {

class FileReplacement {
 public:
  FileReplacement() = default;
  // Removes the temporary file unless Commit put it in place.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the temporary file beside the file that path names, with mode when given, else the
  // mode of the file it replaces (a new one's follows the umask). False, with a few words in
  // error, when it cannot be made, or when path names something other than a regular file.
  bool Open(const std::string& path, std::string* error, std::optional<mode_t> mode = std::nullopt);
  // The temporary file, open for writing; a writer that closes what it is given takes a dup().
  int fd() const { return fd_.get(); }
  // Flushes the temporary file to disk, closes it and renames it over the target.
  bool Commit(std::string* error);

 private:
  FileDescriptor fd_;
  std::string target_;     // the file replaced: path with its symbolic links followed
  std::string temporary_;  // empty once renamed, or before Open
};

// Replaces the file that path names with bytes, as above.
bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error,
                 std::optional<mode_t> mode = std::nullopt);

}  // namespace host
