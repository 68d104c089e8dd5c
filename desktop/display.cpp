/*
 * Shows the desktop nowhere, or in an SDL window. The window's Poll turns SDL events into
 * DisplayEvents in screen coordinates; its Present converts pens to colours in frame_, draws an
 * open requester over them and shows the result enlarged by scale_. DrawOverlay leaves the button
 * rectangles in buttons_, which OverlayButtonAt searches, so a hit refers to the last picture
 * presented. Poll and Present need an Open that succeeded, and like the destructor they first
 * check whether the X11 window is lost.
 */
#include "desktop/display.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "desktop/font.h"
#include "desktop/image_files.h"
#include "desktop/window_loss.h"
#include "platform/host/input_description.h"

namespace desktop {
namespace {

class HeadlessDisplay : public Display {
 public:
  void Poll(std::vector<DisplayEvent>*) override {}
  void Present(const host::MachineHeader&, const uint8_t*, const Overlay*) override {}
  int OverlayButtonAt(int, int) const override { return -1; }
};

struct SdlKeyName {
  SDL_Keycode key;
  const char* name;
};

// SDL key     input-description key name
constexpr SdlKeyName kKeyNames[] = {
    {SDLK_ESCAPE, "esc"},     {SDLK_TAB, "tab"},     {SDLK_RETURN, "return"},
    {SDLK_KP_ENTER, "enter"}, {SDLK_SPACE, "space"}, {SDLK_BACKSPACE, "backspace"},
    {SDLK_DELETE, "del"},     {SDLK_HELP, "help"},   {SDLK_UP, "up"},
    {SDLK_DOWN, "down"},      {SDLK_LEFT, "left"},   {SDLK_RIGHT, "right"},
    {SDLK_F1, "f1"},          {SDLK_F2, "f2"},       {SDLK_F3, "f3"},
    {SDLK_F4, "f4"},          {SDLK_F5, "f5"},       {SDLK_F6, "f6"},
    {SDLK_F7, "f7"},          {SDLK_F8, "f8"},       {SDLK_F9, "f9"},
    {SDLK_F10, "f10"},
};

struct Qualifier {
  uint16_t sdl;
  uint16_t bit;
};

// SDL modifier   qualifier bit
constexpr Qualifier kQualifiers[] = {
    {KMOD_LSHIFT, host::QUALIFIER_LSHIFT}, {KMOD_RSHIFT, host::QUALIFIER_RSHIFT},
    {KMOD_CAPS, host::QUALIFIER_CAPSLOCK}, {KMOD_LCTRL, host::QUALIFIER_CONTROL},
    {KMOD_RCTRL, host::QUALIFIER_CONTROL}, {KMOD_LALT, host::QUALIFIER_LALT},
    {KMOD_RALT, host::QUALIFIER_RALT},     {KMOD_LGUI, host::QUALIFIER_LCOMMAND},
    {KMOD_RGUI, host::QUALIFIER_RCOMMAND},
};

// The input event of an SDL key event; false for keys no input description names.
bool InputKeyOf(const SDL_KeyboardEvent& event, host::InputKey* key) {
  const SDL_Keycode sym = event.keysym.sym;
  char name[4] = {};
  const char* keyName = nullptr;
  // Letters and digits have SDL keycodes equal to their ASCII characters, and name is zeroed, so
  // one character makes a terminated string. Left Shift with A gives "a" and QUALIFIER_LSHIFT.
  if ((sym >= SDLK_a && sym <= SDLK_z) || (sym >= SDLK_0 && sym <= SDLK_9)) {
    name[0] = static_cast<char>(sym);
    keyName = name;
  }
  for (const SdlKeyName& entry : kKeyNames) {
    if (entry.key == sym) keyName = entry.name;
  }
  if (keyName == nullptr || !host::KeyCodeForName(keyName, &key->code)) return false;
  key->qualifiers = 0;
  for (const Qualifier& qualifier : kQualifiers) {
    if (event.keysym.mod & qualifier.sdl) key->qualifiers |= qualifier.bit;
  }
  if (sym == SDLK_KP_ENTER) key->qualifiers |= host::QUALIFIER_NUMERICPAD;
  if (event.repeat) key->qualifiers |= host::QUALIFIER_REPEAT;
  key->upstroke = event.type == SDL_KEYUP ? 1 : 0;
  return true;
}

class WindowDisplay : public Display {
 public:
  WindowDisplay(int width, int height, int scale) : width_(width), height_(height), scale_(scale) {}
  // Releases in reverse order of creation and copes with an Open that stopped half way, whose
  // later members are still null. The last call pairs with SDL_InitSubSystem in MakeWindowDisplay.
  ~WindowDisplay() override {
    if (X11WindowLost()) return;  // its connection may be gone: nothing to give back to it
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Open(std::string* error) {
    window_ = SDL_CreateWindow("Workbench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               width_ * scale_, height_ * scale_, 0);
    // Each step runs only if the one before succeeded, so a null texture_ below stands for a
    // failure of any of the three.
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_) {
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   width_, height_);
    }
    if (texture_ == nullptr) {
      *error = std::string("cannot open the desktop window: ") + SDL_GetError();
      return false;
    }
    frame_.resize(static_cast<size_t>(width_) * height_);
    GuardX11Window(window_);
    return true;
  }

