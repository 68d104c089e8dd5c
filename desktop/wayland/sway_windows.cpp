/*
 * Turns sway's byte stream into a flat list of windows per output and queues the requests that
 * keep it current. Feed cuts the stream into whole messages and hands each to TakeMessage, which
 * answers an event by asking for the tree, and a tree reply by rebuilding outputs_ and windows_
 * through ReadTree. WindowsOn and Outputs read that snapshot alone, so they give nothing until a
 * first tree has been fed. Greeting has to be sent first, as it carries the subscription that
 * makes events arrive.
 */
#include "desktop/wayland/sway_windows.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

namespace desktop {
namespace {

using nlohmann::json;

constexpr std::string_view kMagic = "i3-ipc";
// 6 bytes of magic and two 4-byte words make 14.
constexpr size_t kHeaderSize = kMagic.size() + 2 * sizeof(uint32_t);
// No reply of a desktop's tree comes near this; a length beyond it is a stream out of step.
constexpr uint32_t kLongestMessage = 64u << 20;

// Returns a reference to the member or to a shared empty array, so callers can loop over a missing
// or mistyped key unchecked; it must not outlive node.
const json& Children(const json& node, const char* key) {
  static const json kNone = json::array();
  const auto found = node.find(key);
  return found != node.end() && found->is_array() ? *found : kNone;
}

std::string Text(const json& node, const char* key) {
  const auto found = node.find(key);
  return found != node.end() && found->is_string() ? found->get<std::string>() : std::string();
}

int Number(const json& node, const char* key) {
  const auto found = node.find(key);
  return found != node.end() && found->is_number_integer() ? found->get<int>() : 0;
}

Rect RectOf(const json& node, const char* key) {
  const auto found = node.find(key);
  if (found == node.end() || !found->is_object()) return {};
  return {Number(*found, "x"), Number(*found, "y"), Number(*found, "width"),
          Number(*found, "height")};
}

// A leaf container: one that holds a client's surface.
bool IsView(const json& node) {
  // The type test matters for an empty workspace, which has no children either but is no view.
  const std::string type = Text(node, "type");
  return (type == "con" || type == "floating_con") && Children(node, "nodes").empty() &&
         Children(node, "floating_nodes").empty();
}

// sway's rect of a view leaves out its title bar, or in a stacked container the whole stack of
// title bars above it; the frame takes them in.
Rect FrameOf(const json& view, const json& parent) {
  Rect frame = RectOf(view, "rect");
  const int bar = RectOf(view, "deco_rect").height;
  // Three stacked views with bars of 20: a rect at y 60, height 500 becomes y 0, height 560. Other
  // layouts count one bar.
  const int bars =
      Text(parent, "layout") == "stacked" ? static_cast<int>(Children(parent, "nodes").size()) : 1;
  frame.y -= bar * bars;
  frame.height += bar * bars;
  return frame;
}

struct Found {
  int64_t id = 0;
  Rect frame;
  std::string title;
  bool fullscreen = false;
};

// The views that show under node (itself, or its children at any depth), in the tree's order.
void CollectViews(const json& node, const json& parent, std::vector<Found>* found) {
  if (IsView(node)) {
    const auto visible = node.find("visible");
    // A view without a boolean "visible" counts as hidden.
    if (visible == node.end() || !visible->is_boolean() || !visible->get<bool>()) return;
    const auto id = node.find("id");
    found->push_back({id != node.end() && id->is_number_integer() ? id->get<int64_t>() : 0,
                      FrameOf(node, parent), Text(node, "name"),
                      Number(node, "fullscreen_mode") != 0});
    return;
  }
  // The node itself goes down as parent, because FrameOf needs the layout of the view's direct
  // container.
  for (const json& child : Children(node, "nodes")) CollectViews(child, node, found);
  for (const json& child : Children(node, "floating_nodes")) CollectViews(child, node, found);
}

// The views of one output front first: a fullscreen view above all, then the floating ones
// (each workspace lists them bottom first), then the tiled ones, which never overlap.
std::vector<Found> StackOf(const json& output) {
  std::vector<Found> floating, tiled;
  for (const json& workspace : Children(output, "nodes")) {
    for (const json& child : Children(workspace, "nodes")) CollectViews(child, workspace, &tiled);
    const json& floats = Children(workspace, "floating_nodes");
    for (auto it = floats.rbegin(); it != floats.rend(); ++it) {
      CollectViews(*it, workspace, &floating);
    }
  }
  std::vector<Found> stack = std::move(floating);
  stack.insert(stack.end(), tiled.begin(), tiled.end());
  // Stable, so the order within both groups survives: floating F, tiled T1 and fullscreen T2
  // become T2, F, T1.
  std::stable_partition(stack.begin(), stack.end(), [](const Found& f) { return f.fullscreen; });
  return stack;
}

int16_t Clamp16(int value) {
  // Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536.
  return static_cast<int16_t>(std::clamp(value, INT16_MIN, INT16_MAX));
}

}  // namespace

std::string SwayWindows::Message(uint32_t type, std::string_view payload) {
  std::string message(kMagic);
  const uint32_t header[2] = {static_cast<uint32_t>(payload.size()), type};
  message.append(reinterpret_cast<const char*>(header), sizeof(header));
  message.append(payload);
  return message;
}

std::string SwayWindows::Greeting() {
  outgoing_ += Message(kSubscribe, R"(["window","workspace"])");
  // Going through AskTree sets treeAsked_, so events that come before the first tree do not queue
  // a second request.
  AskTree();
  return TakeOutgoing();
}

bool SwayWindows::Feed(std::string_view bytes) {
  if (broken_) return false;
  incoming_.append(bytes);
  size_t at = 0;
  while (incoming_.size() - at >= kHeaderSize) {
    if (std::string_view(incoming_).substr(at, kMagic.size()) != kMagic) {
      broken_ = true;
      break;
    }
    uint32_t header[2];
    // Copied out because the header can start at any byte offset, where a direct uint32_t read
    // could be misaligned.
    std::memcpy(header, incoming_.data() + at + kMagic.size(), sizeof(header));
    if (header[0] > kLongestMessage) {
      broken_ = true;
      break;
    }
    // The rest of this message is still to come; its header stays buffered and is read again at
    // the next Feed. The loop condition keeps the unsigned subtraction from wrapping.
    if (incoming_.size() - at - kHeaderSize < header[0]) break;
    // A view into incoming_, which must therefore stay unchanged until TakeMessage returns;
    // consumed bytes are erased once, after the loop.
    const std::string_view payload(incoming_.data() + at + kHeaderSize, header[0]);
    at += kHeaderSize + header[0];
    if (!TakeMessage(header[1], payload)) {
      broken_ = true;
      break;
    }
  }
  incoming_.erase(0, at);
  if (broken_) incoming_.clear();
  return !broken_;
}

std::string SwayWindows::TakeOutgoing() {
  return std::exchange(outgoing_, std::string());
}

void SwayWindows::AskTree() {
  // Ten events during one outstanding request leave one flag set, hence one further request.
  if (treeAsked_) {
    askAgain_ = true;
    return;
  }
  outgoing_ += Message(kGetTree, "");
  treeAsked_ = true;
  askAgain_ = false;
}

bool SwayWindows::TakeChanged() {
  return std::exchange(changed_, false);
}

bool SwayWindows::TakeMessage(uint32_t type, std::string_view payload) {
  // The top bit tells events from replies, which carry the type of their request.
  if (type & 0x80000000u) {
    // An event of any kind we subscribed to may have changed what shows where.
    AskTree();
    return true;
  }
  if (type == kSubscribe) {
    // With exceptions off, bad JSON yields a discarded value, which is not an object.
    const json reply = json::parse(payload, nullptr, false);
    return reply.is_object() && reply.value("success", false);
  }
  if (type != kGetTree) return true;
  // Cleared before the AskTree below, which would otherwise take the request as still outstanding
  // and send nothing.
  treeAsked_ = false;
  if (!ReadTree(payload)) return false;
  if (askAgain_) AskTree();
  return true;
}

bool SwayWindows::ReadTree(std::string_view payload) {
  const json tree = json::parse(payload, nullptr, false);
  // Returns before any member is touched, so the last good snapshot stays.
  if (!tree.is_object()) return false;
  std::vector<std::string> outputs;
  std::vector<Window> windows;
  for (const json& output : Children(tree, "nodes")) {
    const std::string name = Text(output, "name");
    if (Text(output, "type") != "output" || name == "__i3") continue;  // the scratchpad's
    outputs.push_back(name);
    const Rect corner = RectOf(output, "rect");
    for (const Found& view : StackOf(output)) {
      // On an output whose corner is at x 1920, a view at x 2000 gets x 80.
      const Rect frame{view.frame.x - corner.x, view.frame.y - corner.y, view.frame.width,
                       view.frame.height};
      windows.push_back({name, view.id, frame, view.title});
    }
  }
  const auto same = [](const Window& a, const Window& b) {
    return a.output == b.output && a.id == b.id && a.title == b.title && a.frame.x == b.frame.x &&
           a.frame.y == b.frame.y && a.frame.width == b.frame.width &&
           a.frame.height == b.frame.height;
  };
  // The lists are compared in order, so a mere restacking counts as a change too.
  if (outputs != outputs_ ||
      !std::equal(windows.begin(), windows.end(), windows_.begin(), windows_.end(), same)) {
    // Only ever set here: a later identical tree must not hide a change that TakeChanged has not
    // yet reported.
    changed_ = true;
  }
  outputs_ = std::move(outputs);
  windows_ = std::move(windows);
  return true;
}

std::vector<host::WindowSlot> SwayWindows::WindowsOn(const std::string& output) const {
  std::vector<host::WindowSlot> slots;
  for (const Window& window : windows_) {
    if (window.output != output) continue;
    host::WindowSlot slot;
    slot.used = 1;
    slot.id = static_cast<int32_t>(window.id);
    slot.x = Clamp16(window.frame.x);
    slot.y = Clamp16(window.frame.y);
    slot.width = Clamp16(window.frame.width);
    slot.height = Clamp16(window.frame.height);
    // Counts this output's slots alone, so its front window has depth 0.
    slot.depth = static_cast<int16_t>(slots.size());
    // Cuts a long title to the slot's array and still ends it with a null.
    std::snprintf(slot.title, sizeof(slot.title), "%s", window.title.c_str());
    slots.push_back(slot);
  }
  return slots;
}

std::vector<std::string> SwayWindows::Outputs() const {
  return outputs_;
}

}  // namespace desktop
