// The tools' listings: one line per entry of a table, fields separated by tabs, made from what
// the table queries copied out. What another process put into a text never breaks a line.
#pragma once

#include <string>
#include <vector>

#include "platform/host/exchange.h"
#include "platform/host/machine.h"
#include "platform/host/requester_host.h"

namespace desktop {

// The text on one line: every control character (a line break, a tab) becomes a space.
std::string OneLine(std::string text);

// `exchange list`: name, active or inactive, title, description.
std::string BrokerListing(const std::vector<host::BrokerView>& brokers);
// `window list`: id, x, y, width, height, title.
std::string WindowListing(const std::vector<host::WindowSlot>& windows);
// `requester list`: serial, owner's pid, title, text, buttons.
std::string RequesterListing(const std::vector<host::RequesterView>& requesters);

}  // namespace desktop
