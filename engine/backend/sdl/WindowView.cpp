// The desktop window: the canvas goes to the screen through one streaming texture.

#include "WindowView.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/Canvas.h"
#include "engine/Log.h"
#include "engine/Storage.h"

namespace engine {

namespace {

constexpr const char* kTag = "desktop";
constexpr int kPageWidth = 640;
constexpr int kPageHeight = 1136;
// Room left for the window's title bar and borders, which are not known before it exists.
constexpr int kDecorationAllowance = 48;
// Smaller than this, nothing on the board can be told apart.
constexpr int kMinimumSide = 120;
constexpr int kLargestSide = 16384;
// The store keys of the remembered window.
constexpr const char* kWidthKey = "WINDOW_WIDTH";
constexpr const char* kHeightKey = "WINDOW_HEIGHT";
constexpr const char* kFullScreenKey = "WINDOW_FULL_SCREEN";

struct WindowSize {
  int width;
  int height;
  bool fullScreen = false;
};

// The remembered window, when the store holds one that makes sense; a value out of range (a
// damaged or hand-edited store) is said once and the default window opens instead.
std::optional<WindowSize> rememberedSize() {
  const KeyValueStore& store = KeyValueStore::shared();
  const int width = store.getInteger(kWidthKey);
  const int height = store.getInteger(kHeightKey);
  const int fullScreen = store.getInteger(kFullScreenKey);
  if (width == 0 && height == 0 && fullScreen == 0) {
    return std::nullopt;  // never remembered
  }
  if (width < kMinimumSide || width > kLargestSide || height < kMinimumSide ||
      height > kLargestSide || (fullScreen != 0 && fullScreen != 1)) {
    log(LogLevel::Error, kTag,
        "the remembered window (%s %d, %s %d, %s %d) is out of range; opening the default one",
        kWidthKey, width, kHeightKey, height, kFullScreenKey, fullScreen);
    return std::nullopt;
  }
  WindowSize size{width, height, fullScreen == 1};
  // A window remembered from a larger display is brought within this one.
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    size.width = std::max(std::min(size.width, usable.w), 1);
    size.height = std::max(std::min(size.height, usable.h - kDecorationAllowance), 1);
  }
  return size;
}

WindowSize chooseSize(const DesktopOptions& options) {
  if (options.width > 0 && options.height > 0) {
    return {options.width, options.height};
  }
  if (options.width > 0) {
    return {options.width, std::max(1, options.width * kPageHeight / kPageWidth)};
  }
  if (options.height > 0) {
    return {std::max(1, options.height * kPageWidth / kPageHeight), options.height};
  }
  if (options.rememberWindow) {
    if (const std::optional<WindowSize> remembered = rememberedSize()) {
      return *remembered;
    }
  }
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    return {kPageWidth, kPageHeight};
  }
  const double scale =
      std::min(static_cast<double>(usable.w) / kPageWidth,
               static_cast<double>(std::max(usable.h - kDecorationAllowance, 1)) / kPageHeight);
  return {std::max(1, static_cast<int>(std::floor(kPageWidth * scale))),
          std::max(1, static_cast<int>(std::floor(kPageHeight * scale)))};
}

}  // namespace

