// `workbench icon`, run as the real binary in a folder of its own: create, set, unset and show,
// and the refusals that must leave a file byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/icon.h"
#include "tests/support/disk_object.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class IconCommandTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& leaf) const { return folder_ / leaf; }

  void Write(const std::string& leaf, const std::string& text) const {
    // A fatal assertion in a helper returns from the helper alone: the test goes on without the
    // file, and the next command on it fails too.
    ASSERT_TRUE(WriteFileText(Path(leaf), text)) << leaf;
  }

  // Runs `workbench icon ARGS` in the folder, its settings folder under the folder's config/
  // unless environment says otherwise.
  CommandResult Icon(const std::vector<std::string>& args,
                     const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> argv = {WORKBENCH_BIN_DIR "/workbench", "icon"};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandOptions options;
    options.workingDirectory = folder_.path().string();
    options.environment = {"XDG_CONFIG_HOME=" + Path("config").string(),
                           "XDG_CONFIG_DIRS=" + Path("config-dirs").string(),
                           "HOME=" + Path("home").string()};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    return RunCommand(argv, options);
  }

  std::vector<std::string> ToolTypes(const std::string& leaf) const {
    std::string name = Path(leaf).string();
    // GetDiskObject is given the name without its suffix. The last five characters are cut unseen,
    // so leaf must end in ".info": "toy.info" becomes "toy".
    name.resize(name.size() - 5);  // without ".info"
    IconPointer icon(GetDiskObject(name.c_str()));
    std::vector<std::string> entries;
    // An icon that cannot be read gives an entry no test expects, not an empty list, which would
    // pass for an icon without tool types.
    if (icon == nullptr) return {"<damaged>"};
    // A null pointer ends the array, and the array itself may be null; both give an empty list.
    // The strings are copied because the icon goes when this returns.
    for (char** entry = icon->do_ToolTypes; entry && *entry; ++entry) entries.emplace_back(*entry);
    return entries;
  }

  TempFolder folder_{"icon_command_test"};
};

// Two pictures of 4 by 2 pixels, a digit being a pen and a dot pen 0. The highest pen is 3, which
// takes two planes, hence the "depth 2" that show prints.
constexpr const char* kArt =
    "# a test picture\n"
    "[normal]\n"
    "..12\n"
    "3...\n"
    "[selected]\n"
    "2111\n"
    "1112\n";

