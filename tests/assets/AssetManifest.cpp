/*
 * Turns the text manifest into the list of asset files the tests expect, and loads those files.
 * Reading takes two passes: the lines are parsed into plain entries and a density list, then each
 * image or font is expanded to one entry per density while sounds stay single. buildManifest keeps
 * the result for the whole process.
 */
#include "AssetManifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

std::string densityVariant(const std::string& file, int density) {
  if (density == 1) return file;
  const size_t dot = file.find_last_of('.');
  const size_t slash = file.find_last_of('/');
  const size_t at =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : file.size();
  return file.substr(0, at) + "@" + std::to_string(density) + "x" + file.substr(at);
}

// Entries are appended to what the caller passes, and only after every line has parsed, so a
// failure leaves `entries` as it was.
bool readAssetManifest(const std::string& path, std::vector<AssetEntry>& entries,
                       std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::vector<int> densities = {1};
  // Held back until the whole file is read, so a density line also applies to the images listed
  // above it.
  std::vector<AssetEntry> plain;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (text.empty() || text[0] == '#' || text.find_first_not_of(" \t") == std::string::npos) {
      continue;
    }
    const std::string where = path + ":" + std::to_string(number) + ": ";
    std::istringstream fields(text);
    if (text.rfind("density", 0) == 0 && (text.size() == 7 || text[7] == ' ' || text[7] == '\t')) {
      std::string word;
      fields >> word;
      int count = 0;
      for (std::string value; fields >> value; ++count) {
        const bool digit = value.size() == 1 && value[0] >= '2' && value[0] <= '8';
        // Density 1 is already in the list and may not be named; a repeat is refused too, as it
        // would produce the same file twice. "density 2 3 2" fails on its last value.
        if (!digit ||
            std::find(densities.begin(), densities.end(), value[0] - '0') != densities.end()) {
          error = where + "bad density '" + value + "'";
          return false;
        }
        densities.push_back(value[0] - '0');
      }
      if (count == 0) {
        error = where + "expected density N ...";
        return false;
      }
      continue;
    }
    AssetEntry entry;
    std::string size;
    entry.line = number;
    if (!(fields >> entry.kind >> entry.file >> size >> entry.source)) {
      error = where + "expected KIND FILE SIZE SOURCE";
      return false;
    }
    if (entry.kind == "sound") {
      if (std::sscanf(size.c_str(), "%lf-%lf", &entry.minSeconds, &entry.maxSeconds) != 2 ||
          entry.minSeconds <= 0 || entry.maxSeconds < entry.minSeconds) {
        error = where + "bad length range '" + size + "'";
        return false;
      }
    } else if (entry.kind == "image" || entry.kind == "font") {
      char tail = 0;
      // `tail` catches leftovers: "32x56" converts two values, but "32x56px" converts three and is
      // refused.
      if (std::sscanf(size.c_str(), "%dx%d%c", &entry.width, &entry.height, &tail) != 2 ||
          entry.width <= 0 || entry.height <= 0) {
        error = where + "bad size '" + size + "'";
        return false;
      }
    } else {
      error = where + "unknown kind '" + entry.kind + "'";
      return false;
    }
    for (std::string pair; fields >> pair;) {
      // Splits at the first '=', so a value may be empty or hold further '=' signs. A repeated
      // name keeps its last value.
      const size_t equals = pair.find('=');
      if (equals == std::string::npos || equals == 0) {
        error = where + "bad parameter '" + pair + "'";
        return false;
      }
      entry.parameters[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    entry.plainFile = entry.file;
    plain.push_back(std::move(entry));
  }
  for (const AssetEntry& entry : plain) {
    if (!entry.isImage()) {
      entries.push_back(entry);
      continue;
    }
    for (int density : densities) {
      AssetEntry variant = entry;
      variant.density = density;
      variant.file = densityVariant(entry.file, density);
      // The manifest gives sizes at density 1: 512 x 336 becomes 1024 x 672 at density 2.
      variant.width *= density;
      variant.height *= density;
      entries.push_back(std::move(variant));
    }
  }
  return true;
}

const std::vector<AssetEntry>& buildManifest() {
  // Runs on the first call only. A failure is recorded against the test running then, and later
  // calls return the same empty list.
  static const std::vector<AssetEntry> entries = [] {
    std::vector<AssetEntry> read;
    std::string error;
    if (!readAssetManifest(QT_ASSET_MANIFEST, read, error)) {
      ADD_FAILURE() << error;
      read.clear();
    }
    return read;
  }();
  return entries;
}

std::string assetPath(const std::string& name) { return std::string(QT_ASSET_DIR) + "/" + name; }

::testing::AssertionResult loadAssetImage(const std::string& name, assetgen::RgbaImage& image,
                                          assetgen::PngInfo* info) {
  // readPng needs somewhere to put the details even when the caller wants none; `info` is written
  // only on success.
  assetgen::PngInfo stored;
  std::string error;
  if (!assetgen::readPng(assetPath(name), image, stored, error)) {
    return ::testing::AssertionFailure() << error;
  }
  if (info) *info = stored;
  return ::testing::AssertionSuccess();
}
