// A folder of a test's own under the system's temporary folder, removed with all it holds when
// the test is done; and whole files read and written in one call.
//
//   TempFolder folder("icon_test");
//   WriteFileText(folder / "list.txt", "WARP=5\n");
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class TempFolder {
 public:
  // Makes prefix.XXXXXX; throws std::runtime_error when it cannot, which fails the test.
  explicit TempFolder(std::string_view prefix = "test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view leaf) const { return path_ / leaf; }

 private:
  std::filesystem::path path_;
};

// The whole file, byte for byte; empty when it cannot be read.
std::string ReadFileText(const std::filesystem::path& path);
// Replaces the file with text; false when it cannot be written.
bool WriteFileText(const std::filesystem::path& path, std::string_view text);
