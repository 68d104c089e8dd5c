// The disk operating system's services the programs use: waiting, and saying why a call failed
// on the error output.
#pragma once

#include <cstdint>

// Ticks per second of Delay.
constexpr int32_t TICKS_PER_SECOND = 50;

// Returns after ticks fiftieths of a second; 0 or less returns at once.
void Delay(int32_t ticks);

// The codes of IoErr.
constexpr int32_t ERROR_OBJECT_NOT_FOUND = 205;   // no such file
constexpr int32_t ERROR_OBJECT_TOO_LARGE = 207;   // larger than the call accepts
constexpr int32_t ERROR_OBJECT_WRONG_TYPE = 212;  // not a file of the kind asked for
constexpr int32_t ERROR_READ_PROTECTED = 224;     // there, but it cannot be read

// Why the task's last failing call failed, 0 when none has. GetDiskObject sets it when it
// returns null: ERROR_OBJECT_NOT_FOUND when there is no icon file at all.
int32_t IoErr();
// "header: " (nothing when header is null) and the text of code into buffer of length bytes,
// always terminated and cut to fit; returns the length written. For the code IoErr gives, the
// text names what failed and the host's reason.
int32_t Fault(int32_t code, const char* header, char* buffer, int32_t length);
// Writes text as it stands to the error output (standard error); 0 on success, -1 on failure.
int32_t PutErrStr(const char* text);
