#pragma once

// Process-wide values every scene and piece reads: the screen size, the factors that map the
// 640 x 1136 design page onto it, the sound switch, and the finger state that the board shares
// with the turning piece. Plain loads and stores, main thread only.

extern float g_scale_X;
extern float g_scale_Y;
extern int g_screen_width;
extern int g_screenHeight;
extern bool g_sound_enable;
extern bool g_music_enable;
extern bool g_GCAvailable;
extern bool g_press_state;
extern int g_sel_num;

void setScaleValX(int width);
float getScaleValX();
void setScaleValY(int height);
float getScaleValY();
// The smaller of the two factors: for things laid out across the width that keep their own
// proportions, so that they fit on screens taller than the design page as well as on wider ones.
float getScaleValFit();
float getScaleRateX(int w);
float getScaleRateY(int h);
int getScreenWidth();
void setScreenWidth(int width);
int getScreenHeight();
void setScreenHeight(int height);
bool isSoundEnable();
void setSoundEnable(bool state);
bool isMusicEnable();
void setMusicEnable(bool state);
bool isGCAvailable();
void setGCAvailable(bool state);
bool isPress();
void setPressState(bool state);
int getSelNum();
void setSelNum(int num);
