#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// What plays sounds: the platform's mixer, nothing (no device), or a recorder for tests.
// File names are asset names ("sound/se_tap.wav").
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual void playEffect(std::string_view file, float pitch, float pan, float gain) = 0;
  virtual void playMusic(std::string_view file, bool loop) = 0;
  // Stops the music channel; its data stays loaded so that a restart is cheap.
  virtual void stopMusic() = 0;
  virtual bool isMusicPlaying() const = 0;
};

class SilentAudioDevice final : public AudioDevice {
 public:
  void playEffect(std::string_view, float, float, float) override {}
  void playMusic(std::string_view, bool) override { playing_ = true; }
  void stopMusic() override { playing_ = false; }
  bool isMusicPlaying() const override { return playing_; }

 private:
  bool playing_ = false;
};

// Keeps a log of every request and passes it on to another device, if given.
class RecordingAudioDevice final : public AudioDevice {
 public:
  enum class Kind { Effect, Music, StopMusic };
  struct Request {
    Kind kind;
    std::string file;
    float pitch = 1, pan = 0, gain = 1;
    bool loop = false;
  };

  explicit RecordingAudioDevice(std::unique_ptr<AudioDevice> next = nullptr)
      : next_(std::move(next)) {}
  void playEffect(std::string_view file, float pitch, float pan, float gain) override;
  void playMusic(std::string_view file, bool loop) override;
  void stopMusic() override;
  bool isMusicPlaying() const override { return playing_; }

  const std::vector<Request>& requests() const { return requests_; }
  // Effect file names in the order played.
  std::vector<std::string> effects() const;
  void clear() { requests_.clear(); }
  const std::string& currentMusic() const { return music_; }

 private:
  std::unique_ptr<AudioDevice> next_;
  std::vector<Request> requests_;
  std::string music_;
  bool playing_ = false;
};

// The one audio entry point of the game: effects (each played once) and one music channel.
class Audio {
 public:
  // The audio of the calling thread's current context.
  static Audio& shared();

  // Installs the device; the previous one is dropped. Without one, nothing is heard.
  void setDevice(std::unique_ptr<AudioDevice> device);
  AudioDevice& device();

  void playEffect(std::string_view file, float pitch = 1.0f, float pan = 0.0f, float gain = 1.0f);
  void playMusic(std::string_view file, bool loop = true);
  void stopMusic();
  bool isMusicPlaying() const;

 private:
  std::unique_ptr<AudioDevice> device_ = std::make_unique<SilentAudioDevice>();
};

// The platform mixer (SDL_mixer); falls back to silence with one log line when no audio device
// can be opened.
std::unique_ptr<AudioDevice> createPlatformAudioDevice();

}  // namespace engine
