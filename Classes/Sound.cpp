/*
 * Passes effects and music to the shared audio object; only playSoundEffect tests the sound
 * switch, so callers of the others must decide for themselves.
 */
#include "Sound.h"

#include "common.h"
#include "engine/Audio.h"

void playSoundEffectAlways(const char* file) {
  engine::Audio::shared().playEffect(file, 1.0f, 0.0f, 1.0f);
}

void playSoundEffect(const char* file) {
  if (isSoundEnable()) {
    playSoundEffectAlways(file);
  }
}

void restartMusic(const char* file) {
  engine::Audio::shared().stopMusic();
  engine::Audio::shared().playMusic(file, true);
}

void stopMusic() { engine::Audio::shared().stopMusic(); }
