#include "desktop/window/window_view.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "desktop/screen/colour.h"
#include "desktop/screen/damage.h"
#include "desktop/screen/font.h"
#include "desktop/screen/letterbox.h"
#include "desktop/window/sdl_window.h"
#include "desktop/window/window_loss.h"
#include "platform/host/input_description.h"

namespace desktop {
namespace {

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

// The size of a window for the screen: the largest scale, up to the one asked for, at which it
// fits an area of the display; below scale 1, the screen shrunk to fit (scale 0).
struct WindowFit {
  int scale;
  int width;
  int height;
};

WindowFit FitWindow(const WindowRequest& request, int areaWidth, int areaHeight) {
  const int scale =
      FittingScale(request.width, request.height, request.scale, areaWidth, areaHeight);
  if (scale > 0) return {scale, request.width * scale, request.height * scale};
  const Letterbox shrunk = Letterbox::Fit(request.width, request.height, std::max(areaWidth, 1),
                                          std::max(areaHeight, 1));
  return {0, shrunk.picture.width, shrunk.picture.height};
}

std::string FitNote(const WindowRequest& request, const SDL_Rect& area, const WindowFit& fit) {
  if (fit.scale == request.scale) return "";
  return "--scale " + std::to_string(request.scale) + " does not fit the display's " +
         std::to_string(area.w) + " x " + std::to_string(area.h) + "; " +
         (fit.scale > 0 ? "using --scale " + std::to_string(fit.scale)
                        : "showing the screen shrunk to " + std::to_string(fit.width) + " x " +
                              std::to_string(fit.height));
}

// Once shown, the window manager may say how large its frame is: the window is made smaller
// when window and frame together would not fit.
void FitFramedWindow(SDL_Window* window, const WindowRequest& request, const SDL_Rect& area,
                     WindowFit* fit) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return;
  const WindowFit framed = FitWindow(request, area.w - left - right, area.h - top - bottom);
  if (framed.width == fit->width && framed.height == fit->height) return;
  SDL_SetWindowSize(window, framed.width, framed.height);
  *fit = framed;
}

class WindowView : public ScreenView {
 public:
  WindowView(std::unique_ptr<VideoSession> video, WindowHandle window,
             std::unique_ptr<Presenter> presenter, const WindowRequest& request)
      : video_(std::move(video)),
        window_(std::move(window)),
        presenter_(std::move(presenter)),
        wait_(window_.get()),
        width_(request.width),
        height_(request.height),
        damage_(request.width, request.height),
        iconPens_(request.iconPens),
        iconWidth_(request.iconWidth),
        iconHeight_(request.iconHeight) {}

