#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// One line of assets/manifest.txt: a generated file, what it must be, and where it comes from.
struct AssetEntry {
  std::string kind;                           // "image", "font" or "sound"
  std::string file;                           // relative to the asset folder
  int width = 0, height = 0;                  // images and fonts
  double minSeconds = 0.0, maxSeconds = 0.0;  // sounds
  std::string source;
  std::map<std::string, std::string> parameters;
  int line = 0;
  // Images and fonts come once per density of the manifest; `file` is then the variant's name
  // and the size its pixels, and `plainFile` the density-1 image it stands for.
  int density = 1;
  std::string plainFile;

  bool isImage() const { return kind == "image" || kind == "font"; }
  bool loops() const { return parameters.count("LOOP") != 0 && parameters.at("LOOP") == "1"; }
};

// The name of an image's variant at a density ("a.png" at 2 is "a@2x.png").
std::string densityVariant(const std::string& file, int density);

// Reads the manifest, an entry per image and density; on a bad line returns false with a
// message naming the line.
bool readAssetManifest(const std::string& path, std::vector<AssetEntry>& entries,
                       std::string& error);

// The whole manifest of this build, read once; a test that cannot read it fails.
const std::vector<AssetEntry>& buildManifest();

#include "RgbaImage.h"

// Loads a generated image by asset name; a failure names the file.
::testing::AssertionResult loadAssetImage(const std::string& name, assetgen::RgbaImage& image,
                                          assetgen::PngInfo* info = nullptr);
std::string assetPath(const std::string& name);
