#include "platform/host/nearest_name.h"

#include <algorithm>
#include <vector>

#include "platform/host/ascii_case.h"

namespace host {
namespace {

// Edits from a to b: a letter replaced, inserted or deleted, or two neighbours swapped, each
// counting one (the optimal string alignment distance), without regard to letter case.
size_t Mistakes(std::string_view a, std::string_view b) {
  const size_t columns = b.size() + 1;
  std::vector<size_t> d((a.size() + 1) * columns);
  const auto at = [&](size_t i, size_t j) -> size_t& { return d[i * columns + j]; };
  for (size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = AsciiLower(a[i - 1]) == AsciiLower(b[j - 1]) ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      if (i > 1 && j > 1 && AsciiLower(a[i - 1]) == AsciiLower(b[j - 2]) &&
          AsciiLower(a[i - 2]) == AsciiLower(b[j - 1])) {
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
  }
  return at(a.size(), b.size());
}

bool BeginsWith(std::string_view name, std::string_view word) {
  return name.size() > word.size() && EqualIgnoringCase(name.substr(0, word.size()), word);
}

}  // namespace

std::string NearestName(std::string_view word, std::span<const std::string> candidates) {
  const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
  const size_t allowed = letters <= 4 ? 1 : 2;
  const std::string* nearest = nullptr;
  size_t fewest = allowed + 1;
  for (const std::string& candidate : candidates) {
    const size_t mistakes = Mistakes(word, candidate);
    if (mistakes < fewest) {
      fewest = mistakes;
      nearest = &candidate;
    }
  }
  if (nearest != nullptr) return *nearest;
  // Only a word with a letter of its own can begin a name: "-" or "--" begins every option.
  if (letters == 0) return "";
  const auto begun = [&](const std::string& name) { return BeginsWith(name, word); };
  if (std::count_if(candidates.begin(), candidates.end(), begun) != 1) return "";
  return *std::find_if(candidates.begin(), candidates.end(), begun);
}

}  // namespace host
