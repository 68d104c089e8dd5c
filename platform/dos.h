// The disk operating system's one service the programs use: waiting.
#pragma once

#include <cstdint>

// Ticks per second of Delay.
constexpr int32_t TICKS_PER_SECOND = 50;

// Returns after ticks fiftieths of a second; 0 or less returns at once.
void Delay(int32_t ticks);
