// The icon library: reading and writing icon files, refusing damaged ones whole, and finding
// tool types.
#include "platform/icon.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/icon_file.h"
#include "platform/host/test_machine.h"
#include "tests/support/disk_object.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The raw result goes straight into an owning pointer, so tests free nothing by hand. Refused
// bytes show up as null.
IconPointer Parse(const Bytes& bytes) {
  return IconPointer(host::ParseDiskObject(bytes));
}

// A file that cannot be opened gives an empty vector, not an error, so a caller that needs the
// file checks the size.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A folder of its own for each test, removed afterwards.
// A folder for icon files, and the context the icon services record their failures in.
class IconFolder : public ::testing::Test {
 protected:
  // Returns the path without ".info", which the icon services add themselves: Name("velmora") is
  // stored as velmora.info.
  std::string Name(const std::string& leaf) const { return (folder_ / leaf).string(); }

  TempFolder folder_{"icon_test"};
  host::TestMachine machine_;
  // Neither the tester's own icons nor any installed on the machine stand in for the test's.
  ScopedVariable home_{"XDG_CONFIG_HOME", (folder_ / "config").string()};
  ScopedVariable dirs_{"XDG_CONFIG_DIRS", (folder_ / "config-dirs").string()};
};

// Big-endian bytes written by hand, independent of the library's writer.
class ByteBuilder {
 public:
  // Returning the builder lets calls be chained in file order. The wider writers end up here, high
  // byte first: U16(0xE310) appends E3, then 10.
  ByteBuilder& U8(uint8_t value) {
    bytes.push_back(value);
    return *this;
  }
  ByteBuilder& U16(uint16_t value) { return U8(uint8_t(value >> 8)).U8(uint8_t(value)); }
  ByteBuilder& U32(uint32_t value) { return U16(uint16_t(value >> 16)).U16(uint16_t(value)); }
  // The length counts the closing NUL: "ROTATE" gives the length 7, six letters and a zero, 11
  // bytes in all.
  ByteBuilder& Text(const std::string& text) {
    U32(uint32_t(text.size() + 1));
    for (char c : text) U8(uint8_t(c));
    return U8(0);
  }
  Bytes bytes;
};

// A drawer icon with every part: drawer data, one 16 x 2 image of depth 1, a default tool,
// two tool types, a tool window, drawer data 2 and an extension after it.
struct HandBuiltIcon {
  size_t toolTypesAt = 0;  // where the tool types' array size is
  // Offset of the default tool's length word, not of its first letter.
  size_t defaultToolAt = 0;
  Bytes bytes;
};

