/*
 * Runs a desktop on the root window of an X display, passing the display's news to the machine and
 * the programs' pixels to the display. Present does a refresh: Follow first brings the scene, the
 * output's memory and the hotkeys up to date, then the changed rectangles from damage_ join those
 * gathered in areas_, and output_ turns them into one batch to send. Poll waits and hands on
 * events, among them the resize that Follow noted. Close gives the display its own picture back.
 */
#include "desktop/mirror/root_mirror.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace desktop {

bool MirrorScreen(const DisplayRoot& root, host::ScreenConfig* screen, std::string* error) {
  // The size must fit the int16_t fields below, and PixelRun holds coordinates of that type too:
  // 32767 passes, while 32768 is refused with *screen untouched.
  if (root.width() > INT16_MAX || root.height() > INT16_MAX) {
    *error = "the X display's screen (" + std::to_string(root.width()) + "x" +
             std::to_string(root.height()) + ") is larger than a desktop can be";
    return false;
  }
  screen->width = static_cast<int16_t>(root.width());
  screen->height = static_cast<int16_t>(root.height());
  screen->depth = 8;
  screen->barHeight = 0;
  screen->mirrorsDisplay = true;
  return true;
}

RootMirror::RootMirror(std::unique_ptr<DisplayRoot> root, host::Machine& machine)
    : root_(std::move(root)),
      machine_(machine),
      scene_(MakeMirrorScene(machine.header())),
      damage_(machine.width(), machine.height()),
      output_(machine.width(), machine.height()) {
  // Polled first so that the window list is read before the whole scene is drawn from it.
  root_->Poll();
  scene_.windows = root_->windows();
  DrawMirror(scene_, machine_);
  root_->TakeDoubt();  // nothing of ours was on the root yet
}

RootMirror::~RootMirror() {
  Close();
}

void RootMirror::Poll(std::vector<DisplayEvent>* events, std::chrono::milliseconds timeout) {
  // The server's events are read at the next refresh (Follow); the wait only ends early for them.
  if (!root_->lost()) {
    root_->Wait(static_cast<int>(timeout.count()));
  } else {
    // Without a connection there is nothing to wait on; sleeping keeps the caller from spinning.
    std::this_thread::sleep_for(timeout);
  }
  for (host::InputKey key : root_->TakeKeys()) {
    DisplayEvent typed;
    typed.kind = DisplayEvent::Kind::Key;
    // One key taken from the root becomes two events, down (0) and then up (1).
    for (const uint8_t upstroke : {0, 1}) {
      key.upstroke = upstroke;
      typed.key = key;
      events->push_back(typed);
    }
  }
  // Follow sets this during a refresh, so the event goes out with the next Poll, and once only.
  if (resized_) {
    resized_ = false;
    DisplayEvent resized;
    resized.kind = DisplayEvent::Kind::Resized;
    resized.width = root_->width();
    resized.height = root_->height();
    events->push_back(resized);
  }
  // The message is printed once, but the close event is repeated at every Poll while the display
  // is lost.
  if (!root_->lost()) return;
  if (!toldLost_) {
    std::fputs("workbench run: the X display went away; quitting\n", stderr);
    toldLost_ = true;
  }
  DisplayEvent closed;
  closed.kind = DisplayEvent::Kind::Close;
  events->push_back(closed);
}

void RootMirror::Follow() {
  // Poll stands first so that it runs even when windows are waiting. If UpdateMirror cannot get
  // the lock, windowsWaiting_ makes the next refresh try again without any news from the server.
  if (root_->Poll() || windowsWaiting_) {
    const std::optional<std::vector<Rect>> redrawn =
        UpdateMirror(scene_, machine_, root_->windows());
    windowsWaiting_ = !redrawn;
    if (redrawn) areas_.insert(areas_.end(), redrawn->begin(), redrawn->end());
  }
  for (const Rect& area : root_->TakeExposed()) {
    // Forget only corrects the memory; the area must also be listed, or Update would not look
    // there and the programs' pixels would stay missing.
    output_.Forget(area);
    areas_.push_back(area);
  }
  if (root_->TakeDoubt()) {
    const Rect screen{0, 0, scene_.width, scene_.height};
    output_.Doubt(screen);
    // Keeps areas_ from being empty, since Present would otherwise return before the Update that
    // acts on the doubt.
    areas_.push_back(screen);
  }
  FollowHotkeys();
  // Compared with the size the scene was made with, so a change that ends at the same size is not
  // reported.
  if (root_->TakeResized() &&
      (root_->width() != scene_.width || root_->height() != scene_.height)) {
    resized_ = true;
  }
}

