#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/View.h"

namespace engine {

// The page's canvas: its size in device pixels is the frame size, and every finished frame is
// put into it as image data, the rows that changed since the frame before.
class WebView final : public View {
 public:
  // Null, after a log line, when the page has no usable canvas.
  static std::unique_ptr<WebView> open(const std::string& name);

  Size getFrameSize() const override {
    return Size(static_cast<float>(width_), static_cast<float>(height_));
  }
  void present(const Canvas& frame) override;

  int width() const { return width_; }
  int height() const { return height_; }
  // A point in the canvas's CSS pixels, origin top-left, in frame pixels, origin bottom-left.
  Vec2 pageToFrame(double x, double y) const;

 private:
  WebView(const std::string& name, int width, int height);
  // Puts the frame into `rgba_` in the canvas's byte order; the rows that changed are
  // [firstChanged_, lastChanged_]. Returns how many rows that span is.
  int swapChangedRows(const uint32_t* source);

  int width_;
  int height_;
  // The frame as the canvas shows it, in its byte order.
  std::vector<uint32_t> rgba_;
  bool shown_ = false;  // a frame is on the canvas
  int firstChanged_ = 0;
  int lastChanged_ = -1;
};

}  // namespace engine