// The fixed part fills bytes 0 to 77, the old drawer data 78 to 133, the image header 134 to 153
// and its plane 154 to 157. The damage table uses these offsets as plain numbers, so a field added
// or resized here means changing them too.
HandBuiltIcon BuildDrawerIcon() {
  HandBuiltIcon icon;
  ByteBuilder b;
  b.U16(0xE310).U16(1).U32(0);                     // magic, version, NextGadget
  b.U16(3).U16(4).U16(16).U16(2);                  // hit box
  b.U16(5).U16(6).U16(1);                          // Flags, Activation, GadgetType
  // GadgetRender is at offset 22 and SelectRender at 26. Nonzero says that an image follows in the
  // file; the value itself is not an address to be used.
  b.U32(0x1000).U32(0);                            // GadgetRender, SelectRender
  b.U32(0).U32(0).U32(0).U16(7).U32(0x0100'0001);  // ..., GadgetID, UserData (revision 1)
  b.U8(2).U8(0);                                   // drawer
  // In order: default tool present, tool types present, x 100, y -20, drawer data present, tool
  // window present, stack size 8192. The presence words must agree with the parts written below.
  b.U32(1).U32(1).U32(100).U32(uint32_t(-20)).U32(1).U32(1).U32(8192);
  // Byte i holds i, so a part read from a shifted position shows up when the last byte is compared
  // with 55.
  for (int i = 0; i < 56; ++i) b.U8(uint8_t(i));  // old drawer data
  // Left, top, width 16, height 2, depth 1, then the image data marker, PlanePick, PlaneOnOff and
  // no next image: 20 bytes. One word a row times two rows gives the two plane words that follow.
  b.U16(0).U16(0).U16(16).U16(2).U16(1).U32(1).U8(1).U8(0).U32(0);
  b.U16(0xA5A5).U16(0x0F0F);  // the plane
  icon.defaultToolAt = b.bytes.size();
  b.Text("SYS:Tools/Viewer");
  icon.toolTypesAt = b.bytes.size();
  // The array size is in bytes and counts the null end as an entry: (2 + 1) * 4 = 12.
  b.U32(3 * 4).Text("ROTATE").Text("WARP=8");
  b.Text("CON:0/0/100/100");
  b.U32(0xDEADBEEF).U16(0x0102);  // drawer data 2
  // The length 12 is given because the text holds NUL bytes, which would otherwise end the string
  // after "FORM".
  for (char c : std::string("FORM\0\0\0\4ICON", 12)) b.U8(uint8_t(c));
  icon.bytes = b.bytes;
  return icon;
}

TEST(IconFileTest, ReadsAHandBuiltIconWithEveryPart) {
  IconPointer icon = Parse(BuildDrawerIcon().bytes);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->do_Type, 2);
  EXPECT_EQ(icon->do_Gadget.LeftEdge, 3);
  EXPECT_EQ(icon->do_Gadget.Height, 2);
  EXPECT_EQ(icon->do_Gadget.Flags, 5);
  EXPECT_EQ(icon->do_Gadget.GadgetID, 7);
  EXPECT_EQ(icon->do_Gadget.UserData, 0x0100'0001u);
  EXPECT_EQ(icon->do_CurrentX, 100);
  EXPECT_EQ(icon->do_CurrentY, -20);
  EXPECT_EQ(icon->do_StackSize, 8192);
  ASSERT_NE(icon->do_DrawerData, nullptr);
  EXPECT_EQ(icon->do_DrawerData->dd_OldData[55], 55);
  EXPECT_EQ(icon->do_DrawerData->dd_Flags, 0xDEADBEEFu);
  EXPECT_EQ(icon->do_DrawerData->dd_ViewModes, 0x0102);
  const Image* image = icon->do_Gadget.GadgetRender;
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width, 16);
  EXPECT_EQ(image->Depth, 1);
  EXPECT_EQ(image->PlanePick, 1);
  EXPECT_EQ(image->ImageData[0], 0xA5A5);
  EXPECT_EQ(image->ImageData[1], 0x0F0F);
  // The file holds 0 for this word, so no second image is looked for and the pointer stays null.
  EXPECT_EQ(icon->do_Gadget.SelectRender, nullptr);
  EXPECT_STREQ(icon->do_DefaultTool, "SYS:Tools/Viewer");
  EXPECT_STREQ(icon->do_ToolWindow, "CON:0/0/100/100");
  ASSERT_NE(icon->do_ToolTypes, nullptr);
  EXPECT_STREQ(icon->do_ToolTypes[0], "ROTATE");
  EXPECT_STREQ(icon->do_ToolTypes[1], "WARP=8");
  // The null end has no text in the file; the reader has to supply it.
  EXPECT_EQ(icon->do_ToolTypes[2], nullptr);
}

// UserData fills bytes 44 to 47, so clearing byte 47 turns 0x01000001 into 0x01000000. Only the
// low byte counts as the revision here: the icon still loads, with both fields left at zero.
TEST(IconFileTest, DrawerData2IsReadOnlyForRevisionOne) {
  Bytes bytes = BuildDrawerIcon().bytes;
  bytes[47] = 0;  // revision 0: the six bytes belong to the skipped rest
  IconPointer icon = Parse(bytes);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->do_DrawerData->dd_Flags, 0u);
  EXPECT_EQ(icon->do_DrawerData->dd_ViewModes, 0);
}

// Each mutation of a sound icon makes it damaged.
struct Damage {
  const char* what;
  // Gets the sound icon for its offsets and changes only the copy in bytes.
  void (*apply)(const HandBuiltIcon& good, Bytes& bytes);
};

