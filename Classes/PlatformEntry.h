#pragma once

class GameApp;

// What the engine calls once when the program (on the phone: the native library) is loaded:
// writes the one start-up line and makes the application object, which lives until the
// process ends.
GameApp* platformEntry();
