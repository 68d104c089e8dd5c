/*
 * Runs the mirror refresh by refresh. Present first lets Follow bring news of the real desktop
 * into the scene, then adds what the programs changed, and sends the sink one batch made from all
 * the areas gathered in areas_. Poll sleeps on the connections between refreshes and reports keys,
 * a size change noted by Follow, and the loss of the display. A redraw that could not get its lock
 * stays flagged and is tried again at the next refresh. Before a sink is replaced or the view
 * closes, the pixels drawn on it are given back.
 */
#include "desktop/mirror/mirror_view.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace desktop {

bool MirrorScreen(const RealDesktop& real, host::ScreenConfig* screen, std::string* error) {
  const int width = real.sink->width(), height = real.sink->height();
  // The size is stored in 16-bit signed fields: 32767 still fits, 32768 is refused before the
  // casts could change it, and screen is left untouched.
  if (width > INT16_MAX || height > INT16_MAX) {
    *error = std::string("the ") + real.display().kind() + "'s screen (" + std::to_string(width) +
             "x" + std::to_string(height) + ") is larger than a desktop can be";
    return false;
  }
  screen->width = static_cast<int16_t>(width);
  screen->height = static_cast<int16_t>(height);
  screen->depth = 8;
  screen->barHeight = 0;
  screen->mirrorsDisplay = true;
  return true;
}

MirrorView::MirrorView(RealDesktop real, host::Machine& machine, DesktopScene& scene)
    : real_(std::move(real)),
      machine_(machine),
      scene_(scene),
      damage_(machine.width(), machine.height(), ScreenDamage::Gather::Stretches,
              ScreenDamage::MarkRelease::Explicit),
      output_(machine.width(), machine.height()) {
  // scene_ is a reference, so this overwrites the caller's scene. The first windows go in directly
  // rather than through UpdateMirror, as DrawMirror paints everything anyway.
  scene_ = MakeMirrorScene(machine);
  for (const std::shared_ptr<Connection>& connection : real_.connections) connection->Dispatch();
  real_.windows->Poll(real_.sink->output());
  scene_.windows = real_.windows->windows();
  DrawMirror(scene_, machine_);
}

MirrorView::~MirrorView() {
  // Does nothing if Close was already called.
  Close();
}

void MirrorView::Wait(std::chrono::milliseconds timeout) {
  // A negative timeout would make poll() wait without end, so it becomes 0.
  const int timeoutMs =
      static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0));
  waiting_.clear();
  ready_.clear();
  for (const std::shared_ptr<Connection>& connection : real_.connections) {
    if (connection->lost()) continue;
    // Requests still buffered must go out before the sleep, or it could wait for answers to
    // questions never sent.
    connection->Flush();
    if (connection->fd() < 0) continue;
    // Both lists grow together, so that an index in ready_ finds its connection in waiting_.
    waiting_.push_back(connection.get());
    ready_.push_back({connection->fd(), POLLIN, 0});
  }
  // Sleeping here keeps the caller's loop from spinning when there is nothing to wait on.
  if (real_.display().lost() || ready_.empty()) {
    std::this_thread::sleep_for(timeout);
    return;
  }
  if (poll(ready_.data(), ready_.size(), timeoutMs) <= 0) return;
  // Read now, so that the next wait sleeps again; the news are taken at the next refresh.
  for (size_t i = 0; i < ready_.size(); ++i) {
    // poll() also reports errors and hang-ups, though only POLLIN was asked for, so those
    // connections are read too.
    if (ready_[i].revents != 0) waiting_[i]->Read();
  }
}

void MirrorView::Poll(std::vector<ViewEvent>* events, std::chrono::milliseconds timeout) {
  Wait(timeout);
  for (host::InputKey key : real_.keys->TakeKeys()) {
    ViewEvent typed;
    typed.kind = ViewEvent::Kind::Key;
    // Each key taken becomes two events, upstroke 0 and then 1, whatever upstroke it came with.
    for (const uint8_t upstroke : {0, 1}) {
      key.upstroke = upstroke;
      typed.key = key;
      events->push_back(typed);
    }
  }
  if (resized_) {
    resized_ = false;
    ViewEvent resized;
    resized.kind = ViewEvent::Kind::Resized;
    resized.width = real_.sink->width();
    resized.height = real_.sink->height();
    events->push_back(resized);
  }
  // Comes after the keys and the resize, and is reported again at each call while the display is
  // lost.
  if (!real_.display().lost()) return;
  ViewEvent closed;
  closed.kind = ViewEvent::Kind::Close;
  closed.lost = std::string("the ") + real_.display().kind() + " went away; quitting";
  events->push_back(closed);
}