// Overwrites four bytes in place, high byte first, with shifts of 24, 16, 8 and 0. All four must
// already exist, as nothing is appended.
void PutU32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// Each lambda captures nothing, so it converts to the plain function pointer in Damage. Offsets
// from toolTypesAt: +0 is the array size, +4 the first text's length, +8 its letters, and so +8 +
// 6 the NUL after "ROTATE". For the image, 78 + 56 is the header's start, with the width at +4 and
// the depth at +8; setting the width's high byte to 0x80 makes 16 into 0x8010, which is negative.
const Damage kDamages[] = {
    {"wrong magic", [](const HandBuiltIcon&, Bytes& b) { b[0] = 0xE3, b[1] = 0x11; }},
    {"tool type count 0xFFFFFFFF",
     [](const HandBuiltIcon& g, Bytes& b) { PutU32(b, g.toolTypesAt, 0xFFFFFFFF); }},
    {"tool type count 0xFFFFFFFC, an absurd multiple of 4",
     [](const HandBuiltIcon& g, Bytes& b) { PutU32(b, g.toolTypesAt, 0xFFFFFFFC); }},
    {"more tool types than bytes",
     [](const HandBuiltIcon& g, Bytes& b) { PutU32(b, g.toolTypesAt, 400); }},
    {"tool type array size not a multiple of 4",
     [](const HandBuiltIcon& g, Bytes& b) { PutU32(b, g.toolTypesAt, 13); }},
    {"tool type array size 0",
     [](const HandBuiltIcon& g, Bytes& b) { PutU32(b, g.toolTypesAt, 0); }},
    {"tool type length 0xFFFFFFFF",
     [](const HandBuiltIcon& g, Bytes& b) { PutU32(b, g.toolTypesAt + 4, 0xFFFFFFFF); }},
    {"tool type length 0",
     [](const HandBuiltIcon& g, Bytes& b) { PutU32(b, g.toolTypesAt + 4, 0); }},
    {"tool type whose last byte is no NUL",
     [](const HandBuiltIcon& g, Bytes& b) { b[g.toolTypesAt + 8 + 6] = 'X'; }},
    {"tool type shorter than its text",
     [](const HandBuiltIcon& g, Bytes& b) { PutU32(b, g.toolTypesAt + 4, 6); }},
    {"default tool running past the end",
     [](const HandBuiltIcon& g, Bytes& b) { PutU32(b, g.defaultToolAt, uint32_t(b.size())); }},
    {"image of absurd depth", [](const HandBuiltIcon&, Bytes& b) { b[78 + 56 + 8] = 0x7F; }},
    {"image of negative width", [](const HandBuiltIcon&, Bytes& b) { b[78 + 56 + 4] = 0x80; }},
    {"selected image announced but missing",
     [](const HandBuiltIcon&, Bytes& b) {
       // Sets SelectRender, then cuts at 158, right after the first image's plane. Without the
       // cut, the default tool's bytes would be taken for the second image's header.
       PutU32(b, 26, 1);
       b.erase(b.begin() + 78 + 56 + 24, b.end());
     }},
    {"drawer data 2 cut off",
     [](const HandBuiltIcon&, Bytes& b) { b.erase(b.end() - 12 - 3, b.end()); }},
};

TEST(IconFileTest, DamagedIconsAreRefusedWhole) {
  const HandBuiltIcon good = BuildDrawerIcon();
  for (const Damage& damage : kDamages) {
    // A fresh copy for every entry, so one damage cannot hide behind an earlier one.
    Bytes bytes = good.bytes;
    damage.apply(good, bytes);
    EXPECT_EQ(Parse(bytes), nullptr) << damage.what;
  }
}

// A tool icon with every kind of part the programs' icons use, and a drawer part besides.
struct SampleIcon {
  uint16_t planes[2][2 * 3 * 2] = {};
  Image images[2];
  DrawerData drawer;
  std::string defaultTool = "velmora";
  std::vector<std::string> entries;
  std::vector<char*> pointers;
  DiskObject object;

  SampleIcon() : SampleIcon({"(WARP=5)", "ROTATE", "CX_POPKEY=control alt s"}) {}
  explicit SampleIcon(std::vector<std::string> toolTypes) : entries(std::move(toolTypes)) {
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < 12; ++i) planes[k][i] = uint16_t(0x1111 * (i + 1) + k);
      images[k].Width = 20;  // two words a row
      images[k].Height = 3;
      images[k].Depth = 2;
      images[k].ImageData = planes[k];
      images[k].PlanePick = 3;
    }
    drawer.dd_OldData[0] = 42;
    drawer.dd_Flags = 2;
    drawer.dd_ViewModes = 3;
    for (std::string& entry : entries) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    object.do_Gadget.Width = 20;
    object.do_Gadget.UserData = 1;
    object.do_Gadget.GadgetRender = &images[0];
    object.do_Gadget.SelectRender = &images[1];
    object.do_DefaultTool = defaultTool.data();
    object.do_ToolTypes = pointers.data();
    object.do_DrawerData = &drawer;
    object.do_StackSize = 4096;
  }
};

