// Every sound of the manifest, decoded: its length, its peak below full scale, no clicks at
// either end, effects at one loudness, and music that loops without a seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AssetManifest.h"
#include "SoundProbe.h"

namespace {

struct Probed {
  AssetEntry entry;
  DecodedSound sound;
};

// Decoding runs sox once per file; every test shares the result.
const std::vector<Probed>& probedSounds() {
  static const std::vector<Probed> sounds = [] {
    std::vector<Probed> all;
    for (const auto& entry : buildManifest()) {
      if (entry.kind != "sound") continue;
      Probed probed{entry, {}};
      std::string error;
      if (!decodeSound(assetPath(entry.file), probed.sound, error)) {
        ADD_FAILURE() << error;
        continue;
      }
      all.push_back(std::move(probed));
    }
    return all;
  }();
  return sounds;
}

TEST(AssetSounds, EverySoundHasItsLengthAndPeaksBelowFullScale) {
  ASSERT_EQ(probedSounds().size(), 10u);
  for (const auto& [entry, sound] : probedSounds()) {
    SCOPED_TRACE(entry.file);
    EXPECT_GE(sound.seconds(), entry.minSeconds);
    EXPECT_LE(sound.seconds(), entry.maxSeconds);
    EXPECT_LT(peakDb(sound.samples), -1.0);
    EXPECT_GT(peakDb(sound.samples), -12.0) << "too quiet";
  }
}

TEST(AssetSounds, EffectsAreShortExceptTheWaitingSoundAndTheFanfare) {
  for (const auto& [entry, sound] : probedSounds()) {
    if (entry.loops() || entry.file == "sound/se_waiting.wav" ||
        entry.file == "sound/me_finish.wav") {
      continue;
    }
    // The MP3 encoder adds a few milliseconds of silence at both ends.
    EXPECT_LT(sound.seconds(), 0.5) << entry.file;
  }
}

TEST(AssetSounds, EffectsStartAndEndSilentlySoTheyDoNotClick) {
  for (const auto& [entry, sound] : probedSounds()) {
    if (entry.loops()) continue;
    const auto& s = sound.samples;
    EXPECT_LT(std::fabs(s.front()), 0.003f) << entry.file;
    EXPECT_LT(std::fabs(s.back()), 0.003f) << entry.file;
  }
}

TEST(AssetSounds, EffectsPlayAtOneLoudness) {
  double quietest = 0, loudest = -200;
  std::string quietName, loudName;
  for (const auto& [entry, sound] : probedSounds()) {
    if (entry.loops()) continue;
    const double level = loudestWindowDb(sound, 0.05);
    if (level < quietest || quietName.empty()) quietest = level, quietName = entry.file;
    if (level > loudest) loudest = level, loudName = entry.file;
  }
  EXPECT_LT(loudest - quietest, 1.0)
      << loudName << " at " << loudest << " dBFS, " << quietName << " at " << quietest << " dBFS";
}

TEST(AssetSounds, MusicLoopsWithoutASeam) {
  int loops = 0;
  for (const auto& [entry, sound] : probedSounds()) {
    if (!entry.loops()) continue;
    ++loops;
    SCOPED_TRACE(entry.file);
    const auto& s = sound.samples;
    ASSERT_GT(s.size(), 4u);
    // The jump from the last sample back to the first must look like any step inside the
    // music, not like a cut.
    std::vector<float> steps(s.size() - 1);
    for (size_t i = 0; i + 1 < s.size(); ++i) steps[i] = std::fabs(s[i + 1] - s[i]);
    std::vector<float> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const float typical = std::max({sorted[sorted.size() / 2], steps.front(), steps.back()});
    EXPECT_LE(std::fabs(s.front() - s.back()), 4.0f * typical);
    // And it is music, not silence, all the way round.
    const size_t eighth = s.size() / 8;
    for (size_t part = 0; part < 8; ++part) {
      EXPECT_GT(rmsDb(s, part * eighth, (part + 1) * eighth), -40.0) << "part " << part;
    }
  }
  EXPECT_EQ(loops, 2);
}

}  // namespace
