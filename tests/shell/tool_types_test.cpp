// The tool type rules, read from real icons written beside a program path in a temporary
// folder: each case states the icon's entries and only the fields it expects to differ from
// the defaults, and every other field must keep its default.
#include "shell/tool_types.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/exec.h"
#include "platform/host/test_machine.h"
#include "platform/icon.h"
#include "shell/identity.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs icon entries through the whole path from a file on disk to the settings. A case's entries
// are written as a real icon beside the program path, ReadToolSettings reads them back, and the
// result is compared field by field with the start-up settings after the case's own edits. The
// task priority lives outside the settings, so it is set to this value before each read and
// checked separately. Further tests cover icons that cannot be read, the number parser by itself
// and the version tag.
constexpr int8_t kStartPriority = 7;

// One row of the table below. A row names just what changes, so an unwanted side effect on another
// field fails the comparison too.
struct ToolCase {
  const char* name;
  const ProgramIdentity* identity;
  std::optional<std::vector<std::string>> toolTypes;  // nullopt: no icon at all
  std::function<void(ToolSettings&)> expect;          // empty: every field keeps its default
  int8_t priority = kStartPriority;                   // the task's priority afterwards
};

ToolSettings StartUpSettings() {
  ToolSettings settings;
  std::strcpy(settings.CX_POPKEY, kDefaultPopKey);
  return settings;
}

// Compares field by field so that a failure names the field. A field added to ToolSettings must be
// added here as well, or its changes go unnoticed.
void ExpectSameSettings(const ToolSettings& actual, const ToolSettings& expected) {
#define EXPECT_FIELD(field) EXPECT_EQ(actual.field, expected.field) << #field
  EXPECT_FIELD(INITIAL_DELAY);
  EXPECT_FIELD(CX_PRIORITY);
  EXPECT_FIELD(BG_COLOR);
  EXPECT_FIELD(MAX_OBJECTS);
  EXPECT_STREQ(actual.CX_POPKEY, expected.CX_POPKEY) << "CX_POPKEY";
  EXPECT_FIELD(DONOTLOCK);
  EXPECT_FIELD(ROTATE);
  EXPECT_FIELD(WARP);
  EXPECT_FIELD(FRAMES);
  EXPECT_FIELD(CPU_USAGE);
  EXPECT_FIELD(ZOOM);
  EXPECT_FIELD(CONTRAST);
  EXPECT_FIELD(LOOP_WAIT);
  EXPECT_FIELD(FORCE);
  EXPECT_FIELD(REMEMBER);
  EXPECT_FIELD(MAX_STICK);
  EXPECT_FIELD(CHECK_STICK);
  EXPECT_FIELD(PLANES);
  EXPECT_FIELD(FEW_FLAKES);
  EXPECT_FIELD(V_FLUTTER);
  EXPECT_FIELD(WIND);
#undef EXPECT_FIELD
}

const ProgramIdentity* const V = &kVelmoraIdentity;
const ProgramIdentity* const F = &kFrisselIdentity;
// Longer than the hotkey field takes: the case that uses it expects the first 511 characters.
const std::string k600(600, 'k');