// Compares contents, not pointers, as the icon read has memory of its own. A failed ASSERT leaves
// only this function; the calling test goes on.
void ExpectSameIcon(const DiskObject& read, const SampleIcon& sample) {
  // SampleIcon sets neither a type nor a position, so this and the position check rely on what an
  // untouched DiskObject holds.
  EXPECT_EQ(read.do_Type, WBTOOL);
  EXPECT_EQ(read.do_Gadget.Width, 20);
  EXPECT_EQ(read.do_CurrentX, NO_ICON_POSITION);
  EXPECT_EQ(read.do_StackSize, 4096);
  const Image* images[2] = {read.do_Gadget.GadgetRender, read.do_Gadget.SelectRender};
  for (int k = 0; k < 2; ++k) {
    ASSERT_NE(images[k], nullptr);
    EXPECT_EQ(images[k]->Depth, 2);
    // The size is that of one image's whole plane array, 12 words or 24 bytes, so both planes are
    // compared.
    EXPECT_EQ(0, std::memcmp(images[k]->ImageData, sample.planes[k], sizeof(sample.planes[k])));
  }
  ASSERT_NE(read.do_DrawerData, nullptr);
  EXPECT_EQ(read.do_DrawerData->dd_OldData[0], 42);
  EXPECT_EQ(read.do_DrawerData->dd_ViewModes, 3);
  EXPECT_STREQ(read.do_DefaultTool, "velmora");
  EXPECT_EQ(read.do_ToolWindow, nullptr);
  for (size_t i = 0; i < sample.entries.size(); ++i) {
    EXPECT_STREQ(read.do_ToolTypes[i], sample.entries[i].c_str());
  }
  EXPECT_EQ(read.do_ToolTypes[sample.entries.size()], nullptr);
}

TEST_F(IconFolder, PutThenGetGivesTheSameIcon) {
  const SampleIcon sample;
  ASSERT_TRUE(PutDiskObject(Name("velmora").c_str(), &sample.object));
  EXPECT_TRUE(fs::exists(folder_ / "velmora.info"));
  IconPointer icon(GetDiskObject(Name("velmora").c_str()));
  ASSERT_NE(icon, nullptr);
  ExpectSameIcon(*icon, sample);
  // Only the icon is left: the temporary file was renamed into place.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(IconFolder, ProgramDirectoryStandsForTheExecutablesFolder) {
  const SampleIcon sample;
  ASSERT_TRUE(PutDiskObject(Name("frissel").c_str(), &sample.object));
  // Takes the executable's path without ".info"; its folder is what PROGDIR: then stands for. No
  // executable has to exist there.
  machine_.SetProgram(Name("frissel"));
  IconPointer icon(GetDiskObject("PROGDIR:frissel"));
  ASSERT_NE(icon, nullptr);
  ExpectSameIcon(*icon, sample);
}

