#pragma once

// The values every scene and piece reads: the screen size, the factors that map the 640 x 1136
// design page onto it, the sound switch, and the finger state that the board shares with the
// turning piece. They belong to the running game's engine context (two games in one program
// each have their own) and start zero when it is made. Plain loads and stores, on the game's
// thread only.

class TopScene;

struct CommonValues {
  float g_scale_X = 0;
  float g_scale_Y = 0;
  int g_screen_width = 0;
  int g_screenHeight = 0;
  bool g_sound_enable = false;
  bool g_music_enable = false;
  bool g_GCAvailable = false;
  bool g_press_state = false;
  int g_sel_num = 0;
  // The live title scene, or null while none is live (TopScene.h).
  TopScene* g_topscene = nullptr;
};

// The values of the current context's game.
CommonValues& commonValues();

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
