#include "engine/Canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "Raster.h"
#include "RasterWorkers.h"
#include "ResampledImages.h"
#include "SharedImages.h"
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

// The budget of a canvas's shared images: its own pixels and a quarter more, for the spans of
// their rows and for parts that reach past the canvas's edge in one quad and not in another.
size_t defaultSharedBudget(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t) * 5 / 4;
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

// What decides the pixels a quad draws, and the rows it may draw on: two quads that look the
// same draw the same pixels, whichever way each is drawn.
struct Look {
  uint64_t texture;       // its serial
  double s0, s1, t0, t1;  // the region
  raster::Mapping mapping;
  uint32_t modulation;
  int rowBegin, rowEnd;

  bool operator==(const Look& o) const {
    const raster::Mapping& m = mapping;
    const raster::Mapping& n = o.mapping;
    return texture == o.texture && s0 == o.s0 && s1 == o.s1 && t0 == o.t0 && t1 == o.t1 &&
           m.m00 == n.m00 && m.m01 == n.m01 && m.m02 == n.m02 && m.m10 == n.m10 && m.m11 == n.m11 &&
           m.m12 == n.m12 && modulation == o.modulation && rowBegin == o.rowBegin &&
           rowEnd == o.rowEnd;
  }
};

// A quad shows its texture shrunk by a quarter or more along both sides: 1.25 texels a pixel or
// more. Drawn from the half-size copy it reads a quarter of the bytes and is magnified by 1.6
// at most, which the soft art that has a copy does not show.
bool showsShrunk(const Affine& toScreen, int density) {
  constexpr double kShrunkFrom = 1.25;
  const double across = std::hypot(toScreen.a, toScreen.b);
  const double down = std::hypot(toScreen.c, toScreen.d);
  return std::isfinite(across) && std::isfinite(down) &&
         std::max(across, down) * kShrunkFrom <= density;
}

raster::ResampledKey keyOf(const Texture& texture, const raster::Region& region,
                           const raster::Grid& grid, uint32_t modulation) {
  return {&texture, region.s0, region.s1, region.t0, region.t1, grid.width(), grid.height(),
          grid.s0,  grid.t0,   grid.ds,   grid.dt,   grid.rowS, grid.rowT,    modulation};
}

// The quad is drawn by copying its image, whose first pixel is at (x0, y0): pixel (x, y) shows
// texel (x − x0, y − y0).
void copyFrom(Quad& quad, const raster::ResampledImage* image, long long x0, long long y0) {
  quad.kind = Kind::Resampled;
  quad.resampled = image;
  quad.mode = image->opaque ? Mode::Copy : Mode::Blend;
  quad.region = {0, static_cast<double>(image->width),
                 0, static_cast<double>(image->height),
                 0, image->width - 1,
                 0, image->height - 1};
  quad.mapping = {1, 0, -static_cast<double>(x0), 0, 1, -static_cast<double>(y0)};
}

}  // namespace

// The image copied over every pixel first, when it is a resampled one: the same key is the same
// pixels at the same place.
struct Backdrop {
  bool known = false;
  uint64_t texture = 0;  // its serial: the key's address may have become another texture's
  raster::ResampledKey key{};
  long long x0 = 0, y0 = 0;

  bool operator==(const Backdrop&) const = default;
};

struct Canvas::Recorded {
  Recorded(size_t budget, int width, int height)
      : resampled(budget),
        shared(defaultSharedBudget(width, height)),
        tilesAcross((width + kTileColumns - 1) / kTileColumns),
        touchedBefore(static_cast<size_t>(tilesAcross) * ((height + kTileRows - 1) / kTileRows)),
        touchedNow(touchedBefore.size()),
        changedStrips(static_cast<size_t>((height + kTileRows - 1) / kTileRows)) {}

  raster::ResampledImages resampled;
  raster::SharedImages shared;
  std::vector<std::pair<uint64_t, uint32_t>> alike;  // filtered quads: the hash of their key, and
                                                     // their place in `quads`
  bool clear = false;
  bool clearHidden = false;  // the first quad copies over every pixel
  uint32_t clearValue = 0;
  std::vector<Quad> quads;
  int rowsPerBand = 0;