std::unique_ptr<WindowView> WindowView::open(const std::string& name,
                                             const DesktopOptions& options) {
  const WindowSize size = chooseSize(options);
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
  if (size.fullScreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  SDL_Window* window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
  if (window == nullptr) {
    log(LogLevel::Error, kTag, "cannot open a %d x %d window: %s", size.width, size.height,
        SDL_GetError());
    return nullptr;
  }
  // Never above the size asked for, which may be smaller on purpose.
  SDL_SetWindowMinimumSize(window, std::min(kMinimumSide, size.width),
                           std::min(kMinimumSide, size.height));
  // Vsync keeps a presented frame from tearing; the frame loop paces itself on the clock,
  // whether or not a present waits.
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer == nullptr) {
    log(LogLevel::Error, kTag, "cannot draw into the window: %s", SDL_GetError());
    SDL_DestroyWindow(window);
    return nullptr;
  }
  std::unique_ptr<WindowView> view(new WindowView(name, window, renderer));
  view->remember_ = options.rememberWindow;
  view->windowedWidth_ = size.width;
  view->windowedHeight_ = size.height;

  const bool sizeGiven = options.width > 0 || options.height > 0;
  // A size asked for in pixels: on a high-density display the window has more pixels than
  // coordinates, so it is made smaller in coordinates.
  if (sizeGiven && (view->pixelWidth_ != size.width || view->pixelHeight_ != size.height)) {
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    const int width = std::max(1, size.width * windowWidth / std::max(view->pixelWidth_, 1));
    const int height = std::max(1, size.height * windowHeight / std::max(view->pixelHeight_, 1));
    SDL_SetWindowSize(window, width, height);
    view->windowedWidth_ = width;
    view->windowedHeight_ = height;
    view->readOutputSize();
  }
  // The game's screen is measured once, here: a size asked for is the frame's; otherwise the
  // page's proportions in the window as it opened.
  if (sizeGiven) {
    view->frameWidth_ = view->pixelWidth_;
    view->frameHeight_ = view->pixelHeight_;
  } else {
    const PixelSize frame =
        pageFrameSize(kPageWidth, kPageHeight, view->pixelWidth_, view->pixelHeight_);
    view->frameWidth_ = frame.width;
    view->frameHeight_ = frame.height;
  }
  view->viewport_ =
      letterbox(view->frameWidth_, view->frameHeight_, view->pixelWidth_, view->pixelHeight_);
  if (!view->makeTexture(view->frameWidth_, view->frameHeight_)) {
    log(LogLevel::Error, kTag, "cannot make the window's frame texture: %s", SDL_GetError());
    return nullptr;
  }
  return view;
}

WindowView::WindowView(const std::string& name, SDL_Window* window, SDL_Renderer* renderer)
    : View(name), window_(window), renderer_(renderer) {
  readOutputSize();
}

WindowView::~WindowView() {
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
  }
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

void WindowView::readOutputSize() {
  if (SDL_GetRendererOutputSize(renderer_, &pixelWidth_, &pixelHeight_) != 0) {
    SDL_GetWindowSize(window_, &pixelWidth_, &pixelHeight_);
  }
}

bool WindowView::makeTexture(int width, int height) {
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
  }
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               width, height);
  if (texture_ != nullptr) {
    // Set on the texture, not through SDL's hint: the audio thread is already reading SDL's
    // hints, and setting one races with it.
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  }
  textureWidth_ = texture_ != nullptr ? width : 0;
  textureHeight_ = texture_ != nullptr ? height : 0;
  return texture_ != nullptr;
}

Size WindowView::getFrameSize() const {
  return Size(static_cast<float>(frameWidth_), static_cast<float>(frameHeight_));
}

void WindowView::present(const Canvas& frame) {
  if (frame.width() <= 0 || frame.height() <= 0) {
    return;
  }
  if ((frame.width() != textureWidth_ || frame.height() != textureHeight_) &&
      !makeTexture(frame.width(), frame.height())) {
    if (!reportedPresentFailure_) {
      reportedPresentFailure_ = true;
      log(LogLevel::Error, kTag, "cannot make a %d x %d frame texture: %s", frame.width(),
          frame.height(), SDL_GetError());
    }
    return;
  }
  if (SDL_UpdateTexture(texture_, nullptr, frame.pixels(), frame.width() * 4) != 0) {
    if (!reportedPresentFailure_) {
      reportedPresentFailure_ = true;
      log(LogLevel::Error, kTag, "cannot show the frame: %s", SDL_GetError());
    }
    return;
  }
  hasFrame_ = true;
  show();
}

bool WindowView::show() {
  const Viewport fitted = letterbox(textureWidth_, textureHeight_, pixelWidth_, pixelHeight_);
  const SDL_Rect target{fitted.x, fitted.y, fitted.width, fitted.height};
  // Pixel for pixel when the window is the frame's size; smoothed when scaled.
  const bool exact = fitted.width == textureWidth_ && fitted.height == textureHeight_;
  SDL_SetTextureScaleMode(texture_, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  if (SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) != 0 || SDL_RenderClear(renderer_) != 0 ||
      SDL_RenderCopy(renderer_, texture_, nullptr, &target) != 0) {
    if (!reportedPresentFailure_) {
      reportedPresentFailure_ = true;
      log(LogLevel::Error, kTag, "cannot show the frame: %s", SDL_GetError());
    }
    return false;
  }
  SDL_RenderPresent(renderer_);
  return true;
}

