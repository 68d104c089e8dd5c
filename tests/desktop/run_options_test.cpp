/*
 * Feeds argument lists to ParseRunOptions and checks the fields it fills, or the one-line reason
 * it gives when it refuses them. Accepted lists are tried first, then lists with a missing,
 * malformed or conflicting value. ChooseRootDisplay is tested apart from the parser, as a table
 * from two display names and a session type to the display that `--root` uses. No desktop is
 * started and no display opened.
 */
#include "desktop/run_options.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

TEST(RunOptions, DefaultsAndEveryOption) {
  desktop::RunOptions options;
  std::string error;
  ASSERT_TRUE(desktop::ParseRunOptions({}, &options, &error));
  EXPECT_FALSE(options.headless);
  EXPECT_EQ(options.screen.width, 1024);
  EXPECT_EQ(options.screen.height, 768);
  EXPECT_EQ(options.screen.depth, 8);
  EXPECT_TRUE(options.screen.sharedPens);
  EXPECT_EQ(options.scale, 1);
  EXPECT_EQ(options.screen.backdrop, desktop::kDefaultBackdrop);

  // Parsed into the same options as the defaults above. Size, depth, scale and the two switches
  // get values other than those defaults, so an option that was accepted but not stored would
  // show.
  ASSERT_TRUE(
      desktop::ParseRunOptions({"--headless", "--size", "320x200", "--depth", "3", "--scale", "2",
                                "--backdrop", "aA9", "--startup", "dir", "--no-shared-pens"},
                               &options, &error))
      << error;
  // Three hex digits in either case, one for each four bits: a, A and 9 make 0xAA9.
  EXPECT_EQ(options.screen.backdrop, 0xAA9);
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.screen.width, 320);
  EXPECT_EQ(options.screen.height, 200);
  EXPECT_EQ(options.screen.depth, 3);
  EXPECT_EQ(options.scale, 2);
  EXPECT_EQ(options.startupFolder, "dir");
  EXPECT_FALSE(options.screen.sharedPens);
  EXPECT_FALSE(options.root);

  desktop::RunOptions root;
  ASSERT_TRUE(
      desktop::ParseRunOptions({"--root", "--startup", "dir", "--no-shared-pens"}, &root, &error))
      << error;
  EXPECT_TRUE(root.root);
  EXPECT_EQ(root.startupFolder, "dir");
  // Naming a folder turns the default drawer off.
  EXPECT_FALSE(root.defaultStartup);

  // Without --startup, the default drawer; "none" is none at all, and ./none the folder.
  for (const auto& [args, folder, byDefault] :
       std::vector<std::tuple<std::vector<std::string>, std::string, bool>>{
           {{}, "", true},
           {{"--startup", "none"}, "", false},
           {{"--startup", "./none"}, "./none", false}}) {
    // Fresh options for each row, so that no folder or flag is carried over from the row before.
    desktop::RunOptions startup;
    ASSERT_TRUE(desktop::ParseRunOptions(args, &startup, &error)) << error;
    EXPECT_EQ(startup.startupFolder, folder);
    // No argument and "none" both leave the folder empty; only this flag tells the default drawer
    // from no drawer.
    EXPECT_EQ(startup.defaultStartup, byDefault);
  }
}

TEST(RunOptions, RefusesBadValuesWithAReason) {
  // The backdrop rows come at the rule of exactly three hex digits from each side: two and four
  // digits are refused, and so are 0xA, AAG and -AA, which have the right length but a character
  // that is no hex digit.
  const std::vector<std::vector<std::string>> cases = {
      {"--size"},
      {"--size", "320"},
      {"--size", "0x0"},
      {"--size", "320x200x"},
      {"--size", "99999x200"},
      {"--depth", "0"},
      {"--depth", "9"},
      {"--depth", "two"},
      {"--scale", "0"},
      {"--scale", "2.5"},
      {"--backdrop"},
      {"--backdrop", ""},
      {"--backdrop", "AA"},
      {"--backdrop", "AAAA"},
      {"--backdrop", "0xA"},
      {"--backdrop", "AAG"},
      {"--backdrop", "-AA"},
      {"--root", "--backdrop", "AAA"},
      {"--startup"},
      {"--fast"},
      {"headless"},
      // --root takes the screen from the X display, and shows no window of its own.
      {"--root", "--headless"},
      {"--size", "320x200", "--root"},
      {"--root", "--depth", "4"},
      {"--root", "--scale", "2"},
  };
  for (const auto& args : cases) {
    desktop::RunOptions options;
    std::string error;
    EXPECT_FALSE(desktop::ParseRunOptions(args, &options, &error)) << args[0];
    EXPECT_FALSE(error.empty());
    // The reason must fit on one line, without a newline even at its end.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(RunOptions, RootShowsOnWaylandOnlyWhenTheSessionIsWaylands) {
  using desktop::RootDisplay;
  // A null pointer is a variable that is not set, an empty string one that is set to nothing.
  struct Case {
    const char* wayland;
    const char* x;
    const char* session;
    RootDisplay wanted;
  };
  // An empty name counts as no display, so the second row gives None although the session says
  // wayland. The session type decides only when both displays are named: with :0 alone, "wayland"
  // still gives X11.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, RootDisplay::None},
      {"", "", "wayland", RootDisplay::None},
      {"wayland-1", nullptr, nullptr, RootDisplay::Wayland},
      {"wayland-1", "", "x11", RootDisplay::Wayland},
      {nullptr, ":0", "wayland", RootDisplay::X11},
      {"wayland-1", ":0", nullptr, RootDisplay::X11},  // Xwayland beside it: X's unless told
      {"wayland-1", ":0", "x11", RootDisplay::X11},
      {"wayland-1", ":0", "wayland", RootDisplay::Wayland},
  };
  for (const Case& c : cases) {
    // A null prints as a dash and an empty string as nothing, so a failure tells the two apart.
    EXPECT_EQ(desktop::ChooseRootDisplay(c.wayland, c.x, c.session), c.wanted)
        << (c.wayland ? c.wayland : "-") << " " << (c.x ? c.x : "-") << " "
        << (c.session ? c.session : "-");
  }
}

}  // namespace
