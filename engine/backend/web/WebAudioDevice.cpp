// Sounds through the page's Web Audio: the browser decodes the files. Browsers let a page make
// sound only after the player has touched it; the page's audio (web/runtime.js) starts then, and
// plays the music asked for before.

#include <emscripten/emscripten.h>

#include <string>

#include "engine/Audio.h"
#include "engine/Files.h"

namespace engine {

namespace {

// clang-format off
EM_JS(void, qt_audio_effect, (const char* path, float pitch, float pan, float gain), {
  if (Module["qtAudio"]) {
    Module["qtAudio"].effect(UTF8ToString(path), pitch, pan, gain);
  }
});
// clang-format on

// clang-format off
EM_JS(void, qt_audio_music, (const char* path, int loop), {
  if (Module["qtAudio"]) {
    Module["qtAudio"].music(UTF8ToString(path), loop !== 0);
  }
});
// clang-format on

// clang-format off
EM_JS(void, qt_audio_stop_music, (), {
  if (Module["qtAudio"]) {
    Module["qtAudio"].stopMusic();
  }
});
// clang-format on

class WebAudioDevice final : public AudioDevice {
 public:
  void playEffect(std::string_view file, float pitch, float pan, float gain) override {
    qt_audio_effect(files::assetPath(file).c_str(), pitch, pan, gain);
  }
  void playMusic(std::string_view file, bool loop) override {
    playing_ = true;
    qt_audio_music(files::assetPath(file).c_str(), loop ? 1 : 0);
  }
  void stopMusic() override {
    playing_ = false;
    qt_audio_stop_music();
  }
  bool isMusicPlaying() const override { return playing_; }

 private:
  bool playing_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> createPlatformAudioDevice() {
  return std::make_unique<WebAudioDevice>();
}

}  // namespace engine