void WindowView::outputResized() {
  readOutputSize();
  viewport_ = letterbox(frameWidth_, frameHeight_, pixelWidth_, pixelHeight_);
  const Uint32 flags = SDL_GetWindowFlags(window_);
  if ((flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0) {
    SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
  }
  if (hasFrame_ && texture_ != nullptr) {
    show();
  }
}

bool WindowView::isFullScreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void WindowView::toggleFullScreen() {
  const bool leaving = isFullScreen();
  if (SDL_SetWindowFullscreen(window_, leaving ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    log(LogLevel::Error, kTag, "cannot %s full screen: %s", leaving ? "leave" : "go to",
        SDL_GetError());
    return;
  }
  // Not every video driver gives the window back its size of before.
  if (leaving && windowedWidth_ > 0 && windowedHeight_ > 0) {
    SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
  }
  outputResized();
}

void WindowView::rememberSettings() const {
  if (!remember_) {
    return;
  }
  KeyValueStore& store = KeyValueStore::shared();
  store.setInteger(kWidthKey, std::clamp(windowedWidth_, kMinimumSide, kLargestSide));
  store.setInteger(kHeightKey, std::clamp(windowedHeight_, kMinimumSide, kLargestSide));
  store.setInteger(kFullScreenKey, isFullScreen() ? 1 : 0);
}

uint32_t WindowView::windowId() const { return SDL_GetWindowID(window_); }

Vec2 WindowView::windowToFrame(float x, float y) const {
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  const float scaleX = windowWidth > 0 ? static_cast<float>(pixelWidth_) / windowWidth : 1.0f;
  const float scaleY = windowHeight > 0 ? static_cast<float>(pixelHeight_) / windowHeight : 1.0f;
  // The centre of the pointed-at coordinate, in the window's pixels.
  return outputToFrame(viewport_, frameWidth_, frameHeight_, (x + 0.5f) * scaleX,
                       (y + 0.5f) * scaleY);
}

Vec2 WindowView::normalisedToFrame(float x, float y) const {
  return outputToFrame(viewport_, frameWidth_, frameHeight_, x * static_cast<float>(pixelWidth_),
                       y * static_cast<float>(pixelHeight_));
}

#if defined(__linux__) && !defined(__ANDROID__)
namespace {
std::string environment(const char* name) {
  const char* value = SDL_getenv(name);
  return value != nullptr ? value : "";
}

// Picks the video driver that the environment points at, so that SDL does not probe the other
// one (whose library prints its own complaints), and names the display when it cannot be used.
// Returns what is wrong, or nothing.
std::string chooseDisplay(std::string& named) {
  if (!environment("SDL_VIDEODRIVER").empty()) {
    return {};  // asked for by name: SDL says what it thinks of it
  }
  const std::string x11 = environment("DISPLAY");
  const std::string wayland = environment("WAYLAND_DISPLAY");
  if (x11.empty() && wayland.empty()) {
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  if (!x11.empty() && wayland.empty()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    named = "the X display '" + x11 + "'";
    return {};
  }
  if (x11.empty()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    named = "the Wayland display '" + wayland + "'";
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (wayland.front() != '/' && runtime.empty()) {
      return named + " needs XDG_RUNTIME_DIR, which is not set";
    }
    const std::string socket = wayland.front() == '/' ? wayland : runtime + "/" + wayland;
    if (access(socket.c_str(), F_OK) != 0) {
      return "nothing serves " + named + " (no " + socket + ")";
    }
  }
  return {};
}
}  // namespace
#endif

bool installWindowViewFactory(const DesktopOptions& options) {
  std::string named = "a display";
#if defined(__linux__) && !defined(__ANDROID__)
  // Said plainly, before the display libraries print their own complaints.
  if (const std::string problem = chooseDisplay(named); !problem.empty()) {
    log(LogLevel::Error, kTag, "no display: %s", problem.c_str());
    return false;
  }
#endif
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log(LogLevel::Error, kTag, "no display: cannot open %s (%s)", named.c_str(), SDL_GetError());
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing; a window there would leave
  // the player looking at nothing. They are used only when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool invisible =
      driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 ||
                            SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "evdev") == 0);
  if (invisible && (asked == nullptr || SDL_strcasecmp(asked, driver) != 0)) {
    log(LogLevel::Error, kTag,
        "no display: SDL found only its '%s' video driver, which shows nothing (is DISPLAY or "
        "WAYLAND_DISPLAY set?)",
        driver);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  View::setFactory([options](const std::string& name) -> std::unique_ptr<View> {
    return WindowView::open(name, options);
  });
  return true;
}

}  // namespace engine
