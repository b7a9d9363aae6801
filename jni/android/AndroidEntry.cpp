// The library's entry point on Android: the activity's System.loadLibrary lands here.

#include <jni.h>

#include <memory>

#include "PlatformEntry.h"
#include "engine/Log.h"
#include "engine/jni/JniHelper.h"
#include "host/Host.h"
#include "host/JniHost.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
    return JNI_ERR;
  }
  engine::jni::setJavaVM(vm);
  // This is the thread that loads the library from the activity's class, so FindClass here
  // sees the app's class loader; threads attached later see only the system's and would never
  // find the activity. The cached global reference serves every later lookup.
  if (!engine::jni::cacheClass(host::JniHost::kClassPath)) {
    engine::log(engine::LogLevel::Error, "main",
                "host activity %s not found; leaderboard, sharing and links will do nothing",
                host::JniHost::kClassPath);
  }
  host::install(std::make_unique<host::JniHost>());
  platformEntry();
  return JNI_VERSION_1_6;
}