// Numbers are treated in different ways depending on the key. Some are clamped, as FRAMES to 1 to
// 200; some keep the low 8 bits, so INITIAL_DELAY=300 gives 300 - 256 = 44 and LOOP_WAIT=256 gives
// 0; BG_COLOR reads those bits as signed, so 200 gives 200 - 256 = -56. Text without a number
// counts as 0 before the clamp, which is why FRAMES=fast ends as 1. A switch is on unless its
// value is exactly "no" in either case.
const std::vector<ToolCase> kCases = {
    {"no icon", V, std::nullopt, nullptr},
    {"icon without tool types", V, std::vector<std::string>{}, nullptr},
    {"FRAMES 0", V, {{"FRAMES=0"}}, [](ToolSettings& s) { s.FRAMES = 1; }},
    {"FRAMES -3", V, {{"FRAMES=-3"}}, [](ToolSettings& s) { s.FRAMES = 1; }},
    {"FRAMES no number", V, {{"FRAMES=fast"}}, [](ToolSettings& s) { s.FRAMES = 1; }},
    {"FRAMES 500", V, {{"FRAMES=500"}}, [](ToolSettings& s) { s.FRAMES = 200; }},
    {"ZOOM 90, WARP 12, CONTRAST 20",
     V,
     {{"ZOOM=90", "WARP=12", "CONTRAST=20"}},
     [](ToolSettings& s) {
       // Each value is beyond its key's upper limit and comes back as that limit.
       s.ZOOM = 89;
       s.WARP = 9;
       s.CONTRAST = 15;
     }},
    {"CPU_USAGE -5", V, {{"CPU_USAGE=-5"}}, [](ToolSettings& s) { s.CPU_USAGE = 0; }},
    {"leading blanks, sign, trailing text",
     V,
     {{"WARP=  +7 classes"}},
     [](ToolSettings& s) { s.WARP = 7; }},
    {"INITIAL_DELAY 300 keeps the low 8 bits",
     V,
     {{"INITIAL_DELAY=300"}},
     [](ToolSettings& s) { s.INITIAL_DELAY = 44; }},
    {"BG_COLOR 200 reads as signed",
     V,
     {{"BG_COLOR=200"}},
     [](ToolSettings& s) { s.BG_COLOR = -56; }},
    {"BG_COLOR 3, CX_PRIORITY -5",
     V,
     {{"BG_COLOR=3", "CX_PRIORITY=-5"}},
     [](ToolSettings& s) {
       s.BG_COLOR = 3;
       s.CX_PRIORITY = -5;
     }},
    {"MAX_OBJECTS -1 kept whole",
     V,
     {{"MAX_OBJECTS=-1"}},
     [](ToolSettings& s) { s.MAX_OBJECTS = -1; }},
    {"MAX_OBJECTS beyond 32 bits saturates",
     V,
     {{"MAX_OBJECTS=99999999999"}},
     [](ToolSettings& s) { s.MAX_OBJECTS = INT32_MAX; }},
    {"MAX_OBJECTS below 32 bits saturates",
     V,
     {{"MAX_OBJECTS=-99999999999"}},
     [](ToolSettings& s) { s.MAX_OBJECTS = INT32_MIN; }},
    {"ROTATE=no", V, {{"ROTATE=no"}}, nullptr},
    {"ROTATE=NO ignores case", V, {{"ROTATE=NO"}}, nullptr},
    {"ROTATE=yes", V, {{"ROTATE=yes"}}, [](ToolSettings& s) { s.ROTATE = 1; }},
    {"ROTATE=1", V, {{"ROTATE=1"}}, [](ToolSettings& s) { s.ROTATE = 1; }},
    {"ROTATE with an empty value", V, {{"ROTATE="}}, [](ToolSettings& s) { s.ROTATE = 1; }},
    {"ROTATE without a value", V, {{"ROTATE"}}, [](ToolSettings& s) { s.ROTATE = 1; }},
    {"ROTATE=none is not no", V, {{"ROTATE=none"}}, [](ToolSettings& s) { s.ROTATE = 1; }},
    {"CX_POPKEY replaced",
     V,
     {{"CX_POPKEY=control alt s"}},
     [](ToolSettings& s) { std::strcpy(s.CX_POPKEY, "control alt s"); }},
    {"CX_POPKEY of 600 characters",
     V,
     {{"CX_POPKEY=" + k600}},
     [](ToolSettings& s) { std::strcpy(s.CX_POPKEY, std::string(511, 'k').c_str()); }},
    {"TOOLPRI 5 with a trailing blank", V, {{"TOOLPRI=5 "}}, {}, 5},
    {"TOOLPRI 200", V, {{"TOOLPRI=200"}}, {}, 127},
    {"TOOLPRI -128", F, {{"TOOLPRI=-128"}}, {}, -127},
    {"TOOLPRI no number", F, {{"TOOLPRI=high"}}, {}, 0},
    {"Frissel keys are not Velmora's", V, {{"LOOP_WAIT=9", "WIND=4", "FORCE"}}, nullptr},
    {"Velmora keys are not Frissel's",
     F,
     {{"ROTATE", "FRAMES=50", "LOOP_WAIT=256"}},
     [](ToolSettings& s) { s.LOOP_WAIT = 0; }},
    {"MAX_STICK 5000, FEW_FLAKES 0, WIND 300",
     F,
     {{"MAX_STICK=5000", "FEW_FLAKES=0", "WIND=300"}},
     [](ToolSettings& s) {
       // WIND is clamped and not cut to 8 bits, which would have given 44; FEW_FLAKES is raised to
       // its lower limit of 1.
       s.MAX_STICK = 1000;
       s.FEW_FLAKES = 1;
       s.WIND = 255;
     }},
    {"Frissel switches",
     F,
     {{"FORCE=yes", "REMEMBER", "DONOTLOCK=no"}},
     [](ToolSettings& s) {
       // DONOTLOCK=no matches the default and so is not listed.
       s.FORCE = 1;
       s.REMEMBER = 1;
     }},
    {"PLANES 0, CHECK_STICK 11, V_FLUTTER 101",
     F,
     {{"PLANES=0", "CHECK_STICK=11", "V_FLUTTER=101"}},
     [](ToolSettings& s) {
       // PLANES is one below its lower limit, the other two are one above their upper limits.
       s.PLANES = 1;
       s.CHECK_STICK = 10;
       s.V_FLUTTER = 100;
     }},
};

