// Big grey art shown shrunk by a quarter or more is drawn from its half-size copy: the copy holds
// the mean of each four texels, the canvas switches to it where the image is shrunk enough and
// not before, and only big grey images carry one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Texture.h"

namespace {

using engine::Canvas;
using engine::Image;
using engine::Texture;

constexpr int kSide = 1024;  // kHalvedFromTexels, and no more

uint32_t grey(uint32_t alpha, uint32_t level) {
  return (alpha << 24) | (level << 16) | (level << 8) | level;
}

// Grey art whose texels all differ from their neighbours: premultiplied, alpha and level from
// the texel's place.
Image greyImage(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t alpha = 64 + static_cast<uint32_t>((x * 7 + y * 13) % 192);
      image.pixels.push_back(grey(alpha, static_cast<uint32_t>((x * 3 + y * 5) % (alpha + 1))));
    }
  }
  return image;
}

// Rows of opaque white over rows of clear: shrunk by half, every texel is half-covered white.
Image stripes(int side) {
  Image image;
  image.width = side;
  image.height = side;
  for (int y = 0; y < side; ++y) {
    image.pixels.insert(image.pixels.end(), static_cast<size_t>(side),
                        y % 2 == 0 ? grey(255, 255) : 0u);
  }
  return image;
}

engine::Rect whole(const Texture& texture) {
  return engine::Rect(0, 0, static_cast<float>(texture.getWidth()),
                      static_cast<float>(texture.getHeight()));
}

std::vector<uint32_t> drawn(const Texture& texture, float scale, int frames = 1) {
  Canvas canvas(kSide / 2, kSide / 2);
  for (int frame = 0; frame < frames; ++frame) {
    canvas.clear(engine::Color3B{0x10, 0x20, 0x30});
    canvas.drawTexture(texture, whole(texture), engine::Affine{scale, 0, 0, scale, 0, 0},
                       engine::Color3B{0xFF, 0xC0, 0x40}, 200);
  }
  const uint32_t* pixels = canvas.pixels();
  return {pixels, pixels + static_cast<size_t>(kSide / 2) * (kSide / 2)};
}

TEST(HalvedArtTest, TheCopyHoldsTheRoundedMeanOfEachFourTexels) {
  const Texture texture("glow", greyImage(kSide, kSide));
  const Texture* halved = texture.getHalved();
  ASSERT_NE(halved, nullptr);
  const Image& full = texture.getImage();
  const Image& half = halved->getImage();
  ASSERT_EQ(half.width, kSide / 2);
  ASSERT_EQ(half.height, kSide / 2);
  EXPECT_TRUE(halved->isGrey());
  EXPECT_EQ(halved->getHalved(), nullptr) << "one copy, not a chain";
  int wrong = 0;
  for (int y = 0; y < half.height; ++y) {
    for (int x = 0; x < half.width; ++x) {
      uint32_t expected = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 2;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            sum += (full.pixels[static_cast<size_t>(2 * y + dy) * kSide + 2 * x + dx] >> shift) &
                   0xFFu;
          }
        }
        expected |= (sum / 4) << shift;
      }
      if (half.pixels[static_cast<size_t>(y) * half.width + x] != expected && wrong++ < 3) {
        ADD_FAILURE() << "texel " << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

struct Carrier {
  const char* name;
  int width, height;
  bool greyArt;
  bool halved;
};

TEST(HalvedArtTest, OnlyBigGreyImagesWithEvenSidesCarryACopy) {
  const Carrier cases[] = {
      {"big grey", kSide, kSide, true, true},
      {"wide grey of as many texels", kSide * 4, kSide / 4, true, true},
      {"one row short", kSide, kSide - 2, true, false},
      {"odd side", kSide + 1, kSide + 1, true, false},
      {"big colour", kSide, kSide, false, false},
  };
  for (const Carrier& c : cases) {
    Image image = greyImage(c.width, c.height);
    if (!c.greyArt) {
      image.pixels[5] = 0xFF102030u;
    }
    const Texture texture(c.name, std::move(image));
    EXPECT_EQ(texture.getHalved() != nullptr, c.halved) << c.name;
  }
}

TEST(HalvedArtTest, TheCanvasSwitchesToTheCopyWhereTheArtIsShrunkByAQuarter) {
  const Texture texture("stripes", stripes(kSide));
  ASSERT_NE(texture.getHalved(), nullptr);
  // Inside the quad, away from its edges.
  const auto inner = [](const std::vector<uint32_t>& pixels, int side) {
    std::set<uint32_t> values;
    for (int y = 8; y < side - 8; ++y) {
      for (int x = 8; x < side - 8; ++x) {
        values.insert(pixels[static_cast<size_t>(y) * (kSide / 2) + x]);
      }
    }
    return values;
  };
  // Shrunk by less than a quarter, the full image's stripes come through: rows differ.
  EXPECT_GT(inner(drawn(texture, 1 / 1.2f), kSide / 2).size(), 1u);
  // Shrunk by a quarter and more, each texel of the copy is the mean of a white and a clear one:
  // one colour wherever the quad stands.
  EXPECT_EQ(inner(drawn(texture, 1 / 1.26f), kSide / 2).size(), 1u);
  EXPECT_EQ(inner(drawn(texture, 0.5f), kSide / 2).size(), 1u);
}

TEST(HalvedArtTest, ASteadyShrunkQuadCopiedFromItsImageShowsTheFilteredPixels) {
  const Texture texture("glow", greyImage(kSide, kSide));
  const std::vector<uint32_t> filtered = drawn(texture, 0.37f, 1);
  const std::vector<uint32_t> copied = drawn(texture, 0.37f, 3);
  EXPECT_TRUE(filtered == copied);
  EXPECT_GT(
      std::count_if(filtered.begin(), filtered.end(), [](uint32_t p) { return p != 0xFF102030u; }),
      1000);
}

}  // namespace