  void Poll(std::vector<ViewEvent>* events, std::chrono::milliseconds timeout) override {
    if (X11WindowLost() || !presenter_) return ReportLost(events);
    const int wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0));
    if (!wait_.Wait(wait)) return;
    // Bounded, so that a flood of input cannot hold up the next refresh.
    SDL_Event event;
    for (int taken = 0; !X11WindowLost() && taken < kMaxEventsAtOnce && SDL_PollEvent(&event);
         ++taken) {
      Translate(event, events);
    }
    if (X11WindowLost()) ReportLost(events);
  }

  void Present(host::Machine& machine, const Overlay* overlay) override {
    if (X11WindowLost() || !presenter_) return;
    uint16_t palette[host::kPenCount];
    for (int pen = 0; pen < host::kPenCount; ++pen) palette[pen] = machine.header().pens[pen].rgb4;
    // Now and then the whole screen is compared, in case a writer forgot its marks.
    const bool sweep = ++refreshes_ % kSweepPeriod == 0;
    MakeColours(palette);
    if (!iconPens_.empty()) ShowIcon(palette);
    if (presenter_->Prepare()) damage_.Invalidate();
    canvas_ = presenter_->canvas();
    const ColourPicture picture{canvas_, colours_};
    changed_ =
        damage_.Take(machine.live(), palette, sweep ? nullptr : machine.changeMarks(), &picture);
    ShowOverlay(overlay);
    presenter_->Show(changed_);
  }

  int OverlayButtonAt(int x, int y) const override {
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (buttons_[i].Contains(x, y)) return static_cast<int>(i);
    }
    return -1;
  }

  bool NeedsEveryRefresh() const override { return false; }

  // In reverse: the presenter's renderer before the window, the window before video.
  void Close() override {
    presenter_.reset();
    window_.reset();
    video_.reset();
  }

 private:
  static constexpr int kMaxEventsAtOnce = 1000;
  static constexpr unsigned kSweepPeriod = 50;  // refreshes: a second

  // A lost window is closed as the window manager would close it.
  static void ReportLost(std::vector<ViewEvent>* events) {
    ViewEvent closed;
    closed.kind = ViewEvent::Kind::Close;
    events->push_back(closed);
  }

  void Translate(const SDL_Event& event, std::vector<ViewEvent>* events) {
    ViewEvent out;
    const Letterbox& layout = presenter_->layout();
    switch (event.type) {
      case SDL_QUIT:
        out.kind = ViewEvent::Kind::Close;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          presenter_->WindowChanged();
        }
        return;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT) {
          return;
        }
        out.kind = event.type == SDL_MOUSEBUTTONDOWN ? ViewEvent::Kind::MouseDown
                                                     : ViewEvent::Kind::MouseUp;
        out.button = event.button.button == SDL_BUTTON_LEFT ? 1 : 3;
        out.x = layout.ScreenX(event.button.x);
        out.y = layout.ScreenY(event.button.y);
        out.clicks = event.button.clicks;
        break;
      case SDL_MOUSEMOTION:
        out.kind = ViewEvent::Kind::MouseMove;
        out.x = layout.ScreenX(event.motion.x);
        out.y = layout.ScreenY(event.motion.y);
        break;
      case SDL_TEXTINPUT:
        out.kind = ViewEvent::Kind::Text;
        out.text = event.text.text;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (!InputKeyOf(event.key, &out.key)) return;
        out.kind = ViewEvent::Kind::Key;
        break;
      default:
        return;
    }
    events->push_back(out);
  }

  // The presenter's colour of each pen, made again only when the palette changed.
  void MakeColours(const uint16_t palette[host::kPenCount]) {
    if (coloured_ && std::memcmp(colouredPalette_, palette, sizeof(colouredPalette_)) == 0) return;
    coloured_ = true;
    std::memcpy(colouredPalette_, palette, sizeof(colouredPalette_));
    for (int pen = 0; pen < host::kPenCount; ++pen) {
      const Rgb rgb = RgbOfRgb4(palette[pen]);
      colours_[pen] = presenter_->Colour(rgb.red, rgb.green, rgb.blue);
    }
  }

  // The window's icon, once, in the screen's colours as they first are.
  void ShowIcon(const uint16_t palette[host::kPenCount]) {
    std::vector<uint32_t> argb(iconPens_.size());
    for (size_t i = 0; i < argb.size(); ++i) {
      const Rgb rgb = RgbOfRgb4(palette[iconPens_[i]]);
      argb[i] = iconPens_[i] == 0
                    ? 0
                    : 0xFF000000u | uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | rgb.blue;
    }
    SetWindowIcon(window_.get(), argb, iconWidth_, iconHeight_);
    iconPens_.clear();
  }

  // The pixels of r, as last taken, onto the canvas.
  void Convert(const Rect& r) {
    for (int y = r.y; y < r.y + r.height; ++y) {
      const uint8_t* pens = damage_.shown() + static_cast<size_t>(y) * width_;
      for (int x = r.x; x < r.x + r.width; ++x) canvas_.Put(x, y, colours_[pens[x]]);
    }
  }

  // The requester's box is drawn over the frame whenever it, or anything under it, changed;
  // where a box was and is no longer, the screen is converted again.
  void ShowOverlay(const Overlay* overlay) {
    const bool same = overlay != nullptr ? overlayShown_ && *overlay == overlay_ : !overlayShown_;
    if (!same && overlayShown_) {
      Convert(overlayBox_);
      changed_.push_back(overlayBox_);
    }
    overlayShown_ = overlay != nullptr;
    if (overlay == nullptr) {
      buttons_.clear();
      return;
    }
    const bool covered = std::any_of(changed_.begin(), changed_.end(), [&](const Rect& r) {
      return !Intersect(r, overlayBox_).Empty();
    });
    if (same && !covered) return;
    overlay_ = *overlay;
    overlayBox_ = DrawOverlay(overlay_);
    changed_.push_back(overlayBox_);
  }

  void Fill(const Rect& r, uint32_t colour) {
    const Rect area = Intersect(r, {0, 0, width_, height_});
    for (int y = area.y; y < area.y + area.height; ++y) {
      for (int x = area.x; x < area.x + area.width; ++x) canvas_.Put(x, y, colour);
    }
  }
  void Text(int x, int y, const std::string& text, uint32_t colour) {
    ForEachTextPixel(text, x, y, [&](int px, int py) {
      if (px >= 0 && py >= 0 && px < width_ && py < height_) {
        canvas_.Put(px, py, colour);
      }
    });
  }

  // The requester: a framed box in the middle of the screen, its text and its buttons. Returns
  // the part of the screen it covers.
  Rect DrawOverlay(const Overlay& overlay) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= overlay.text.size()) {
      const size_t end = overlay.text.find('\n', start);
      lines.push_back(overlay.text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    int textWidth = TextWidth(overlay.title);
    for (const std::string& line : lines) textWidth = std::max(textWidth, TextWidth(line));
    int buttonsWidth = 0;
    for (const std::string& button : overlay.buttons) buttonsWidth += TextWidth(button) + 16;
    const int w = std::max(textWidth, buttonsWidth) + 24;
    const int h = 11 + static_cast<int>(lines.size()) * 10 + 36;
    const Rect box{(width_ - w) / 2, (height_ - h) / 2, w, h};
    Fill(box, colours_[1]);
    Fill({box.x + 1, box.y + 1, w - 2, 10}, colours_[3]);
    Text(box.x + 4, box.y + 2, overlay.title, colours_[2]);
    // The body in the shine pen, as a window's contents: its shadow-pen text stands out on any
    // backdrop, the nearly black one included.
    Fill({box.x + 1, box.y + 12, w - 2, h - 13}, colours_[2]);
    for (size_t i = 0; i < lines.size(); ++i) {
      Text(box.x + 12, box.y + 20 + static_cast<int>(i) * 10, lines[i], colours_[1]);
    }
    // Buttons spread across the bottom, the first at the left, the last at the right.
    buttons_.clear();
    const int count = static_cast<int>(overlay.buttons.size());
    int x = box.x + 12;
    const int gap = count > 1 ? (w - 24 - buttonsWidth) / (count - 1) : 0;
    for (const std::string& button : overlay.buttons) {
      const Rect r{x, box.y + h - 20, TextWidth(button) + 12, 13};
      Fill(r, colours_[1]);
      Fill({r.x + 1, r.y + 1, r.width - 2, r.height - 2}, colours_[2]);
      Text(r.x + 6, r.y + 3, button, colours_[1]);
      buttons_.push_back(r);
      x += r.width + 4 + gap;
    }
    return Intersect(box, {0, 0, width_, height_});
  }

  // Destroyed in reverse: the presenter's renderer before the window, the window before video.
  std::unique_ptr<VideoSession> video_;
  WindowHandle window_;
  std::unique_ptr<Presenter> presenter_;
  InputWait wait_;
  int width_;
  int height_;
  ScreenDamage damage_;
  unsigned refreshes_ = 0;
  std::vector<Rect> changed_;  // this refresh's rectangles, the overlay's included
  Canvas canvas_;              // the presenter's, for the refresh that runs
  uint32_t colours_[host::kPenCount] = {};
  bool coloured_ = false;  // colours_ made, from colouredPalette_
  uint16_t colouredPalette_[host::kPenCount] = {};
  bool overlayShown_ = false;
  Overlay overlay_;  // as last drawn
  Rect overlayBox_;
  std::vector<Rect> buttons_;
  std::vector<uint8_t> iconPens_;  // the icon still to set; empty once set
  int iconWidth_;
  int iconHeight_;
};

}  // namespace

