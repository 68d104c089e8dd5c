// The icon file format (NAME.info) as bytes: parsing an untrusted file into a DiskObject and
// writing a DiskObject back, apart from any file I/O so that damaged bytes can be fed directly.
// The helpers below them read and write such files on the host; icon.cpp builds the library's
// calls on top of both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/icon.h"

namespace host {

// Larger icon files are refused unread.
constexpr size_t kMaxIconFileSize = size_t{1} << 20;

// The icon in bytes, as one allocation that FreeDiskObject releases, or null when the bytes are
// not a whole, sound icon. Never reads outside bytes; parts after drawer data 2 are skipped.
DiskObject* ParseDiskObject(std::span<const uint8_t> bytes);

// The icon in the icon file format. Pointer fields become 1 (present) or 0 (absent); an image's
// NextImage is not followed.
std::vector<uint8_t> SerializeDiskObject(const DiskObject& icon);

// What an icon name (a path without ".info", optionally starting with "PROGDIR:", the folder
// of the current context's program) stands for on the host: the path of its .info file. For
// PROGDIR:NAME that is the user's own copy (user_settings.h) when one is there, else the icon
// installed system-wide (installed_icons.h) when one is there, else the one in that folder.
std::string IconFilePath(const char* name);

// Reads a whole icon file of at most kMaxIconFileSize bytes. On failure, error says why in a
// few words ("no such file", "larger than 1 MiB", ...).
bool ReadIconFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Replaces path (the file it names, through a symbolic link) with bytes as a whole (see
// file_replacement.h), so that a failure leaves the old file as it was. More than
// kMaxIconFileSize bytes, which no reader would take, are refused and nothing is written.
// userCopy: the file is the user's alone (mode 0600), as their own copies of the icons are.
bool WriteIconFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                   bool userCopy = false);

}  // namespace host
