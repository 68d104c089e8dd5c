// A fuzz target: an icon file of random content, read as the icon library reads every icon (a
// user's copy is theirs to edit by hand, or to damage): every enabled entry found again by its
// own name, and the icon written back and read again. What parses is a whole icon that writes
// and reads back to itself; nothing reads outside the bytes.
//
// An input is the file's bytes; or, when its first byte is 0xFF, patches on a sound icon made
// here (two bytes of offset, a length byte and that many bytes), so that the fuzzer also works
// near icons that parse, which random bytes seldom are.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/icon_file.h"
#include "platform/icon.h"

namespace {

using IconPointer = std::unique_ptr<DiskObject, decltype(&FreeDiskObject)>;

std::vector<std::string> EntriesOf(const DiskObject& icon) {
  std::vector<std::string> entries;
  for (char* const* entry = icon.do_ToolTypes; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

// A tool's icon with both images, a default tool and tool types, as bytes.
std::vector<uint8_t> SoundIcon() {
  static uint16_t planes[2 * 3 * 2] = {0xF00F, 0x0FF0, 0x1234, 0x5678, 0x9ABC, 0xDEF0,
                                       0x0F0F, 0xF0F0, 0x1111, 0x2222, 0x4444, 0x8888};
  static Image normal{0, 0, 20, 3, 2, planes, 3, 0, nullptr};
  static Image selected{0, 0, 20, 3, 2, planes, 3, 0, nullptr};
  static char tool[] = "velmora";
  static char entries[][24] = {"(WARP=5)", "FRAMES=30", "CX_POPKEY=control alt s", "ROTATE"};
  static char* toolTypes[] = {entries[0], entries[1], entries[2], entries[3], nullptr};
  DiskObject icon;
  icon.do_Gadget.Width = 20;
  icon.do_Gadget.Height = 3;
  icon.do_Gadget.GadgetRender = &normal;
  icon.do_Gadget.SelectRender = &selected;
  icon.do_Gadget.UserData = 1;
  icon.do_DefaultTool = tool;
  icon.do_ToolTypes = toolTypes;
  return host::SerializeDiskObject(icon);
}

std::vector<uint8_t> Input(const uint8_t* data, size_t size) {
  if (size == 0 || data[0] != 0xFF) return {data, data + size};
  static const std::vector<uint8_t> sound = SoundIcon();
  std::vector<uint8_t> bytes = sound;
  for (size_t at = 1; at + 3 <= size;) {
    const size_t offset = (size_t{data[at]} << 8 | data[at + 1]) % bytes.size();
    const size_t length = std::min<size_t>({data[at + 2], size - at - 3, bytes.size() - offset});
    std::memcpy(bytes.data() + offset, data + at + 3, length);
    at += 3 + length;
  }
  return bytes;
}

// A broken promise, which the fuzzer reports as a crash with the input that broke it.
void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes = Input(data, size);
  const IconPointer icon(host::ParseDiskObject(bytes), FreeDiskObject);
  if (icon == nullptr) return 0;
  const std::vector<std::string> entries = EntriesOf(*icon);
  for (const std::string& entry : entries) {
    if (entry.starts_with('(')) continue;  // disabled: never found
    const std::string name = entry.substr(0, entry.find('='));
    Check(FindToolType(icon->do_ToolTypes, name.c_str()) != nullptr);
  }
  const std::vector<uint8_t> written = host::SerializeDiskObject(*icon);
  Check(!written.empty());
  const IconPointer again(host::ParseDiskObject(written), FreeDiskObject);
  Check(again != nullptr && EntriesOf(*again) == entries);
  Check(host::SerializeDiskObject(*again) == written);
  return 0;
}
