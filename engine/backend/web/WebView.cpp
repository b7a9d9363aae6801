// The page's canvas: frames go in through putImageData, which measured faster than a WebGL
// texture upload of the same frame in Chromium without a GPU (see docs/web.md).

#include "WebView.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "engine/Canvas.h"
#include "engine/Log.h"

namespace engine {

namespace {

constexpr const char* kTag = "web";
constexpr const char* kCanvas = "#canvas";
// Beyond this the frame would not fit the heap of a phone's browser tab.
constexpr int kLargestSide = 8192;

// The image data is a view of the frame in the heap, made again when the heap has grown (the
// old buffer is then detached).
// clang-format off
EM_JS(void, qt_put_frame, (const void* pixels, int width, int height), {
  var canvas = Module["canvas"];
  var state = Module["qtFrame"] || (Module["qtFrame"] = {});
  if (!state.context || state.canvas !== canvas) {
    state.canvas = canvas;
    state.context = canvas.getContext("2d", {alpha : false});
    state.image = null;
  }
  if (!state.image || state.buffer !== HEAPU8.buffer || state.pixels !== pixels
      || state.image.width !== width || state.image.height !== height) {
    state.buffer = HEAPU8.buffer;
    state.pixels = pixels;
    state.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                                width, height);
  }
  state.context.putImageData(state.image, 0, 0);
});
// clang-format on

// What the page reads of each frame shown: the milliseconds spent handing it to the canvas.
// clang-format off
EM_JS(void, qt_presented, (double milliseconds), {
  var times = Module["qtPresentTimes"] || (Module["qtPresentTimes"] = []);
  times.push(milliseconds);
  if (times.length > 600) {
    times.shift();
  }
});
// clang-format on

}  // namespace

std::unique_ptr<WebView> WebView::open(const std::string& name) {
  int width = 0;
  int height = 0;
  if (emscripten_get_canvas_element_size(kCanvas, &width, &height) != EMSCRIPTEN_RESULT_SUCCESS ||
      width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) {
    log(LogLevel::Error, kTag, "the page has no usable canvas '%s' (%d x %d pixels)", kCanvas,
        width, height);
    return nullptr;
  }
  log(LogLevel::Info, kTag, "drawing into a canvas of %d x %d pixels", width, height);
  return std::unique_ptr<WebView>(new WebView(name, width, height));
}

WebView::WebView(const std::string& name, int width, int height)
    : View(name),
      width_(width),
      height_(height),
      rgba_(static_cast<size_t>(width) * static_cast<size_t>(height)) {}

Vec2 WebView::pageToFrame(double x, double y) const {
  double cssWidth = 0;
  double cssHeight = 0;
  if (emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight) !=
          EMSCRIPTEN_RESULT_SUCCESS ||
      cssWidth <= 0 || cssHeight <= 0) {
    cssWidth = width_;
    cssHeight = height_;
  }
  const double frameX = x * width_ / cssWidth;
  const double frameY = height_ - y * height_ / cssHeight;
  return Vec2(static_cast<float>(frameX), static_cast<float>(frameY));
}

void WebView::present(const Canvas& frame) {
  if (frame.width() != width_ || frame.height() != height_) {
    return;
  }
  // The canvas holds 0xAARRGGBB words; image data wants the bytes R, G, B, A, which on a
  // little-endian heap is the word 0xAABBGGRR. Every frame is opaque.
  const double start = emscripten_get_now();
  const uint32_t* source = frame.pixels();
  uint32_t* target = rgba_.data();
  const size_t count = rgba_.size();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = source[i];
    target[i] = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
  }
  qt_put_frame(target, width_, height_);
  qt_presented(emscripten_get_now() - start);
}

}  // namespace engine