void MirrorView::Follow() {
  for (const std::shared_ptr<Connection>& connection : real_.connections) connection->Dispatch();
  // Done before windows, obstacles and exposed areas are taken, so that these already come from
  // the new sink in this same refresh.
  if (std::shared_ptr<PixelSink> next = real_.sink->Successor()) {
    std::fprintf(stderr, "workbench run: %s\n", next->way().c_str());
    ReplaceSink(std::move(next));
  }
  // The poll stands first so that it runs even while an earlier change waits; the retry then uses
  // the newest windows.
  if (real_.windows->Poll(real_.sink->output()) || windowsWaiting_) {
    const std::optional<std::vector<Rect>> redrawn =
        UpdateMirror(scene_, machine_, real_.windows->windows());
    windowsWaiting_ = !redrawn;
    if (redrawn) areas_.insert(areas_.end(), redrawn->begin(), redrawn->end());
  }
  if (real_.sink->TakeObstacles(&obstacles_)) obstaclesWaiting_ = true;
  if (obstaclesWaiting_) {
    // Passes a copy, because obstacles_ is needed again if the lock could not be had.
    const std::optional<Rect> redrawn = UpdateObstacles(scene_, machine_, obstacles_);
    obstaclesWaiting_ = !redrawn;
    if (redrawn && !redrawn->Empty()) areas_.push_back(*redrawn);
  }
  for (const Rect& area : real_.sink->TakeExposed()) {
    // The output must drop what it holds for these pixels before Present has it look at the area
    // again.
    output_.Forget(area);
    areas_.push_back(area);
  }
  FollowHotkeys();
  std::string note;
  // refreshes_ is raised only later in Present, so this flag is true in refreshes 1, 51 and 101,
  // while the sweep falls on 50 and 100.
  pause_.Follow(machine_.header(),
                ScreenCovered(real_.windows->windows(), scene_.width, scene_.height),
                refreshes_ % kSweepPeriod == 0, &note);
  if (!note.empty()) {
    std::fprintf(stderr, "workbench run: %s: %s\n", machine_.name().c_str(), note.c_str());
  }
  // resizeTold_ is not reset, so a view reports one resize at most; resized_ only carries it over
  // to the next Poll.
  if (!resizeTold_ &&
      (real_.sink->width() != scene_.width || real_.sink->height() != scene_.height)) {
    resized_ = true;
    resizeTold_ = true;
  }
}

void MirrorView::FollowHotkeys() {
  host::MachineHeader& header = machine_.header();
  std::vector<host::InputKey> hotkeys;
  {
    // The keys are copied out under the guard, which is released before the key source is called.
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
  // Compares length and order too, so a reordered list is grabbed again, and an emptied one is
  // passed on as well.
  if (!std::equal(hotkeys.begin(), hotkeys.end(), hotkeys_.begin(), hotkeys_.end(), same)) {
    hotkeys_ = hotkeys;
    real_.keys->GrabHotkeys(hotkeys_);
  }
  for (const std::string& note : real_.keys->TakeNotes()) {
    std::fprintf(stderr, "workbench run: %s\n", note.c_str());
  }
}

void MirrorView::Present(host::Machine&, const Overlay* overlay) {
  Follow();
  if (overlay != nullptr) Tell(*overlay);
  uint16_t palette[host::kPenCount];
  for (int pen = 0; pen < host::kPenCount; ++pen) palette[pen] = machine_.header().pens[pen].rgb4;
  // The marks say where the programs wrote; now and then the whole screen is compared, in case
  // a writer forgot its marks.
  const bool sweep = ++refreshes_ % kSweepPeriod == 0;
  // Only the changed pixels themselves are looked at again, not the rectangles they lie in.
  const std::vector<Rect>& changed =
      damage_.Take(machine_.live(), palette, sweep ? nullptr : machine_.changeMarks());
  // areas_ may already hold what Follow redrew or found exposed, also from a refresh in which no
  // program drew.
  areas_.insert(areas_.end(), changed.begin(), changed.end());
  if (!areas_.empty()) {
    const PixelBatch& batch =
        output_.Update(scene_, damage_.shown(), machine_.reference(), damage_.palette(), areas_);
    areas_.clear();
    if (!batch.empty()) real_.sink->Send(batch, damage_.palette());
  }
  // Only once what they marked is sent may the marks go: a desktop killed before leaves them to
  // the next run of its name, which clears their pixels from the display.
  damage_.ReleaseMarks(machine_.changeMarks());
}

// The mirror shows no requester on the display: it says in one line that one is open, once for
// each.
void MirrorView::Tell(const Overlay& overlay) {
  if (overlay.serial == toldRequester_) return;
  toldRequester_ = overlay.serial;
  std::string text = overlay.text;
  // Line breaks become spaces to keep the message on one line; two buttons Yes and No appear as
  // [Yes|No].
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::string gadgets;
  for (size_t i = 0; i < overlay.buttons.size(); ++i) {
    gadgets += (i > 0 ? "|" : "") + overlay.buttons[i];
  }
  std::fprintf(stderr, "workbench run: requester \"%s\": %s [%s] (workbench requester answer)\n",
               overlay.title.c_str(), text.c_str(), gadgets.c_str());
}

void MirrorView::GiveBack() {
  const PixelBatch& batch = output_.GiveBack();
  if (!batch.empty()) real_.sink->Send(batch, damage_.palette());
  // Runs even when the batch is empty, so batches sent earlier are waited for too.
  real_.sink->Sync();
}

void MirrorView::Close() {
  if (closed_) return;
  // Set before the pixels go back, so that a repeated call, such as the destructor's, returns at
  // once.
  closed_ = true;
  GiveBack();
}

void MirrorView::ReplaceSink(std::shared_ptr<PixelSink> sink) {
  // Must run while real_.sink is still the old one, as the batch goes to whichever sink is set.
  GiveBack();  // the output now believes the screen shows nothing of ours, as the new sink
  real_.sink = std::move(sink);
  areas_.push_back({0, 0, scene_.width, scene_.height});
  // Until the new sink tells its own, if it can.
  obstacles_.clear();
  // Sends the empty mask through UpdateObstacles, which takes the old sink's icons out of the
  // reference unless the new sink supplies a mask first.
  obstaclesWaiting_ = true;
}

// The scene keeps its present windows until the next Follow compares them with the new source's.
void MirrorView::ReplaceWindowSource(std::unique_ptr<WindowSource> source) {
  real_.windows = std::move(source);  // its first Poll tells every window
}

}  // namespace desktop