class ToolTypesTest : public ::testing::Test {
 protected:
  // Writes the icon (or removes it) beside the program's path and reads the settings.
  ToolSettings Read(const ToolCase& c) {
    // A new machine for each case keeps the program path and task state of one case from reaching
    // the next.
    host::TestMachine machine;
    const std::string program = (folder_ / c.identity->name).string();
    machine.SetProgram(program);
    // Cases of one program share this path, so an icon left by the case before would be read in a
    // case that wants none.
    fs::remove(program + ".info");
    // No value means no icon file, while an empty list still writes an icon, one without tool
    // types.
    if (c.toolTypes) WriteIcon(program, *c.toolTypes);
    // Set before the read, so a case without TOOLPRI shows that the priority was left alone.
    SetTaskPri(FindTask(nullptr), kStartPriority);

    ToolSettings settings = StartUpSettings();
    ReadToolSettings(settings, *c.identity);
    EXPECT_EQ(FindTask(nullptr)->tc_Node.ln_Pri, c.priority) << "task priority";
    return settings;
  }

  static void WriteIcon(const std::string& program, const std::vector<std::string>& toolTypes) {
    std::vector<char*> entries;
    // The entries point into the caller's strings, which must outlive the write; the cast is there
    // because the icon's array holds non-const pointers.
    for (const std::string& entry : toolTypes) entries.push_back(const_cast<char*>(entry.c_str()));
    // The tool type array has no count and ends at a null pointer.
    entries.push_back(nullptr);
    DiskObject icon;
    icon.do_ToolTypes = toolTypes.empty() ? nullptr : entries.data();
    ASSERT_TRUE(PutDiskObject(program.c_str(), &icon));
  }

  TempFolder folder_{"shell-tool-types"};
};

TEST_F(ToolTypesTest, EachRuleTurnsTheValueTextIntoItsField) {
  for (const ToolCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const ToolSettings actual = Read(c);
    ToolSettings expected = StartUpSettings();
    // An empty function must not be called, as std::function would throw.
    if (c.expect) c.expect(expected);
    ExpectSameSettings(actual, expected);
  }
}

