/*
 * Turns each host request into a call to the static Java method of the same name in the class
 * classPath_ names, looked up afresh every time; no result comes back through it.
 */
#include "host/JniHost.h"

#include "engine/jni/JniHelper.h"

namespace host {

void JniHost::call(const char* name) {
  engine::jni::StaticMethod method;
  if (!engine::jni::findStaticMethod(method, classPath_.c_str(), name, "()V")) {
    return;
  }
  method.env->CallStaticVoidMethod(method.classRef, method.method);
  // Comes before release because JNI permits few calls while a Java exception is pending.
  engine::jni::checkAndClearException(method.env, name);
  engine::jni::release(method);
}

void JniHost::call(const char* name, int argument) {
  engine::jni::StaticMethod method;
  // The lookup matches the signature too: "(I)V" takes one int and returns void.
  if (!engine::jni::findStaticMethod(method, classPath_.c_str(), name, "(I)V")) {
    return;
  }
  method.env->CallStaticVoidMethod(method.classRef, method.method, static_cast<jint>(argument));
  engine::jni::checkAndClearException(method.env, name);
  engine::jni::release(method);
}

// These strings must equal the Java method names; a mismatch compiles but drops the request at run
// time.
void JniHost::submitBestScore(int score) { call("submitBestScore", score); }
void JniHost::submitLastScore(int score) { call("submitLastScore", score); }
void JniHost::shareToFacebook() { call("shareToFacebook"); }
void JniHost::shareToTwitter() { call("shareToTwitter"); }
void JniHost::getBestScoreFromLeaderboard() { call("getBestScoreFromLeaderboard"); }
void JniHost::getLastScoreFromLeaderboard() { call("getLastScoreFromLeaderboard"); }
void JniHost::showLeaderboard() { call("showLeaderboard"); }
void JniHost::onLinkApp() { call("onLinkApp"); }

}  // namespace host
