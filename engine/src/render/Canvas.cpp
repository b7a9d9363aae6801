#include "engine/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Raster.h"
#include "RasterWorkers.h"
#include "ResampledImages.h"
#include "engine/Texture.h"

namespace engine {

namespace {

using pixels::kOpaqueAlpha;
using raster::Mode;

bool finite(double v) { return std::isfinite(v); }

uint32_t scaledBy(uint8_t channel, uint8_t opacity) {
  return (uint32_t{channel} * opacity + 127u) / 255u;
}

raster::Modulation modulationFor(Color3B tint, uint8_t opacity) {
  return raster::Modulation(scaledBy(tint.r, opacity), scaledBy(tint.g, opacity),
                            scaledBy(tint.b, opacity), opacity);
}

// The same factors, one byte each.
uint32_t packedModulation(Color3B tint, uint8_t opacity) {
  return (scaledBy(tint.r, opacity) << 24) | (scaledBy(tint.g, opacity) << 16) |
         (scaledBy(tint.b, opacity) << 8) | opacity;
}

// A canvas this small is drawn on the caller's thread: handing it out would cost more than it
// saves.
constexpr size_t kSmallestBanded = 256 * 256;
constexpr int kFewestBandRows = 32;
// More bands than threads, so that a thread whose band is busy (the board) is not waited for.
constexpr int kBandsPerThread = 4;

// The budget of a canvas's resampled images: twice its own pixels, and never less than a
// design-sized screen's worth four times over.
size_t defaultResampledBudget(int width, int height) {
  constexpr size_t kLeast = size_t{640} * 1136 * 4 * sizeof(uint32_t);
  return std::max(kLeast, size_t{2} * static_cast<size_t>(width) * static_cast<size_t>(height) *
                              sizeof(uint32_t));
}

// How a recorded quad is drawn: texel for texel, filtered (any mapping, or on a grid), or
// copied from its resampled image.
enum class Kind { Aligned, Filtered, Gridded, Resampled };

struct Quad {
  Texture* texture;  // retained until drawn
  Kind kind;
  Mode mode;
  raster::Region region;
  raster::Mapping mapping;
  raster::Modulation modulation;
  raster::Grid grid;
  const raster::ResampledImage* resampled;  // kept while its frame is drawn
  int rowBegin;
  int rowEnd;
};

}  // namespace

struct Canvas::Recorded {
  explicit Recorded(size_t budget) : resampled(budget) {}

  raster::ResampledImages resampled;
  bool clear = false;
  bool clearHidden = false;  // the first quad copies over every pixel
  uint32_t clearValue = 0;
  std::vector<Quad> quads;
  int rowsPerBand = 0;

  void drop() {
    for (Quad& quad : quads) {
      quad.texture->release();
    }
    quads.clear();  // keeps its room: a steady frame allocates nothing
  }
};

namespace {

void fillRows(uint32_t* p, size_t count, uint32_t value) {
  // Four pixels per store: this runs once a frame over the whole screen.
  const pixels::U32x4 four = pixels::splat(value);
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    pixels::store(p + i, four);
  }
  for (; i < count; ++i) {
    p[i] = value;
  }
}

}  // namespace

// Draws the rows of one band: the clear, then every quad over them in the order recorded.
void Canvas::drawBand(const void* context, int band) {
  const Canvas& canvas = *static_cast<const Canvas*>(context);
  const Recorded& recorded = *canvas.recorded_;
  const int first = band * recorded.rowsPerBand;
  const int last = std::min(first + recorded.rowsPerBand, canvas.height_);
  if (first >= last) {
    return;
  }
  uint32_t* pixels = canvas.pixels_.data();
  const int width = canvas.width_;
  if (recorded.clear && !recorded.clearHidden) {
    fillRows(pixels + static_cast<size_t>(first) * width, static_cast<size_t>(last - first) * width,
             recorded.clearValue);
  }
  for (const Quad& quad : recorded.quads) {
    const raster::Target target{pixels, width, std::max(quad.rowBegin, first),
                                std::min(quad.rowEnd, last)};
    if (target.rowBegin >= target.rowEnd) {
      continue;
    }
    if (quad.kind == Kind::Resampled) {
      const raster::Source texels{quad.resampled->pixels, quad.resampled->width,
                                  quad.resampled->rows};
      raster::drawAligned(quad.mode, target, texels, quad.region, quad.mapping, quad.modulation);
      continue;
    }
    const Image& image = quad.texture->getImage();
    const std::vector<TexelSpan>& spans = quad.texture->getRowSpans();
    const raster::Source texels{image.pixels.data(), image.width,
                                spans.empty() ? nullptr : spans.data()};
    switch (quad.kind) {
      case Kind::Aligned:
        raster::drawAligned(quad.mode, target, texels, quad.region, quad.mapping, quad.modulation);
        break;
      case Kind::Filtered:
        raster::drawFiltered(quad.mode, target, texels, quad.region, quad.mapping, quad.modulation);
        break;
      case Kind::Gridded:
        raster::drawGridFiltered(quad.mode, target, texels, quad.region, quad.grid,
                                 quad.modulation);
        break;
      case Kind::Resampled:
        break;
    }
  }
}

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      recorded_(new Recorded(defaultResampledBudget(width_, height_))) {
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), kOpaqueAlpha);
}

