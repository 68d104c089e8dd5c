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

// A link in the folder, to a file of the user's own outside it, as the kernel's
// protected_symlinks rule judges it: followed, the file it names replaced; else refused in a
// line, nothing written anywhere.
struct LinkCase {
  const char* name;
  fs::perms folderMode;
  uid_t folderOwner;
  uid_t linkOwner;
  bool followed;
};

void PrintTo(const LinkCase& link, std::ostream* out) {
  *out << link.name;
}

constexpr uid_t kRoot = 0, kStranger = 65534;
constexpr fs::perms kShared = fs::perms::all | fs::perms::sticky_bit;  // 1777, as /tmp
constexpr fs::perms kOpen = fs::perms::all;                            // 0777, not sticky

// clang-format off
const LinkCase kLinkCases[] = {
    // name                          folder   its owner  link's owner  followed
    {"AStrangersInASharedFolder",    kShared, kRoot,     kStranger,    false},
    {"OwnInASharedFolder",           kShared, kRoot,     kRoot,        true},
    {"TheSharedFolderOwnersOwn",     kShared, kStranger, kStranger,    true},
    {"AStrangersInAFolderNotSticky", kOpen,   kRoot,     kStranger,    true},
};
// clang-format on

class LinkInAFolder : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkInAFolder, IsFollowedOnlyAsTheKernelsRuleHasIt) {
  if (geteuid() != kRoot) GTEST_SKIP() << "links and folders of another user need root";
  const LinkCase& link = GetParam();
  TempFolder folder("file_replacement_test");
  const fs::path shared = folder / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, link.folderMode);
  ASSERT_EQ(chown(shared.c_str(), link.folderOwner, link.folderOwner), 0);
  const fs::path mine = folder / "mine.png";
  ASSERT_TRUE(WriteFileText(mine, "precious"));
  fs::create_symlink(mine, shared / "shot.png");
  ASSERT_EQ(lchown((shared / "shot.png").c_str(), link.linkOwner, link.linkOwner), 0);

  std::string error;
  const bool replaced = host::ReplaceFile(shared / "shot.png", Bytes("picture"), &error);
  EXPECT_EQ(replaced, link.followed) << error;
  EXPECT_EQ(ReadFileText(mine), link.followed ? "picture" : "precious");
  EXPECT_EQ(Entries(shared), std::vector<std::string>{"shot.png"});
  EXPECT_TRUE(fs::is_symlink(shared / "shot.png"));
  if (!link.followed) {
    EXPECT_EQ(error, "not following " + (shared / "shot.png").string() +
                         ", a symbolic link of another user (uid 65534) in the shared folder " +
                         shared.string());
  }
}

INSTANTIATE_TEST_SUITE_P(Links, LinkInAFolder, testing::ValuesIn(kLinkCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