void RootMirror::FollowHotkeys() {
  host::MachineHeader& header = machine_.header();
  std::vector<host::InputKey> hotkeys;
  {
    // The hotkeys are copied under the guard and grabbed after it is released, so the registry is
    // not held during calls to the X side.
    host::RegistryGuard guard(header);
    for (const host::BrokerSlot& broker : header.brokers) {
      if (broker.used == 0 || broker.active == 0) continue;
      for (const host::Hotkey& hotkey : broker.hotkeys) {
        if (hotkey.used != 0) hotkeys.push_back(hotkey.key);
      }
    }
  }
  const auto same = [](const host::InputKey& a, const host::InputKey& b) {
    return a.code == b.code && a.qualifiers == b.qualifiers && a.upstroke == b.upstroke;
  };
  // Lists of different lengths compare as unequal, and so does the same set in another order,
  // which merely asks for the grabs again.
  if (!std::equal(hotkeys.begin(), hotkeys.end(), hotkeys_.begin(), hotkeys_.end(), same)) {
    hotkeys_ = hotkeys;
    root_->GrabHotkeys(hotkeys_);
  }
  for (const std::string& note : root_->TakeNotes()) {
    std::fprintf(stderr, "workbench run: %s\n", note.c_str());
  }
}

void RootMirror::Present(host::Machine&, const Overlay* overlay) {
  Follow();
  if (overlay != nullptr) Tell(*overlay);
  uint16_t palette[host::kPenCount];
  for (int pen = 0; pen < host::kPenCount; ++pen) palette[pen] = machine_.header().pens[pen].rgb4;
  // The marks say where the programs wrote; now and then the whole screen is compared, in case
  // a writer forgot its marks.
  const bool sweep = ++refreshes_ % kSweepPeriod == 0;
  const std::vector<Rect>& changed =
      damage_.Take(machine_.live(), palette, sweep ? nullptr : machine_.changeMarks());
  areas_.insert(areas_.end(), changed.begin(), changed.end());
  if (areas_.empty()) return;
  const MirrorBatch& batch =
      output_.Update(scene_, damage_.shown(), machine_.reference(), damage_.palette(), areas_);
  // The batch belongs to output_ and does not refer to areas_, so these can be emptied before it
  // is sent.
  areas_.clear();
  if (!batch.empty()) root_->Send(batch, damage_.palette());
}

// The mirror shows no requester on the display: it says in one line that one is open, once for
// each.
void RootMirror::Tell(const Overlay& overlay) {
  // Present passes the overlay at each refresh; the serial tells a new requester from one already
  // reported.
  if (overlay.serial == toldRequester_) return;
  toldRequester_ = overlay.serial;
  std::string text = overlay.text;
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::string gadgets;
  for (size_t i = 0; i < overlay.buttons.size(); ++i) {
    // Two buttons, Retry and Cancel, are joined as Retry|Cancel.
    gadgets += (i > 0 ? "|" : "") + overlay.buttons[i];
  }
  std::fprintf(stderr, "workbench run: requester \"%s\": %s [%s] (workbench requester answer)\n",
               overlay.title.c_str(), text.c_str(), gadgets.c_str());
}

void RootMirror::Close() {
  // The destructor calls this too, so after an explicit Close the second call does nothing.
  if (closed_) return;
  closed_ = true;
  const MirrorBatch& batch = output_.GiveBack();
  if (!batch.empty()) root_->Send(batch, damage_.palette());
  root_->Sync();
}

}  // namespace desktop