TEST_F(IconCommandTest, CreateSetUnsetAndShowRoundTrip) {
  Write("art.txt", kArt);
  Write("list.txt", "# options\n(WARP=5)\n(ROTATE=no)\n\nFRAMES=20\n");
  CommandResult created =
      Icon({"create", "toy.info", "--image", "art.txt", "--tooltypes", "list.txt"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(ToolTypes("toy.info"),
            (std::vector<std::string>{"(WARP=5)", "(ROTATE=no)", "FRAMES=20"}));

  // A setting goes after its disabled default, which stays to show the default.
  ASSERT_EQ(Icon({"set", "toy.info", "warp=8", "ROTATE=", "NEW=a=b"}).exitCode, 0);
  EXPECT_EQ(ToolTypes("toy.info"), (std::vector<std::string>{"(WARP=5)", "warp=8", "(ROTATE=no)",
                                                             "ROTATE=", "FRAMES=20", "NEW=a=b"}));

  ASSERT_EQ(Icon({"unset", "toy.info", "ROTATE", "frames"}).exitCode, 0);
  EXPECT_EQ(ToolTypes("toy.info"),
            (std::vector<std::string>{"(WARP=5)", "warp=8", "(ROTATE=no)", "NEW=a=b"}));

  const CommandResult shown = Icon({"show", "toy.info"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "type: tool (3)\n"
            "image: 4x2, depth 2\n"
            "selected image: 4x2, depth 2\n"
            "tool types:\n"
            "  (WARP=5)\n"
            "  warp=8\n"
            "  (ROTATE=no)\n"
            "  NEW=a=b\n");
}

TEST_F(IconCommandTest, CreatedImagesHoldTheArtsPens) {
  Write("art.txt", kArt);
  ASSERT_EQ(Icon({"create", "toy.info", "--image", "art.txt"}).exitCode, 0);
  IconPointer icon(GetDiskObject(Path("toy").c_str()));
  ASSERT_NE(icon, nullptr);
  const Image* image = icon->do_Gadget.GadgetRender;
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(icon->do_Gadget.Width, 4);
  // Row 0 "..12": plane 0 has pen 1 at x 2; plane 1 has pen 2 at x 3. Row 1 "3...": both at x 0.
  EXPECT_EQ(image->ImageData[0], 0x2000);
  EXPECT_EQ(image->ImageData[1], 0x8000);
  // Plane 1 comes after both rows of plane 0, one 16-bit word a row with x 0 in the top bit: x 3
  // is 0x8000 >> 3 = 0x1000.
  EXPECT_EQ(image->ImageData[2], 0x1000);
  EXPECT_EQ(image->ImageData[3], 0x8000);
  // The array is there even without tool types, holding just its closing null.
  EXPECT_EQ(icon->do_ToolTypes[0], nullptr);
}

TEST_F(IconCommandTest, SetReplacesOnlyTheFirstEnabledEntryOfItsName) {
  Write("list.txt", "(WARP=5)\nWARP=3\nWARP=4\nzoom=4\n(ROTATE=no)\n");
  ASSERT_EQ(Icon({"create", "toy.info", "--tooltypes", "list.txt"}).exitCode, 0);
  ASSERT_EQ(Icon({"set", "toy.info", "WARP=9", "ZOOM=7", "rotate"}).exitCode, 0);
  // A bare key is a switch turned on.
  EXPECT_EQ(ToolTypes("toy.info"), (std::vector<std::string>{"(WARP=5)", "WARP=9", "WARP=4",
                                                             "ZOOM=7", "(ROTATE=no)", "rotate"}));
  // Unset removes every enabled entry of the name, and leaves disabled ones.
  Write("list2.txt", "(WARP=5)\nWARP=3\nWARP=4\n");
  ASSERT_EQ(Icon({"create", "two.info", "--tooltypes", "list2.txt"}).exitCode, 0);
  ASSERT_EQ(Icon({"unset", "two.info", "WARP"}).exitCode, 0);
  EXPECT_EQ(ToolTypes("two.info"), (std::vector<std::string>{"(WARP=5)"}));
}

TEST_F(IconCommandTest, RefusalsLeaveTheFileAsItWas) {
  Write("list.txt", "(WARP=5)\n");
  ASSERT_EQ(Icon({"create", "good.info", "--tooltypes", "list.txt"}).exitCode, 0);
  // Keeps the first 90 bytes at most, so this is a damaged icon only as long as good.info is
  // longer than that.
  Write("damaged.info", ReadFileText(Path("good.info")).substr(0, 90));
  Write("art.txt", "[normal]\n..x.\n");

  struct Refusal {
    std::vector<std::string> args;
    const char* file;  // the file that must stay as it was, or that must not appear
  };
  // The row with "WARP=8" before "ROTATE=a\nb" shows that a sound argument is not applied when a
  // later one is refused. In "WA\x7fRP" the escape ends at the R, which is no hex digit.
  const Refusal refusals[] = {
      {{"set", "missing.info", "WARP=8"}, "missing.info"},
      {{"set", "damaged.info", "WARP=8"}, "damaged.info"},
      {{"show", "damaged.info"}, "damaged.info"},
      {{"unset", "damaged.info", "WARP"}, "damaged.info"},
      {{"set", "good.info", "WARP=8", "ROTATE=a\nb"}, "good.info"},
      {{"set", "good.info", "WA\tRP=8"}, "good.info"},
      {{"set", "good.info", "(WARP=8)"}, "good.info"},
      {{"unset", "good.info", "WA\x7fRP"}, "good.info"},
      {{"set", "good.info", "=8"}, "good.info"},
      {{"set", "good.info"}, "good.info"},
      {{"unset", "good.info", "WARP=5"}, "good.info"},
      {{"set", "good", "WARP=8"}, "good.info"},
      {{"create", "good.info"}, "good.info"},
      {{"create", "new.info", "--image", "art.txt"}, "new.info"},
      {{"create", "new.info", "--image"}, "new.info"},
      {{"create", "new.info", "--tooltypes", "absent.txt"}, "new.info"},
      {{"rename", "good.info"}, "good.info"},
  };
  for (const Refusal& refusal : refusals) {
    // Noted before the command runs, since the same row checks both that a file was not made and
    // that one was not removed.
    const bool existed = fs::exists(Path(refusal.file));
    const std::string before = existed ? ReadFileText(Path(refusal.file)) : "";
    std::string words;
    for (const std::string& arg : refusal.args) words += arg + " ";
    const CommandResult outcome = Icon(refusal.args);
    EXPECT_NE(outcome.exitCode, 0) << words;
    EXPECT_TRUE(outcome.err.starts_with("workbench icon: ")) << words << outcome.err;
    // One line even for the argument that holds a newline: a message repeating it raw would count
    // two.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << words << outcome.err;
    EXPECT_EQ(fs::exists(Path(refusal.file)), existed) << words;
    if (existed) {
      EXPECT_EQ(ReadFileText(Path(refusal.file)), before) << words;
    }
  }
  // Nothing else was left behind, such as a temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 4);
}

// An argument holds at most 128 KiB, so the icon grows past its 1 MiB limit in nine of them.
TEST_F(IconCommandTest, SetRefusesAnIconTooLargeForAnyReader) {
  Write("list.txt", "(WARP=5)\n");
  ASSERT_EQ(Icon({"create", "toy.info", "--tooltypes", "list.txt"}).exitCode, 0);
  const std::string before = ReadFileText(Path("toy.info"));
  std::vector<std::string> args = {"set", "toy.info"};
  // Each argument is 6 + 120000 bytes. Nine make 1080054, over the limit of 1048576; eight make
  // 960048, under it.
  for (int i = 0; i < 9; ++i) {
    args.push_back("TEXT" + std::to_string(i) + "=" + std::string(120000, 'x'));
  }
  const CommandResult refused = Icon(args);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.starts_with("workbench icon: cannot write toy.info: ")) << refused.err;
  EXPECT_NE(refused.err.find("1 MiB"), std::string::npos) << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1);
  EXPECT_EQ(ReadFileText(Path("toy.info")), before);
  args.pop_back();  // eight are within the limit
  EXPECT_EQ(Icon(args).exitCode, 0);
  // The eight new entries and "(WARP=5)", which none of them names.
  EXPECT_EQ(ToolTypes("toy.info").size(), 9u);
}

// The link stays a link, to the changed file; the temporary file was made beside the target.
TEST_F(IconCommandTest, SetThroughASymbolicLinkChangesTheFileItNames) {
  fs::create_directory(Path("store"));
  Write("list.txt", "(WARP=5)\n");
  ASSERT_EQ(Icon({"create", "store/real.info", "--tooltypes", "list.txt"}).exitCode, 0);
  fs::create_symlink("store/real.info", Path("toy.info"));
  ASSERT_EQ(Icon({"set", "toy.info", "WARP=3"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(Path("toy.info")));
  EXPECT_EQ(ToolTypes("store/real.info"), (std::vector<std::string>{"(WARP=5)", "WARP=3"}));
  ASSERT_EQ(Icon({"unset", "toy.info", "WARP"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(Path("toy.info")));
  EXPECT_EQ(ToolTypes("store/real.info"), (std::vector<std::string>{"(WARP=5)"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("store")), fs::directory_iterator()), 1);
}

// A program's name stands for the user's own copy of its icon: made from the installed one (the
// build's, beside workbench) at the first change, in a folder only the user may read, and read
// from then on. The installed icon is never written.
TEST_F(IconCommandTest, AProgramsNameStandsForTheUsersOwnCopyOfItsIcon) {
  const std::string installed = WORKBENCH_BIN_DIR "/velmora.info";
  const std::string original = ReadFileText(installed);
  const fs::path copy = Path("config/velmora-frissel/velmora.info");

  // Nothing to remove: no copy is made.
  ASSERT_EQ(Icon({"unset", "velmora", "FRAMES"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(Path("config")));
  const CommandResult before = Icon({"show", "velmora"});
  ASSERT_EQ(before.exitCode, 0) << before.err;
  EXPECT_TRUE(before.out.starts_with(std::string("file: ") + installed + "\n")) << before.out;

  const CommandResult set = Icon({"set", "velmora", "FRAMES=30"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(ReadFileText(installed), original);
  EXPECT_EQ(fs::status(Path("config/velmora-frissel")).permissions() & fs::perms::all,
            fs::perms::owner_all);
  std::vector<std::string> entries = ToolTypes("config/velmora-frissel/velmora.info");
  const auto frames = std::find(entries.begin(), entries.end(), "(FRAMES=20)");
  ASSERT_NE(frames, entries.end());
  EXPECT_EQ(*(frames + 1), "FRAMES=30");
  const CommandResult shown = Icon({"show", "velmora"});
  EXPECT_TRUE(shown.out.starts_with("file: " + copy.string() + "\n")) << shown.out;
  EXPECT_NE(shown.out.find("  (FRAMES=20)\n  FRAMES=30\n"), std::string::npos) << shown.out;

  // Unset leaves the disabled default as it was installed: the copy lists what the original does.
  ASSERT_EQ(Icon({"unset", "velmora", "FRAMES"}).exitCode, 0);
  entries = ToolTypes("config/velmora-frissel/velmora.info");
  std::string installedName = installed.substr(0, installed.size() - 5);
  IconPointer installedIcon(GetDiskObject(installedName.c_str()));
  ASSERT_NE(installedIcon, nullptr);
  std::vector<std::string> installedEntries;
  for (char** entry = installedIcon->do_ToolTypes; entry && *entry; ++entry) {
    installedEntries.emplace_back(*entry);
  }
  EXPECT_EQ(entries, installedEntries);
}

// An icon installed system-wide (under XDG_CONFIG_DIRS) is the installed one a program's name
// stands for when the user has no copy: shown, and copied at the first change, never written.
TEST_F(IconCommandTest, TheIconInstalledUnderXdgConfigDirsIsTheOneCopied) {
  fs::create_directories(Path("config-dirs/velmora-frissel"));
  Write("list", "(FRAMES=20)\nCX_POPKEY=control alt q\n");
  const std::string system = Path("config-dirs/velmora-frissel/velmora.info").string();
  ASSERT_EQ(Icon({"create", system, "--tooltypes", "list"}).exitCode, 0);
  const std::string original = ReadFileText(system);

  const CommandResult shown = Icon({"show", "velmora"});
  EXPECT_TRUE(shown.out.starts_with("file: " + system + "\n")) << shown.out;
  ASSERT_EQ(Icon({"set", "velmora", "FRAMES=30"}).exitCode, 0);
  EXPECT_EQ(ToolTypes("config/velmora-frissel/velmora.info"),
            (std::vector<std::string>{"(FRAMES=20)", "FRAMES=30", "CX_POPKEY=control alt q"}));
  EXPECT_EQ(ReadFileText(system), original);
}

// Where the copy goes: XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
TEST_F(IconCommandTest, TheUsersCopyFollowsXdgConfigHome) {
  struct Case {
    const char* setting;  // XDG_CONFIG_HOME, or null for unset
    const char* folder;   // where the copy lands, under the test's folder
  };
  const std::string absolute = "XDG_CONFIG_HOME=" + Path("elsewhere").string();
  const Case cases[] = {
      {absolute.c_str(), "elsewhere"},
      {"XDG_CONFIG_HOME=", "home/.config"},
      {"XDG_CONFIG_HOME=relative", "home/.config"},
      {nullptr, "home/.config"},
  };
  for (const Case& c : cases) {
    fs::remove_all(Path("elsewhere"));
    fs::remove_all(Path("home"));
    std::vector<std::string> argv = {WORKBENCH_BIN_DIR "/workbench", "icon", "set", "frissel",
                                     "WIND=4"};
    CommandOptions options;
    options.workingDirectory = folder_.path().string();
    options.environment = {"HOME=" + Path("home").string()};
    if (c.setting != nullptr) {
      options.environment.push_back(c.setting);
    } else {
      options.unset = {"XDG_CONFIG_HOME"};
    }
    const CommandResult set = RunCommand(argv, options);
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_TRUE(fs::exists(Path(std::string(c.folder) + "/velmora-frissel/frissel.info")))
        << (c.setting != nullptr ? c.setting : "unset");
  }
}

// In a program's icon, by its name or as a file of its name, a key the program does not read
// and a number key without a number are refused in one line, nothing written; any other icon
// takes any key.
TEST_F(IconCommandTest, SetRefusesKeysTheProgramWouldNotReadAsWritten) {
  struct Typo {
    const char* setting;
    const char* says;
  };
  const Typo typos[] = {
      {"NOSUCHKEY=1", "velmora reads no key NOSUCHKEY"},
      {"FRAME=30", "velmora reads no key FRAME"},
      {"FRAMES", "FRAMES takes a number (FRAMES=N): velmora would read FRAMES as 0"},
      {"frames=", "frames takes a number"},
      {"WARP=fast", "WARP takes a number"},
      {"WIND=4", "velmora reads no key WIND"},
  };
  fs::copy_file(WORKBENCH_BIN_DIR "/velmora.info", Path("velmora.info"));
  const std::string file = ReadFileText(Path("velmora.info"));
  for (const Typo& typo : typos) {
    for (const char* icon : {"velmora", "velmora.info"}) {
      const CommandResult refused = Icon({"set", icon, "ROTATE", typo.setting});
      EXPECT_EQ(refused.exitCode, 2) << typo.setting;
      EXPECT_TRUE(refused.err.starts_with(std::string("workbench icon: ") + typo.says))
          << refused.err;
      EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    }
  }
  EXPECT_FALSE(fs::exists(Path("config")));
  EXPECT_EQ(ReadFileText(Path("velmora.info")), file);

  for (const char* good : {"FRAMES=5 fps", "WARP= -3", "ROTATE", "DONOTLOCK=no", "cx_popkey=f1"}) {
    EXPECT_EQ(Icon({"set", "velmora.info", good}).exitCode, 0) << good;
  }
  Write("list.txt", "(WARP=5)\n");
  ASSERT_EQ(Icon({"create", "toy.info", "--tooltypes", "list.txt"}).exitCode, 0);
  EXPECT_EQ(Icon({"set", "toy.info", "NOSUCHKEY=1", "WARP"}).exitCode, 0);
}

// The keys `icon set` checks against are the programs' own: every option of the build's icons,
// enabled with its default, goes in, and a bare number key does not.
TEST_F(IconCommandTest, SetTakesEveryOptionOfTheProgramsAndRefusesTheirBareNumbers) {
  for (const std::string program : {"velmora", "frissel"}) {
    const std::string list =
        ReadFileText(WORKBENCH_BIN_DIR "/../desktop/" + program + ".tooltypes");
    ASSERT_FALSE(list.empty()) << program;
    size_t start = 0;
    int options = 0;
    while (start < list.size()) {
      const size_t end = std::min(list.find('\n', start), list.size());
      std::string entry = list.substr(start, end - start);
      start = end + 1;
      if (entry.empty() || entry[0] == '#') continue;
      if (entry.front() == '(') entry = entry.substr(1, entry.size() - 2);
      ++options;
      const CommandResult set = Icon({"set", program, entry});
      EXPECT_EQ(set.exitCode, 0) << program << " " << entry << ": " << set.err;
      const std::string key = entry.substr(0, entry.find('='));
      const std::string value = entry.substr(key.size() + 1);
      const bool number =
          !value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-');
      if (number) {
        EXPECT_EQ(Icon({"set", program, key}).exitCode, 2) << program << " " << key;
      }
    }
    EXPECT_GT(options, 10) << program;
  }
}

}  // namespace

namespace {

// `icon set` says what it wrote and when a program takes it; a value the program clamps or cuts
// is said with the value used, one that it uses as written is not.
TEST_F(IconCommandTest, SetSaysTheFileAndTheValuesTheProgramWillUse) {
  struct Case {
    const char* program;
    const char* setting;
    const char* note;  // "" for none
  };
  const Case cases[] = {
      {"velmora", "FRAMES=999", "FRAMES=999: velmora uses 200 (1 to 200)\n"},
      {"velmora", "WARP=-3", "WARP=-3: velmora uses 0 (0 to 9)\n"},
      {"velmora", "FRAMES=0", "FRAMES=0: velmora uses 1 (1 to 200)\n"},
      {"velmora", "INITIAL_DELAY=300", "INITIAL_DELAY=300: velmora uses 44 (the low 8 bits)\n"},
      {"velmora", "BG_COLOR=200", "BG_COLOR=200: velmora uses -56 (the low 8 bits)\n"},
      {"velmora", "TOOLPRI=200", "TOOLPRI=200: velmora uses 127 (-127 to 127)\n"},
      {"frissel", "MAX_STICK=5000", "MAX_STICK=5000: frissel uses 1000 (0 to 1000)\n"},
      {"velmora", "FRAMES=30", ""},
      {"velmora", "FRAMES=5 fps", ""},
      {"velmora", "MAX_OBJECTS=-1", ""},
      {"velmora", "BG_COLOR=-1", ""},
      {"velmora", "ROTATE", ""},
  };
  for (const Case& c : cases) {
    const CommandResult set = Icon({"set", c.program, c.setting});
    ASSERT_EQ(set.exitCode, 0) << c.setting << ": " << set.err;
    const std::string copy =
        Path(std::string("config/velmora-frissel/") + c.program + ".info").string();
    EXPECT_EQ(set.out, std::string(c.note) + "wrote " + copy + "; a running " + c.program +
                           " takes it at its next start\n")
        << c.setting;
    EXPECT_EQ(set.err, "") << c.setting;
  }
  // An icon of no program: only the file.
  Write("list.txt", "(WARP=5)\n");
  ASSERT_EQ(Icon({"create", "toy.info", "--tooltypes", "list.txt"}).exitCode, 0);
  EXPECT_EQ(Icon({"set", "toy.info", "WARP=99"}).out, "wrote toy.info\n");
}

// Unset takes the user's setting away: where the installed icon sets the key (Velmora's own
// hotkey), that setting comes back as installed, so no program falls back to the hotkey every
// icon without one shares.
TEST_F(IconCommandTest, UnsetPutsBackWhatTheInstalledIconSets) {
  const fs::path copy = Path("config/velmora-frissel/velmora.info");
  auto popkeys = [&] {
    std::vector<std::string> found;
    for (const std::string& entry : ToolTypes("config/velmora-frissel/velmora.info")) {
      if (entry.starts_with("CX_POPKEY") || entry.starts_with("(CX_POPKEY")) found.push_back(entry);
    }
    return found;
  };
  ASSERT_EQ(Icon({"set", "velmora", "CX_POPKEY=f2", "FRAMES=30"}).exitCode, 0);
  ASSERT_EQ(popkeys(), (std::vector<std::string>{"CX_POPKEY=f2"}));

  const CommandResult unset = Icon({"unset", "velmora", "CX_POPKEY", "FRAMES", "ZOOM"});
  ASSERT_EQ(unset.exitCode, 0) << unset.err;
  EXPECT_EQ(unset.out,
            "CX_POPKEY=control alt s: as installed\n"
            "FRAMES removed: velmora uses its default, 20\n"
            "ZOOM: not set; nothing to remove\n"
            "wrote " +
                copy.string() + "; a running velmora takes it at its next start\n");
  EXPECT_EQ(popkeys(), (std::vector<std::string>{"CX_POPKEY=control alt s"}));
  const std::vector<std::string> restored = ToolTypes("config/velmora-frissel/velmora.info");
  EXPECT_EQ(Icon({"show", "velmora"}).out, Icon({"show", WORKBENCH_BIN_DIR "/velmora.info"})
                                               .out.insert(0, "file: " + copy.string() + "\n"));

  // Again: nothing changes, nothing is written.
  const CommandResult again = Icon({"unset", "velmora", "CX_POPKEY"});
  EXPECT_EQ(again.out, "CX_POPKEY=control alt s: as installed\n" + copy.string() +
                           " unchanged; nothing written\n");
  EXPECT_EQ(ToolTypes("config/velmora-frissel/velmora.info"), restored);

  // A file of the program's name is not its installed icon: the key just goes.
  fs::copy_file(WORKBENCH_BIN_DIR "/velmora.info", Path("velmora.info"));
  ASSERT_EQ(Icon({"unset", "velmora.info", "CX_POPKEY"}).exitCode, 0);
  for (const std::string& entry : ToolTypes("velmora.info")) {
    EXPECT_FALSE(entry.starts_with("CX_POPKEY")) << entry;
  }
}

// `autostart on` and `off` say what they wrote or removed, and off with nothing there says so.
TEST_F(IconCommandTest, AutostartSaysWhatItWroteOrRemoved) {
  auto autostart = [&](const char* word) {
    CommandOptions options;
    options.environment = {"XDG_CONFIG_HOME=" + Path("config").string()};
    return RunCommand({WORKBENCH_BIN_DIR "/workbench", "autostart", word}, options);
  };
  const std::string entry = Path("config/autostart/velmora-frissel-root.desktop").string();
  EXPECT_EQ(autostart("on").out,
            "wrote " + entry + ": `workbench run --root` starts with your next session\n");
  EXPECT_TRUE(fs::exists(entry));
  EXPECT_EQ(autostart("off").out,
            "removed " + entry + ": the desktop no longer starts with your session\n");
  EXPECT_FALSE(fs::exists(entry));
  const CommandResult again = autostart("off");
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.out, "no autostart entry at " + entry + "; nothing removed\n");
}

}  // namespace
