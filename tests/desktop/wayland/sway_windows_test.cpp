// The sway window reader against replies and events recorded from a real sway (headless, one
// 800 x 600 output, title bars of 25 pixels): floating and tiled windows appearing, moving,
// closing, changing between floating and tiled, another workspace shown, stacked and tabbed
// containers, a second output and a fullscreen window.
#include "desktop/wayland/sway_windows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using desktop::SwayWindows;

std::string Recorded(const std::string& name) {
  std::ifstream file(std::string(PROJECT_SOURCE_DIR) + "/tests/desktop/wayland/sway/" + name);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_FALSE(text.str().empty()) << "no recording " << name;
  return text.str();
}

std::string TreeReply(const std::string& recording) {
  return SwayWindows::Message(SwayWindows::kGetTree, Recorded(recording));
}

// The recorded window events, each as the socket carries it.
std::vector<std::string> WindowEvents() {
  std::vector<std::string> events;
  std::istringstream lines(Recorded("events.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) events.push_back(SwayWindows::Message(SwayWindows::kWindowEvent, line));
  }
  return events;
}

struct Frame {
  int32_t id;
  int x, y, width, height;
  bool operator==(const Frame&) const = default;
};

std::vector<Frame> FramesOn(const SwayWindows& sway, const std::string& output) {
  std::vector<Frame> frames;
  for (const host::WindowSlot& w : sway.WindowsOn(output)) {
    frames.push_back({w.id, w.x, w.y, w.width, w.height});
  }
  return frames;
}

std::string Describe(const std::vector<Frame>& frames) {
  std::string text;
  for (const Frame& f : frames) {
    text += " {" + std::to_string(f.id) + " " + std::to_string(f.x) + "," + std::to_string(f.y) +
            " " + std::to_string(f.width) + "x" + std::to_string(f.height) + "}";
  }
  return text.empty() ? " none" : text;
}

TEST(SwayWindows, FramesInStackingOrderFromEachRecordedTree) {
  // Window 5 is foot, floating first (300 x 175 with its title bar above), then tiled; 6 and 7
  // open tiled beside each other, and 7 floats later, above 5.
  const Frame kFloating{5, 302, 283, 300, 200}, kMoved{5, 200, 150, 300, 200};
  const Frame kLeft6{6, 0, 0, 400, 600}, kRight7{7, 400, 0, 400, 600};
  const Frame kFloated7{7, 48, 25, 704, 527};
  struct Case {
    const char* recording;
    const char* output;
    std::vector<Frame> wanted;  // front first
  };
  const Case cases[] = {
      {"floating_window_appears.json", "HEADLESS-1", {kFloating}},
      {"two_tiled_beside_it.json", "HEADLESS-1", {kFloating, kLeft6, kRight7}},
      {"floating_window_moved.json", "HEADLESS-1", {kMoved, kLeft6, kRight7}},
      {"tiled_window_floats.json", "HEADLESS-1", {kFloated7, kMoved, {6, 0, 0, 800, 600}}},
      {"floating_window_tiled.json", "HEADLESS-1", {kFloated7, kLeft6, {5, 400, 0, 400, 600}}},
      {"tiled_window_closed.json", "HEADLESS-1", {kFloated7, {5, 0, 0, 800, 600}}},
      {"other_workspace_shown.json", "HEADLESS-1", {}},
      // Only the container's shown child; a stack's title bars all lie above it.
      {"stacked.json", "HEADLESS-1", {{6, 0, 0, 800, 600}}},
      {"tabbed.json", "HEADLESS-1", {{6, 0, 0, 800, 600}}},
      // The first output now stands right of the second: frames are relative to their own.
      {"two_outputs.json", "HEADLESS-1", {{5, 0, 0, 800, 600}}},
      {"two_outputs.json", "HEADLESS-2", {{6, 0, 0, 640, 480}}},
      {"fullscreen.json", "HEADLESS-2", {{6, 0, 0, 640, 480}}},
      {"fullscreen.json", "NO-SUCH-OUTPUT", {}},
  };
  for (const Case& c : cases) {
    SwayWindows sway;
    sway.Greeting();
    ASSERT_TRUE(sway.Feed(TreeReply(c.recording))) << c.recording;
    EXPECT_TRUE(sway.TakeChanged()) << c.recording;
    const std::vector<Frame> frames = FramesOn(sway, c.output);
    EXPECT_EQ(frames, c.wanted) << c.recording << " on " << c.output << ":" << Describe(frames);
  }
}

TEST(SwayWindows, KeepsTheScratchpadOutOfTheOutputs) {
  SwayWindows sway;
  ASSERT_TRUE(sway.Feed(TreeReply("two_outputs.json")));
  EXPECT_EQ(sway.Outputs(), (std::vector<std::string>{"HEADLESS-1", "HEADLESS-2"}));
  EXPECT_STREQ(sway.WindowsOn("HEADLESS-2")[0].title, "foot");
}

TEST(SwayWindows, EventsAskForTheTreeOnceAtATime) {
  SwayWindows sway;
  const std::string greeting = sway.Greeting();
  EXPECT_EQ(greeting, SwayWindows::Message(SwayWindows::kSubscribe, R"(["window","workspace"])") +
                          SwayWindows::Message(SwayWindows::kGetTree, ""));
  const std::string subscribed =
      SwayWindows::Message(SwayWindows::kSubscribe, R"({"success":true})");
  ASSERT_TRUE(sway.Feed(subscribed));
  const std::vector<std::string> events = WindowEvents();
  ASSERT_GE(events.size(), 3u);
  // Events while the first request is out: one more request after its reply, not one each.
  for (const std::string& event : events) ASSERT_TRUE(sway.Feed(event));
  EXPECT_EQ(sway.TakeOutgoing(), "");
  ASSERT_TRUE(sway.Feed(TreeReply("floating_window_appears.json")));
  EXPECT_EQ(sway.TakeOutgoing(), SwayWindows::Message(SwayWindows::kGetTree, ""));
  ASSERT_TRUE(sway.Feed(TreeReply("floating_window_appears.json")));
  EXPECT_EQ(sway.TakeOutgoing(), "") << "nothing happened since the last request";
  ASSERT_TRUE(sway.Feed(events[0]));
  EXPECT_EQ(sway.TakeOutgoing(), SwayWindows::Message(SwayWindows::kGetTree, ""));
}

TEST(SwayWindows, ChangedOnlyWhenTheFramesChanged) {
  SwayWindows sway;
  ASSERT_TRUE(sway.Feed(TreeReply("tiled_window_floats.json")));
  EXPECT_TRUE(sway.TakeChanged());
  ASSERT_TRUE(sway.Feed(TreeReply("tiled_window_floats.json")));
  EXPECT_FALSE(sway.TakeChanged()) << "the same tree again";
  ASSERT_TRUE(sway.Feed(TreeReply("floating_window_tiled.json")));
  EXPECT_TRUE(sway.TakeChanged());
}

TEST(SwayWindows, MessagesSplitAnywhereReadAsWhole) {
  const std::string stream = SwayWindows::Message(SwayWindows::kSubscribe, R"({"success":true})") +
                             WindowEvents()[0] + TreeReply("two_tiled_beside_it.json");
  SwayWindows whole, bytes;
  ASSERT_TRUE(whole.Feed(stream));
  for (const char byte : stream) ASSERT_TRUE(bytes.Feed(std::string_view(&byte, 1)));
  EXPECT_EQ(FramesOn(bytes, "HEADLESS-1"), FramesOn(whole, "HEADLESS-1"));
  EXPECT_EQ(FramesOn(bytes, "HEADLESS-1").size(), 3u);
}

TEST(SwayWindows, AStreamOutOfStepBreaksTheReader) {
  const std::string tree = TreeReply("floating_window_appears.json");
  const std::vector<std::string> cases = {
      "i3-ipX" + tree.substr(6),
      SwayWindows::Message(SwayWindows::kGetTree, "{\"nodes\": [ not json"),
      SwayWindows::Message(SwayWindows::kSubscribe, R"({"success":false})"),
      std::string("i3-ipc\xff\xff\xff\xff\x04\0\0\0", 14),  // a length beyond any reply
  };
  for (const std::string& bad : cases) {
    SwayWindows sway;
    EXPECT_FALSE(sway.Feed(bad)) << bad.substr(0, 30);
    EXPECT_TRUE(sway.broken());
    EXPECT_FALSE(sway.Feed(tree)) << "takes nothing more";
    EXPECT_TRUE(sway.WindowsOn("HEADLESS-1").empty());
  }
}

}  // namespace
