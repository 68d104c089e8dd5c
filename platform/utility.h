// Text formatting.
#pragma once

#include <cstdint>

// printf-style formatting into buffer of size bytes; the result is always terminated and is
// cut to fit. Returns the length of the text written.
int32_t SNPrintf(char* buffer, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