  void Poll(std::vector<DisplayEvent>* events) override {
    SDL_Event event;
    while (!X11WindowLost() && SDL_PollEvent(&event)) {
      DisplayEvent out;
      switch (event.type) {
        case SDL_QUIT:
          out.kind = DisplayEvent::Kind::Close;
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          // Here continue moves on to the next SDL event and skips push_back, so ignored input
          // leaves no entry.
          if (event.button.button != SDL_BUTTON_LEFT) continue;
          out.kind = event.type == SDL_MOUSEBUTTONDOWN ? DisplayEvent::Kind::MouseDown
                                                       : DisplayEvent::Kind::MouseUp;
          // At scale 3, window pixel 100 is screen pixel 33.
          out.x = event.button.x / scale_;
          out.y = event.button.y / scale_;
          out.clicks = event.button.clicks;
          break;
        case SDL_MOUSEMOTION:
          out.kind = DisplayEvent::Kind::MouseMove;
          out.x = event.motion.x / scale_;
          out.y = event.motion.y / scale_;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          if (!InputKeyOf(event.key, &out.key)) continue;
          out.kind = DisplayEvent::Kind::Key;
          break;
        default:
          continue;
      }
      events->push_back(out);
    }
    // A lost window is closed as the window manager would close it.
    if (X11WindowLost()) {
      DisplayEvent closed;
      closed.kind = DisplayEvent::Kind::Close;
      events->push_back(closed);
    }
  }