  // A frame whose backdrop is the last drawn frame's needs it copied only where that frame drew
  // something over it: the tiles of the canvas any later quad of it reached.
  static constexpr int kTileRows = 16;
  static constexpr int kTileColumns = 128;
  int tilesAcross;
  std::vector<uint8_t> touchedBefore;  // by the frame drawn last
  std::vector<uint8_t> touchedNow;     // by the frame being recorded
  Backdrop before;                     // of the frame drawn last
  Backdrop now;
  bool restoring = false;  // the backdrop is copied onto the tiles touched before only

  // The quads of the frame being recorded, and of the frame drawn last, by their look. Rows
  // where the two differ are the only ones drawn again; the others show the same pixels
  // already.
  std::vector<Look> looks;
  std::vector<Look> drawnLooks;
  bool drawnKnown = false;  // the canvas shows the frame of drawnLooks, and nothing else
  bool drawnClear = false;
  bool drawnClearHidden = false;
  uint32_t drawnClearValue = 0;
  std::vector<uint8_t> changedStrips;  // by strip of kTileRows rows, for this frame
  bool partial = false;                // only the changed strips are drawn
  int rowsDrawn = 0;                   // by the frame drawn last
  int drawnFirst = 0, drawnEnd = 0;    // the rows from the first drawn to past the last

  void forgetDrawn() { drawnKnown = false; }

  raster::ResampledKey keyOf(size_t quad) const {
    return engine::keyOf(*quads[quad].texture, quads[quad].region, quads[quad].grid,
                         looks[quad].modulation);
  }

  // Filtered quads that look alike at several places share an image of what any of them shows
  // (raster::SharedImages) on the rows drawn, when it is smaller than what they show in all.
  void shareAlikeQuads(int width, int height) {
    shared.nextFrame();
    drawnFirst = 0;
    drawnEnd = height;
    if (partial) {
      const auto changed = [](uint8_t strip) { return strip != 0; };
      const auto first = std::find_if(changedStrips.begin(), changedStrips.end(), changed);
      const auto last = std::find_if(changedStrips.rbegin(), changedStrips.rend(), changed);
      if (first == changedStrips.end()) {
        return;
      }
      drawnFirst = static_cast<int>(first - changedStrips.begin()) * kTileRows;
      drawnEnd = std::min(height, static_cast<int>(changedStrips.rend() - last) * kTileRows);
    }
    alike.clear();  // keeps its room: a steady frame allocates nothing
    for (size_t i = 0; i < quads.size(); ++i) {
      if (quads[i].kind == Kind::Gridded) {
        alike.emplace_back(raster::hashOf(keyOf(i)), static_cast<uint32_t>(i));
      }
    }
    std::sort(alike.begin(), alike.end());
    for (size_t first = 0; first < alike.size();) {
      size_t last = first + 1;
      while (last < alike.size() && alike[last].first == alike[first].first) {
        ++last;
      }
      if (last - first > 1) {
        share(first, last, width);
      }
      first = last;
    }
  }

  // Shares an image among the quads alike[first] … alike[last − 1], whose keys have one hash.
  void share(size_t first, size_t last, int width) {
    const raster::ResampledKey key = keyOf(alike[first].second);
    const raster::Grid& grid = quads[alike[first].second].grid;
    // The part of the grid each shows, and the rectangle around them all.
    const auto shown = [&](const Quad& quad) {
      return raster::GridPart{
          std::max<long long>(0, -quad.grid.x0),
          std::min<long long>(grid.width(), width - quad.grid.x0),
          std::max<long long>(0, std::max(quad.rowBegin, drawnFirst) - quad.grid.y0),
          std::min<long long>(grid.height(), std::min(quad.rowEnd, drawnEnd) - quad.grid.y0)};
    };
    raster::GridPart part{LLONG_MAX, LLONG_MIN, LLONG_MAX, LLONG_MIN};
    double area = 0;
    int count = 0;
    for (size_t i = first; i < last; ++i) {
      if (!(keyOf(alike[i].second) == key)) {
        continue;
      }
      const raster::GridPart own = shown(quads[alike[i].second]);
      if (own.width() <= 0 || own.height() <= 0) {
        continue;  // not drawn
      }
      part = {std::min(part.x0, own.x0), std::max(part.x1, own.x1), std::min(part.y0, own.y0),
              std::max(part.y1, own.y1)};
      area += static_cast<double>(own.width()) * static_cast<double>(own.height());
      ++count;
    }
    if (count < 2 ||
        !(static_cast<double>(part.width()) * static_cast<double>(part.height()) < area)) {
      return;
    }
    const Quad& model = quads[alike[first].second];
    const raster::ResampledImage* image =
        shared.reserve(*model.texture, model.region, grid, model.modulation, part);
    if (image == nullptr) {
      return;
    }
    for (size_t i = first; i < last; ++i) {
      Quad& quad = quads[alike[i].second];
      const raster::GridPart own = shown(quad);
      if (own.width() > 0 && own.height() > 0 && keyOf(alike[i].second) == key) {
        copyFrom(quad, image, quad.grid.x0 + part.x0, quad.grid.y0 + part.y0);
      }
    }
  }