// What stands in the icon's place, and what the program says about it after its name (empty:
// nothing at all); the defaults are used in every case.
struct UnreadableIcon {
  const char* name;
  std::function<void(const fs::path& icon)> make;
  // ICON is a placeholder for the icon's path, which is known only once the temporary folder
  // exists.
  const char* says;
};

TEST_F(ToolTypesTest, AnIconThatCannotBeReadSaysSoInOneLineAndTheDefaultsAreUsed) {
  const UnreadableIcon cases[] = {
      {"no icon", [](const fs::path&) {}, ""},
      {"a folder", [](const fs::path& icon) { fs::create_directory(icon); },
       "cannot read icon ICON: not a regular file"},
      {"damaged bytes", [](const fs::path& icon) { std::ofstream(icon) << "not an icon"; },
       "cannot read icon ICON: not a valid icon file"},
      {"over 1 MiB",
       [](const fs::path& icon) {
         std::ofstream(icon) << "x";
         // Grows the one-byte file to 1048577 bytes, a single byte over the limit.
         fs::resize_file(icon, (1u << 20) + 1);
       },
       "cannot read icon ICON: larger than 1 MiB"},
  };
  for (const UnreadableIcon& c : cases) {
    SCOPED_TRACE(c.name);
    host::TestMachine machine;
    const fs::path program = folder_ / "Velmora";
    const fs::path icon = program.string() + ".info";
    machine.SetProgram(program.string());
    // Clears the path whether it holds a file, a folder or nothing, since the cases leave
    // different things there.
    fs::remove_all(icon);
    c.make(icon);
    SetTaskPri(FindTask(nullptr), kStartPriority);

    ToolSettings settings = StartUpSettings();
    // Capturing spans the read alone, so what is compared below is everything the read itself
    // printed.
    testing::internal::CaptureStderr();
    ReadToolSettings(settings, kVelmoraIdentity);
    const std::string said = testing::internal::GetCapturedStderr();

    ExpectSameSettings(settings, StartUpSettings());
    EXPECT_EQ(FindTask(nullptr)->tc_Node.ln_Pri, kStartPriority);
    std::string expected = c.says;
    if (!expected.empty()) {
      // A non-empty message must contain ICON: if it were not found, replace would throw.
      expected.replace(expected.find("ICON"), 4, icon.string());
      expected = "Velmora: " + expected + "; the defaults are used\n";
    }
    // Comparing the whole output also rules out a second line, and any output at all when no icon
    // exists.
    EXPECT_EQ(said, expected);
    fs::remove_all(icon);
  }
}

TEST(ToolNumberTest, SaturatesInsteadOfOverflowing) {
  EXPECT_EQ(ReadToolNumber("2147483647"), INT32_MAX);
  // One past the largest 32-bit value, the first that has to saturate.
  EXPECT_EQ(ReadToolNumber("2147483648"), INT32_MAX);
  EXPECT_EQ(ReadToolNumber("-2147483648"), INT32_MIN);
  // Far too long for a 64-bit integer too, so the limit has to hold while the digits are being
  // read.
  EXPECT_EQ(ReadToolNumber(std::string(400, '9').c_str()), INT32_MAX);
  // A sign without digits counts as no number.
  EXPECT_EQ(ReadToolNumber("-"), 0);
  EXPECT_EQ(ReadToolNumber(""), 0);
}

TEST(IdentityTest, VersionTagFollowsOneNul) {
  for (const ProgramIdentity* identity : {V, F}) {
    // Read as a C string the tag is empty, so its text has to be taken from the second byte on.
    EXPECT_EQ(identity->versionTag[0], '\0');
    EXPECT_EQ(std::string(identity->versionTag + 1), std::string("$VER: ") + identity->name +
                                                         " 2.11 (20.3.2019) by the " +
                                                         identity->name + " team");
  }
}

}  // namespace
