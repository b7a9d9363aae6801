#pragma once

#include <string>
#include <vector>

// A sound decoded to mono float samples by the same tools that made it: sox reads WAV, and lame
// decodes MP3 first.
struct DecodedSound {
  int rate = 0;
  std::vector<float> samples;

  double seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0.0; }
};

bool decodeSound(const std::string& path, DecodedSound& sound, std::string& error);

// Levels in dBFS.
double peakDb(const std::vector<float>& samples);
double rmsDb(const std::vector<float>& samples, size_t begin, size_t end);
// RMS of the loudest of the consecutive blocks of `windowSeconds` from the start: sox's
// "RMS Pk dB", the loudness figure the sound scripts level the effects by.
double loudestWindowDb(const DecodedSound& sound, double windowSeconds);
