/*
 * Joins table entries into one string in the order the caller passes them, and an empty table
 * gives an empty string. Texts pass through OneLine first, so only separators added here split a
 * listing.
 */
#include "desktop/tools/listings.h"

namespace desktop {

std::string OneLine(std::string text) {
  for (char& c : text) {
    // Without the cast, bytes from 0x80 up are negative where char is signed and would be blanked
    // too, which would break UTF-8 text.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

std::string BrokerListing(const std::vector<host::BrokerView>& brokers) {
  std::string listing;
  for (const host::BrokerView& broker : brokers) {
    listing += OneLine(broker.name) + "\t" + (broker.active ? "active" : "inactive") + "\t" +
               OneLine(broker.title) + "\t" + OneLine(broker.descr) + "\n";
  }
  return listing;
}

std::string WindowListing(const std::vector<host::WindowSlot>& windows) {
  std::string listing;
  for (const host::WindowSlot& w : windows) {
    listing += std::to_string(w.id) + "\t" + std::to_string(w.x) + "\t" + std::to_string(w.y) +
               "\t" + std::to_string(w.width) + "\t" + std::to_string(w.height) + "\t" +
               OneLine(host::FieldText(w.title)) + "\n";
  }
  return listing;
}

std::string RequesterListing(const std::vector<host::RequesterView>& requesters) {
  std::string listing;
  for (const host::RequesterView& r : requesters) {
    // An empty text still gets its tab, so later fields keep their column.
    listing += std::to_string(r.serial) + "\t" + std::to_string(r.ownerPid) + "\t" +
               OneLine(r.title) + "\t" + OneLine(r.text) + "\t" + OneLine(r.gadgets) + "\n";
  }
  return listing;
}

}  // namespace desktop
