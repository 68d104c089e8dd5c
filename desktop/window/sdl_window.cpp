#include "desktop/window/sdl_window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace desktop {
namespace {

// Drivers that open no window anyone can see.
bool ShowsNothing(const char* driver) {
  return strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0 ||
         strcasecmp(driver, "evdev") == 0;
}

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// Whether a driver has anything to reach; trying wayland without a compositor makes its library
// complain on standard error, and x11 without DISPLAY can only fail.
bool Reachable(const char* driver) {
  if (strcasecmp(driver, "x11") == 0) return Set("DISPLAY");
  if (strcasecmp(driver, "wayland") == 0) return Set("WAYLAND_DISPLAY");
  return !ShowsNothing(driver);
}

std::string NoDisplayReason() {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) return "DISPLAY is not set";
  if (Set("DISPLAY"))
    return std::string("cannot reach the X display '") + std::getenv("DISPLAY") + "'";
  return std::string("cannot reach the Wayland display '") + std::getenv("WAYLAND_DISPLAY") + "'";
}

// The name of the OpenGL implementation behind the current context, or "".
std::string GlRendererName() {
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

// Whether an accelerated renderer draws on a GPU: SDL calls an OpenGL renderer accelerated also
// when a software rasteriser stands behind it.
bool OnGpu(const SDL_RendererInfo& info) {
  if (std::strncmp(info.name, "opengl", 6) != 0) return true;
  const std::string gl = GlRendererName();
  for (const char* software : {"llvmpipe", "softpipe", "software", "swrast", "SWR"}) {
    if (strcasestr(gl.c_str(), software) != nullptr) return false;
  }
  return true;
}

struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const {
    if (!X11WindowLost()) SDL_DestroyRenderer(renderer);
  }
};
struct TextureDeleter {
  void operator()(SDL_Texture* texture) const {
    if (!X11WindowLost()) SDL_DestroyTexture(texture);
  }
};
using RendererHandle = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TextureHandle = std::unique_ptr<SDL_Texture, TextureDeleter>;

// The canvas is a frame of the presenter's own; its changed rectangles go into a streaming
// texture, and the renderer scales that into the window.
class TexturePresenter : public Presenter {
 public:
  TexturePresenter(RendererHandle renderer, TextureHandle texture, int width, int height)
      : renderer_(std::move(renderer)),
        texture_(std::move(texture)),
        width_(width),
        height_(height),
        frame_(static_cast<size_t>(width) * height) {}

  uint32_t Colour(uint8_t red, uint8_t green, uint8_t blue) const override {
    return 0xFF000000u | uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
  }

  // The texture keeps its picture when the window changes: only the first time is all of it
  // drawn.
  bool Prepare() override {
    if (!relayout_) return false;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    layout_ = Letterbox::Fit(width_, height_, w, h);
    relayout_ = false;
    present_ = true;
    const bool first = !drawn_;
    drawn_ = true;
    return first;
  }

  Canvas canvas() override { return {frame_.data(), width_}; }

  void Show(const std::vector<Rect>& changed) override {
    if (changed.empty() && !present_) return;
    present_ = false;
    for (const Rect& r : changed) {
      const SDL_Rect area{r.x, r.y, r.width, r.height};
      SDL_UpdateTexture(texture_.get(), &area,
                        frame_.data() + static_cast<size_t>(r.y) * width_ + r.x, width_ * 4);
    }
    const SDL_Rect picture{layout_.picture.x, layout_.picture.y, layout_.picture.width,
                           layout_.picture.height};
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &picture);
    SDL_RenderPresent(renderer_.get());
  }

  void WindowChanged() override { relayout_ = true; }
  const Letterbox& layout() const override { return layout_; }
  std::string name() const override {
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer_.get(), &info);
    return info.name;
  }

 private:
  RendererHandle renderer_;
  TextureHandle texture_;
  int width_;
  int height_;
  std::vector<uint32_t> frame_;
  bool relayout_ = true;
  bool drawn_ = false;    // whether the texture holds a picture
  bool present_ = false;  // whether the window needs presenting though nothing changed
  Letterbox layout_;
};

