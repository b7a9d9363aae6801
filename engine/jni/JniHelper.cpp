/*
 * Native threads reach Java through the VM pointer stored here: getEnv() fetches or attaches the
 * calling thread's environment, and class and method lookups start from it. Resolved classes stay
 * in one shared map as global references, and callers get a local reference of their own. The VM
 * has to be set before a lookup can succeed, and it must still be alive when forgetClasses()
 * deletes the global references. A Java exception raised by a failed lookup is taken off the
 * thread and becomes log text.
 */
#include "engine/jni/JniHelper.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "engine/Log.h"

namespace engine::jni {

namespace {

constexpr const char* kTag = "jni";

std::atomic<JavaVM*> javaVM{nullptr};

// Guards the two containers below. FindClass and logging run outside it.
std::mutex cacheMutex;
// The transparent comparator lets find() take a string_view without building a string.
std::map<std::string, jclass, std::less<>> cachedClasses;  // global references
std::set<std::string> reportedMissing;                     // "class.name(signature)"

// Detaches, when its thread ends, a thread that getEnv() attached; a thread attached by someone
// else is theirs to detach.
struct AttachedThread {
  JavaVM* vm = nullptr;
  ~AttachedThread() {
    // If setJavaVM() has cleared or replaced the VM since the attach, the old pointer may be dead,
    // so it is not called.
    if (vm != nullptr && vm == javaVM.load()) {
      vm->DetachCurrentThread();
    }
  }
};
thread_local AttachedThread attachedThread;

// Android's jni.h declares the first parameter as JNIEnv**, the desktop JDK's as void**.
jint attach(JavaVM* vm, JNIEnv** env, JavaVMAttachArgs* args) {
#if defined(__ANDROID__)
  return vm->AttachCurrentThread(env, args);
#else
  return vm->AttachCurrentThread(reinterpret_cast<void**>(env), args);
#endif
}

// Takes the pending exception off the thread and tells what it was ("java.lang.Foo: message").
std::string takeException(JNIEnv* env) {
  jthrowable thrown = env->ExceptionOccurred();
  if (thrown == nullptr) {
    return "no exception";
  }
  // Cleared before the calls below, because JNI forbids most calls while an exception is pending.
  env->ExceptionClear();
  std::string description = "an exception that cannot describe itself";
  jclass type = env->GetObjectClass(thrown);
  jmethodID toString = env->GetMethodID(type, "toString", "()Ljava/lang/String;");
  if (toString != nullptr) {
    auto text = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
    if (!env->ExceptionCheck() && text != nullptr) {
      if (const char* chars = env->GetStringUTFChars(text, nullptr)) {
        description = chars;
        env->ReleaseStringUTFChars(text, chars);
      }
    }
    if (text != nullptr) {
      env->DeleteLocalRef(text);
    }
  }
  env->ExceptionClear();  // whatever describing it may have thrown
  env->DeleteLocalRef(type);
  env->DeleteLocalRef(thrown);
  return description;
}

// Keeps `local` as the cached global reference for `classPath` (another thread may have won).
void remember(JNIEnv* env, const char* classPath, jclass local) {
  // A local reference is valid only on its own thread and until its native frame ends, so the map
  // needs a global one.
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  if (global == nullptr) {
    return;
  }
  std::lock_guard lock(cacheMutex);
  // emplace() keeps an entry that is already there; the surplus global reference would leak if it
  // were not deleted.
  if (!cachedClasses.emplace(classPath, global).second) {
    env->DeleteGlobalRef(global);
  }
}

// A new local reference to the cached class, or null.
jclass cachedLocal(JNIEnv* env, const char* classPath) {
  // The local reference is made under the lock, so forgetClasses() cannot delete the global one
  // between the find and NewLocalRef.
  std::lock_guard lock(cacheMutex);
  const auto found = cachedClasses.find(std::string_view(classPath));
  return found != cachedClasses.end() ? static_cast<jclass>(env->NewLocalRef(found->second))
                                      : nullptr;
}

void reportMissing(JNIEnv* env, const char* classPath, const char* name, const char* signature) {
  // Taken even when the method was reported before, since the exception must not stay pending on
  // the thread.
  const std::string why = takeException(env);
  const std::string method = std::string(classPath) + "." + name + signature;
  bool first;
  {
    std::lock_guard lock(cacheMutex);
    first = reportedMissing.insert(method).second;
  }
  if (first) {
    log(LogLevel::Error, kTag, "%s not found (%s)", method.c_str(), why.c_str());
  }
}

}  // namespace

void setJavaVM(JavaVM* vm) { javaVM.store(vm); }

JavaVM* getJavaVM() { return javaVM.load(); }

JNIEnv* getEnv() {
  JavaVM* vm = javaVM.load();
  if (vm == nullptr) {
    return nullptr;
  }
  JNIEnv* env = nullptr;
  const jint state = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
  if (state == JNI_OK) {
    return env;
  }
  if (state != JNI_EDETACHED) {
    log(LogLevel::Error, kTag, "the Java VM does not offer JNI 1.6 (%d)", static_cast<int>(state));
    return nullptr;
  }
  JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("quarterturn native"), nullptr};
  const jint attached = attach(vm, &env, &args);
  if (attached != JNI_OK) {
    log(LogLevel::Error, kTag, "cannot attach this thread to the Java VM (%d)",
        static_cast<int>(attached));
    return nullptr;
  }
  // Arms the thread-local destructor that detaches at thread end. Threads for which GetEnv
  // succeeded never get this far, so one attached elsewhere is not marked.
  attachedThread.vm = vm;
  return env;
}

