// The icon file format as bytes. Parsing walks the parts in file order and checks every length
// against what is left before it is used; only a whole, sound file is then laid out as one
// allocation (DiskObject first, then its drawer data, images, plane words, tool type array and
// texts), so FreeDiskObject is a single free and a damaged file never yields a partial icon.
#include "platform/host/icon_file.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

namespace host {
namespace {

// Sizes in the file, not of the structs in memory, which may differ in padding and pointer width.
// The last field of this head, the stack size, starts at offset 74 and takes 4 bytes, hence 78.
constexpr size_t kDiskObjectSize = 78;
constexpr size_t kOldDrawerDataSize = 56;
constexpr size_t kImageHeaderSize = 20;
constexpr size_t kDrawerData2Size = 6;
constexpr uint32_t kPresent = 1;  // any non-zero pointer field means "this part follows"
// The smallest tool type entry: its length and a NUL.
constexpr size_t kSmallestToolTypeSize = 5;

// Big-endian reads that never pass the end: each returns false, and reads nothing, when the
// bytes asked for are not all there.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Cannot wrap: Take alone moves position_, and by no more than what is left.
  size_t Left() const { return bytes_.size() - position_; }

  bool Take(size_t count, std::span<const uint8_t>& part) {
    // Compares against the rest instead of adding count to position_, so a huge count from a
    // damaged file cannot overflow the sum and pass.
    if (count > Left()) return false;
    part = bytes_.subspan(position_, count);
    position_ += count;
    return true;
  }
  bool U32(uint32_t& value) {
    std::span<const uint8_t> part;
    if (!Take(4, part)) return false;
    // The bytes are widened before the shift, as a byte promoted to int and shifted by 24 could
    // run into the sign bit. The bytes 00 00 01 02 give 258.
    value = uint32_t{part[0]} << 24 | uint32_t{part[1]} << 16 | uint32_t{part[2]} << 8 | part[3];
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

// Unchecked, unlike ByteReader: the caller must know that at + 1 lies inside bytes. The callers
// here pass spans whose length was tested first.
uint16_t BigU16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
uint32_t BigU32(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{BigU16(bytes, at)} << 16 | BigU16(bytes, at + 2);
}
int16_t BigI16(std::span<const uint8_t> bytes, size_t at) {
  // Reinterprets the 16 bits as two's complement, so FF FE reads as -2.
  return static_cast<int16_t>(BigU16(bytes, at));
}

// What a sound file holds, as views into its bytes, before it is laid out.
struct ImagePart {
  Image header;
  // Still big-endian words as stored; PlaceImage turns them into host order. The length is even,
  // since ReadImage counts whole words.
  std::span<const uint8_t> planes;
};

// The spans borrow from the input bytes, so the parts must be laid out while those bytes are
// alive. An optional tells an absent part from an empty one: a tool type array without entries is
// engaged and becomes an array holding just its closing null.
struct IconParts {
  DiskObject object;  // the scalar fields; pointer fields are set when laid out
  bool hasImage[2] = {false, false};
  ImagePart images[2];
  std::optional<std::span<const uint8_t>> drawerData;
  // This and ddViewModes stay 0 when the file has no drawer data 2.
  uint32_t ddFlags = 0;
  uint16_t ddViewModes = 0;
  std::optional<std::span<const uint8_t>> defaultTool;
  std::optional<std::vector<std::span<const uint8_t>>> toolTypes;
  std::optional<std::span<const uint8_t>> toolWindow;
};

// ReadDiskObject fills this by position, so the order of the members must match the order of the
// offsets in its return statement.
struct DiskObjectFlags {
  bool gadgetRender, selectRender, defaultTool, toolTypes, drawerData, toolWindow;
};

// Needs at least kDiskObjectSize bytes, which ReadParts checks before the call. Offsets 4 to 7, 30
// to 41 and 49 are passed over; WriteDiskObject fills them with zeros.
DiskObjectFlags ReadDiskObject(std::span<const uint8_t> bytes, DiskObject& object) {
  object.do_Magic = BigU16(bytes, 0);
  object.do_Version = BigU16(bytes, 2);
  Gadget& gadget = object.do_Gadget;
  gadget.LeftEdge = BigI16(bytes, 8);
  gadget.TopEdge = BigI16(bytes, 10);
  gadget.Width = BigI16(bytes, 12);
  gadget.Height = BigI16(bytes, 14);
  gadget.Flags = BigU16(bytes, 16);
  gadget.Activation = BigU16(bytes, 18);
  gadget.GadgetType = BigU16(bytes, 20);
  gadget.GadgetID = BigU16(bytes, 42);
  gadget.UserData = BigU32(bytes, 44);
  object.do_Type = bytes[48];
  object.do_CurrentX = static_cast<int32_t>(BigU32(bytes, 58));
  object.do_CurrentY = static_cast<int32_t>(BigU32(bytes, 62));
  object.do_StackSize = static_cast<int32_t>(BigU32(bytes, 74));
  // Pointer fields in a file are no usable addresses, so they leave here as booleans, and LayOut
  // sets the real pointers.
  return {BigU32(bytes, 22) != 0, BigU32(bytes, 26) != 0, BigU32(bytes, 50) != 0,
          BigU32(bytes, 54) != 0, BigU32(bytes, 66) != 0, BigU32(bytes, 70) != 0};
}

bool ReadImage(ByteReader& reader, ImagePart& image) {
  std::span<const uint8_t> header;
  // Bytes 10 to 13 and 16 to 19 of the header, the two pointer fields, are not looked at. The
  // dimensions alone decide how many plane bytes follow.
  if (!reader.Take(kImageHeaderSize, header)) return false;
  Image& fields = image.header;
  fields.LeftEdge = BigI16(header, 0);
  fields.TopEdge = BigI16(header, 2);
  fields.Width = BigI16(header, 4);
  fields.Height = BigI16(header, 6);
  fields.Depth = BigI16(header, 8);
  fields.PlanePick = header[14];
  fields.PlaneOnOff = header[15];
  // Must come before the casts to uint16_t below, which would turn -1 into 65535. Zero is accepted
  // and gives an image without plane bytes.
  if (fields.Width < 0 || fields.Height < 0 || fields.Depth < 0) return false;
  // At most 32767^2 * 4096 bytes: no overflow in 64 bits.
  const uint64_t planeBytes = uint64_t{static_cast<uint16_t>(fields.Depth)} *
                              static_cast<uint16_t>(fields.Height) *
                              ((static_cast<uint16_t>(fields.Width) + 15u) / 16u) * 2u;
  // Rows are padded to 16-bit words: 17 wide, 10 high and 2 deep takes 2 * 10 * 2 words, 80 bytes.
  // The comparison is made in 64 bits, so the narrowing to size_t below loses nothing.
  if (planeBytes > reader.Left()) return false;
  return reader.Take(static_cast<size_t>(planeBytes), image.planes);
}

// A stored text: its length counts the closing NUL, which must be its last byte.
bool ReadText(ByteReader& reader, std::span<const uint8_t>& text) {
  uint32_t length = 0;
  if (!reader.U32(length)) return false;
  // Refusing length 0 also keeps text.back() off an empty span. The text "ab" is stored with
  // length 3.
  if (length == 0 || length > reader.Left()) return false;
  if (!reader.Take(length, text)) return false;
  return text.back() == 0;
}

bool ReadToolTypes(ByteReader& reader, std::vector<std::span<const uint8_t>>& entries) {
  uint32_t arraySize = 0;
  if (!reader.U32(arraySize)) return false;
  // The size is that of an array of 4-byte pointers including its closing null: 16 means three
  // entries, 4 means none. Anything below 4 would make the subtraction below wrap.
  if (arraySize < 4 || arraySize % 4 != 0) return false;
  const size_t count = arraySize / 4 - 1;
  // Tested before the resize, so that the file cannot ask for memory it has no bytes to back: a
  // size of 0xFFFFFFFC would otherwise create over a billion spans.
  if (count > reader.Left() / kSmallestToolTypeSize) return false;
  entries.resize(count);
  for (std::span<const uint8_t>& entry : entries) {
    if (!ReadText(reader, entry)) return false;
  }
  return true;
}

// The parts carry no tags, so their place in the file is known only from the flags and lengths
// before them. The steps must keep this order, the same one SerializeDiskObject writes in.
std::optional<IconParts> ReadParts(std::span<const uint8_t> bytes) {
  if (bytes.size() < kDiskObjectSize) return std::nullopt;
  IconParts parts;
  const DiskObjectFlags present = ReadDiskObject(bytes, parts.object);
  if (parts.object.do_Magic != WB_DISKMAGIC) return std::nullopt;

  ByteReader reader(bytes.subspan(kDiskObjectSize));
  std::span<const uint8_t> part;
  if (present.drawerData) {
    if (!reader.Take(kOldDrawerDataSize, part)) return std::nullopt;
    parts.drawerData = part;
  }
  const bool hasImage[2] = {present.gadgetRender, present.selectRender};
  // Index 0 is the normal image and 1 the selected one, here as in LayOut.
  for (int k = 0; k < 2; ++k) {
    parts.hasImage[k] = hasImage[k];
    if (hasImage[k] && !ReadImage(reader, parts.images[k])) return std::nullopt;
  }
  if (present.defaultTool) {
    if (!ReadText(reader, part)) return std::nullopt;
    parts.defaultTool = part;
  }
  if (present.toolTypes) {
    // Engaged before reading, so an array with no entries still counts as present.
    parts.toolTypes.emplace();
    if (!ReadToolTypes(reader, *parts.toolTypes)) return std::nullopt;
  }
  if (present.toolWindow) {
    if (!ReadText(reader, part)) return std::nullopt;
    parts.toolWindow = part;
  }
  // Just the low byte of UserData decides, so 0x0101 qualifies as well as 1. SerializeDiskObject
  // uses the same test, and the two must agree.
  if (parts.drawerData && (parts.object.do_Gadget.UserData & 0xFF) == 1) {
    if (!reader.Take(kDrawerData2Size, part)) return std::nullopt;
    parts.ddFlags = BigU32(part, 0);
    parts.ddViewModes = BigU16(part, 4);
  }
  return parts;
}

// Places each piece of the icon's one allocation at a suitably aligned offset.
class BlockPlan {
 public:
  size_t Reserve(size_t size, size_t alignment) {
    // Rounds up to the next multiple of alignment, which must not be 0: at size 13 with alignment
    // 8 the piece goes to 16. Offsets count from the start of the block, which malloc aligns for
    // ordinary types.
    size_ = (size_ + alignment - 1) / alignment * alignment;
    const size_t at = size_;
    size_ += size;
    return at;
  }
  size_t size() const { return size_; }

 private:
  size_t size_ = 0;
};

// Offsets from the start of the block. Those of absent parts stay 0 and are not used, as LayOut
// tests the parts themselves.
struct BlockOffsets {
  size_t drawerData = 0;
  size_t images[2] = {0, 0};
  size_t planes[2] = {0, 0};
  size_t toolTypeArray = 0;
  size_t defaultTool = 0;
  std::vector<size_t> toolTypes;
  size_t toolWindow = 0;
};

BlockOffsets PlanBlock(const IconParts& parts, BlockPlan& plan) {
  BlockOffsets offsets;
  // The first reservation lands at offset 0, so its result needs no keeping. It must stay first,
  // because FreeDiskObject passes the icon's own address to free.
  plan.Reserve(sizeof(DiskObject), alignof(DiskObject));
  if (parts.drawerData) offsets.drawerData = plan.Reserve(sizeof(DrawerData), alignof(DrawerData));
  for (int k = 0; k < 2; ++k) {
    if (!parts.hasImage[k]) continue;
    offsets.images[k] = plan.Reserve(sizeof(Image), alignof(Image));
    offsets.planes[k] = plan.Reserve(parts.images[k].planes.size(), alignof(uint16_t));
  }
  if (parts.toolTypes) {
    offsets.toolTypeArray =
        plan.Reserve((parts.toolTypes->size() + 1) * sizeof(char*), alignof(char*));
    for (std::span<const uint8_t> entry : *parts.toolTypes) {
      // Pushed in entry order, so index i here belongs to entry i in LayOut. The entry's size
      // already counts its NUL.
      offsets.toolTypes.push_back(plan.Reserve(entry.size(), 1));
    }
  }
  if (parts.defaultTool) offsets.defaultTool = plan.Reserve(parts.defaultTool->size(), 1);
  if (parts.toolWindow) offsets.toolWindow = plan.Reserve(parts.toolWindow->size(), 1);
  return offsets;
}

char* PlaceText(uint8_t* block, size_t at, std::span<const uint8_t> text) {
  std::memcpy(block + at, text.data(), text.size());
  return reinterpret_cast<char*>(block + at);
}

Image* PlaceImage(uint8_t* block, size_t at, size_t planesAt, const ImagePart& part) {
  Image* image = new (block + at) Image(part.header);
  auto* words = reinterpret_cast<uint16_t*>(block + planesAt);
  // Assembles each word from its two bytes, so 12 34 becomes 0x1234 on a host of either byte
  // order.
  for (size_t i = 0; i < part.planes.size() / 2; ++i) words[i] = BigU16(part.planes, 2 * i);
  image->ImageData = words;
  image->NextImage = nullptr;
  return image;
}

// Plans first and allocates once, so running out of memory leaves nothing to undo. All views are
// copied into the block, and the result no longer depends on the input bytes.
DiskObject* LayOut(const IconParts& parts) {
  BlockPlan plan;
  const BlockOffsets offsets = PlanBlock(parts, plan);
  auto* block = static_cast<uint8_t*>(std::malloc(plan.size()));
  if (block == nullptr) return nullptr;

  DiskObject* icon = new (block) DiskObject(parts.object);
  if (parts.drawerData) {
    DrawerData* drawer = new (block + offsets.drawerData) DrawerData;
    // Copied undecoded, so SerializeDiskObject can write the same bytes back.
    std::memcpy(drawer->dd_OldData, parts.drawerData->data(), kOldDrawerDataSize);
    drawer->dd_Flags = parts.ddFlags;
    drawer->dd_ViewModes = parts.ddViewModes;
    icon->do_DrawerData = drawer;
  }
  Image** renders[2] = {&icon->do_Gadget.GadgetRender, &icon->do_Gadget.SelectRender};
  for (int k = 0; k < 2; ++k) {
    if (parts.hasImage[k]) {
      *renders[k] = PlaceImage(block, offsets.images[k], offsets.planes[k], parts.images[k]);
    }
  }
  if (parts.toolTypes) {
    auto** array = reinterpret_cast<char**>(block + offsets.toolTypeArray);
    for (size_t i = 0; i < parts.toolTypes->size(); ++i) {
      array[i] = PlaceText(block, offsets.toolTypes[i], (*parts.toolTypes)[i]);
    }
    array[parts.toolTypes->size()] = nullptr;
    icon->do_ToolTypes = array;
  }
  if (parts.defaultTool) {
    icon->do_DefaultTool = PlaceText(block, offsets.defaultTool, *parts.defaultTool);
  }
  if (parts.toolWindow) {
    icon->do_ToolWindow = PlaceText(block, offsets.toolWindow, *parts.toolWindow);
  }
  return icon;
}

static_assert(std::is_trivially_destructible_v<DiskObject> &&
                  std::is_trivially_destructible_v<DrawerData> &&
                  std::is_trivially_destructible_v<Image>,
              "an icon's block is released with one free, without destructors");

// The counterpart of ByteReader: shifts put the high byte first, whatever the host's own byte
// order.
class ByteWriter {
 public:
  void U8(uint8_t value) { bytes_.push_back(value); }
  void U16(uint16_t value) {
    U8(static_cast<uint8_t>(value >> 8));
    U8(static_cast<uint8_t>(value));
  }
  void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value >> 16));
    U16(static_cast<uint16_t>(value));
  }
  void Flag(const void* pointer) { U32(pointer != nullptr ? kPresent : 0); }
  void Bytes(const uint8_t* data, size_t count) { bytes_.insert(bytes_.end(), data, data + count); }
  void Text(const char* text) {
    // The NUL is counted and written, as ReadText demands.
    const size_t length = std::strlen(text) + 1;
    U32(static_cast<uint32_t>(length));
    Bytes(reinterpret_cast<const uint8_t*>(text), length);
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Must produce exactly kDiskObjectSize bytes with the fields at the offsets ReadDiskObject reads,
// so adding or dropping a write shifts all that follows.
void WriteDiskObject(ByteWriter& out, const DiskObject& icon) {
  const Gadget& gadget = icon.do_Gadget;
  out.U16(icon.do_Magic);
  out.U16(icon.do_Version);
  out.U32(0);  // NextGadget
  for (int16_t value : {gadget.LeftEdge, gadget.TopEdge, gadget.Width, gadget.Height}) {
    out.U16(static_cast<uint16_t>(value));
  }
  for (uint16_t value : {gadget.Flags, gadget.Activation, gadget.GadgetType}) out.U16(value);
  out.Flag(gadget.GadgetRender);
  out.Flag(gadget.SelectRender);
  for (int i = 0; i < 3; ++i) out.U32(0);  // GadgetText, MutualExclude, SpecialInfo
  out.U16(gadget.GadgetID);
  out.U32(gadget.UserData);
  out.U8(icon.do_Type);
  // A filler byte that brings the default tool's flag to offset 50.
  out.U8(0);
  out.Flag(icon.do_DefaultTool);
  out.Flag(icon.do_ToolTypes);
  out.U32(static_cast<uint32_t>(icon.do_CurrentX));
  out.U32(static_cast<uint32_t>(icon.do_CurrentY));
  out.Flag(icon.do_DrawerData);
  out.Flag(icon.do_ToolWindow);
  out.U32(static_cast<uint32_t>(icon.do_StackSize));
}

bool WriteImage(ByteWriter& out, const Image& image) {
  // Checked before the conversions to size_t below, where a negative dimension would become an
  // enormous word count.
  if (image.Width < 0 || image.Height < 0 || image.Depth < 0) return false;
  for (int16_t value : {image.LeftEdge, image.TopEdge, image.Width, image.Height, image.Depth}) {
    out.U16(static_cast<uint16_t>(value));
  }
  out.Flag(image.ImageData);
  out.U8(image.PlanePick);
  out.U8(image.PlaneOnOff);
  out.U32(0);  // NextImage
  const size_t words =
      size_t(image.Depth) * size_t(image.Height) * ((size_t(image.Width) + 15) / 16);
  // Without image data the planes are written as zeros instead of being left out, since ReadImage
  // expects them by the dimensions, not by the flag.
  for (size_t i = 0; i < words; ++i) out.U16(image.ImageData != nullptr ? image.ImageData[i] : 0);
  return true;
}

}  // namespace

DiskObject* ParseDiskObject(std::span<const uint8_t> bytes) {
  const std::optional<IconParts> parts = ReadParts(bytes);
  return parts ? LayOut(*parts) : nullptr;
}

// An empty result means that an image had a negative dimension; a successful one holds at least
// the 78 bytes of the head.
std::vector<uint8_t> SerializeDiskObject(const DiskObject& icon) {
  ByteWriter out;
  WriteDiskObject(out, icon);
  if (icon.do_DrawerData != nullptr) {
    out.Bytes(icon.do_DrawerData->dd_OldData, kOldDrawerDataSize);
  }
  for (const Image* image : {icon.do_Gadget.GadgetRender, icon.do_Gadget.SelectRender}) {
    if (image != nullptr && !WriteImage(out, *image)) return {};
  }
  if (icon.do_DefaultTool != nullptr) out.Text(icon.do_DefaultTool);
  if (icon.do_ToolTypes != nullptr) {
    uint32_t count = 0;
    while (icon.do_ToolTypes[count] != nullptr) ++count;
    // Counts the closing null as a slot: three tool types give 16, which ReadToolTypes turns back
    // into three.
    out.U32((count + 1) * 4);
    for (uint32_t i = 0; i < count; ++i) out.Text(icon.do_ToolTypes[i]);
  }
  if (icon.do_ToolWindow != nullptr) out.Text(icon.do_ToolWindow);
  if (icon.do_DrawerData != nullptr && (icon.do_Gadget.UserData & 0xFF) == 1) {
    out.U32(icon.do_DrawerData->dd_Flags);
    out.U16(icon.do_DrawerData->dd_ViewModes);
  }
  // bytes() returns a reference, so the move hands over the buffer of the local writer without
  // copying it.
  return std::move(out.bytes());
}

}  // namespace host

// The whole icon is the one block ParseDiskObject allocated.
void FreeDiskObject(DiskObject* icon) {
  // A null icon is fine, as std::free ignores it. Strings or images attached from elsewhere are
  // not released here.
  std::free(icon);
}