// Shows the screen in the window's own surface (the display's image), sending only the changed
// rectangles of it. At a whole scale the canvas is that surface itself; shrunk, a frame of the
// presenter's own from which each changed rectangle is painted.
class SurfacePresenter : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, Uint32 format, int width, int height)
      : window_(window), format_(SDL_AllocFormat(format)), width_(width), height_(height) {}

  uint32_t Colour(uint8_t red, uint8_t green, uint8_t blue) const override {
    return SDL_MapRGB(format_.get(), red, green, blue);
  }

  // After a resize the window has a new surface, blank.
  bool Prepare() override {
    if (!repaint_) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    surface_ = surface != nullptr && surface->format->format == format_->format ? surface : nullptr;
    if (surface_ == nullptr) {
      direct_ = false;
      return false;  // nothing to draw on; looked for again at the next refresh
    }
    layout_ = Letterbox::Fit(width_, height_, surface->w, surface->h);
    scale_ = layout_.picture.width % width_ == 0 ? layout_.picture.width / width_ : 0;
    direct_ = scale_ >= 1;
    if (!direct_) {
      frame_.resize(static_cast<size_t>(width_) * height_);
      columns_.resize(surface->w);
      for (int x = 0; x < surface->w; ++x) columns_[x] = layout_.ScreenX(x);
    }
    SDL_FillRect(surface_, nullptr, Colour(0, 0, 0));
    repaint_ = false;
    sendWhole_ = true;
    return true;
  }

  Canvas canvas() override {
    if (!direct_) {
      frame_.resize(static_cast<size_t>(width_) * height_);
      return {frame_.data(), width_};
    }
    const ptrdiff_t pitch = surface_->pitch / 4;
    return {
        static_cast<uint32_t*>(surface_->pixels) + layout_.picture.y * pitch + layout_.picture.x,
        pitch, scale_};
  }

  void Show(const std::vector<Rect>& changed) override {
    if (surface_ == nullptr) return;
    sent_.clear();
    for (const Rect& r : changed) {
      const Rect area = direct_ ? layout_.WindowRect(r) : Paint(r);
      if (!area.Empty()) sent_.push_back({area.x, area.y, area.width, area.height});
    }
    if (sendWhole_) {
      SDL_UpdateWindowSurface(window_);
      sendWhole_ = false;
    } else if (!sent_.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size()));
    }
  }

  void WindowChanged() override { repaint_ = true; }
  const Letterbox& layout() const override { return layout_; }
  std::string name() const override { return "window surface"; }

 private:
  // The window pixels that show r, from the frame, when the picture is shrunk.
  Rect Paint(const Rect& r) {
    const Rect area = layout_.WindowRect(r);
    auto* base = static_cast<uint8_t*>(surface_->pixels);
    for (int y = area.y; y < area.y + area.height; ++y) {
      auto* out = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * surface_->pitch);
      const uint32_t* in = frame_.data() + static_cast<size_t>(layout_.ScreenY(y)) * width_;
      for (int x = area.x; x < area.x + area.width; ++x) out[x] = in[columns_[x]];
    }
    return area;
  }

  struct FormatDeleter {
    void operator()(SDL_PixelFormat* format) const { SDL_FreeFormat(format); }
  };

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the window's, valid until it is resized
  std::unique_ptr<SDL_PixelFormat, FormatDeleter> format_;
  int width_;
  int height_;
  bool repaint_ = true;
  bool sendWhole_ = false;  // the surface is new: all of it goes to the display
  bool direct_ = false;     // the canvas is the surface (a whole scale)
  Letterbox layout_;
  int scale_ = 0;                // window pixels a screen pixel across; 0 when shrunk
  std::vector<uint32_t> frame_;  // the canvas when the picture is shrunk
  std::vector<int> columns_;     // the screen column of each window column
  std::vector<SDL_Rect> sent_;
};

