/*
 * Turns a list of argument strings into a RunOptions, and picks which kind of display the root
 * screen uses. The table kRunOptions pairs each option's help row with the function that applies
 * it, so parsing and help read the same entries. ParseRunOptions looks an option up there, takes
 * the next argument when the row names a value, and lets the row's function check and store it.
 * The first failure ends the parse, and whatever was applied before it stays in the options.
 */
#include "desktop/run_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace desktop {
namespace {

constexpr int kMinWidth = 64, kMaxWidth = 4096;
constexpr int kMinHeight = 48, kMaxHeight = 4096;
constexpr int kMaxScale = 8;

// from_chars skips no blanks and takes no plus sign, and next == end rejects leftovers, so "8x", "
// 8" and "" all fail. A number that parses but lies outside low to high is still written to value.
bool ParseNumber(const std::string& text, int low, int high, int* value) {
  const char* end = text.data() + text.size();
  auto [next, problem] = std::from_chars(text.data(), end, *value);
  return problem == std::errc() && next == end && *value >= low && *value <= high;
}

// Splits at the first lower-case x: "800x600" gives 800 and 600, while "800x600x2" fails because
// "600x2" is not a number to its end.
bool ParseSize(const std::string& text, int* width, int* height) {
  const size_t cross = text.find('x');
  return cross != std::string::npos &&
         ParseNumber(text.substr(0, cross), kMinWidth, kMaxWidth, width) &&
         ParseNumber(text.substr(cross + 1), kMinHeight, kMaxHeight, height);
}

// Each takes the option's value ("" for a switch) and says in one line what is wrong with it.
using Apply = bool (*)(const std::string& value, RunOptions* options, std::string* error);

bool ApplyHeadless(const std::string&, RunOptions* options, std::string*) {
  options->headless = true;
  return true;
}

bool ApplyRoot(const std::string&, RunOptions* options, std::string*) {
  options->root = true;
  return true;
}

bool ApplySize(const std::string& value, RunOptions* options, std::string* error) {
  int width = 0, height = 0;
  if (!ParseSize(value, &width, &height)) {
    *error = "--size wants WxH between 64x48 and 4096x4096, not '" + value + "'";
    return false;
  }
  // The range check has kept both sides at 4096 or less, so narrowing to 16 bits loses nothing.
  options->screen.width = static_cast<int16_t>(width);
  options->screen.height = static_cast<int16_t>(height);
  return true;
}

bool ApplyDepth(const std::string& value, RunOptions* options, std::string* error) {
  int depth = 0;
  if (!ParseNumber(value, 1, 8, &depth)) {
    *error = "--depth wants 1 to 8 bit-planes, not '" + value + "'";
    return false;
  }
  options->screen.depth = static_cast<uint8_t>(depth);
  return true;
}

bool ApplyScale(const std::string& value, RunOptions* options, std::string* error) {
  // The number goes straight into the options, so after a false return scale may hold the rejected
  // value.
  if (!ParseNumber(value, 1, kMaxScale, &options->scale)) {
    *error = "--scale wants 1 to 8, not '" + value + "'";
    return false;
  }
  return true;
}

bool ApplyBackdrop(const std::string& value, RunOptions* options, std::string* error) {
  // isxdigit is undefined for negative values, which a plain char can hold, hence the cast.
  const bool hex = value.size() == 3 && std::all_of(value.begin(), value.end(), [](char c) {
                     return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                   });
  if (!hex) {
    *error =
        "--backdrop wants three hex digits, red green blue (as 001 or AAA), not '" + value + "'";
    return false;
  }
  // Three checked hex digits leave stoi nothing to throw on; "AAA" becomes 0xAAA, with red in the
  // highest four bits.
  options->screen.backdrop = static_cast<uint16_t>(std::stoi(value, nullptr, 16));
  return true;
}

// "none" is no drawer at all; a folder of that name is "./none".
bool ApplyStartup(const std::string& value, RunOptions* options, std::string*) {
  options->startupFolder = value == "none" ? "" : value;
  options->defaultStartup = false;
  return true;
}

bool ApplyNoSharedPens(const std::string&, RunOptions* options, std::string*) {
  options->screen.sharedPens = false;
  return true;
}

struct RunOption {
  OptionRow row;
  Apply apply;
  bool withRoot;  // goes with --root, which takes the screen from the X display
};

// {option, value, what it does}, applied by, goes with --root
const RunOption kRunOptions[] = {
    {{"--headless", nullptr, "no window: the screen lives in shared memory only"},
     ApplyHeadless,
     false},
    {{"--root", nullptr,
      "the screen is the real desktop's (the X display's root window, or a layer surface under a "
      "Wayland compositor): the programs draw behind its windows and settle on them; each "
      "monitor (X11) or output (Wayland) is a screen of its own, followed as it comes, goes "
      "or changes, the first named WORKBENCH and each other WORKBENCH-MONITOR, which the "
      "tools take; behind a window over a whole screen its programs are switched off"},
     ApplyRoot,
     true},
    {{"--size", "WxH", "the screen's size, 64x48 to 4096x4096 (1024x768)"}, ApplySize, false},
    {{"--depth", "N", "bit-planes, 1 to 8 (8): fewer pens, to try the programs' fallbacks"},
     ApplyDepth,
     false},
    {{"--scale", "N", "each screen pixel shown as N x N in the window, 1 to 8 (1)"},
     ApplyScale,
     false},
    {{"--backdrop", "RGB",
      "the backdrop's colour, three hex digits of 0 to F for red, green and blue (001, nearly "
      "black; AAA is the grey)"},
     ApplyBackdrop,
     false},
    {{"--startup", "DIR",
      "the startup drawer: every executable in it is started (the build's bin/startup, or the "
      "installed one; none: no program)"},
     ApplyStartup,
     true},
    {{"--no-shared-pens", nullptr, "no pen can be shared, to try the programs' fallbacks"},
     ApplyNoSharedPens,
     true},
};

// The whole word must match, so "--depth=4" is not found. The pointer returned is into the static
// table and stays valid.
const RunOption* FindRunOption(const std::string& name) {
  for (const RunOption& option : kRunOptions) {
    if (name == option.row.name) return &option;
  }
  return nullptr;
}

}  // namespace

