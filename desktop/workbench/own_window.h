// One of the Workbench's own windows (the Exchange, an icon's Information, Help, About): what
// it shows, and what a click, a key or the passing time does in it. The Workbench (workbench.h)
// opens them as windows of the scene, draws their content and hands them the input that falls
// in them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "desktop/screen/scene.h"
#include "desktop/workbench/gadgets.h"
#include "platform/host/machine.h"

namespace desktop {

// What the windows may ask of the desktop that runs them.
struct WorkbenchContext {
  host::Machine* machine = nullptr;
  std::string programFolder;  // where the programs and their installed icons are
  // Starts an executable as the desktop's child; false when it could not be started.
  std::function<bool(const std::string& executable)> startProgram;
  // Opens the Information window of a program's icon or an icon file.
  std::function<void(const std::string& target)> openInformation;
};

class OwnWindow {
 public:
  virtual ~OwnWindow() = default;
  virtual int32_t id() const = 0;
  virtual std::string title() const = 0;
  // The window's size when it opens on a screen of that size.
  virtual Rect Size(int screenWidth, int screenHeight) const = 0;
  // Its content and gadgets as they stand.
  virtual GadgetCanvas Draw() = 0;
  // A press of the select button on gadget (0: none) at window point (x, y).
  virtual void Click(int gadget, int x, int y, int clicks) = 0;
  // A key or typed text while the window is at the front; true when it used it.
  virtual bool Key(const host::InputKey&) { return false; }
  virtual bool Text(const std::string&) { return false; }
  // Ten times a second; true when what it shows changed.
  virtual bool Tick() { return false; }
  // Whether it asked to be closed (its Cancel, say).
  bool closing() const { return closing_; }

 protected:
  void Close() { closing_ = true; }

 private:
  bool closing_ = false;
};

}  // namespace desktop
