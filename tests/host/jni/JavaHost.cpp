/*
 * Calls static methods of Java classes through the engine's JNI helper and turns failures into
 * plain return values. Each function looks its method up by name and signature, calls it, clears a
 * thrown exception and then releases the lookup before it reports.
 */
#include "JavaHost.h"

#include "engine/jni/JniHelper.h"
#include "host/JniHost.h"

namespace hosttest {

bool callStatic(const char* classPath, const char* name) {
  engine::jni::StaticMethod method;
  if (!engine::jni::findStaticMethod(method, classPath, name, "()V")) {
    return false;
  }
  method.env->CallStaticVoidMethod(method.classRef, method.method);
  // The exception is cleared before anything else, since most JNI calls are not allowed while one
  // is pending.
  const bool threw = engine::jni::checkAndClearException(method.env, name);
  engine::jni::release(method);
  return !threw;
}

bool answerWith(int bestNow, int lastNow, int bestLater, int lastLater) {
  engine::jni::StaticMethod method;
  if (!engine::jni::findStaticMethod(method, host::JniHost::kClassPath, "answerWith", "(IIII)V")) {
    return false;
  }
  // The arguments go through a C variadic call, which does not convert them to the types in the
  // signature, hence the casts to jint.
  method.env->CallStaticVoidMethod(method.classRef, method.method, static_cast<jint>(bestNow),
                                   static_cast<jint>(lastNow), static_cast<jint>(bestLater),
                                   static_cast<jint>(lastLater));
  const bool threw = engine::jni::checkAndClearException(method.env, "answerWith");
  engine::jni::release(method);
  return !threw;
}

std::string takeCalls(const char* classPath) {
  engine::jni::StaticMethod method;
  if (!engine::jni::findStaticMethod(method, classPath, "takeCalls", "()Ljava/lang/String;")) {
    return "<failed>";
  }
  JNIEnv* env = method.env;
  auto text = static_cast<jstring>(env->CallStaticObjectMethod(method.classRef, method.method));
  std::string taken = "<failed>";
  if (!engine::jni::checkAndClearException(env, "takeCalls") && text != nullptr) {
    // The JVM may return null here when memory runs out, and then "<failed>" stands. The
    // characters are copied into the string before they are released.
    if (const char* chars = env->GetStringUTFChars(text, nullptr)) {
      taken = chars;
      env->ReleaseStringUTFChars(text, chars);
    }
  }
  if (text != nullptr) {
    // Local references are otherwise freed only on a return to Java or when the thread detaches,
    // so repeated calls would pile them up.
    env->DeleteLocalRef(text);
  }
  engine::jni::release(method);
  return taken;
}

}  // namespace hosttest