  // Marks the strips where this frame's quads differ from the last drawn frame's; false when
  // the whole canvas must be drawn.
  bool findChangedStrips() {
    std::fill(changedStrips.begin(), changedStrips.end(), uint8_t{0});
    if (!drawnKnown || clear != drawnClear || clearHidden != drawnClearHidden ||
        (clear && !clearHidden && clearValue != drawnClearValue)) {
      return false;
    }
    const size_t now = looks.size(), then = drawnLooks.size();
    const auto mark = [&](const Look& look) {
      for (int strip = look.rowBegin / kTileRows; strip <= (look.rowEnd - 1) / kTileRows; ++strip) {
        changedStrips[static_cast<size_t>(strip)] = 1;
      }
    };
    // As many quads as before: each is drawn over the same ones as before, so only the rows of
    // those that differ, where they were and where they are, show other pixels.
    if (now == then) {
      for (size_t i = 0; i < now; ++i) {
        if (!(looks[i] == drawnLooks[i])) {
          mark(looks[i]);
          mark(drawnLooks[i]);
        }
      }
      return true;
    }
    // Quads came or went: those alike at the start and at the end keep their order, and those
    // in between changed.
    size_t head = 0;
    while (head < now && head < then && looks[head] == drawnLooks[head]) {
      ++head;
    }
    size_t tail = 0;
    while (tail < now - head && tail < then - head &&
           looks[now - 1 - tail] == drawnLooks[then - 1 - tail]) {
      ++tail;
    }
    for (size_t i = head; i < now - tail; ++i) {
      mark(looks[i]);
    }
    for (size_t i = head; i < then - tail; ++i) {
      mark(drawnLooks[i]);
    }
    return true;
  }

  // This frame is on the canvas now.
  void rememberDrawn() {
    drawnLooks.assign(looks.begin(), looks.end());  // keeps its room: allocates nothing
    drawnKnown = true;
    drawnClear = clear;
    drawnClearHidden = clearHidden;
    drawnClearValue = clearValue;
  }

  void touch(long long x0, long long x1, int y0, int y1) {
    if (!now.known || x0 >= x1 || y0 >= y1) {
      return;
    }
    const long long across = tilesAcross;
    const long long from = std::clamp<long long>(x0 / kTileColumns, 0, across - 1);
    const long long to = std::clamp<long long>((x1 - 1) / kTileColumns, 0, across - 1);
    for (int row = y0 / kTileRows; row <= (y1 - 1) / kTileRows; ++row) {
      std::fill_n(touchedNow.begin() + static_cast<ptrdiff_t>(row * across + from), to - from + 1,
                  uint8_t{1});
    }
  }

  // Copies the backdrop's image onto the tiles of rows [first, last) that the frame before drew
  // over; the rest still shows it.
  void restoreBackdrop(const raster::ResampledImage& image, uint32_t* pixels, int width, int first,
                       int last) const;

  void forgetBackdrop() { before.known = false; }

  void drop() {
    for (Quad& quad : quads) {
      quad.texture->release();
    }
    quads.clear();  // keeps its room: a steady frame allocates nothing
    looks.clear();
    now.known = false;
    std::fill(touchedNow.begin(), touchedNow.end(), uint8_t{0});
  }
};

