/*
 * Keeps the settings and screen measures that the scenes share, in one CommonValues object
 * belonging to the current engine context. The scale functions relate a 640 by 1136 page to the
 * real screen, so their setters must run before any layout code.
 */
#include "common.h"

#include <algorithm>

#include "engine/Context.h"

CommonValues& commonValues() { return engine::Context::current().local<CommonValues>(); }

// A width of 750 gives 1.171875.
void setScaleValX(int width) { commonValues().g_scale_X = static_cast<float>(width / 640.0); }
float getScaleValX() { return commonValues().g_scale_X; }
void setScaleValY(int height) { commonValues().g_scale_Y = static_cast<float>(height / 1136.0); }
float getScaleValY() { return commonValues().g_scale_Y; }
// The smaller factor keeps art whole in both directions: at 768 by 1024 it is about 0.9, from the
// height, not 1.2.
float getScaleValFit() { return std::min(commonValues().g_scale_X, commonValues().g_scale_Y); }

namespace {
// The layouts were tuned with a 32-bit integer product that wraps on overflow; the product is
// formed in unsigned arithmetic so that the wrap is defined instead of undefined behaviour.
int wrappedProduct(int a, int b) {
  // For example, 65536 times 65536 wraps to 0.
  return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b));
}
}  // namespace

// Turns a page coordinate into a screen position: 320 on a 750 wide screen gives 240000 / 640 =
// 375.
float getScaleRateX(int w) {
  return static_cast<float>(static_cast<double>(wrappedProduct(w, commonValues().g_screen_width)) /
                            640.0);
}
float getScaleRateY(int h) {
  return static_cast<float>(static_cast<double>(wrappedProduct(h, commonValues().g_screenHeight)) /
                            1136.0);
}

int getScreenWidth() { return commonValues().g_screen_width; }
void setScreenWidth(int width) { commonValues().g_screen_width = width; }
int getScreenHeight() { return commonValues().g_screenHeight; }
void setScreenHeight(int height) { commonValues().g_screenHeight = height; }
bool isSoundEnable() { return commonValues().g_sound_enable; }
// Only stores the flag; starting or stopping the music is up to the caller.
void setSoundEnable(bool state) { commonValues().g_sound_enable = state; }
bool isMusicEnable() { return commonValues().g_music_enable; }
void setMusicEnable(bool state) { commonValues().g_music_enable = state; }
bool isGCAvailable() { return commonValues().g_GCAvailable; }
void setGCAvailable(bool state) { commonValues().g_GCAvailable = state; }
bool isPress() { return commonValues().g_press_state; }
void setPressState(bool state) { commonValues().g_press_state = state; }
int getSelNum() { return commonValues().g_sel_num; }
void setSelNum(int num) { commonValues().g_sel_num = num; }