OpenedWindow MakeWindowView(const WindowRequest& request) {
  OpenedWindow opened;
  std::string reason;
  std::unique_ptr<VideoSession> video = VideoSession::Start(&reason);
  if (!video) {
    opened.noDisplay = true;
    opened.message =
        "no display to show the desktop on (" + reason + "); use --headless to run without one";
    return opened;
  }
  SDL_Rect area{0, 0, request.width * request.scale, request.height * request.scale};
  SDL_GetDisplayUsableBounds(0, &area);
  WindowFit fit = FitWindow(request, area.w, area.h);
  // Placed where the window manager chooses (PlaceFreely), not at a position of its own.
  WindowHandle window(SDL_CreateWindow(request.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                       SDL_WINDOWPOS_UNDEFINED, fit.width, fit.height,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN));
  std::unique_ptr<Presenter> presenter;
  if (window) {
    presenter = MakePresenter(&window, request.width, request.height, &reason);
  } else {
    reason = std::string("cannot open the desktop window: ") + SDL_GetError();
  }
  if (!presenter) {
    opened.message = reason;
    return opened;
  }
  GuardX11Window(window.get());
  PlaceFreely(window.get());
  SDL_ShowWindow(window.get());
  FitFramedWindow(window.get(), request, area, &fit);
  opened.message = FitNote(request, area, fit);
  opened.view = std::make_unique<WindowView>(std::move(video), std::move(window),
                                             std::move(presenter), request);
  return opened;
}

}  // namespace desktop