void Canvas::Recorded::restoreBackdrop(const raster::ResampledImage& image, uint32_t* pixels,
                                       int width, int first, int last) const {
  const Recorded& recorded = *this;
  const long long x0 = recorded.before.x0, y0 = recorded.before.y0;
  for (int top = first; top < last;) {
    const int tileRow = top / kTileRows;
    const int bottom = std::min(last, (tileRow + 1) * kTileRows);
    const uint8_t* touched =
        recorded.touchedBefore.data() + static_cast<size_t>(tileRow) * recorded.tilesAcross;
    for (int tile = 0; tile < recorded.tilesAcross;) {
      if (!touched[tile]) {
        ++tile;
        continue;
      }
      const int from = tile;
      while (tile < recorded.tilesAcross && touched[tile]) {
        ++tile;
      }
      const int left = from * kTileColumns;
      const int right = std::min(width, tile * kTileColumns);
      for (int y = top; y < bottom; ++y) {
        std::memcpy(pixels + static_cast<size_t>(y) * width + left,
                    image.pixels + static_cast<size_t>(y - y0) * image.width + (left - x0),
                    static_cast<size_t>(right - left) * sizeof(uint32_t));
      }
    }
    top = bottom;
  }
}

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

// Draws rows [first, last) a few at a time: the rows every quad is drawn over stay at hand from
// the first quad over them to the last, where a quad drawn over all of them at once would have
// fetched them from memory afresh.
void Canvas::drawRows(int first, int last) const {
  constexpr int kRowsAtOnce = 32;
  for (int row = first; row < last;) {
    const int end = std::min(last, (row / kRowsAtOnce + 1) * kRowsAtOnce);
    drawRowsAtOnce(row, end);
    row = end;
  }
}

// Draws rows [first, last): the clear, then every quad over them in the order recorded.
void Canvas::drawRowsAtOnce(int first, int last) const {
  const Recorded& recorded = *recorded_;
  uint32_t* pixels = pixels_.data();
  const int width = width_;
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
    if (recorded.restoring && &quad == recorded.quads.data()) {
      recorded.restoreBackdrop(*quad.resampled, pixels, width, first, last);
      continue;
    }
    if (quad.kind == Kind::Resampled) {
      const raster::Source texels{quad.resampled->pixels, quad.resampled->width,
                                  quad.resampled->rows};
      raster::drawAligned(quad.mode, target, texels, quad.region, quad.mapping, quad.modulation);
      continue;
    }
    const raster::Source texels = raster::sourceOf(*quad.texture);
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

// Draws the rows of one band, or of them only those in changed strips.
void Canvas::drawBand(const void* context, int band) {
  const Canvas& canvas = *static_cast<const Canvas*>(context);
  const Recorded& recorded = *canvas.recorded_;
  const int first = band * recorded.rowsPerBand;
  const int last = std::min(first + recorded.rowsPerBand, canvas.height_);
  if (first >= last) {
    return;
  }
  if (!recorded.partial) {
    canvas.drawRows(first, last);
    return;
  }
  for (int row = first; row < last;) {
    if (!recorded.changedStrips[static_cast<size_t>(row / Recorded::kTileRows)]) {
      row = (row / Recorded::kTileRows + 1) * Recorded::kTileRows;
      continue;
    }
    int end = row;
    while (end < last && recorded.changedStrips[static_cast<size_t>(end / Recorded::kTileRows)]) {
      end = (end / Recorded::kTileRows + 1) * Recorded::kTileRows;
    }
    end = std::min(end, last);
    canvas.drawRows(row, end);
    row = end;
  }
}

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      recorded_(new Recorded(defaultResampledBudget(width_, height_), width_, height_)) {
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), kOpaqueAlpha);
}

Canvas::~Canvas() {
  recorded_->drop();
  recorded_->forgetBackdrop();
  recorded_->forgetDrawn();
}

uint32_t* Canvas::pixels() {
  finish();
  // The caller may write them.
  recorded_->forgetBackdrop();
  recorded_->forgetDrawn();
  return pixels_.data();
}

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
  finish();
  const raster::ResampledImages& images = recorded_->resampled;
  const raster::SharedImages& shared = recorded_->shared;
  return {images.budget(), images.bytes(), images.count(), images.made(),
          shared.budget(), shared.bytes(), shared.count()};
}

