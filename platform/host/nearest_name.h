// The name a mistyped one most likely meant, for the "did you mean" of a usage error: the
// commands' and options' names of workbench and the programs.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace host {

// The candidate nearest to word, in letters typed wrong, left out, added or swapped with a
// neighbour (any letter case): at most one such mistake in a name of up to four letters, at most
// two in a longer one; or the only candidate that word begins, when it begins just one. ""
// when none is that near; of equally near ones, the first.
std::string NearestName(std::string_view word, std::span<const std::string> candidates);

}  // namespace host
