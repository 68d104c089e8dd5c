// `workbench icon`, run as the real binary in a folder of its own: create, set, unset and show,
// and the refusals that must leave a file byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/icon.h"
#include "tests/support/disk_object.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own, and the command runs with that folder as its working
// directory. Tests therefore name files by leaf in the arguments, while Write, Path and ToolTypes
// reach the same files by full path, from the test's own process.
class IconCommandTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& leaf) const { return folder_ / leaf; }

  void Write(const std::string& leaf, const std::string& text) const {
    // A fatal assertion in a helper returns from the helper alone: the test goes on without the
    // file, and the next command on it fails too.
    ASSERT_TRUE(WriteFileText(Path(leaf), text)) << leaf;
  }

  // Runs `workbench icon ARGS` in the folder.
  CommandResult Icon(const std::vector<std::string>& args) const {
    // WORKBENCH_BIN_DIR has to be a string literal, as the compiler joins it to the text after it.
    std::vector<std::string> argv = {WORKBENCH_BIN_DIR "/workbench", "icon"};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandOptions options;
    options.workingDirectory = folder_.path().string();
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
  // The "#" line and the blank line must not become tool types, while the entries in parentheses
  // are kept with them.
  Write("list.txt", "# options\n(WARP=5)\n(ROTATE=no)\n\nFRAMES=20\n");
  CommandResult created =
      Icon({"create", "toy.info", "--image", "art.txt", "--tooltypes", "list.txt"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(ToolTypes("toy.info"),
            (std::vector<std::string>{"(WARP=5)", "(ROTATE=no)", "FRAMES=20"}));

  // Names match whatever their case and whether or not the entry is in parentheses, so "warp=8"
  // takes the place of "(WARP=5)", in the new spelling. "ROTATE=" stays as an empty value, and
  // "NEW=a=b", split at its first "=", matches nothing and goes last.
  ASSERT_EQ(Icon({"set", "toy.info", "warp=8", "ROTATE=", "NEW=a=b"}).exitCode, 0);
  EXPECT_EQ(ToolTypes("toy.info"),
            (std::vector<std::string>{"warp=8", "ROTATE=", "FRAMES=20", "NEW=a=b"}));

  ASSERT_EQ(Icon({"unset", "toy.info", "ROTATE", "frames"}).exitCode, 0);
  EXPECT_EQ(ToolTypes("toy.info"), (std::vector<std::string>{"warp=8", "NEW=a=b"}));

  const CommandResult shown = Icon({"show", "toy.info"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  // The whole output is compared, which also shows that both images outlived the rewriting by set
  // and unset.
  EXPECT_EQ(shown.out,
            "type: tool (3)\n"
            "image: 4x2, depth 2\n"
            "selected image: 4x2, depth 2\n"
            "tool types:\n"
            "  warp=8\n"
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

TEST_F(IconCommandTest, SetReplacesOnlyTheFirstEntryOfItsName) {
  Write("list.txt", "(WARP=5)\nWARP=3\nzoom=4\n(ROTATE=no)\n");
  ASSERT_EQ(Icon({"create", "toy.info", "--tooltypes", "list.txt"}).exitCode, 0);
  // WARP=9 goes to "(WARP=5)", the first of the name, although the enabled "WARP=3" follows it.
  ASSERT_EQ(Icon({"set", "toy.info", "WARP=9", "ZOOM=7", "rotate"}).exitCode, 0);
  // A bare key is a switch turned on.
  EXPECT_EQ(ToolTypes("toy.info"),
            (std::vector<std::string>{"WARP=9", "WARP=3", "ZOOM=7", "rotate"}));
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
  // A relative target is resolved from the folder the link lies in, not from the working
  // directory.
  fs::create_symlink("store/real.info", Path("toy.info"));
  ASSERT_EQ(Icon({"set", "toy.info", "WARP=3"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(Path("toy.info")));
  // Read by its real name: had set put a new file in place of the link, this one would still say
  // "(WARP=5)".
  EXPECT_EQ(ToolTypes("store/real.info"), (std::vector<std::string>{"WARP=3"}));
  ASSERT_EQ(Icon({"unset", "toy.info", "WARP"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(Path("toy.info")));
  // Taking out the last entry must leave a readable icon; a broken one would give "<damaged>"
  // here.
  EXPECT_EQ(ToolTypes("store/real.info"), (std::vector<std::string>{}));
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("store")), fs::directory_iterator()), 1);
}

}  // namespace
