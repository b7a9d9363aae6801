/*
 * Decodes a sound file to mono float samples by running command line tools, and measures the level
 * of such samples in dB relative to 1.0. An MP3 first becomes a temporary WAV; sox then writes raw
 * samples into a pipe, which are collected in memory. A failure comes back as false with a text in
 * the error argument. The level functions need only the decoded samples and return -200 for
 * silence, where the logarithm has no finite value.
 */
#include "SoundProbe.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int kRate = 44100;

// Inside single quotes the shell takes every character literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

// Pass null for samples when the command writes its result to a file; its output is then not read.
bool run(const std::string& command, std::vector<float>* samples, std::string& error) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    error = "cannot run: " + command;
    return false;
  }
  if (samples) {
    float buffer[4096];
    size_t got = 0;
    // Reading until the end before pclose keeps the command from blocking on a full pipe.
    while ((got = std::fread(buffer, sizeof(float), 4096, pipe)) > 0) {
      samples->insert(samples->end(), buffer, buffer + got);
    }
  }
  const int status = pclose(pipe);
  if (status != 0) {
    error = "failed (status " + std::to_string(status) + "): " + command;
    return false;
  }
  return true;
}

}  // namespace

bool decodeSound(const std::string& path, DecodedSound& sound, std::string& error) {
  if (!std::filesystem::exists(path)) {
    error = path + ": missing";
    return false;
  }
  std::string input = path;
  std::string temporary;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".mp3") == 0) {
    temporary = (std::filesystem::temp_directory_path() /
                 ("qt_decoded_" + std::to_string(getpid()) + ".wav"))
                    .string();
    if (!run(std::string(QT_LAME) + " --quiet --decode " + shellQuoted(path) + " " +
                 shellQuoted(temporary),
             nullptr, error)) {
      return false;
    }
    input = temporary;
  }
  sound.rate = kRate;
  sound.samples.clear();
  // Raw output has no header, so the format asked for here must match the float buffer in run and
  // the rate stored above.
  const bool ok = run(std::string(QT_SOX) + " -V1 " + shellQuoted(input) +
                          " -t raw -e floating-point -b 32 -c 1 -r " + std::to_string(kRate) + " -",
                      &sound.samples, error);
  if (!temporary.empty()) {
    std::filesystem::remove(temporary);
  }
  if (ok && sound.samples.empty()) {
    error = path + ": decodes to no samples";
    return false;
  }
  return ok;
}

double peakDb(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak > 0 ? 20.0 * std::log10(peak) : -200.0;
}

// The range is half open and its end is cut to the sample count; an empty range counts as silence.
double rmsDb(const std::vector<float>& samples, size_t begin, size_t end) {
  end = std::min(end, samples.size());
  if (begin >= end) return -200.0;
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  const double rms = std::sqrt(sum / static_cast<double>(end - begin));
  return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
}

// At 44100 Hz a window of 0.05 s is 2205 samples. A remainder shorter than a window at the end is
// left out, and a sound no longer than one window is measured whole.
double loudestWindowDb(const DecodedSound& sound, double windowSeconds) {
  const size_t window = static_cast<size_t>(windowSeconds * sound.rate);
  if (sound.samples.size() <= window) return rmsDb(sound.samples, 0, sound.samples.size());
  double loudest = -200.0;
  for (size_t begin = 0; begin + window <= sound.samples.size(); begin += window) {
    loudest = std::max(loudest, rmsDb(sound.samples, begin, begin + window));
  }
  return loudest;
}
