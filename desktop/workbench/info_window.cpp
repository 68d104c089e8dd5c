/*
 * Edits the tool types of an icon file in memory and writes them back on Save.
 * MakeInformationWindow settles which file to read and which to write, parses the icon and hands
 * it to the window, which copies the tool types into entries_. One row at a time can be open in
 * field_; Commit checks it and puts it back before another row opens or the file is saved. After a
 * save a running program can be restarted: Click sends the kill, and Tick starts the program once
 * its broker has gone.
 */
#include "desktop/workbench/info_window.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "desktop/screen/font.h"
#include "desktop/tools/program_keys.h"
#include "desktop/workbench/tool_type_field.h"
#include "platform/commodities.h"
#include "platform/host/exchange.h"
#include "platform/host/icon_file.h"
#include "platform/host/user_settings.h"
#include "platform/icon.h"

namespace desktop {
namespace {

constexpr int kWidth = 300;
constexpr int kRows = 10;
constexpr int kMaxImageWidth = 64;
constexpr int kMaxImageHeight = 24;
// The parts are stacked from the top, each placed from the one above: the list at 45, the buttons
// at 149, the status line at 167, and a window height of 189. A change to kRows moves all that
// lies below the list.
constexpr int kListTop = 15 + kMaxImageHeight + 6;
constexpr int kButtonsTop = kListTop + kRows * kRowHeight + 4;
constexpr int kStatusTop = kButtonsTop + kButtonHeight + 5;

enum GadgetId {
  kNewGadget = 1,
  kRemoveGadget,
  kSaveGadget,
  kCancelGadget,
  kUpGadget,
  kDownGadget,
  kRestartGadget,
  kFirstRow = 100,
};

using IconPointer = std::unique_ptr<DiskObject, decltype(&FreeDiskObject)>;

// lstat does not follow links, so a symbolic link counts as there even when its target is missing.
bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The broker of a program: its name capitalised ("Velmora").
std::string BrokerName(std::string program) {
  // The bracketed test is 1 for a to z and 0 otherwise, so 'v' loses 32 and becomes 'V' while
  // other characters stay as they are.
  if (!program.empty())
    program[0] =
        static_cast<char>(program[0] - ('a' - 'A') * (program[0] >= 'a' && program[0] <= 'z'));
  return program;
}

// A path in the user's home as "~/...", so that more of it fits.
std::string Shortened(const std::string& path) {
  const char* home = std::getenv("HOME");
  // The slash keeps a home of "/home/a" from matching "/home/ab/x". An empty HOME gives just "/",
  // which the size test turns down, or every absolute path would be shortened.
  const std::string prefix = home != nullptr ? std::string(home) + "/" : "";
  if (prefix.size() > 1 && path.starts_with(prefix)) return "~/" + path.substr(prefix.size());
  return path;
}

// While field_ is set, chosen_ is the index of the row it edits, and the typed text lives in
// field_ alone until Commit. Without a field, chosen_ may still mark a row, or be -1 for none.
class InformationWindow : public OwnWindow {
 public:
  InformationWindow(const WorkbenchContext& context, std::string program, std::string path,
                    std::string source, IconPointer icon)
      : context_(context),
        program_(std::move(program)),
        path_(std::move(path)),
        source_(std::move(source)),
        icon_(std::move(icon)) {
    // The array ends with a null pointer and may itself be null. The strings are copied, so edits
    // leave the icon's own memory alone.
    for (char* const* entry = icon_->do_ToolTypes; entry != nullptr && *entry != nullptr; ++entry) {
      entries_.emplace_back(*entry);
    }
    DesktopIcon image;
    if (icon_->do_Gadget.GadgetRender != nullptr &&
        IconFromImage(*icon_->do_Gadget.GadgetRender, context_.machine->penCount(), &image)) {
      imageWidth_ = std::min(image.width, kMaxImageWidth);
      imageHeight_ = std::min(image.height, kMaxImageHeight);
      for (int y = 0; y < imageHeight_; ++y) {
        for (int x = 0; x < imageWidth_; ++x) {
          // The rows of pens lie image.width apart, not imageWidth_: an image 80 wide is cut to
          // its left 64 columns but still steps by 80.
          imagePens_.push_back(image.pens[static_cast<size_t>(y) * image.width + x]);
        }
      }
    }
  }

  int32_t id() const override { return kInformationWindowId; }
  std::string title() const override {
    // With no slash in the path, rfind gives npos and the + 1 wraps to 0, so the whole path is
    // shown.
    return "Information: " + (program_.empty() ? path_.substr(path_.rfind('/') + 1) : program_);
  }
  Rect Size(int, int) const override { return {0, 0, kWidth, kStatusTop + 22}; }

