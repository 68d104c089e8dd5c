/*
 * Shows the registered brokers and sends commands to the chosen one. Tick copies the registry into
 * brokers_, Draw paints from that copy and numbers the row gadgets by index, and Click turns the
 * number back into a broker. The choice is held as a name, not an index, so it stays on its broker
 * when others come or go. A command changes nothing here itself: the new state shows once a later
 * Tick reads it.
 */
#include "desktop/workbench/exchange_window.h"

#include <algorithm>
#include <vector>

#include "desktop/screen/font.h"
#include "platform/commodities.h"
#include "platform/host/ascii_case.h"
#include "platform/host/exchange.h"

namespace desktop {
namespace {

constexpr int kListRows = 5;
constexpr int kWidth = 264;
constexpr int kListTop = 24;

// Row i has the id kFirstRow + i, so the buttons must stay below 100; 0 is what GadgetAt returns
// for no gadget.
enum GadgetId { kStateGadget = 1, kRemoveGadget, kInformationGadget, kFirstRow = 100 };

class ExchangeWindow : public OwnWindow {
 public:
  explicit ExchangeWindow(const WorkbenchContext& context) : context_(context) { Tick(); }

  int32_t id() const override { return kExchangeWindowId; }
  std::string title() const override { return "Exchange"; }
  Rect Size(int, int) const override {
    return {0, 0, kWidth, kListTop + kListRows * kRowHeight + 64};
  }

  GadgetCanvas Draw() override {
    GadgetCanvas canvas;
    canvas.Text(6, 14, "Brokers");
    const Rect list{6, kListTop - 1, kWidth - 12, kListRows * kRowHeight + 2};
    canvas.Frame(list);
    if (brokers_.empty()) canvas.Text(10, kListTop + 2, "no broker: no program runs");
    for (size_t i = 0; i < brokers_.size() && i < kListRows; ++i) {
      const host::BrokerView& broker = brokers_[i];
      std::string row = broker.name;
      // Pads the name to 14 characters so that the states line up; a name of 14 or more still gets
      // one space.
      row.resize(std::max<size_t>(row.size() + 1, 14), ' ');
      row += broker.active ? "active" : "inactive";
      canvas.Row({7, kListTop + static_cast<int>(i) * kRowHeight, list.width - 2, kRowHeight}, row,
                 broker.name == chosen_, kFirstRow + static_cast<int>(i));
    }
    const host::BrokerView* broker = Chosen();
    const int y = kListTop + kListRows * kRowHeight + 5;
    if (broker == nullptr) {
      canvas.Text(6, y, "choose a broker above");
      return canvas;
    }
    canvas.Text(6, y, broker->title, kWidth - 12);
    canvas.Text(6, y + 10, broker->descr, kWidth - 12);
    canvas.Text(6, y + 25, broker->active ? "Active" : "Inactive");
    int x = 62;
    x += canvas.Button(x, y + 22, broker->active ? "Disable" : "Enable", kStateGadget) + 4;
    x += canvas.Button(x, y + 22, "Remove", kRemoveGadget) + 4;
    canvas.Button(x, y + 22, "Information", kInformationGadget);
    return canvas;
  }

  void Click(int gadget, int, int, int) override {
    // The index is checked against brokers_, which a tick may have shortened since the rows were
    // drawn.
    if (gadget >= kFirstRow && gadget - kFirstRow < static_cast<int>(brokers_.size())) {
      chosen_ = brokers_[gadget - kFirstRow].name;
      return;
    }
    Tick();  // the state as it is now, not as last shown
    // Looked up after Tick, which replaces brokers_ and would leave an earlier pointer dangling.
    const host::BrokerView* broker = Chosen();
    if (broker == nullptr) return;
    host::MachineHeader& header = context_.machine->header();
    if (gadget == kStateGadget) {
      host::SendBrokerCommand(header, broker->name, broker->active ? CXCMD_DISABLE : CXCMD_ENABLE);
    } else if (gadget == kRemoveGadget) {
      host::SendBrokerCommand(header, broker->name, CXCMD_KILL);
    } else if (gadget == kInformationGadget) {
      std::string program = broker->name;
      for (char& c : program) c = host::AsciiLower(c);
      context_.openInformation(program);
    }
  }

  bool Tick() override {
    std::vector<host::BrokerView> brokers;
    std::string error;
    // When the registry cannot be read, the last list stays and no change is reported.
    if (!host::RegisteredBrokers(context_.machine->header(), &brokers, &error)) return false;
    // With both ends given, lists of different length compare unequal, so a broker added or gone
    // counts as a change.
    const bool same = std::equal(brokers.begin(), brokers.end(), brokers_.begin(), brokers_.end(),
                                 [](const host::BrokerView& a, const host::BrokerView& b) {
                                   return a.name == b.name && a.active == b.active &&
                                          a.title == b.title && a.descr == b.descr;
                                 });
    brokers_ = std::move(brokers);
    // When the chosen broker has gone, the first takes its place. This happens only when the list
    // changed, so !same covers the choice too.
    if (Chosen() == nullptr) chosen_ = brokers_.empty() ? "" : brokers_.front().name;
    return !same;
  }

 private:
  const host::BrokerView* Chosen() const {
    for (const host::BrokerView& broker : brokers_) {
      if (broker.name == chosen_) return &broker;
    }
    return nullptr;
  }

  WorkbenchContext context_;
  std::vector<host::BrokerView> brokers_;
  std::string chosen_;
};

}  // namespace

std::unique_ptr<OwnWindow> MakeExchangeWindow(const WorkbenchContext& context) {
  return std::make_unique<ExchangeWindow>(context);
}

}  // namespace desktop
