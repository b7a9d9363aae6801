#pragma once

#include <jni.h>

namespace engine::jni {

// The Java VM the library runs in; set once when the library is loaded (or a test starts one).
void setJavaVM(JavaVM* vm);
JavaVM* getJavaVM();
// The calling thread's environment, attaching the thread when needed; null without a VM.
JNIEnv* getEnv();

// Resolves a class by its path ("org/example/Host") on the calling thread and keeps it as a
// global reference. Call it on the main thread: a thread attached later cannot find the app's
// classes through FindClass. Returns false (exception cleared, logged) when the class is absent.
bool cacheClass(const char* classPath);

// A static method ready to call; `classRef` is a local reference to delete with release().
struct StaticMethod {
  JNIEnv* env = nullptr;
  jclass classRef = nullptr;
  jmethodID method = nullptr;
};

// Looks the method up by class path, name and signature. On failure the pending Java exception
// is cleared, "not found" is logged once per method, and false is returned.
bool findStaticMethod(StaticMethod& out, const char* classPath, const char* name,
                      const char* signature);
// Deletes the local class reference.
void release(StaticMethod& method);

// After a call into Java: true when it threw; the exception is described and cleared.
bool checkAndClearException(JNIEnv* env, const char* what);

// Drops the cached global references (before the VM goes away).
void forgetClasses();

}  // namespace engine::jni