  GadgetCanvas Draw() override {
    GadgetCanvas canvas;
    // On a tile of the title bar's pen, as the Drawer shows icons; an icon without an image
    // has no tile.
    if (!imagePens_.empty()) {
      canvas.content.Fill({6, 13, imageWidth_ + 4, imageHeight_ + 4}, kTitleBarPen);
      canvas.content.Pens({8, 15, imageWidth_, imageHeight_}, imagePens_);
    }
    // At least 32 pixels are kept for the image, so the text starts at 48 or further right, even
    // with no image.
    const int textX = 8 + std::max(imageWidth_, 32) + 8;
    canvas.Text(textX, 15, program_.empty() ? "icon file" : program_ + "'s icon");
    canvas.Text(textX, 25, EndThatFits(Shortened(source_), kWidth - textX - 4));
    const Rect list{6, kListTop - 1, kWidth - 40, kRows * kRowHeight + 2};
    canvas.Frame(list);
    for (int row = 0; row < kRows; ++row) {
      const int index = top_ + row;
      if (index >= static_cast<int>(entries_.size())) break;
      const Rect r{7, kListTop + row * kRowHeight, list.width - 2, kRowHeight};
      if (field_ && index == chosen_) {
        // The id carries the index in entries_, not the row on screen, so a click finds the right
        // entry when the list is scrolled.
        canvas.Field(r, field_->text(), field_->cursor(), kFirstRow + index);
      } else {
        canvas.Row(r, entries_[index], index == chosen_, kFirstRow + index);
      }
    }
    canvas.Button(kWidth - 30, kListTop, "^", kUpGadget);
    canvas.Button(kWidth - 30, kListTop + kRows * kRowHeight - kButtonHeight, "v", kDownGadget);
    int x = 6;
    x += canvas.Button(x, kButtonsTop, "New", kNewGadget) + 4;
    x += canvas.Button(x, kButtonsTop, "Remove", kRemoveGadget) + 4;
    x += canvas.Button(x, kButtonsTop, "Save", kSaveGadget) + 4;
    canvas.Button(x, kButtonsTop, "Cancel", kCancelGadget);
    // The same sum as Button makes for its width, needed beforehand because the status text must
    // end 4 pixels before the button.
    const int restartWidth = TextWidth("Restart") + 12;
    canvas.Text(6, kStatusTop + 3, status_, kWidth - 12 - (restartable_ ? restartWidth + 4 : 0));
    if (restartable_)
      canvas.Button(kWidth - 6 - restartWidth, kStatusTop, "Restart", kRestartGadget);
    return canvas;
  }

  void Click(int gadget, int, int, int) override {
    if (gadget >= kFirstRow) {
      const int index = gadget - kFirstRow;
      if (field_ && index == chosen_) return;
      if (!Commit()) return;
      Edit(index);
    } else if (gadget == kNewGadget) {
      if (!Commit()) return;
      // The new row starts empty; if it is still empty when the edit is committed or cancelled, it
      // is taken out again.
      entries_.emplace_back();
      Edit(static_cast<int>(entries_.size()) - 1);
    } else if (gadget == kRemoveGadget && chosen_ >= 0) {
      entries_.erase(entries_.begin() + chosen_);
      // The open field is dropped without Commit, so a row whose text would be refused can still
      // be removed.
      field_.reset();
      chosen_ = -1;
      status_ = "removed; Save writes it";
    } else if (gadget == kSaveGadget) {
      Save();
    } else if (gadget == kCancelGadget) {
      Close();
    } else if (gadget == kUpGadget || gadget == kDownGadget) {
      // The highest top_ that still fills the list: 14 entries give 4, so a step of 5 down from 0
      // stops at 4.
      const int most = std::max(0, static_cast<int>(entries_.size()) - kRows);
      top_ = std::clamp(top_ + (gadget == kUpGadget ? -kRows / 2 : kRows / 2), 0, most);
    } else if (gadget == kRestartGadget) {
      host::SendBrokerCommand(context_.machine->header(), BrokerName(program_), CXCMD_KILL);
      // The program is not started here: Tick does that once the broker has left the registry.
      restarting_ = true;
      restartable_ = false;
      status_ = "restarting " + program_ + "...";
    }
  }

