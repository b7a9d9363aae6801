#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"

namespace engine {

// A decoded image: premultiplied-alpha 0xAARRGGBB pixels, row 0 at the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// Images come in densities: a density-2 image holds two texels per unit along each side. Sizes
// and drawing coordinates are in units whatever the density, so a node looks the same size
// with any variant; only its sharpness changes.
constexpr int kMaxTextureDensity = 3;

// The density of the images to draw with when they are shown `scale` times their size in units:
// the least one that is not magnified (1 for a scale up to 1, 2 above that up to 2, ...), the
// largest there is above that.
int textureDensityForScale(float scale);

// The file that holds the density variant of an image: "skin/back_07.png" at density 2 is
// "skin/back_07@2x.png". Density 1 is the name itself.
std::string textureVariantName(std::string_view name, int density);

// Of a row of texels, the first that is not fully clear and one past the last; equal when the
// whole row is clear. Inside them, the longest run of fully opaque texels (empty when there is
// none): drawn unmodulated, it is a copy.
struct TexelSpan {
  int first;
  int end;
  int opaqueFirst;
  int opaqueEnd;
};

// The span of a row of `width` texels.
TexelSpan texelSpanOf(const uint32_t* row, int width);

// Texels [first, end) of a row that are all the same.
struct TexelRun {
  int first;
  int end;
};

// Runs of equal texels at least this long are kept: filtered between two rows that are each
// the same across a run, every pixel gets the same colour, whatever its weights.
constexpr int kShortestTexelRun = 8;

// Grey art of at least this many texels is also kept at half its size (Texture::getHalved).
constexpr long long kHalvedFromTexels = 1024LL * 1024;

// Appends the runs of at least kShortestTexelRun equal texels of a row, left to right.
void appendTexelRuns(const uint32_t* row, int width, std::vector<TexelRun>& runs);

class Texture : public Ref {
 public:
  // The image's sides must be whole multiples of the density.
  Texture(std::string name, Image image, int density = 1);
  // Over decoded pixels that textures of several contexts may share (they never change).
  Texture(std::string name, std::shared_ptr<const Image> image, int density = 1);

  const std::string& getName() const { return name_; }
  // A number no other texture of the process has had: it tells textures apart where one may
  // have gone and another been made at its address.
  uint64_t getSerial() const { return serial_; }
  // Size in units: the image's size over its density.
  int getWidth() const { return image_->width / density_; }
  int getHeight() const { return image_->height / density_; }
  int getDensity() const { return density_; }
  const Image& getImage() const { return *image_; }
  // Every texel is fully opaque: the canvas may copy instead of blending.
  bool isOpaque() const { return opaque_; }
  // Every texel is grey (blue and red equal green): filtering does a third less work.
  bool isGrey() const { return grey_; }
  // The span of each row of the image that is not clear: drawing skips the clear margins.
  const std::vector<TexelSpan>& getRowSpans() const { return rowSpans_; }
  // The runs of equal texels of every row of a grey image, row after row: those of row y are
  // getTexelRuns()[getTexelRunStarts()[y]] up to the start of row y + 1 (height + 1 starts);
  // both empty for any other image. At most a byte a texel, some 2 % of a glow's pixels.
  const std::vector<TexelRun>& getTexelRuns() const { return runs_; }
  const std::vector<uint32_t>& getTexelRunStarts() const { return runStarts_; }
  // The image at half its size along each side, each texel the mean of four, at half the
  // density: what the canvas draws from when it shows the image shrunk by a quarter or more, so
  // that it reads a quarter of the bytes and skips no texel rows. Kept for grey images of at
  // least kHalvedFromTexels texels with even sides (the glows' art), a quarter more memory for
  // each; null for any other.
  const Texture* getHalved() const { return halved_.get(); }

 private:
  std::string name_;
  uint64_t serial_;
  std::shared_ptr<const Image> image_;
  int density_ = 1;
  bool opaque_ = false;
  bool grey_ = false;
  std::vector<TexelSpan> rowSpans_;
  std::vector<TexelRun> runs_;
  std::vector<uint32_t> runStarts_;
  RefPtr<Texture> halved_;

  enum class Halving { Allowed, Never };
  Texture(std::string name, std::shared_ptr<const Image> image, int density, Halving halving);
};

// Textures by asset file name, loaded on first use and kept for the life of the context.
// A file that cannot be loaded is reported once, naming the file, and yields null. An image
// file is decoded once in the program (while it stays unchanged on disk): contexts on other
// threads that load it share its pixels.
//
// A name is loaded from the variant of the cache's density when that file exists, else from
// the nearest density above, else below, else the name itself.
class TextureCache {
 public:
  // The cache of the calling thread's current context.
  static TextureCache& shared();

  // The scale the images are drawn at on this screen; picks the density of what is loaded
  // from now on. A change forgets the images loaded from files (nodes keep what they hold).
  void setDrawScale(float scale);
  int getDensity() const { return density_; }

  Texture* get(std::string_view name);
  // Registers an image under a name without a file (tests, generated images).
  Texture* add(std::string_view name, Image image);
  void clear();
  size_t size() const { return textures_.size(); }
  // After a scene change, under an unused-image budget (setUnusedImageBudget): lets go of the
  // textures no node holds (those registered by add() stay), then of the decoded images beyond
  // the budget. Without a budget, nothing.
  void letGoOfUnused();

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, RefPtr<Texture>, Hash, std::equal_to<>> textures_;
  Texture* load(std::string_view name);
  Texture* loadFile(const std::string& name, const std::string& path, int density);

  std::unordered_map<std::string, bool, Hash, std::equal_to<>> failed_;
  // Names registered by add(): they have no file and survive a change of density.
  std::unordered_map<std::string, bool, Hash, std::equal_to<>> added_;
  int density_ = 1;
};

// Decoded images that nothing draws any more are kept for the program's life by default, to be
// drawn again without decoding. A platform short of memory sets a budget instead: after each
// scene change the least recently used of them beyond it are let go. The budget is in bytes at
// density 1 and grows with the square of the density, as the images do.
void setUnusedImageBudget(size_t bytesAtDensityOne);
// The bytes of the decoded images the program holds.
size_t decodedImageBytes();

// Image files, implemented by the platform backend.
bool decodeImageFile(const std::string& path, Image& out, std::string& error);
bool encodePngFile(const std::string& path, int width, int height, const uint32_t* pixels,
                   std::string& error);

}  // namespace engine
