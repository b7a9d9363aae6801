#include "common.h"

#include <algorithm>

float g_scale_X = 0;
float g_scale_Y = 0;
int g_screen_width = 0;
int g_screenHeight = 0;
bool g_sound_enable = false;
bool g_music_enable = false;
bool g_GCAvailable = false;
bool g_press_state = false;
int g_sel_num = 0;

void setScaleValX(int width) { g_scale_X = static_cast<float>(width / 640.0); }
float getScaleValX() { return g_scale_X; }
void setScaleValY(int height) { g_scale_Y = static_cast<float>(height / 1136.0); }
float getScaleValY() { return g_scale_Y; }
float getScaleValFit() { return std::min(g_scale_X, g_scale_Y); }

namespace {
// The layouts were tuned with a 32-bit integer product that wraps on overflow; the product is
// formed in unsigned arithmetic so that the wrap is defined instead of undefined behaviour.
int wrappedProduct(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b));
}
}  // namespace

float getScaleRateX(int w) {
  return static_cast<float>(static_cast<double>(wrappedProduct(w, g_screen_width)) / 640.0);
}
float getScaleRateY(int h) {
  return static_cast<float>(static_cast<double>(wrappedProduct(h, g_screenHeight)) / 1136.0);
}

int getScreenWidth() { return g_screen_width; }
void setScreenWidth(int width) { g_screen_width = width; }
int getScreenHeight() { return g_screenHeight; }
void setScreenHeight(int height) { g_screenHeight = height; }
bool isSoundEnable() { return g_sound_enable; }
void setSoundEnable(bool state) { g_sound_enable = state; }
bool isMusicEnable() { return g_music_enable; }
void setMusicEnable(bool state) { g_music_enable = state; }
bool isGCAvailable() { return g_GCAvailable; }
void setGCAvailable(bool state) { g_GCAvailable = state; }
bool isPress() { return g_press_state; }
void setPressState(bool state) { g_press_state = state; }
int getSelNum() { return g_sel_num; }
void setSelNum(int num) { g_sel_num = num; }