std::unique_ptr<Presenter> MakeTexturePresenter(SDL_Window* window, Uint32 flags, int width,
                                                int height) {
  RendererHandle renderer(SDL_CreateRenderer(window, -1, flags));
  SDL_RendererInfo info;
  if (!renderer || SDL_GetRendererInfo(renderer.get(), &info) != 0) return nullptr;
  if (flags & SDL_RENDERER_ACCELERATED) {
    // An OpenGL renderer that SDL_RENDER_DRIVER asks for is taken even on a software rasteriser.
    if (!(info.flags & SDL_RENDERER_ACCELERATED)) return nullptr;
    if (!Set("SDL_RENDER_DRIVER") && !OnGpu(info)) return nullptr;
  }
  TextureHandle texture(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, width, height));
  if (!texture) return nullptr;
  return std::make_unique<TexturePresenter>(std::move(renderer), std::move(texture), width, height);
}

// A window like the one given, without what a renderer may have made of it.
WindowHandle RemakeWindow(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  const Uint32 flags = SDL_GetWindowFlags(window) & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  return WindowHandle(SDL_CreateWindow(SDL_GetWindowTitle(window), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, w, h, flags));
}

}  // namespace

InputWait::InputWait(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    display_ = info.info.x11.display;
  }
}

bool InputWait::Wait(int timeoutMs) {
  if (display_ == nullptr) return SDL_WaitEventTimeout(nullptr, timeoutMs) != 0;
  Display* display = static_cast<Display*>(display_);
  // Events may wait already: in SDL's queue, or read into Xlib's while a frame was sent.
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || XEventsQueued(display, QueuedAlready) > 0) {
    return true;
  }
  XFlush(display);
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  return poll(&connection, 1, timeoutMs) != 0;  // readable, closed, or a signal: SDL looks
}

std::unique_ptr<VideoSession> VideoSession::Start(std::string* reason) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  bool started = false;
  if (Set("SDL_VIDEODRIVER")) {
    started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  } else {
    for (int i = 0; i < SDL_GetNumVideoDrivers() && !started; ++i) {
      const char* driver = SDL_GetVideoDriver(i);
      if (!Reachable(driver)) continue;
      SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
      started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
  }
  if (!started) {
    *reason = NoDisplayReason();
    return nullptr;
  }
  std::unique_ptr<VideoSession> session(new VideoSession());  // quits the video from here on
  if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
    *reason = std::string("SDL_VIDEODRIVER=") + SDL_GetCurrentVideoDriver() + " shows nothing";
    return nullptr;
  }
  return session;
}

VideoSession::~VideoSession() {
  if (!X11WindowLost()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<Presenter> MakePresenter(WindowHandle* window, int width, int height,
                                         std::string* error) {
  // Nearest-pixel scaling keeps every screen pixel a square of one colour.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (std::unique_ptr<Presenter> accelerated =
          MakeTexturePresenter(window->get(), SDL_RENDERER_ACCELERATED, width, height)) {
    return accelerated;
  }
  // The window surface is the display's own image (an X11 shared-memory one), not a texture
  // that another renderer would upload and draw again on every update.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  *window = RemakeWindow(window->get());
  SDL_Surface* surface = *window ? SDL_GetWindowSurface(window->get()) : nullptr;
  if (surface != nullptr && surface->format->BytesPerPixel == 4) {
    return std::make_unique<SurfacePresenter>(window->get(), surface->format->format, width,
                                              height);
  }
  // A display of fewer bits a pixel: SDL's software renderer converts for it.
  if (*window) {
    if (std::unique_ptr<Presenter> software =
            MakeTexturePresenter(window->get(), SDL_RENDERER_SOFTWARE, width, height)) {
      return software;
    }
  }
  *error = std::string("cannot draw in the desktop window: ") + SDL_GetError();
  return nullptr;
}

}  // namespace desktop
