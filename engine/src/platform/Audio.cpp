/*
 * Sound requests go through one device, owned by the current context's Audio and replaceable at
 * run time. The recording device notes each request before passing it to the next device, if it
 * has one, so it works alone or in front of another.
 */
#include "engine/Audio.h"

#include "engine/Context.h"

namespace engine {

void RecordingAudioDevice::playEffect(std::string_view file, float pitch, float pan, float gain) {
  requests_.push_back({Kind::Effect, std::string(file), pitch, pan, gain, false});
  if (next_) {
    next_->playEffect(file, pitch, pan, gain);
  }
}

void RecordingAudioDevice::playMusic(std::string_view file, bool loop) {
  Request request{Kind::Music, std::string(file)};
  request.loop = loop;
  requests_.push_back(std::move(request));
  // The name outlives stopMusic, which only clears the playing flag.
  music_ = std::string(file);
  playing_ = true;
  if (next_) {
    next_->playMusic(file, loop);
  }
}

void RecordingAudioDevice::stopMusic() {
  requests_.push_back({Kind::StopMusic, std::string()});
  playing_ = false;
  if (next_) {
    next_->stopMusic();
  }
}

// Files come back in the order they were requested, repeats included; music requests are left out.
std::vector<std::string> RecordingAudioDevice::effects() const {
  std::vector<std::string> files;
  for (const Request& request : requests_) {
    if (request.kind == Kind::Effect) {
      files.push_back(request.file);
    }
  }
  return files;
}

Audio& Audio::shared() { return Context::current().audio(); }

void Audio::setDevice(std::unique_ptr<AudioDevice> device) {
  // Dropping the old device first lets a mixer be replaced by another one (only one can be
  // open at a time).
  device_.reset();
  // Null selects the silent device, so the forwarding methods can use device_ without testing it.
  device_ = device ? std::move(device) : std::make_unique<SilentAudioDevice>();
}

AudioDevice& Audio::device() { return *device_; }

void Audio::playEffect(std::string_view file, float pitch, float pan, float gain) {
  device_->playEffect(file, pitch, pan, gain);
}

void Audio::playMusic(std::string_view file, bool loop) { device_->playMusic(file, loop); }

void Audio::stopMusic() { device_->stopMusic(); }

bool Audio::isMusicPlaying() const { return device_->isMusicPlaying(); }

}  // namespace engine