  bool Key(const host::InputKey& key) override {
    if (!field_) return false;
    switch (field_->Key(key)) {
      case ToolTypeField::Outcome::Commit:
        Commit();
        break;
      case ToolTypeField::Outcome::Cancel:
        // The stored entry is empty only for a row from New; an older row gets its former text
        // back, since the typing never reached entries_.
        if (entries_[chosen_].empty()) entries_.erase(entries_.begin() + chosen_);
        field_.reset();
        chosen_ = -1;
        break;
      case ToolTypeField::Outcome::Edited:
        break;
    }
    return true;  // while a field is edited, every key is its own
  }

  bool Text(const std::string& text) override {
    if (!field_) return false;
    field_->Insert(text);
    return true;
  }

  bool Tick() override {
    // Asked again at each tick instead of waiting here, so the desktop goes on while the program
    // ends.
    if (!restarting_ || BrokerRuns()) return false;
    // Cleared before the start, so a start that fails is reported once and not tried again at the
    // next tick.
    restarting_ = false;
    const bool started = context_.startProgram(context_.programFolder + "/" + program_);
    status_ =
        started ? program_ + " started again with the saved settings" : "cannot start " + program_;
    return true;
  }

 private:
  void Edit(int index) {
    chosen_ = index;
    field_.emplace(entries_[index]);
    // Needs chosen_ at 0 or more, or the clamp's bounds would cross. For row 12, top_ must lie
    // from 3 to 12, so a list at 0 moves to 3.
    ShowChosen();
    const std::string& entry = entries_[index];
    // For "(FRAMES=20)" the search starts after the bracket, finds "=" at 7 and takes 6
    // characters, "FRAMES". A row without "=" or ")" is taken to its end.
    const size_t start = entry.starts_with('(') ? 1 : 0;
    const std::optional<ProgramKey> key =
        FindKey(program_, entry.substr(start, entry.find_first_of("=)", start) - start));
    if (key) status_ = Hint(*key);
  }

  // What the program makes of the key's values: "FRAMES: 1 to 200, default 20".
  static std::string Hint(const ProgramKey& key) {
    // The kind's own name stands when no test below matches. The switch test comes last, so it
    // wins over the rule.
    std::string range = key.kind;
    if (key.rule == "clamp") range = std::to_string(key.low) + " to " + std::to_string(key.high);
    if (key.rule == "low")
      range = "low 8 bits, " + std::to_string(key.low) + " to " + std::to_string(key.high);
    if (key.rule == "whole") range = "any number";
    if (key.kind == "switch") range = "on unless =no";
    return key.name + ": " + range +
           (key.defaultValue.empty() ? "" : ", default " + key.defaultValue);
  }

  // Ends the edit of the chosen row, checked as `icon set` checks: false, the field kept and the
  // reason shown, when the program would not read it as written.
  bool Commit() {
    // No open edit counts as success, so callers can commit first without asking whether a field
    // is open.
    if (!field_) return true;
    std::string entry = field_->text();
    if (entry.empty()) {
      entries_.erase(entries_.begin() + chosen_);
      field_.reset();
      chosen_ = -1;
      return true;
    }
    // A row that starts with a bracket is a disabled setting and is stored as typed, with none of
    // the checks below.
    const bool disabled = entry.starts_with('(');
    const std::string key = entry.substr(0, entry.find('='));
    if (!disabled && key.empty()) {
      status_ = "'" + entry + "' has an empty key";
      return false;
    }
    if (!disabled && !program_.empty()) {
      const std::string mistake = SettingMistake(program_, entry);
      if (!mistake.empty()) {
        status_ = mistake;
        return false;
      }
      // Both are taken from the text as typed, before entry is rewritten. When used is empty, what
      // was typed from the "=" on is kept. SettingMistake must have refused any key that FindKey
      // does not know, since its result is dereferenced at once.
      const std::string note = UsedValueNote(program_, entry);
      const std::string used = UsedValue(program_, entry);
      // The key as the program's table writes it, the value as the program will use it.
      entry = FindKey(program_, key)->name + (used.empty() ? entry.substr(key.size()) : "=" + used);
      status_ = note.empty() ? "changed; Save writes it" : note;
    }
    // A disabled default that is enabled stays, after it the setting, as `icon set` leaves it.
    const std::string& before = entries_[chosen_];
    if (before.starts_with('(') && !disabled && !before.empty()) {
      // The insert can move the strings, so before must not be used after it. chosen_ steps on to
      // the new row: "(FRAMES=20)" stays, with "FRAMES=30" below it.
      entries_.insert(entries_.begin() + chosen_ + 1, entry);
      ++chosen_;
    } else {
      entries_[chosen_] = entry;
    }
    field_.reset();
    ShowChosen();  // the value the program will use may have gone below the last row
    return true;
  }

