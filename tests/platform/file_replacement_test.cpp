// A temporary file that a killed writer left beside its target is removed by the next
// replacement of that target; one a living writer holds, and any file that only looks like
// one, are left.
#include "platform/host/file_replacement.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The temporary file a writer killed with SIGKILL left for target.
std::string LeaveKilledWriter(const fs::path& target) {
  int ready[2];
  if (pipe(ready) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    host::FileReplacement file;
    std::string error;
    if (file.Open(target, &error)) (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char byte = 0;
  const bool opened = read(ready[0], &byte, 1) == 1;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  if (!opened) return "";
  for (const std::string& name : Entries(target.parent_path())) {
    if (name.starts_with(target.filename().string() + ".partial-")) return name;
  }
  return "";
}

TEST(FileReplacement, TheNextWriteRemovesWhatAKilledWriterLeft) {
  TempFolder folder("file_replacement_test");
  const fs::path target = folder / "shot.png";
  const std::string left = LeaveKilledWriter(target);
  ASSERT_FALSE(left.empty()) << "the killed writer left no temporary file";
  // Beside it: names that only look like a temporary file, and another target's.
  const std::vector<std::string> others = {"shot.png.backup", "shot.png.partial-abc",
                                           "shot.png.partial-abc-de", "other.png.partial-ABCDEF"};
  for (const std::string& name : others) ASSERT_TRUE(WriteFileText(folder / name, "mine"));
  std::string error;
  ASSERT_TRUE(host::ReplaceFile(target, Bytes("new"), &error)) << error;
  std::vector<std::string> expected = others;
  expected.push_back("shot.png");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(folder.path()), expected);
  for (const std::string& name : others) EXPECT_EQ(ReadFileText(folder / name), "mine") << name;
}

TEST(FileReplacement, ALivingWritersTemporaryFileIsLeft) {
  TempFolder folder("file_replacement_test");
  const fs::path target = folder / "clip.gif";
  host::FileReplacement living;
  std::string error;
  ASSERT_TRUE(living.Open(target, &error)) << error;
  ASSERT_TRUE(host::ReplaceFile(target, Bytes("other"), &error)) << error;
  EXPECT_EQ(Entries(folder.path()).size(), 2u) << "the living writer's file went";
  ASSERT_EQ(write(living.fd(), "mine", 4), 4);
  ASSERT_TRUE(living.Commit(&error)) << error;
  EXPECT_EQ(ReadFileText(target), "mine");
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"clip.gif"});
}

}  // namespace
