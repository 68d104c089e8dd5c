/*
 * Shows windows of text lines that follow what they describe. TextWindow sizes, draws and closes
 * the window from shown_, and a subclass supplies the text through Lines(), which Tick compares
 * with shown_ and keeps when it differs. Help builds its lines from the broker registry and a
 * fixed list; About builds them from the version string it was given.
 */
#include "desktop/workbench/help_window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/screen/font.h"
#include "platform/host/guards.h"
#include "platform/host/input_description.h"

namespace desktop {
namespace {

constexpr int kTop = 15;

// "Velmora: control alt s" for every broker with a hotkey, read under the registry lock.
std::vector<std::string> HotkeyLines(host::MachineHeader& header) {
  std::vector<std::string> lines;
  // Held until the function returns, since the loop reads the slots in place; the lines are copies
  // and outlive the lock.
  const host::RegistryGuard guard(header);
  if (!guard.held()) return {"(the programs' table is locked)"};
  for (const host::BrokerSlot& broker : header.brokers) {
    if (broker.used == 0) continue;
    for (const host::Hotkey& hotkey : broker.hotkeys) {
      // The first hotkey in use with a post stands for its broker; the break below leaves out the
      // others.
      if (hotkey.used == 0 || hotkey.post == 0) continue;
      // strnlen stops at the array's end, in case the name fills it with no closing zero.
      const std::string name(broker.name, strnlen(broker.name, sizeof(broker.name)));
      lines.push_back("  " + name + ": " + host::DescribeInputKey(hotkey.key) +
                      (broker.active != 0 ? "" : " (inactive)"));
      break;
    }
  }
  if (lines.empty()) lines.push_back("  none: no program runs");
  return lines;
}

// A window of lines of text, made again at each tick from lines().
class TextWindow : public OwnWindow {
 public:
  Rect Size(int, int) const override {
    int width = 0;
    for (const std::string& line : shown_) width = std::max(width, TextWidth(line));
    return {0, 0, width + 16, kTop + static_cast<int>(shown_.size()) * kRowHeight + 20};
  }
  GadgetCanvas Draw() override {
    GadgetCanvas canvas;
    for (size_t i = 0; i < shown_.size(); ++i) {
      canvas.Text(8, kTop + static_cast<int>(i) * kRowHeight, shown_[i]);
    }
    // The button is placed from the same Size, so it stays in the lower right corner when the
    // lines grow or shrink.
    const Rect size = Size(0, 0);
    canvas.Button(size.width - 50, size.height - 17, "Close", 1);
    return canvas;
  }
  void Click(int gadget, int, int, int) override {
    if (gadget == 1) Close();
  }
  bool Tick() override {
    std::vector<std::string> lines = Lines();
    if (lines == shown_) return false;
    shown_ = std::move(lines);
    return true;
  }

 protected:
  virtual std::vector<std::string> Lines() const = 0;
  std::vector<std::string> shown_;
};

class HelpWindow : public TextWindow {
 public:
  // Tick fills shown_ before the first Draw. It is called here and not in TextWindow's
  // constructor, where Lines() is still pure virtual and context_ is not yet set.
  explicit HelpWindow(const WorkbenchContext& context) : context_(context) { Tick(); }
  int32_t id() const override { return kHelpWindowId; }
  std::string title() const override { return "Help"; }

 private:
  std::vector<std::string> Lines() const override {
    std::vector<std::string> lines = {"Hotkeys of the programs:"};
    for (std::string& line : HotkeyLines(context_.machine->header())) lines.push_back(line);
    for (const char* line : {
             "Mouse:",
             "  drag a title bar: move the window",
             "  click a window: bring it to the front",
             "  double-click an icon: start its program",
             "  hold the right button: the menus",
             "Help or F1: this window; Esc closes it",
             "Quit: the Workbench menu's Quit",
         }) {
      lines.emplace_back(line);
    }
    return lines;
  }

  WorkbenchContext context_;
};

class AboutWindow : public TextWindow {
 public:
  explicit AboutWindow(std::string version) : version_(std::move(version)) { Tick(); }
  int32_t id() const override { return kAboutWindowId; }
  std::string title() const override { return "About"; }

 private:
  std::vector<std::string> Lines() const override {
    // Splits at the first " by ": "NAME 1.0 by OWNER" becomes "NAME 1.0" and "by OWNER", the + 1
    // skipping the blank.
    const size_t by = version_.find(" by ");
    if (by == std::string::npos) return {version_, "The desktop of Velmora and Frissel."};
    return {version_.substr(0, by), version_.substr(by + 1), "The desktop of Velmora and Frissel."};
  }
  std::string version_;
};

}  // namespace

std::unique_ptr<OwnWindow> MakeHelpWindow(const WorkbenchContext& context) {
  return std::make_unique<HelpWindow>(context);
}

std::unique_ptr<OwnWindow> MakeAboutWindow(const std::string& version) {
  return std::make_unique<AboutWindow>(version);
}

}  // namespace desktop