  // Scrolls the list as little as needed for the chosen row to show.
  void ShowChosen() { top_ = std::clamp(top_, std::max(0, chosen_ - kRows + 1), chosen_); }

  void Save() {
    if (!Commit()) return;
    std::vector<char*> pointers;
    // These point into entries_, which must not change until the icon has been serialized.
    for (std::string& entry : entries_) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    // A shallow copy that shares its other pointers with icon_ and must not be freed. icon_ keeps
    // its own tool types, so FreeDiskObject gets back what was parsed.
    DiskObject changed = *icon_;
    changed.do_ToolTypes = pointers.data();
    const std::vector<uint8_t> bytes = host::SerializeDiskObject(changed);
    std::string error;
    // Folders are made only when the file to write is not the one that was read; otherwise the
    // file's folder is already there.
    if (path_ != source_ && !host::MakeFoldersOf(path_, &error)) {
      status_ = "cannot write " + path_ + ": " + error;
      return;
    }
    // When there are no bytes, the write is not tried, so a file already there stays as it was,
    // and the message has no reason to add.
    if (bytes.empty() || !host::WriteIconFile(path_, bytes, error)) {
      status_ = "cannot write " + path_ + (error.empty() ? "" : ": " + error);
      return;
    }
    // From now on the window shows the saved file as its source, and a further Save makes no
    // folders.
    source_ = path_;
    if (program_.empty()) {
      status_ = "saved";
      return;
    }
    restartable_ = BrokerRuns();
    status_ = "saved: for " + program_ + "'s next start";
  }

  bool BrokerRuns() const {
    std::vector<host::BrokerView> brokers;
    std::string error;
    // An unreadable registry counts as running, so that Tick waits and does not start a second
    // copy beside one that may still be alive.
    if (!host::RegisteredBrokers(context_.machine->header(), &brokers, &error)) return true;
    const std::string name = BrokerName(program_);
    return std::any_of(brokers.begin(), brokers.end(),
                       [&](const host::BrokerView& broker) { return broker.name == name; });
  }

  WorkbenchContext context_;
  std::string program_;  // "" for an icon of no program
  std::string path_;     // where Save writes
  std::string source_;   // what was read
  // Kept for the window's life, since each Save takes everything but the tool types from it.
  IconPointer icon_;
  std::vector<std::string> entries_;
  std::vector<uint8_t> imagePens_;
  int imageWidth_ = 0;
  int imageHeight_ = 0;
  int chosen_ = -1;
  int top_ = 0;
  std::optional<ToolTypeField> field_;  // the chosen row while it is edited
  std::string status_ = "click a tool type to change it";
  bool restartable_ = false;
  bool restarting_ = false;
};

}  // namespace

// Returns null with the reason in *error, which must not be null, when the target is of neither
// kind or its icon cannot be read or parsed.
std::unique_ptr<OwnWindow> MakeInformationWindow(const WorkbenchContext& context,
                                                 const std::string& target, std::string* error) {
  std::string program, path, source;
  if (IsProgramName(target)) {
    program = target;
    path = host::UserIconPath(target);
    if (path.empty()) {
      *error =
          "no folder for the settings of " + target + ": neither XDG_CONFIG_HOME nor HOME is set";
      return nullptr;
    }
    // Until the user has an icon of their own, the one in the program folder is read, while Save
    // still writes to the user's path.
    source = Exists(path) ? path : context.programFolder + "/" + target + ".info";
  } else if (target.size() > 5 && target.ends_with(".info")) {
    path = source = target;
    const size_t leaf = target.rfind('/') + 1;
    // In "/a/velmora.info" leaf is 3, so 15 - 3 - 5 = 7 characters give "velmora". The count
    // cannot go below 0, as the ending holds no slash. A name that is no program leaves program
    // empty, and its entries are then not checked against a program's keys.
    const std::string name = target.substr(leaf, target.size() - leaf - 5);
    if (IsProgramName(name)) program = name;
  } else {
    *error = "'" + target + "' is not an icon file name (NAME.info) nor a program";
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!host::ReadIconFile(source, bytes, reason)) {
    *error = "cannot read " + source + ": " + reason;
    return nullptr;
  }
  // Owns the parsed icon from here on, so an early return frees it; the window's constructor
  // dereferences it unchecked and relies on the null test below.
  IconPointer icon(host::ParseDiskObject(bytes), FreeDiskObject);
  if (icon == nullptr) {
    *error = source + " is damaged: not a sound icon file";
    return nullptr;
  }
  return std::make_unique<InformationWindow>(context, program, path, source, std::move(icon));
}

}  // namespace desktop
