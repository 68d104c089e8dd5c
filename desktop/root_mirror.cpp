/*
 * Follows a display's root window into a machine's bitmaps and shows that machine's live screen
 * back on the root. Follow takes the display's events and gathers rectangles in areas_; Present
 * adds those that changed on the live screen, makes one batch of them all and empties the list.
 * Several calls of Follow before a Present therefore lose no area.
 */
#include "desktop/root_mirror.h"

#include <algorithm>
#include <cstdio>

#include "platform/host/exchange.h"

namespace desktop {

RootMirror::RootMirror(std::unique_ptr<DisplayRoot> root, host::Machine& machine)
    : root_(std::move(root)),
      machine_(machine),
      scene_(MakeMirrorScene(machine.header())),
      damage_(machine.width(), machine.height()),
      output_(machine.width(), machine.height()) {
  root_->Poll();
  scene_.windows = root_->windows();
  DrawMirror(scene_, machine_);
  root_->TakeDoubt();  // nothing of ours was on the root yet
}

bool RootMirror::Follow() {
  // Poll stands first so that the display is read on every call, even while an earlier change
  // waits. A nullopt from UpdateMirror keeps windowsWaiting_ set, and the next Follow tries again
  // without a new event.
  if (root_->Poll() || windowsWaiting_) {
    const std::optional<std::vector<Rect>> redrawn =
        UpdateMirror(scene_, machine_, root_->windows());
    windowsWaiting_ = !redrawn;
    if (redrawn) areas_.insert(areas_.end(), redrawn->begin(), redrawn->end());
  }
  for (const Rect& area : root_->TakeExposed()) {
    output_.Forget(area);
    areas_.push_back(area);
  }
  if (root_->TakeDoubt()) {
    const Rect screen{0, 0, scene_.width, scene_.height};
    output_.Doubt(screen);
    areas_.push_back(screen);
  }
  FollowHotkeys();
  return !root_->lost();
}

// The hotkeys of the active brokers are grabbed as they come and go.
void RootMirror::FollowHotkeys() {
  host::MachineHeader& header = machine_.header();
  std::vector<host::InputKey> hotkeys;
  {
    // The lock covers only the copying; grabbing and delivering keys come after its release.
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
  // Length and order count too: the same keys found in another order are grabbed anew.
  if (!std::equal(hotkeys.begin(), hotkeys.end(), hotkeys_.begin(), hotkeys_.end(), same)) {
    hotkeys_ = hotkeys;
    root_->GrabHotkeys(hotkeys_);
  }
  for (const std::string& note : root_->TakeNotes()) {
    std::fprintf(stderr, "workbench run: %s\n", note.c_str());
  }
  for (const host::InputKey& key : root_->TakeKeys()) host::DispatchKeyStroke(header, key);
}

void RootMirror::Present() {
  uint16_t palette[host::kPenCount];
  for (int pen = 0; pen < host::kPenCount; ++pen) palette[pen] = machine_.header().pens[pen].rgb4;
  // The marks say where the programs wrote; now and then the whole screen is compared, in case
  // a writer forgot its marks.
  const bool sweep = ++refreshes_ % kSweepPeriod == 0;
  // With kSweepPeriod at 50, calls 50, 100 and so on pass null instead of the marks; calls 1 to 49
  // pass changeMarks().
  const std::vector<Rect>& changed =
      damage_.Take(machine_.live(), palette, sweep ? nullptr : machine_.changeMarks());
  areas_.insert(areas_.end(), changed.begin(), changed.end());
  if (areas_.empty()) return;
  const MirrorBatch& batch =
      output_.Update(scene_, damage_.shown(), machine_.reference(), damage_.palette(), areas_);
  areas_.clear();
  if (!batch.empty()) root_->Send(batch, damage_.palette());
}

void RootMirror::GiveBack() {
  const MirrorBatch& batch = output_.GiveBack();
  if (!batch.empty()) root_->Send(batch, damage_.palette());
  // Reached even when the batch is empty, so what an earlier Present sent is waited for as well.
  root_->Sync();
}

}  // namespace desktop
