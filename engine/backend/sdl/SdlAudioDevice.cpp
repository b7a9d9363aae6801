// The desktop mixer: SDL audio with SDL2_mixer, effects on a pool of channels and one music
// channel.

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/Audio.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace engine {

namespace {

constexpr const char* kTag = "audio";
constexpr int kEffectChannels = 16;

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class T>
using ByName = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

// Loaded sounds are kept for the life of the device, keyed by asset name; a file that failed to
// load is kept as null so that it is reported once and not retried every time it is played.
class SdlAudioDevice final : public AudioDevice {
 public:
  SdlAudioDevice() = default;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  ~SdlAudioDevice() override {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [name, chunk] : chunks_) {
      if (chunk != nullptr) {
        Mix_FreeChunk(chunk);
      }
    }
    for (auto& [name, music] : music_) {
      if (music != nullptr) {
        Mix_FreeMusic(music);
      }
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void playEffect(std::string_view file, float pitch, float pan, float gain) override {
    Mix_Chunk* chunk = chunkFor(file);
    if (chunk == nullptr) {
      return;
    }
    if (pitch != 1.0f && !reportedPitch_) {
      reportedPitch_ = true;
      log(LogLevel::Info, kTag, "effect pitch %g is not supported; effects play at pitch 1",
          static_cast<double>(pitch));
    }
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0) {
      // Every channel busy: the oldest effect makes room for the new one.
      channel = Mix_GroupOldest(-1);
      if (channel < 0) {
        return;
      }
      Mix_HaltChannel(channel);
    }
    Mix_Volume(channel, volumeFor(gain));
    const auto [left, right] = panningFor(pan);
    Mix_SetPanning(channel, left, right);
    if (Mix_PlayChannel(channel, chunk, 0) < 0 && !reportedPlayFailure_) {
      reportedPlayFailure_ = true;
      log(LogLevel::Error, kTag, "cannot play effect '%s': %s", std::string(file).c_str(),
          Mix_GetError());
    }
  }

  void playMusic(std::string_view file, bool loop) override {
    Mix_Music* music = musicFor(file);
    if (music == nullptr) {
      Mix_HaltMusic();
      return;
    }
    // Starting music always starts it from the beginning, also when it was already playing.
    if (Mix_PlayMusic(music, loop ? -1 : 0) != 0) {
      log(LogLevel::Error, kTag, "cannot play music '%s': %s", std::string(file).c_str(),
          Mix_GetError());
    }
  }

  void stopMusic() override { Mix_HaltMusic(); }

  bool isMusicPlaying() const override { return Mix_PlayingMusic() != 0; }

 private:
  static int volumeFor(float gain) {
    if (!(gain > 0)) {
      return 0;  // also for a gain that is not a number
    }
    return static_cast<int>(std::lround(std::fmin(gain, 1.0f) * MIX_MAX_VOLUME));
  }

  // Pan -1 is all left, 1 all right; the centre leaves both sides at full volume (and lets
  // SDL_mixer drop the panning effect).
  static std::pair<Uint8, Uint8> panningFor(float pan) {
    if (!(pan == pan)) {
      pan = 0;
    }
    pan = std::fmax(-1.0f, std::fmin(1.0f, pan));
    const auto side = [](float share) { return static_cast<Uint8>(std::lround(255 * share)); };
    return {side(pan > 0 ? 1 - pan : 1), side(pan < 0 ? 1 + pan : 1)};
  }

  Mix_Chunk* chunkFor(std::string_view file) {
    if (auto found = chunks_.find(file); found != chunks_.end()) {
      return found->second;
    }
    const std::string path = files::assetPath(file);
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (chunk == nullptr) {
      log(LogLevel::Error, kTag, "cannot load effect '%s' (%s): %s; it stays silent",
          std::string(file).c_str(), path.c_str(), Mix_GetError());
    }
    chunks_.emplace(std::string(file), chunk);
    return chunk;
  }

  Mix_Music* musicFor(std::string_view file) {
    if (auto found = music_.find(file); found != music_.end()) {
      return found->second;
    }
    const std::string path = files::assetPath(file);
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (music == nullptr) {
      log(LogLevel::Error, kTag, "cannot load music '%s' (%s): %s; it stays silent",
          std::string(file).c_str(), path.c_str(), Mix_GetError());
    }
    music_.emplace(std::string(file), music);
    return music;
  }

  ByName<Mix_Chunk*> chunks_;
  ByName<Mix_Music*> music_;
  bool reportedPitch_ = false;
  bool reportedPlayFailure_ = false;
};

std::unique_ptr<AudioDevice> silently(const std::string& reason) {
  log(LogLevel::Error, kTag, "no audio device (%s); the game plays silently", reason.c_str());
  return std::make_unique<SilentAudioDevice>();
}

}  // namespace

std::unique_ptr<AudioDevice> createPlatformAudioDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return silently(SDL_GetError());
  }
  // Decoders for compressed effects and music; formats missing here fail per file, by name.
  Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    const std::string reason = Mix_GetError();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return silently(reason);
  }
  Mix_AllocateChannels(kEffectChannels);
  return std::make_unique<SdlAudioDevice>();
}

}  // namespace engine
