// Text formatting.
#include "platform/utility.h"

#include <cstdarg>
#include <cstdio>

int32_t SNPrintf(char* buffer, int32_t size, const char* format, ...) {
  if (buffer == nullptr || size <= 0) return 0;
  if (format == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  va_list arguments;
  va_start(arguments, format);
  const int wanted = std::vsnprintf(buffer, static_cast<size_t>(size), format, arguments);
  va_end(arguments);
  if (wanted < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // vsnprintf returns the length the uncut text needs, so a cut one is reported as what fits: size
  // 8 with 12 wanted returns 7.
  return wanted < size ? wanted : size - 1;
}