// XDG_CONFIG_HOME set to a folder for the guard's scope, and then as it was.
class ConfigHome {
 public:
  explicit ConfigHome(const fs::path& folder) {
    const char* before = std::getenv("XDG_CONFIG_HOME");
    if (before != nullptr) saved_ = before;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ConfigHome() {
    if (saved_) {
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

 private:
  std::optional<std::string> saved_;
};

// Frissel's icon beside its executable, as installed, and XDG_CONFIG_HOME in the test's folder.
class UserSettingsFolder : public IconFolder {
 protected:
  UserSettingsFolder() {
    EXPECT_TRUE(PutDiskObject(Name("frissel").c_str(), &installed_.object));
    machine_.SetProgram(Name("frissel"));
  }

  const ConfigHome config_{folder_ / "config"};
  const fs::path settings_ = folder_ / "config" / "velmora-frissel";
  const SampleIcon installed_;
};

// A program's icon is the user's own copy, in the settings folder, when one is there (even one
// that cannot be read: the user's icon is meant, so it is the one complained of), else the one
// beside the executable; only PROGDIR: names look there.
TEST_F(UserSettingsFolder, TheUsersOwnCopyStandsInForTheProgramsIcon) {
  const SampleIcon own({"CX_POPKEY=control alt x"});

  IconPointer beside(GetDiskObject("PROGDIR:frissel"));
  ASSERT_NE(beside, nullptr);
  EXPECT_STREQ(beside->do_ToolTypes[1], "ROTATE");

  fs::create_directories(settings_);
  ASSERT_TRUE(PutDiskObject((settings_ / "frissel").c_str(), &own.object));
  IconPointer copy(GetDiskObject("PROGDIR:frissel"));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->do_ToolTypes[0], "CX_POPKEY=control alt x");
  IconPointer byPath(GetDiskObject(Name("frissel").c_str()));
  ASSERT_NE(byPath, nullptr);
  EXPECT_STREQ(byPath->do_ToolTypes[1], "ROTATE");

  fs::remove(settings_ / "frissel.info");
  fs::create_directory(settings_ / "frissel.info");
  EXPECT_EQ(GetDiskObject("PROGDIR:frissel"), nullptr);
}

// A settings folder of another user is not the user's: its copy is passed over with one line,
// and the icon beside the executable is read.
TEST_F(UserSettingsFolder, ACopyInASettingsFolderOfAnotherUserIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  const SampleIcon theirs({"CX_POPKEY=control alt x"});
  fs::create_directories(settings_);
  ASSERT_TRUE(PutDiskObject((settings_ / "frissel").c_str(), &theirs.object));
  ASSERT_EQ(::chown(settings_.c_str(), 65534, 65534), 0);

  testing::internal::CaptureStderr();
  IconPointer icon(GetDiskObject("PROGDIR:frissel"));
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(icon->do_ToolTypes[1], "ROTATE");
  EXPECT_EQ(said, "frissel: the settings folder " + settings_.string() +
                      " belongs to another user (uid 65534); not using it\n");
}

TEST_F(IconFolder, MissingOversizedOrUnreadableIconsGiveNull) {
  EXPECT_EQ(GetDiskObject(Name("absent").c_str()), nullptr);
  EXPECT_EQ(GetDiskObject(nullptr), nullptr);
  fs::create_directory(folder_ / "folder.info");
  EXPECT_EQ(GetDiskObject(Name("folder").c_str()), nullptr);
  // Opening a pipe for reading normally waits until a writer comes. None does here, so a lookup
  // that waited would hang the test.
  ASSERT_EQ(::mkfifo(Name("pipe.info").c_str(), 0600), 0);
  EXPECT_EQ(GetDiskObject(Name("pipe").c_str()), nullptr);
  // A sound icon followed by more than a mebibyte of extension data.
  Bytes big = BuildDrawerIcon().bytes;
  // Pads with zeros to one byte over the limit. Bytes after the last part are otherwise skipped,
  // so the size alone is the reason for refusing it.
  big.resize(host::kMaxIconFileSize + 1);
  WriteFile(folder_ / "big.info", big);
  EXPECT_EQ(GetDiskObject(Name("big").c_str()), nullptr);
  FreeDiskObject(nullptr);
}

// Three failures are tried: an object that cannot be written, a missing folder and a null object.
// Comparing the old bytes and counting the folder's entries shows that neither a damaged icon nor
// a temporary file stays behind.
TEST_F(IconFolder, AFailedPutLeavesTheOldFile) {
  const SampleIcon sample;
  ASSERT_TRUE(PutDiskObject(Name("velmora").c_str(), &sample.object));
  const Bytes before = ReadFile(folder_ / "velmora.info");

  SampleIcon broken;
  broken.images[0].Width = -4;  // cannot be written as a sound icon
  EXPECT_FALSE(PutDiskObject(Name("velmora").c_str(), &broken.object));
  EXPECT_FALSE(PutDiskObject(Name("no/such/folder/velmora").c_str(), &sample.object));
  EXPECT_FALSE(PutDiskObject(Name("velmora").c_str(), nullptr));
  EXPECT_EQ(ReadFile(folder_ / "velmora.info"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST(ProgramIconTest, EveryTruncationOfARealIconIsRefused) {
  // The macro is a string literal joined to the file name at compile time, so the built icon must
  // be there before the test runs.
  const Bytes whole = ReadFile(WORKBENCH_BIN_DIR "/velmora.info");
  // 78 bytes is the fixed part alone, so this also stops the test when the file is missing and
  // reads as empty.
  ASSERT_GT(whole.size(), 78u);
  IconPointer icon = Parse(whole);
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(icon->do_Gadget.GadgetRender, nullptr);
  // Goes from 0 to one byte short of the whole. Even the last cut must fail, which holds only
  // while the icon ends with its last parsed part: skipped bytes after it could be lost unnoticed.
  for (size_t size = 0; size < whole.size(); ++size) {
    // A fresh allocation of exactly that size, so a read past its end is caught by sanitizers.
    const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
    ASSERT_EQ(Parse(cut), nullptr) << "cut at " << size;
  }
}

TEST(ProgramIconTest, ProgramIconsListEveryOptionDisabledButTheirOwnHotkey) {
  struct Program {
    const char* file;
    const char* firstEntry;
    // Counts the hotkey entry too, but not the null end; adding or removing an option in an icon
    // means changing it.
    size_t count;
    const char* hotkey;
  };
  const Program programs[] = {
      {WORKBENCH_BIN_DIR "/velmora.info", "(INITIAL_DELAY=0)", 13, "control alt s"},
      {WORKBENCH_BIN_DIR "/frissel.info", "(INITIAL_DELAY=0)", 16, "control alt f"}};
  for (const Program& program : programs) {
    IconPointer icon = Parse(ReadFile(program.file));
    ASSERT_NE(icon, nullptr) << program.file;
    EXPECT_EQ(icon->do_Type, WBTOOL);
    ASSERT_NE(icon->do_Gadget.SelectRender, nullptr);
    EXPECT_GE(icon->do_Gadget.GadgetRender->Depth, 2);
    size_t count = 0;
    while (icon->do_ToolTypes[count] != nullptr) {
      const std::string entry = icon->do_ToolTypes[count];
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      const bool hotkey = entry.rfind("CX_POPKEY=", 0) == 0;
      EXPECT_TRUE(hotkey || entry[0] == '(') << entry;
      ++count;
    }
    EXPECT_EQ(count, program.count) << program.file;
    EXPECT_STREQ(icon->do_ToolTypes[0], program.firstEntry);
    EXPECT_STREQ(icon->do_ToolTypes[count - 1], "(TOOLPRI=0)");
    // Disabled entries match nothing.
    EXPECT_EQ(FindToolType(icon->do_ToolTypes, "TOOLPRI"), nullptr);
    // The result points at the text after the '=', so it is compared without the key.
    const char* hotkey = FindToolType(icon->do_ToolTypes, "CX_POPKEY");
    ASSERT_NE(hotkey, nullptr) << program.file;
    EXPECT_STREQ(hotkey, program.hotkey);
  }
}

TEST(FindToolTypeTest, LooksUpEntriesAsTheProgramsExpect) {
  // Writable arrays, because the list holds char pointers and not const ones. Order matters: the
  // disabled "(ROTATE)" comes before "rotate=yes", and that before "ROTATE=no".
  char entries[][32] = {"(ROTATE)",    "rotate=yes", "ROTATE=no",
                        "DONOTLOCK",   "WIND=",      "CX_POPKEY=control alt s",
                        "(FORCE=yes)", "ZOOM=3=4"};
  std::vector<char*> array;
  for (char* entry : entries) array.push_back(entry);
  array.push_back(nullptr);

  struct Case {
    const char* key;
    const char* expected;  // null: no match
  };
  // "ROTATE" skips the entry in brackets, matches "rotate=yes" despite its case and stops before
  // "ROTATE=no". "ZOOM=3=4" is split at its first '=', giving "3=4", while "ZOO" fails because the
  // whole key must match.
  const Case cases[] = {
      {"ROTATE", "yes"},  // first enabled match wins, whatever the case
      {"Rotate", "yes"},
      {"DONOTLOCK", ""},  // no '=': an empty value
      {"WIND", ""},
      {"CX_POPKEY", "control alt s"},
      {"FORCE", nullptr},  // disabled entries match nothing
      {"ZOOM", "3=4"},
      {"ZOO", nullptr},
      {"ROTATE=yes", nullptr},
      {"", nullptr},
      {"MISSING", nullptr},
  };
  for (const Case& c : cases) {
    const char* value = FindToolType(array.data(), c.key);
    // Null means no such entry and "" means an entry without a value; callers can tell the two
    // apart, so the test does too.
    if (c.expected == nullptr) {
      EXPECT_EQ(value, nullptr) << c.key;
    } else {
      EXPECT_STREQ(value, c.expected) << c.key;
    }
  }
  // A program without any tool types may pass a null list, which counts as no match.
  EXPECT_EQ(FindToolType(nullptr, "ROTATE"), nullptr);
}

}  // namespace
