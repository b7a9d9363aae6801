// The two natives of the host activity, exported under the JNI naming rule for its class so
// that the Java VM links them by name when the library is loaded (no RegisterNatives needed).
// The activity declares them as
//   private static native void setBestScoreFromLeaderboard(int score);
//   private static native void setLastScoreFromLeaderboard(int score);
// and must call them on the game's main thread: they touch the title scene and the store.

#include <jni.h>

#include "TopScene.h"

#define QT_JOIN_(a, b) a##b
#define QT_JOIN(a, b) QT_JOIN_(a, b)
#define QT_HOST_NATIVE(name) QT_JOIN(QT_HOST_NATIVE_PREFIX, name)

extern "C" {

JNIEXPORT void JNICALL QT_HOST_NATIVE(setBestScoreFromLeaderboard)(JNIEnv*, jclass, jint score) {
  setBestScoreFromLeaderboard(static_cast<int>(score));
}

JNIEXPORT void JNICALL QT_HOST_NATIVE(setLastScoreFromLeaderboard)(JNIEnv*, jclass, jint score) {
  setLastScoreFromLeaderboard(static_cast<int>(score));
}

}  // extern "C"