Canvas::~Canvas() { recorded_->drop(); }

void Canvas::clear(Color3B color) {
  recorded_->drop();
  recorded_->clear = true;
  recorded_->clearHidden = false;
  recorded_->clearValue =
      kOpaqueAlpha | (uint32_t{color.r} << 16) | (uint32_t{color.g} << 8) | uint32_t{color.b};
  recorded_->resampled.nextFrame();
  pending_ = true;
  quads_ = 0;
}

void Canvas::setResampledBudget(size_t bytes) {
  finish();  // the frame drawn so far may show images about to go
  recorded_->resampled.setBudget(bytes);
}

Canvas::ResampledStats Canvas::resampledStats() const {
  const raster::ResampledImages& images = recorded_->resampled;
  return {images.budget(), images.bytes(), images.count(), images.made()};
}

int Canvas::drawingThreads() { return raster::Workers::shared().threads(); }

void Canvas::setDrawingThreads(int threads) { raster::Workers::shared().setThreads(threads); }

void Canvas::drawPending() const {
  Recorded& recorded = *recorded_;
  raster::Workers& workers = raster::Workers::shared();
  int bands = 1;
  if (workers.threads() > 1 && pixels_.size() >= kSmallestBanded) {
    bands = std::clamp(height_ / kFewestBandRows, 1, workers.threads() * kBandsPerThread);
  }
  recorded.rowsPerBand = (height_ + bands - 1) / bands;
  workers.run(bands, &Canvas::drawBand, this);
  recorded.drop();
  recorded.clear = false;
  recorded.clearHidden = false;
  pending_ = false;
}