bool ParseRunOptions(const std::vector<std::string>& args, RunOptions* options,
                     std::string* error) {
  const char* notWithRoot = nullptr;  // the first option given that --root excludes
  for (size_t i = 0; i < args.size(); ++i) {
    const RunOption* option = FindRunOption(args[i]);
    if (option == nullptr) {
      *error = "unknown option '" + args[i] + "'";
      return false;
    }
    std::string value;
    if (option->row.value != nullptr) {
      if (i + 1 >= args.size()) {
        *error = args[i] + " needs a value";
        return false;
      }
      // Steps past the value so that the loop does not look it up as an option. It is taken
      // whatever it looks like: in "--size --root", ApplySize gets "--root" and rejects it.
      value = args[++i];
    }
    if (!option->apply(value, options, error)) return false;
    if (!option->withRoot && notWithRoot == nullptr) notWithRoot = option->row.name;
  }
  // Tested after the loop so that order does not matter: "--root --depth 4" and "--depth 4 --root"
  // both fail, naming --depth.
  if (options->root && notWithRoot != nullptr) {
    *error = std::string(notWithRoot) + " does not go with --root, which shows the screen on the " +
             "real desktop at its size";
    return false;
  }
  return true;
}

std::vector<OptionRow> RunOptionRows() {
  std::vector<OptionRow> rows;
  for (const RunOption& option : kRunOptions) rows.push_back(option.row);
  return rows;
}

// With both displays set, only a session type of exactly "wayland" chooses Wayland; anything else,
// null included, gives X11. With one set, that one is chosen whatever the session type. An empty
// string counts as unset.
RootDisplay ChooseRootDisplay(const char* waylandDisplay, const char* xDisplay,
                              const char* sessionType) {
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  if (set(waylandDisplay) &&
      (!set(xDisplay) || (sessionType != nullptr && std::string(sessionType) == "wayland"))) {
    return RootDisplay::Wayland;
  }
  return set(xDisplay) ? RootDisplay::X11 : RootDisplay::None;
}

}  // namespace desktop
