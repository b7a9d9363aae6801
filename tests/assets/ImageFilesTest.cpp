// Every image of the manifest, as the game will load it: present, PNG, 8-bit RGBA, the size the
// layout needs; button pairs that look different when pressed; skins that look different.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <map>
#include <vector>

#include "AssetManifest.h"
#include "TintSheet.h"

namespace {

std::vector<AssetEntry> imageEntries() {
  std::vector<AssetEntry> images;
  for (const auto& entry : buildManifest()) {
    if (entry.isImage()) images.push_back(entry);
  }
  return images;
}

// Mean absolute difference of all channels, 0..255; alpha counts, so a pressed button that only
// moves still differs.
double meanDifference(const assetgen::RgbaImage& a, const assetgen::RgbaImage& b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
  return sum / static_cast<double>(a.pixels.size());
}

TEST(AssetImages, EveryImageIsAnEightBitPngOfItsLayoutSize) {
  const auto images = imageEntries();
  ASSERT_GT(images.size(), 80u);
  for (const auto& entry : images) {
    SCOPED_TRACE(entry.file);
    assetgen::RgbaImage image;
    assetgen::PngInfo info;
    ASSERT_TRUE(loadAssetImage(entry.file, image, &info));
    // Opaque pictures may be stored without alpha; everything else needs it.
    EXPECT_TRUE(info.colorType == PNG_COLOR_TYPE_RGBA || info.colorType == PNG_COLOR_TYPE_RGB)
        << "colour type " << info.colorType;
    EXPECT_EQ(info.bitDepth, 8);
    EXPECT_EQ(info.width, entry.width);
    EXPECT_EQ(info.height, entry.height);
  }
}

// The picture at one pixel per unit: each block of density x density pixels averaged, with
// colour weighted by alpha (premultiplied), 0..255 per channel.
std::vector<double> premultipliedAtUnits(const assetgen::RgbaImage& image, int density) {
  const int width = image.width / density, height = image.height / density;
  std::vector<double> out(static_cast<size_t>(width) * height * 4, 0.0);
  for (int y = 0; y < height * density; ++y) {
    for (int x = 0; x < width * density; ++x) {
      const uint8_t* p = image.at(x, y);
      double* o = &out[(static_cast<size_t>(y / density) * width + x / density) * 4];
      const double alpha = p[3] / 255.0;
      for (int c = 0; c < 3; ++c) o[c] += p[c] * alpha;
      o[3] += p[3];
    }
  }
  for (double& v : out) v /= density * density;
  return out;
}

TEST(AssetImages, EveryDenseVariantShowsThePictureOfItsPlainImage) {
  // Rendered from the same source at a finer grid, a variant averaged down to units differs
  // from the plain image only along edges; a wrong source or parameter differs everywhere.
  for (const auto& entry : imageEntries()) {
    if (entry.density == 1) continue;
    SCOPED_TRACE(entry.file);
    assetgen::RgbaImage plain, dense;
    ASSERT_TRUE(loadAssetImage(entry.plainFile, plain));
    ASSERT_TRUE(loadAssetImage(entry.file, dense));
    ASSERT_EQ(dense.width, plain.width * entry.density);
    ASSERT_EQ(dense.height, plain.height * entry.density);
    const std::vector<double> a = premultipliedAtUnits(plain, 1);
    const std::vector<double> b = premultipliedAtUnits(dense, entry.density);
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    const double mean = sum / static_cast<double>(a.size());
    // Edges alone stay below 1 for most images and near 5 for fine sparkles; a wrong picture
    // (another icon, skin or frame) is 20 and more.
    EXPECT_LT(mean, 8.0) << "mean difference per channel at one pixel per unit";
  }
}

TEST(AssetImages, EveryPressedButtonDiffersVisiblyFromItsNormalImage) {
  // A pair is one template with the same parameters but STATE up and down.
  std::map<std::string, std::map<std::string, std::string>> pairs;
  for (const auto& entry : imageEntries()) {
    auto parameters = entry.parameters;
    const auto state = parameters.find("STATE");
    if (state == parameters.end()) continue;
    const std::string which = state->second;
    parameters.erase(state);
    std::string key =
        entry.source + std::to_string(entry.width) + "x" + std::to_string(entry.height);
    for (const auto& [name, value] : parameters) key += " " + name + "=" + value;
    pairs[key][which] = entry.file;
  }
  ASSERT_GE(pairs.size(), 20u);
  for (const auto& [key, states] : pairs) {
    SCOPED_TRACE(key);
    ASSERT_EQ(states.size(), 2u) << "a button without its pressed or normal image";
    assetgen::RgbaImage up, down;
    ASSERT_TRUE(loadAssetImage(states.at("up"), up));
    ASSERT_TRUE(loadAssetImage(states.at("down"), down));
    ASSERT_EQ(up.width, down.width);
    ASSERT_EQ(up.height, down.height);
    EXPECT_GT(meanDifference(up, down), 8.0) << states.at("up") << " vs " << states.at("down");
  }
}

// Mean colour difference (CIE76) of corresponding pixels, on a grid of every 4th pixel.
std::vector<assetgen::Lab> labGrid(const assetgen::RgbaImage& image) {
  std::vector<assetgen::Lab> grid;
  for (int y = 0; y < image.height; y += 4) {
    for (int x = 0; x < image.width; x += 4) {
      const uint8_t* p = image.at(x, y);
      grid.push_back(assetgen::toLab(p[0], p[1], p[2]));
    }
  }
  return grid;
}

double meanDeltaE(const std::vector<assetgen::Lab>& a, const std::vector<assetgen::Lab>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += assetgen::deltaE(a[i], b[i]);
  return sum / static_cast<double>(a.size());
}

TEST(AssetImages, TheTenSkinsDifferVisibly) {
  std::vector<std::vector<assetgen::Lab>> backs, bars;
  for (int skin = 0; skin < 10; ++skin) {
    const std::string number = std::string("0").append(std::to_string(skin));
    assetgen::RgbaImage back, bar;
    ASSERT_TRUE(loadAssetImage("skin/back_" + number + ".png", back));
    ASSERT_TRUE(loadAssetImage("skin/top_back_" + number + ".png", bar));
    backs.push_back(labGrid(back));
    bars.push_back(labGrid(bar));
  }
  for (int a = 0; a < 10; ++a) {
    for (int b = a + 1; b < 10; ++b) {
      EXPECT_GT(meanDeltaE(backs[a], backs[b]), 15.0) << "backdrops " << a << " and " << b;
      EXPECT_GT(meanDeltaE(bars[a], bars[b]), 15.0) << "top bars " << a << " and " << b;
    }
  }
}

TEST(AssetImages, BackdropsAreOpaqueAndTheTopBarHidesTheBoardsTopRow) {
  // The top row's cells reach from 88.5 to 195.5 units below the top of the screen, and pieces
  // falling in come from above it: the bar must cover all of that.
  for (int skin = 0; skin < 10; ++skin) {
    const std::string number = std::string("0").append(std::to_string(skin));
    assetgen::RgbaImage back, bar;
    ASSERT_TRUE(loadAssetImage("skin/back_" + number + ".png", back));
    ASSERT_TRUE(loadAssetImage("skin/top_back_" + number + ".png", bar));
    int holes = 0;
    for (size_t i = 3; i < back.pixels.size(); i += 4) holes += back.pixels[i] != 255;
    EXPECT_EQ(holes, 0) << "skin " << skin << " backdrop has see-through pixels";
    int gaps = 0;
    for (int y = 0; y < 196; ++y) {
      for (int x = 0; x < bar.width; ++x) gaps += bar.at(x, y)[3] != 255;
    }
    EXPECT_EQ(gaps, 0) << "skin " << skin << " top bar lets the top row show through";
  }
}

TEST(AssetImages, FullScreenPicturesAreOpaque) {
  for (const char* name : {"menu_back-hd.png", "rules_back-hd.png"}) {
    assetgen::RgbaImage image;
    ASSERT_TRUE(loadAssetImage(name, image));
    int holes = 0;
    for (size_t i = 3; i < image.pixels.size(); i += 4) holes += image.pixels[i] != 255;
    EXPECT_EQ(holes, 0) << name;
  }
}

}  // namespace