bool cacheClass(const char* classPath) {
  JNIEnv* env = getEnv();
  if (env == nullptr) {
    log(LogLevel::Error, kTag, "class %s not cached: no Java VM", classPath);
    return false;
  }
  {
    // The lock is dropped before FindClass, so two threads may resolve the same class at once;
    // remember() then keeps one reference.
    std::lock_guard lock(cacheMutex);
    if (cachedClasses.find(std::string_view(classPath)) != cachedClasses.end()) {
      return true;
    }
  }
  jclass local = env->FindClass(classPath);
  if (local == nullptr) {
    const std::string why = takeException(env);
    log(LogLevel::Error, kTag, "class %s not found (%s)", classPath, why.c_str());
    return false;
  }
  remember(env, classPath, local);
  env->DeleteLocalRef(local);
  return true;
}

bool findStaticMethod(StaticMethod& out, const char* classPath, const char* name,
                      const char* signature) {
  // A failed lookup leaves every member null, and release() then does nothing. A reference still
  // held in `out` is overwritten, not deleted, so release an earlier result first.
  out = StaticMethod{};
  JNIEnv* env = getEnv();
  if (env == nullptr) {
    return false;
  }
  jclass type = cachedLocal(env, classPath);
  if (type == nullptr) {
    type = env->FindClass(classPath);
    if (type == nullptr) {
      reportMissing(env, classPath, name, signature);
      return false;
    }
    remember(env, classPath, type);
  }
  jmethodID method = env->GetStaticMethodID(type, name, signature);
  if (method == nullptr) {
    // DeleteLocalRef is one of the few JNI calls allowed while an exception is pending;
    // reportMissing() clears it afterwards.
    env->DeleteLocalRef(type);
    reportMissing(env, classPath, name, signature);
    return false;
  }
  // Both the environment and the local reference belong to the calling thread, so use and release
  // the result there.
  out.env = env;
  out.classRef = type;
  out.method = method;
  return true;
}

void release(StaticMethod& method) {
  if (method.env != nullptr && method.classRef != nullptr) {
    method.env->DeleteLocalRef(method.classRef);
  }
  // Nulling the members makes a second release() harmless.
  method = StaticMethod{};
}

bool checkAndClearException(JNIEnv* env, const char* what) {
  if (env == nullptr || !env->ExceptionCheck()) {
    return false;
  }
  const std::string why = takeException(env);
  log(LogLevel::Error, kTag, "%s threw %s", what, why.c_str());
  return true;
}

void forgetClasses() {
  JNIEnv* env = getEnv();
  std::lock_guard lock(cacheMutex);
  // Without an environment the global references cannot be deleted; the map is emptied all the
  // same.
  if (env != nullptr) {
    for (const auto& [path, global] : cachedClasses) {
      env->DeleteGlobalRef(global);
    }
  }
  cachedClasses.clear();
}

}  // namespace engine::jni
