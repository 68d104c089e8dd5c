/*
 * Turns the display's input into the choice of an icon, the held menus, and clicks and keys for
 * the windows it owns. open_ holds each such window with the gadgets of its last Draw, scene_
 * holds what is on the screen and in which order, and window ids join the two. Show adds or
 * replaces a window, Redraw renews its content, gadgets and size together, and CloseRequested
 * drops those that asked to go. A menu lives from the press of button 3 to its release, which
 * hands the item's text to Choose. Input methods return false for what they leave to the caller.
 */
#include "desktop/workbench/workbench.h"

#include <algorithm>

#include "desktop/screen/font.h"
#include "desktop/workbench/exchange_window.h"
#include "desktop/workbench/help_window.h"
#include "desktop/workbench/info_window.h"
#include "platform/host/input_description.h"

namespace desktop {
namespace {

constexpr int32_t kNotesWindowId = 2;
constexpr int32_t kToolsWindowId = 3;
// The Exchange's icon in the Tools window, from the window's corner.
constexpr Rect kExchangeIcon{22, kWindowTitleHeight + 6, 24, 14};

uint16_t KeyCode(const char* name) {
  uint16_t code = 0;
  host::KeyCodeForName(name, &code);
  return code;
}

// A switchboard: a framed box with a row of plugs.
std::vector<uint8_t> ExchangeIconPens() {
  // One pen a pixel, row after row: 24 * 14 = 336 bytes. The plugs fall at x = 2, 6, 10, 14, 18
  // and 22 on rows 4 and 9.
  std::vector<uint8_t> pens(static_cast<size_t>(kExchangeIcon.width) * kExchangeIcon.height);
  for (int y = 0; y < kExchangeIcon.height; ++y) {
    for (int x = 0; x < kExchangeIcon.width; ++x) {
      const bool edge =
          x == 0 || y == 0 || x == kExchangeIcon.width - 1 || y == kExchangeIcon.height - 1;
      const bool plug = (y == 4 || y == 9) && x % 4 == 2;
      pens[static_cast<size_t>(y) * kExchangeIcon.width + x] =
          edge || plug ? kShadowPen : kTitleBarPen;
    }
  }
  return pens;
}

}  // namespace

struct Workbench::Menu {
  std::string title;
  std::vector<std::string> items;
};

// The context takes startProgram from the member actions_, since the parameter has been moved from
// by then. Its openInformation keeps this, so the Workbench must stay at one address while its
// windows live.
Workbench::Workbench(DesktopScene& scene, host::Machine& machine, host::Machine& desktopMachine,
                     std::string programFolder, std::string version, WorkbenchActions actions)
    : scene_(scene), machine_(machine), version_(std::move(version)), actions_(std::move(actions)) {
  context_.machine = &desktopMachine;
  context_.programFolder = std::move(programFolder);
  context_.startProgram = actions_.startProgram;
  context_.openInformation = [this](const std::string& target) {
    std::string ignored;
    OpenInformation(target, &ignored);
  };
}

Workbench::~Workbench() = default;

void Workbench::Begin() {
  if (std::none_of(scene_.icons.begin(), scene_.icons.end(),
                   [](const DesktopIcon& icon) { return icon.window == kDrawerWindowId; })) {
    WindowContent drawer;
    drawer.Text(6, kWindowTitleHeight + 5, "No startup drawer: no icons.", kShadowPen);
    ShowContent(scene_, machine_, kDrawerWindowId, std::move(drawer));
  }
  WindowContent notes;
  int y = kWindowTitleHeight + 5;
  for (const char* line : {"Double-click", "an icon to", "start it.", "",
                           "Right button:", "the menus.", "", "Help or F1:", "help."}) {
    notes.Text(6, y, line, kShadowPen);
    y += kRowHeight;
  }
  ShowContent(scene_, machine_, kNotesWindowId, std::move(notes));
  WindowContent tools;
  tools.Pens(kExchangeIcon, ExchangeIconPens());
  tools.Text(kExchangeIcon.x + kExchangeIcon.width / 2 - TextWidth("Exchange") / 2,
             kExchangeIcon.y + kExchangeIcon.height + 3, "Exchange", kShadowPen);
  ShowContent(scene_, machine_, kToolsWindowId, std::move(tools));
}

// Built afresh from chosenIcon_ at each call, so the Icons menu is there only while an icon is
// chosen. The items' texts are also what Choose compares: change them in both places.
std::vector<Workbench::Menu> Workbench::Menus() const {
  std::vector<Menu> menus = {{"Workbench", {"Help", "About", "Quit"}}, {"Tools", {"Exchange"}}};
  if (chosenIcon_ >= 0) menus.push_back({"Icons", {"Open", "Information"}});
  return menus;
}

bool Workbench::MouseDown(int button, int x, int y, int clicks) {
  if (button == 3) {
    menuHeld_ = true;
    MenuStrip strip;
    strip.shown = true;
    for (const Menu& menu : Menus()) strip.titles.push_back(menu.title);
    ShowMenu(scene_, machine_, strip);
    UpdateMenu(x, y);
    return true;
  }
  // Other buttons are swallowed while the menu is held, so the chosen icon, and with it the list
  // of titles on show, cannot change under the pointer.
  if (menuHeld_) return true;
  const int index = WindowAt(scene_, x, y);
  const int icon = IconAt(scene_, x, y);
  // The choice follows the press even where false is returned below, so the caller can still act
  // on the same click.
  if (icon != chosenIcon_) {
    chosenIcon_ = icon;
    ChooseIcon(scene_, machine_, icon);
  }
  if (index < 0) return false;
  // A copy, because bringing the window to the front can reorder scene_.windows, and its id and
  // corner are still needed after that.
  const host::WindowSlot window = scene_.windows[index];
  if (InTitleBar(window, x, y)) return false;
  if (window.id == kToolsWindowId && clicks >= 2 &&
      kExchangeIcon.Contains(x - window.x, y - window.y)) {
    OpenExchange();
    return true;
  }
  Open* open = Find(window.id);
  if (open == nullptr) return false;
  std::string ignored;
  if (index != 0) WindowToFront(scene_, machine_, window.id, &ignored);
  // A click can reach Show through the context's openInformation, and a push_back there may move
  // the elements of open_. The pointer open is not used after this call; the window is looked up
  // again by id.
  open->window->Click(GadgetAt(open->gadgets, x - window.x, y - window.y), x - window.x,
                      y - window.y, clicks);
  // The click may have closed it, or opened another in front of it.
  if (Open* still = Find(window.id)) Redraw(*still);
  CloseRequested();
  return true;
}

bool Workbench::MouseUp(int button, int, int) {
  // While the menu is held, the release of another button counts as taken but does not end the
  // menu.
  if (button != 3 || !menuHeld_) return menuHeld_;
  menuHeld_ = false;
  // Copied before the strip is cleared, since the chosen item is read from it afterwards. A
  // release with no item under the pointer chooses nothing.
  const MenuStrip strip = scene_.menu;
  ShowMenu(scene_, machine_, MenuStrip());
  if (strip.open >= 0 && strip.hot >= 0) Choose(strip.items[strip.hot]);
  return true;
}

bool Workbench::MouseMove(int x, int y) {
  if (!menuHeld_) return false;
  UpdateMenu(x, y);
  return true;
}

// Over the bar, the title under the pointer opens its menu, and a spot without a title closes it.
// Below the bar the open menu stays and only the hot item is sought. The strip is shown again only
// when one of the two changed.
void Workbench::UpdateMenu(int x, int y) {
  MenuStrip strip = scene_.menu;
  const std::vector<Menu> menus = Menus();
  if (y < scene_.barHeight) {
    strip.open = -1;
    for (size_t i = 0; i < menus.size(); ++i) {
      if (MenuTitleRect(scene_, static_cast<int>(i)).Contains(x, y)) {
        strip.open = static_cast<int>(i);
      }
    }
    strip.items = strip.open >= 0 ? menus[strip.open].items : std::vector<std::string>();
    strip.hot = -1;
  } else {
    strip.hot = -1;
    for (size_t i = 0; strip.open >= 0 && i < strip.items.size(); ++i) {
      if (MenuItemRect(scene_, static_cast<int>(i)).Contains(x, y)) strip.hot = static_cast<int>(i);
    }
  }
  if (strip.open != scene_.menu.open || strip.hot != scene_.menu.hot) {
    ShowMenu(scene_, machine_, strip);
  }
}

void Workbench::Choose(const std::string& item) {
  if (item == "Help") OpenHelp();
  if (item == "About") OpenAbout();
  if (item == "Quit") actions_.quit();
  if (item == "Exchange") OpenExchange();
  // The scene's icons may have changed since the choice was made, so the index is checked before
  // it is used.
  if (chosenIcon_ < 0 || chosenIcon_ >= static_cast<int>(scene_.icons.size())) return;
  if (item == "Open") actions_.openIcon(chosenIcon_);
  if (item == "Information") {
    const DesktopIcon& icon = scene_.icons[chosenIcon_];
    std::string ignored;
    // The label is tried first as the target; if that fails, the icon file named after the program
    // is, so a program "frissel" gives "frissel.info".
    if (!OpenInformation(icon.label, &ignored) && !icon.program.empty()) {
      OpenInformation(icon.program + ".info", &ignored);
    }
  }
}

bool Workbench::Key(const host::InputKey& key) {
  static const uint16_t kF1 = KeyCode("f1");
  static const uint16_t kHelp = KeyCode("help");
  static const uint16_t kEscape = KeyCode("esc");
  Open* front = Front();
  // Front() finds the first window of its own even when another window lies before it. Keys go to
  // it only when it is the scene's very first, and it gets them before Help and Esc do, releases
  // included.
  const bool frontIsOwn = front != nullptr && !scene_.windows.empty() &&
                          scene_.windows.front().id == front->window->id();
  if (frontIsOwn && front->window->Key(key)) {
    Redraw(*front);
    CloseRequested();
    return true;
  }
  if (key.upstroke != 0) return false;
  if (key.code == kF1 || key.code == kHelp) {
    OpenHelp();
    return true;
  }
  // Esc needs no such place at the front: it closes the front-most own window even from behind
  // others.
  if (key.code == kEscape && front != nullptr) {
    CloseFront();
    return true;
  }
  return false;
}

bool Workbench::Text(const std::string& text) {
  Open* front = Front();
  if (front == nullptr || scene_.windows.empty() ||
      scene_.windows.front().id != front->window->id() || !front->window->Text(text)) {
    return false;
  }
  Redraw(*front);
  return true;
}

void Workbench::Tick() {
  for (Open& open : open_) {
    if (open.window->Tick()) Redraw(open);
  }
  // Closing waits until the loop is done, because erasing from open_ would invalidate the loop's
  // iterators.
  CloseRequested();
}

void Workbench::OpenExchange() {
  Show(MakeExchangeWindow(context_));
}

void Workbench::OpenHelp() {
  Show(MakeHelpWindow(context_));
}

void Workbench::OpenAbout() {
  Show(MakeAboutWindow(version_));
}

bool Workbench::OpenInformation(const std::string& target, std::string* error) {
  // Made before anything is shown, so a target that cannot be read leaves an Information window
  // already open as it was.
  std::unique_ptr<OwnWindow> window = MakeInformationWindow(context_, target, error);
  if (!window) return false;
  Show(std::move(window));
  return true;
}

bool Workbench::Answer(Workbench* workbench, host::DesktopMailbox request, std::string* error) {
  if (workbench == nullptr) {
    *error = "this desktop shows no windows of its own (it mirrors your desktop)";
    return false;
  }
  if (request.request == host::DesktopRequest::ShowExchange) {
    workbench->OpenExchange();
    return true;
  }
  // The text is a fixed array in this call's own copy of the request; ending it here keeps the
  // string's construction within the array. Every request but ShowExchange is taken as an
  // Information target.
  request.text[sizeof(request.text) - 1] = '\0';
  return workbench->OpenInformation(request.text, error);
}

// Keeps one window for each id. A new one is centred across and set a third of the way down the
// free height, but below the bar: 320 x 160 on a 640 x 256 screen with a bar of 11 goes to (160,
// 32), while a height of 240 gives 5 and is moved to 13.
void Workbench::Show(std::unique_ptr<OwnWindow> window) {
  const int32_t id = window->id();
  Open* open = Find(id);
  Rect place = window->Size(scene_.width, scene_.height);
  place.x = std::max(0, (scene_.width - place.width) / 2);
  place.y = std::max(scene_.barHeight + 2, (scene_.height - place.height) / 3);
  if (open != nullptr) {
    open->window = std::move(window);
  } else {
    open_.push_back({std::move(window), {}});
    open = &open_.back();
  }
  GadgetCanvas canvas = open->window->Draw();
  open->gadgets = std::move(canvas.gadgets);
  OpenWindow(scene_, machine_, MakeWindowSlot(id, open->window->title().c_str(), place, scene_),
             std::move(canvas.content));
  // One that was open already keeps its place, at the size of what it shows now.
  ResizeWindow(scene_, machine_, id, place.width, place.height);
}

// The gadgets are replaced along with the content, so that the next click is matched against what
// is on the screen.
void Workbench::Redraw(Open& open) {
  GadgetCanvas canvas = open.window->Draw();
  open.gadgets = std::move(canvas.gadgets);
  ShowContent(scene_, machine_, open.window->id(), std::move(canvas.content));
  // Help grows by a line for each program that starts.
  const Rect size = open.window->Size(scene_.width, scene_.height);
  ResizeWindow(scene_, machine_, open.window->id(), size.width, size.height);
}

// The pointer holds only until open_ grows or shrinks.
Workbench::Open* Workbench::Find(int32_t id) {
  for (Open& open : open_) {
    if (open.window->id() == id) return &open;
  }
  return nullptr;
}

// The front-most of its own windows.
Workbench::Open* Workbench::Front() {
  for (const host::WindowSlot& window : scene_.windows) {
    if (Open* open = Find(window.id)) return open;
  }
  return nullptr;
}

void Workbench::CloseFront() {
  if (Open* front = Front()) {
    // The id is copied out, since front points into open_, whose elements erase_if moves and
    // destroys.
    const int32_t id = front->window->id();
    CloseWindow(scene_, machine_, id);
    std::erase_if(open_, [id](const Open& open) { return open.window->id() == id; });
  }
}

// The index stays put after an erase, as the next window slides into its place: with the first two
// of three closing, i is 0 for all three looks. The scene's window is closed first, while its id
// can still be asked for.
void Workbench::CloseRequested() {
  for (size_t i = 0; i < open_.size();) {
    if (!open_[i].window->closing()) {
      ++i;
      continue;
    }
    CloseWindow(scene_, machine_, open_[i].window->id());
    open_.erase(open_.begin() + static_cast<ptrdiff_t>(i));
  }
}

}  // namespace desktop
