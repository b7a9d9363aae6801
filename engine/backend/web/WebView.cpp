// The page's canvas: frames go in through putImageData, which measured faster than a WebGL
// texture upload of the same frame in Chromium without a GPU (see docs/web.md). Only the rows
// that differ from the frame shown before are handed over.

#include "WebView.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <wasm_simd128.h>

#include <algorithm>

#include "engine/Canvas.h"
#include "engine/Log.h"

namespace engine {

namespace {

constexpr const char* kTag = "web";
constexpr const char* kCanvas = "#canvas";
// Beyond this the frame would not fit the heap of a phone's browser tab.
constexpr int kLargestSide = 8192;

// The image data is a view of the frame in the heap, made again when the heap has grown (the
// old buffer is then detached). Rows `first` to `last` changed; a new context gets them all.
// clang-format off
EM_JS(void, qt_put_frame, (const void* pixels, int width, int height, int first, int last), {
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
    first = 0;
    last = height - 1;
  }
  state.context.putImageData(state.image, 0, 0, 0, first, width, last - first + 1);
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
  const double start = emscripten_get_now();
  const int changed = swapChangedRows(frame.pixels());
  if (changed > 0) {
    qt_put_frame(rgba_.data(), width_, height_, firstChanged_, lastChanged_);
    shown_ = true;
  }
  qt_presented(emscripten_get_now() - start);
}

// The canvas holds 0xAARRGGBB words; image data wants the bytes R, G, B, A, which on a
// little-endian heap is the word 0xAABBGGRR. Every frame is opaque. The previous frame's image
// data is compared on the way, four pixels at a time, to find the rows that changed.
int WebView::swapChangedRows(const uint32_t* source) {
  const v128_t opaque = wasm_u32x4_splat(0xFF000000u);
  firstChanged_ = height_;
  lastChanged_ = -1;
  const int vectorWidth = width_ & ~3;
  for (int y = 0; y < height_; ++y) {
    const uint32_t* from = source + static_cast<size_t>(y) * width_;
    uint32_t* to = rgba_.data() + static_cast<size_t>(y) * width_;
    v128_t differs = wasm_i32x4_splat(0);
    for (int x = 0; x < vectorWidth; x += 4) {
      const v128_t p = wasm_v128_load(from + x);
      const v128_t q = wasm_v128_or(
          wasm_i8x16_shuffle(p, p, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15), opaque);
      differs = wasm_v128_or(differs, wasm_v128_xor(q, wasm_v128_load(to + x)));
      wasm_v128_store(to + x, q);
    }
    bool rowChanged = wasm_v128_any_true(differs);
    for (int x = vectorWidth; x < width_; ++x) {
      const uint32_t p = from[x];
      const uint32_t q =
          0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
      rowChanged = rowChanged || q != to[x];
      to[x] = q;
    }
    if (rowChanged) {
      firstChanged_ = std::min(firstChanged_, y);
      lastChanged_ = y;
    }
  }
  if (!shown_) {
    // Nothing is on the canvas yet: all of it goes in.
    firstChanged_ = 0;
    lastChanged_ = height_ - 1;
  }
  return lastChanged_ < 0 ? 0 : lastChanged_ - firstChanged_ + 1;
}

}  // namespace engine
