// Where a program's icon is read from: the user's own copy, then the icons installed under the
// XDG configuration folders, then the one beside the executable.
#include "platform/host/installed_icons.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/test_machine.h"
#include "platform/icon.h"
#include "tests/support/disk_object.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Folders = std::vector<std::string>;

TEST(InstalledIconFolders, FollowXdgConfigDirsThenTheInstallsOwnFolder) {
  struct Case {
    std::optional<std::string> dirs;  // XDG_CONFIG_DIRS; nullopt for unset
    std::string programFolder;
    Folders expected;
  };
  const Case cases[] = {
      {std::nullopt, "/usr/bin", {"/etc/xdg/velmora-frissel"}},
      {"", "/usr/bin/", {"/etc/xdg/velmora-frissel"}},
      {std::nullopt, "/bin", {"/etc/xdg/velmora-frissel"}},
      {std::nullopt,
       "/usr/local/bin",
       {"/etc/xdg/velmora-frissel", "/usr/local/etc/xdg/velmora-frissel"}},
      // Relative and empty entries are skipped, a trailing slash dropped, a folder listed once.
      {"/site:relative/xdg::/home/u/.local/etc/xdg/",
       "/home/u/.local/bin",
       {"/site/velmora-frissel", "/home/u/.local/etc/xdg/velmora-frissel"}},
      {"/", "/usr/bin", {"/velmora-frissel", "/etc/xdg/velmora-frissel"}},
      {"/etc/xdg", "", {"/etc/xdg/velmora-frissel"}},
  };
  for (const Case& c : cases) {
    const ScopedVariable dirs("XDG_CONFIG_DIRS", c.dirs);
    EXPECT_EQ(host::InstalledIconFolders(c.programFolder), c.expected)
        << c.dirs.value_or("(unset)") << " " << c.programFolder;
  }
}

// The icons of one program in every place it may be read from, each saying where it is.
class IconPlaces : public ::testing::Test {
 protected:
  IconPlaces() {
    for (const char* place :
         {"bin", "config/velmora-frissel", "first/velmora-frissel", "second/velmora-frissel"}) {
      fs::create_directories(folder_ / place);
      Put(folder_ / place / "frissel", place);
    }
    machine_.SetProgram((folder_ / "bin" / "frissel").string());
  }

  static void Put(const fs::path& name, const std::string& place) {
    std::string entry = "PLACE=" + place;
    char* entries[] = {entry.data(), nullptr};
    DiskObject icon;
    icon.do_Type = WBTOOL;
    icon.do_ToolTypes = entries;
    ASSERT_TRUE(PutDiskObject(name.c_str(), &icon));
  }

  // Where GetDiskObject(name) read its icon from; "" when it read none.
  static std::string PlaceRead(const char* name = "PROGDIR:frissel") {
    IconPointer icon(GetDiskObject(name));
    if (icon == nullptr) return "";
    const char* place = FindToolType(icon->do_ToolTypes, "PLACE");
    return place != nullptr ? place : "(no PLACE)";
  }

  TempFolder folder_{"installed_icons_test"};
  host::TestMachine machine_;
  ScopedVariable home_{"XDG_CONFIG_HOME", (folder_ / "config").string()};
  ScopedVariable dirs_{"XDG_CONFIG_DIRS",
                       (folder_ / "first").string() + ":" + (folder_ / "second").string()};
};

TEST_F(IconPlaces, TheUsersCopyThenEachConfigFolderThenTheOneBesideTheProgram) {
  for (const char* place :
       {"config/velmora-frissel", "first/velmora-frissel", "second/velmora-frissel", "bin"}) {
    EXPECT_EQ(PlaceRead(), place);
    fs::remove(folder_ / place / "frissel.info");
  }
  EXPECT_EQ(PlaceRead(), "");
}

// An installed icon that is there but cannot be read is the one meant: no other stands in.
TEST_F(IconPlaces, ADamagedInstalledIconIsNotPassedOver) {
  fs::remove(folder_ / "config/velmora-frissel/frissel.info");
  fs::remove(folder_ / "first/velmora-frissel/frissel.info");
  fs::create_directory(folder_ / "first/velmora-frissel/frissel.info");
  EXPECT_EQ(PlaceRead(), "");
}

// Only a program's own icon, PROGDIR:NAME, is looked up; a path is read where it says.
TEST_F(IconPlaces, OnlyProgramIconsAreLookedUp) {
  fs::create_directories(folder_ / "bin/sub");
  Put(folder_ / "bin/sub/frissel", "bin/sub");
  EXPECT_EQ(PlaceRead("PROGDIR:sub/frissel"), "bin/sub");
  EXPECT_EQ(PlaceRead((folder_ / "bin/frissel").c_str()), "bin");
}

}  // namespace
