// The public screen and the one requester the programs may show.
#pragma once

#include <cstdint>

#include "platform/graphics.h"
#include "platform/layers.h"

struct Screen {
  int16_t LeftEdge = 0;
  int16_t TopEdge = 0;
  int16_t Width = 0;
  int16_t Height = 0;
  int8_t BarHeight = 0;  // the title bar covers rows 0 to BarHeight
  struct ViewPort ViewPort;
  struct RastPort RastPort;  // a program's own view of the screen: its pens and draw mode
  struct BitMap BitMap;
  struct Layer_Info LayerInfo;
  const char* Title = nullptr;
};

struct Window;

struct EasyStruct {
  uint32_t es_StructSize;
  uint32_t es_Flags;
  const char* es_Title;
  const char* es_TextFormat;
  const char* es_GadgetFormat;  // the buttons' texts, separated by '|'
  Screen* es_Screen;
  TagItem* es_TagList;
};

// The public screen of that name ("Workbench"), or null. It stays open, with every field valid,
// until UnlockPubScreen.
Screen* LockPubScreen(const char* name);
void UnlockPubScreen(const char* name, Screen* screen);

// Shows the requester on the desktop and returns once it is answered: the number of the button
// chosen (the rightmost is 0).
int32_t EasyRequestArgs(Window* window, const EasyStruct* easyStruct, uint32_t* idcmp,
                        const void* args);
