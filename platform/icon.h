// Icons: reading a program's icon file (NAME.info) and finding its tool types.
#pragma once

#include <cstdint>

struct Image {
  int16_t LeftEdge = 0;
  int16_t TopEdge = 0;
  int16_t Width = 0;
  int16_t Height = 0;
  int16_t Depth = 0;
  uint16_t* ImageData = nullptr;  // Depth planes of Height rows of (Width + 15) / 16 words
  uint8_t PlanePick = 0;
  uint8_t PlaneOnOff = 0;
  Image* NextImage = nullptr;
};

struct Gadget {
  int16_t LeftEdge = 0;
  int16_t TopEdge = 0;
  int16_t Width = 0;
  int16_t Height = 0;
  uint16_t Flags = 0;
  uint16_t Activation = 0;
  uint16_t GadgetType = 0;
  Image* GadgetRender = nullptr;
  Image* SelectRender = nullptr;
  uint16_t GadgetID = 0;
  uint32_t UserData = 0;
};

// The old drawer data, kept as read so that rewriting a drawer's icon loses nothing.
struct DrawerData {
  uint8_t dd_OldData[56] = {};
  uint32_t dd_Flags = 0;  // present in the file when the icon revision is 1
  uint16_t dd_ViewModes = 0;
};

constexpr uint16_t WB_DISKMAGIC = 0xE310;
constexpr uint16_t WB_DISKVERSION = 1;
constexpr uint8_t WBTOOL = 3;
constexpr int32_t NO_ICON_POSITION = static_cast<int32_t>(0x80000000u);

struct DiskObject {
  uint16_t do_Magic = WB_DISKMAGIC;
  uint16_t do_Version = WB_DISKVERSION;
  Gadget do_Gadget;
  uint8_t do_Type = WBTOOL;
  char* do_DefaultTool = nullptr;
  char** do_ToolTypes = nullptr;  // null-terminated array of entries such as "KEY=value"
  int32_t do_CurrentX = NO_ICON_POSITION;
  int32_t do_CurrentY = NO_ICON_POSITION;
  DrawerData* do_DrawerData = nullptr;
  char* do_ToolWindow = nullptr;
  int32_t do_StackSize = 0;
};

// The icon of name (the path without ".info"), or null when it is missing or damaged.
DiskObject* GetDiskObject(const char* name);
void FreeDiskObject(DiskObject* icon);
// Writes the icon as name.info; true on success.
bool PutDiskObject(const char* name, const DiskObject* icon);

// The value of the first enabled entry whose name equals typeName without regard to case: the
// text after '=', or "" when the entry has no '='. Null when no entry matches.
const char* FindToolType(char* const* toolTypeArray, const char* typeName);
