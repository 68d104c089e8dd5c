#include "desktop/run_options.h"

#include <charconv>

namespace desktop {
namespace {

constexpr int kMinWidth = 64, kMaxWidth = 4096;
constexpr int kMinHeight = 48, kMaxHeight = 4096;
constexpr int kMaxScale = 8;

bool ParseNumber(const std::string& text, int low, int high, int* value) {
  const char* end = text.data() + text.size();
  auto [next, problem] = std::from_chars(text.data(), end, *value);
  return problem == std::errc() && next == end && *value >= low && *value <= high;
}

bool ParseSize(const std::string& text, int* width, int* height) {
  const size_t cross = text.find('x');
  return cross != std::string::npos &&
         ParseNumber(text.substr(0, cross), kMinWidth, kMaxWidth, width) &&
         ParseNumber(text.substr(cross + 1), kMinHeight, kMaxHeight, height);
}

}  // namespace

bool ParseRunOptions(const std::vector<std::string>& args, RunOptions* options,
                     std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    const bool hasValue = i + 1 < args.size();
    int number = 0;
    if (option == "--headless") {
      options->headless = true;
    } else if (option == "--no-shared-pens") {
      options->screen.sharedPens = false;
    } else if (option == "--size" || option == "--depth" || option == "--scale" ||
               option == "--startup") {
      if (!hasValue) {
        *error = option + " needs a value";
        return false;
      }
      const std::string& value = args[++i];
      if (option == "--startup") {
        options->startupFolder = value;
      } else if (option == "--size") {
        int width = 0, height = 0;
        if (!ParseSize(value, &width, &height)) {
          *error = "--size wants WxH between 64x48 and 4096x4096, not '" + value + "'";
          return false;
        }
        options->screen.width = static_cast<int16_t>(width);
        options->screen.height = static_cast<int16_t>(height);
      } else if (option == "--depth") {
        if (!ParseNumber(value, 1, 8, &number)) {
          *error = "--depth wants 1 to 8 bit-planes, not '" + value + "'";
          return false;
        }
        options->screen.depth = static_cast<uint8_t>(number);
      } else {
        if (!ParseNumber(value, 1, kMaxScale, &number)) {
          *error = "--scale wants 1 to 8, not '" + value + "'";
          return false;
        }
        options->scale = number;
      }
    } else {
      *error = "unknown option '" + option + "'";
      return false;
    }
  }
  return true;
}

}  // namespace desktop