void Canvas::drawTexture(const Texture& texture, const Rect& source, const Affine& toScreen,
                         Color3B tint, uint8_t opacity, Placement placement) {
  const Image& image = texture.getImage();
  if (opacity == 0 || width_ == 0 || height_ == 0 || image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
    return;
  }

  // The source rectangle in texels, clipped to the image. The caller speaks in the texture's
  // units; a denser image has more texels per unit, and the quad the same size on screen.
  const double density = texture.getDensity();
  const double srcX = source.origin.x * density, srcY = source.origin.y * density;
  const double srcW = source.size.width * density, srcH = source.size.height * density;
  if (!finite(srcX) || !finite(srcY) || !(srcW > 0) || !(srcH > 0) || !finite(srcW) ||
      !finite(srcH)) {
    return;
  }
  raster::Region region;
  region.s0 = std::max(srcX, 0.0);
  region.s1 = std::min(srcX + srcW, static_cast<double>(image.width));
  region.t0 = std::max(srcY, 0.0);
  region.t1 = std::min(srcY + srcH, static_cast<double>(image.height));
  if (!(region.s0 < region.s1) || !(region.t0 < region.t1)) {
    return;
  }
  region.minX = static_cast<int>(std::floor(region.s0));
  region.maxX = std::min(static_cast<int>(std::ceil(region.s1)), image.width) - 1;
  region.minY = static_cast<int>(std::floor(region.t0));
  region.maxY = std::min(static_cast<int>(std::ceil(region.t1)), image.height) - 1;

  // Local quad space (y up, origin at the source's bottom-left) to screen space (y up) is
  // `toScreen`; texel space and buffer space both have y down.
  const double a = toScreen.a / density, b = toScreen.b / density;
  const double c = toScreen.c / density, d = toScreen.d / density;
  const bool unrotated =
      (toScreen.b == 0 && toScreen.c == 0) || (toScreen.a == 0 && toScreen.d == 0);
  // The canvas's height is whole, so a whole y up is a whole y down too.
  const bool snapped = placement == Placement::WholePixels && unrotated;
  const double tx = snapped ? std::nearbyint(toScreen.tx) : toScreen.tx;
  const double ty = snapped ? std::nearbyint(toScreen.ty) : toScreen.ty;
  if (!finite(a) || !finite(b) || !finite(c) || !finite(d) || !finite(tx) || !finite(ty)) {
    return;
  }
  const double det = a * d - b * c;
  const double area = std::abs(det) * (region.s1 - region.s0) * (region.t1 - region.t0);
  if (!finite(det) || !(area > 1e-9)) {
    return;
  }

  // Corners in buffer space: texel (s, t) -> local (s − srcX, srcY + srcH − t) -> screen -> buffer.
  const double H = height_;
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (int corner = 0; corner < 4; ++corner) {
    const double u = ((corner & 1) ? region.s1 : region.s0) - srcX;
    const double v = srcY + srcH - ((corner & 2) ? region.t1 : region.t0);
    const double bx = a * u + c * v + tx;
    const double by = H - (b * u + d * v + ty);
    minX = std::min(minX, bx);
    maxX = std::max(maxX, bx);
    minY = std::min(minY, by);
    maxY = std::max(maxY, by);
  }
  if (!(maxX > 0) || !(minX < width_) || !(maxY > 0) || !(minY < H)) {
    return;
  }

  // Buffer space back to texel space, through the inverse of `toScreen`.
  const double inv = 1.0 / det;
  const double i00 = d * inv, i01 = -c * inv, i10 = -b * inv, i11 = a * inv;
  const double i02 = (c * ty - d * tx) * inv, i12 = (b * tx - a * ty) * inv;
  const raster::Mapping mapping{i00,  -i01, srcX + i01 * H + i02,
                                -i10, i11,  srcY + srcH - i11 * H - i12};
  // A pixel step that crosses millions of texels belongs to a quad far thinner than a pixel.
  constexpr double kMaxStep = 1e6;
  if (!(std::abs(mapping.m00) < kMaxStep) || !(std::abs(mapping.m01) < kMaxStep) ||
      !(std::abs(mapping.m10) < kMaxStep) || !(std::abs(mapping.m11) < kMaxStep) ||
      !finite(mapping.m02) || !finite(mapping.m12)) {
    return;
  }

  const bool plain = tint == Color3B::white() && opacity == 255;
  const Mode mode = plain ? (texture.isOpaque() ? Mode::Copy : Mode::Blend) : Mode::Modulate;
  const raster::Modulation modulation = modulationFor(tint, opacity);
  Quad quad{nullptr,
            Kind::Filtered,
            mode,
            region,
            mapping,
            modulation,
            {},
            nullptr,
            static_cast<int>(std::clamp(std::floor(minY), 0.0, H)),
            static_cast<int>(std::clamp(std::ceil(maxY), 0.0, H))};
  if (raster::isAligned(mapping)) {
    quad.kind = Kind::Aligned;
  } else if (raster::findGrid(mapping, region, minY, maxY, quad.grid)) {
    quad.kind = Kind::Gridded;
    quad.rowBegin = static_cast<int>(std::clamp<long long>(quad.grid.y0, 0, height_));
    quad.rowEnd = static_cast<int>(std::clamp<long long>(quad.grid.y1, 0, height_));
    if (quad.rowBegin >= quad.rowEnd || quad.grid.x1 <= 0 || quad.grid.x0 >= width_) {
      return;
    }
    const raster::Grid& grid = quad.grid;
    const raster::ResampledKey key{&texture,      region.s0,
                                   region.s1,     region.t0,
                                   region.t1,     grid.width(),
                                   grid.height(), grid.s0,
                                   grid.t0,       grid.ds,
                                   grid.dt,       grid.rowS,
                                   grid.rowT,     packedModulation(tint, opacity)};
    if (const raster::ResampledImage* image =
            recorded_->resampled.find(key, texture, region, grid, modulation)) {
      // Pixel (x, y) of the quad's rectangle shows texel (x − x0, y − y0) of its image.
      quad.kind = Kind::Resampled;
      quad.resampled = image;
      quad.mode = image->opaque ? Mode::Copy : Mode::Blend;
      quad.region = {0, static_cast<double>(image->width),
                     0, static_cast<double>(image->height),
                     0, image->width - 1,
                     0, image->height - 1};
      quad.mapping = {1, 0, -static_cast<double>(grid.x0), 0, 1, -static_cast<double>(grid.y0)};
    }
  }
  // A backdrop copied over the whole canvas leaves nothing of the clear to see.
  if (recorded_->quads.empty() && quad.mode == Mode::Copy) {
    const bool covers = quad.kind == Kind::Aligned
                            ? minX <= 0 && maxX >= width_ && minY <= 0 && maxY >= H
                            : quad.kind != Kind::Filtered && quad.grid.x0 <= 0 &&
                                  quad.grid.x1 >= width_ && quad.grid.y0 <= 0 &&
                                  quad.grid.y1 >= height_;
    recorded_->clearHidden = recorded_->clear && covers;
  }
  // The texture is only read; holding a reference keeps its texels until the quad is drawn.
  Texture& held = const_cast<Texture&>(texture);
  held.retain();
  quad.texture = &held;
  recorded_->quads.push_back(quad);
  pending_ = true;
  ++quads_;
}

}  // namespace engine
