// The windows of a sway session as its IPC socket tells them, with no socket here: fed the bytes
// that come from the socket, it answers with the bytes to send, and keeps, per output, the
// windows that show, front first, at their frames (title bars and borders included).
//
// sway sends no event when a floating window is moved or resized, so the tree is asked for again
// after every window or workspace event and also whenever the owner asks (now and then): the
// tree is the one account of where every window stands and how they stack.
//
//   desktop::SwayWindows sway;
//   Send(sway.Greeting());
//   while (...) { sway.Feed(Read()); Send(sway.TakeOutgoing()); if (sway.TakeChanged()) ... }
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/screen/geometry.h"
#include "platform/host/machine.h"

namespace desktop {

class SwayWindows {
 public:
  // The message types the reader sends and reads.
  static constexpr uint32_t kSubscribe = 2;
  static constexpr uint32_t kGetTree = 4;
  static constexpr uint32_t kWorkspaceEvent = 0x80000000;
  static constexpr uint32_t kWindowEvent = 0x80000003;

  // One message as the socket carries it: the magic, the payload's length and the type (both
  // in the machine's byte order), then the payload.
  static std::string Message(uint32_t type, std::string_view payload);

  // What to send first: the subscription to window and workspace events, and a tree request.
  std::string Greeting();

  // Takes bytes as they came, in pieces of any size. False once the stream makes no sense (a
  // wrong magic, a reply that is not JSON, a refused subscription): the reader then takes no more.
  bool Feed(std::string_view bytes);
  // The bytes to send now, taken out.
  std::string TakeOutgoing();
  // Asks for the tree again, unless a request is on its way: then once more after its reply.
  void AskTree();

  // Whether the windows changed since the last call.
  bool TakeChanged();
  // The windows shown on the named output, front first, at their frames relative to the
  // output's corner; ids are sway's container ids. Empty for an output sway does not know.
  std::vector<host::WindowSlot> WindowsOn(const std::string& output) const;
  // The outputs with windows or workspaces, in the tree's order (the scratchpad left out).
  std::vector<std::string> Outputs() const;
  bool broken() const { return broken_; }

 private:
  struct Window {
    std::string output;
    int64_t id = 0;
    Rect frame;  // relative to the output's corner
    std::string title;
  };
  bool TakeMessage(uint32_t type, std::string_view payload);
  bool ReadTree(std::string_view payload);

  std::string incoming_;
  std::string outgoing_;
  bool broken_ = false;
  bool treeAsked_ = false;  // a request is on its way
  bool askAgain_ = false;   // something changed after it was sent
  bool changed_ = false;
  std::vector<std::string> outputs_;
  std::vector<Window> windows_;  // per output front first, the outputs in the tree's order
};

}  // namespace desktop