  void Present(const host::MachineHeader& header, const uint8_t* live,
               const Overlay* overlay) override {
    if (X11WindowLost()) return;
    // Opaque ARGB, as the texture's format wants, built anew at each call so that a changed colour
    // map shows. The bytes of live index this table directly and must be below host::kPenCount.
    uint32_t colours[host::kPenCount];
    for (int pen = 0; pen < host::kPenCount; ++pen) {
      const Rgb rgb = RgbOfRgb4(header.pens[pen].rgb4);
      colours[pen] = 0xFF000000u | rgb.red << 16 | rgb.green << 8 | rgb.blue;
    }
    const size_t count = frame_.size();
    for (size_t i = 0; i < count; ++i) frame_[i] = colours[live[i]];
    // The frame was just refilled from the live pens, so a closed requester is gone from it; its
    // buttons must go too, or OverlayButtonAt would still find them.
    buttons_.clear();
    if (overlay != nullptr) DrawOverlay(*overlay, colours);
    SDL_UpdateTexture(texture_, nullptr, frame_.data(), width_ * 4);
    SDL_RenderClear(renderer_);
    // Null rectangles stretch the texture over the whole window, which is where scale_ takes
    // effect.
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  int OverlayButtonAt(int x, int y) const override {
    for (size_t i = 0; i < buttons_.size(); ++i) {
      const SDL_Rect& r = buttons_[i];
      // The right and bottom edges are outside: a button at x 100, 24 wide, takes 100 to 123. The
      // index matches Overlay::buttons, since DrawOverlay adds them in that order.
      if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  void Fill(SDL_Rect r, uint32_t colour) {
    const int left = std::max(r.x, 0), top = std::max(r.y, 0);
    const int right = std::min(r.x + r.w, width_), bottom = std::min(r.y + r.h, height_);
    for (int y = top; y < bottom; ++y) {
      std::fill(frame_.begin() + y * width_ + left, frame_.begin() + y * width_ + right, colour);
    }
  }
  void Text(int x, int y, const std::string& text, uint32_t colour) {
    ForEachTextPixel(text, x, y, [&](int px, int py) {
      // Tested pixel by pixel, so that a text wider than the screen does not run on into the next
      // row.
      if (px >= 0 && py >= 0 && px < width_ && py < height_) {
        frame_[static_cast<size_t>(py) * width_ + px] = colour;
      }
    });
  }

  // The requester: a framed box in the middle of the screen, its text and its buttons.
  void DrawOverlay(const Overlay& overlay, const uint32_t* colours) {
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty text gives one empty line, and "a\n" gives "a" and an empty one. For the last line
    // end is npos, and substr stops at the end of the text.
    while (start <= overlay.text.size()) {
      const size_t end = overlay.text.find('\n', start);
      lines.push_back(overlay.text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    int textWidth = TextWidth(overlay.title);
    for (const std::string& line : lines) textWidth = std::max(textWidth, TextWidth(line));
    int buttonsWidth = 0;
    // 16 is the 12 that a button adds round its label plus the 4 between buttons.
    for (const std::string& button : overlay.buttons) buttonsWidth += TextWidth(button) + 16;
    const int w = std::max(textWidth, buttonsWidth) + 24;
    // Two lines give 11 + 20 + 36 = 67 rows: the text starts at rows 20 and 30, and the buttons
    // take rows 47 to 59.
    const int h = 11 + static_cast<int>(lines.size()) * 10 + 36;
    const SDL_Rect box{(width_ - w) / 2, (height_ - h) / 2, w, h};
    // Pen 1 goes under everything; the title bar and the body leave its edge and row 11 uncovered,
    // which makes the frame and the line below the title.
    Fill(box, colours[1]);
    Fill({box.x + 1, box.y + 1, w - 2, 10}, colours[3]);
    Text(box.x + 4, box.y + 2, overlay.title, colours[2]);
    Fill({box.x + 1, box.y + 12, w - 2, h - 13}, colours[0]);
    for (size_t i = 0; i < lines.size(); ++i) {
      Text(box.x + 12, box.y + 20 + static_cast<int>(i) * 10, lines[i], colours[1]);
    }
    // Buttons spread across the bottom, the first at the left, the last at the right.
    const int count = static_cast<int>(overlay.buttons.size());
    int x = box.x + 12;
    // Not negative, since w is at least buttonsWidth + 24. "OK" and "CANCEL" count 28 + 52 = 80;
    // in a box 144 wide the gap is 40, and they start at 12 and 80.
    const int gap = count > 1 ? (w - 24 - buttonsWidth) / (count - 1) : 0;
    for (const std::string& button : overlay.buttons) {
      const SDL_Rect r{x, box.y + h - 20, TextWidth(button) + 12, 13};
      Fill(r, colours[1]);
      Fill({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, colours[2]);
      Text(r.x + 6, r.y + 3, button, colours[1]);
      buttons_.push_back(r);
      x += r.w + 4 + gap;
    }
  }

  int width_;
  int height_;
  int scale_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<uint32_t> frame_;
  std::vector<SDL_Rect> buttons_;
};

}  // namespace

std::unique_ptr<Display> MakeHeadlessDisplay() {
  return std::make_unique<HeadlessDisplay>();
}

std::unique_ptr<Display> MakeWindowDisplay(int width, int height, int scale, std::string* error) {
  // Has to come before SDL starts, which would otherwise catch SIGINT and SIGTERM and turn them
  // into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("no display to show the desktop on (") + SDL_GetError() +
             "); use --headless to run without one";
    return nullptr;
  }
  auto display = std::make_unique<WindowDisplay>(width, height, scale);
  // A failed Open destroys display on return, which also shuts video down again; *error already
  // holds SDL's message by then.
  if (!display->Open(error)) return nullptr;
  return display;
}

}  // namespace desktop