int Canvas::rowsDrawn() const {
  finish();
  return recorded_->rowsDrawn;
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
  recorded.restoring = recorded.now.known && recorded.now == recorded.before;
  recorded.partial = recorded.findChangedStrips();
  recorded.shareAlikeQuads(width_, height_);
  if (recorded.shared.unmade()) {
    struct Making {
      const raster::SharedImages* images;
      int bands;
    } making{&recorded.shared, bands};
    workers.run(
        bands,
        [](const void* context, int band) {
          const Making& making = *static_cast<const Making*>(context);
          making.images->makeBand(band, making.bands);
        },
        &making);
    recorded.shared.finishMaking();
  }
  recorded.rowsDrawn = height_;
  if (recorded.partial) {
    recorded.rowsDrawn = 0;
    for (size_t strip = 0; strip < recorded.changedStrips.size(); ++strip) {
      if (recorded.changedStrips[strip]) {
        const int firstRow = static_cast<int>(strip) * Recorded::kTileRows;
        recorded.rowsDrawn += std::min(Recorded::kTileRows, height_ - firstRow);
      }
    }
  }
  workers.run(bands, &Canvas::drawBand, this);
  recorded.restoring = false;
  recorded.partial = false;
  recorded.rememberDrawn();
  // What this frame leaves on the canvas, for the next one.
  recorded.forgetBackdrop();
  if (recorded.now.known) {
    recorded.before = recorded.now;
    recorded.touchedBefore.swap(recorded.touchedNow);
  }
  recorded.drop();
  recorded.clear = false;
  recorded.clearHidden = false;
  pending_ = false;
}

void Canvas::drawTexture(const Texture& full, const Rect& source, const Affine& toScreen,
                         Color3B tint, uint8_t opacity, Placement placement) {
  const bool halved = full.getHalved() != nullptr && showsShrunk(toScreen, full.getDensity());
  const Texture& texture = halved ? *full.getHalved() : full;
  const Image& image = texture.getImage();
  if (opacity == 0 || width_ == 0 || height_ == 0 || image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
    return;
  }

  // The source rectangle in texels, clipped to the image. The caller speaks in the texture's
  // units; a denser image has more texels per unit, and the quad the same size on screen.
  const double density = halved ? full.getDensity() / 2.0 : texture.getDensity();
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

  const Look look{texture.getSerial(),
                  region.s0,
                  region.s1,
                  region.t0,
                  region.t1,
                  mapping,
                  packedModulation(tint, opacity),
                  0,
                  0};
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
    recorded_->shared.takeBlock();
    const raster::Grid& grid = quad.grid;
    const raster::ResampledKey key =
        keyOf(texture, region, quad.grid, packedModulation(tint, opacity));
    if (const raster::ResampledImage* image =
            recorded_->resampled.find(key, texture, region, grid, modulation)) {
      copyFrom(quad, image, grid.x0, grid.y0);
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
    if (recorded_->clearHidden && quad.kind == Kind::Resampled) {
      recorded_->now = {true, texture.getSerial(),
                        keyOf(texture, region, quad.grid, packedModulation(tint, opacity)),
                        quad.grid.x0, quad.grid.y0};
    }
  } else if (quad.kind == Kind::Aligned || quad.kind == Kind::Filtered) {
    recorded_->touch(static_cast<long long>(std::floor(minX)) - 1,
                     static_cast<long long>(std::ceil(maxX)) + 1, quad.rowBegin, quad.rowEnd);
  } else {
    recorded_->touch(quad.grid.x0, quad.grid.x1, quad.rowBegin, quad.rowEnd);
  }
  // The texture is only read; holding a reference keeps its texels until the quad is drawn.
  Texture& held = const_cast<Texture&>(texture);
  held.retain();
  quad.texture = &held;
  recorded_->quads.push_back(quad);
  // Room to group them all, taken as theirs grows.
  recorded_->alike.reserve(recorded_->quads.capacity());
  recorded_->looks.push_back(look);
  recorded_->looks.back().rowBegin = quad.rowBegin;
  recorded_->looks.back().rowEnd = quad.rowEnd;
  pending_ = true;
  ++quads_;
}

}  // namespace engine
