#pragma once

// Every effect of the game plays once at pitch 1, pan 0 and gain 1, and only while the sound
// switch is on; the music channel follows the same switch.
void playSoundEffect(const char* file);
// For the one button that must be heard while the switch is still off.
void playSoundEffectAlways(const char* file);
// Stops the music channel and plays `file` on it from its beginning, looping.
void restartMusic(const char* file);
void stopMusic();
