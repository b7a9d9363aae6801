/*
 * Drives the JNI helper against a real JVM and small Java classes. A call goes in a fixed order:
 * look the static method up, call it through the env and class reference that come back, clear
 * what Java threw, release the method. Results are read back from Java by further calls. The JVM
 * outlives each test, so recorded values and cached classes carry over, and a test writes or reads
 * a value before it relies on it. The fixture watches the helper's log and the JVM's own output,
 * which shows leaked references and bad calls as well as wrong answers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "TestJvm.h"
#include "engine/jni/JniHelper.h"

namespace {

using engine::jni::StaticMethod;
using jnitest::JniTest;
using testing::HasSubstr;

constexpr const char* kRecorder = "org/quarterturn/jnitest/Recorder";
constexpr const char* kAppLoader = "org/quarterturn/jnitest/AppLoader";
// This class is not on the JVM's class path, so a plain lookup by this name fails until the class
// has been cached.
constexpr const char* kAppHost = "org/quarterturn/jnitest/app/AppHost";

// Calls a static ()I or (I)V method through the helper, as game code does; -1 when not found.
int callIntGetter(const char* classPath, const char* name) {
  StaticMethod method;
  if (!engine::jni::findStaticMethod(method, classPath, name, "()I")) {
    return -1;
  }
  const jint value = method.env->CallStaticIntMethod(method.classRef, method.method);
  // A call that threw still hands its value back here: -1 stands for a failed lookup, not for an
  // exception.
  engine::jni::checkAndClearException(method.env, name);
  engine::jni::release(method);
  return value;
}

bool callIntSetter(const char* classPath, const char* name, int value) {
  StaticMethod method;
  if (!engine::jni::findStaticMethod(method, classPath, name, "(I)V")) {
    return false;
  }
  method.env->CallStaticVoidMethod(method.classRef, method.method, static_cast<jint>(value));
  // False covers both failures, a method that was not found and a call that threw. The exception
  // is cleared before the release so that the next call starts with none pending.
  const bool threw = engine::jni::checkAndClearException(method.env, name);
  engine::jni::release(method);
  return !threw;
}

// Live Java threads with the name the helper gives the threads it attaches.
int attachedThreads() {
  // getEnv attaches the calling thread when it has to, so a native thread that asks is itself in
  // the count.
  JNIEnv* env = engine::jni::getEnv();
  StaticMethod method;
  if (!engine::jni::findStaticMethod(method, kRecorder, "liveThreadsNamed",
                                     "(Ljava/lang/String;)I")) {
    return -1;
  }
  jstring name = env->NewStringUTF("quarterturn native");
  const jint count = env->CallStaticIntMethod(method.classRef, method.method, name);
  engine::jni::checkAndClearException(env, "liveThreadsNamed");
  // A thread attached from native code has no Java caller to return to, so its local references
  // stay until they are deleted or the thread is detached.
  env->DeleteLocalRef(name);
  engine::jni::release(method);
  return count;
}

class JniHelperTest : public JniTest {};

TEST_F(JniHelperTest, StaticVoidMethodWithAnIntReachesJava) {
  // The count is read first because Java's counter belongs to the whole process and other tests
  // also call record.
  const int callsBefore = callIntGetter(kRecorder, "calls");
  StaticMethod method;
  ASSERT_TRUE(engine::jni::findStaticMethod(method, kRecorder, "record", "(I)V"));
  EXPECT_EQ(method.env, env_);
  ASSERT_NE(method.classRef, nullptr);
  ASSERT_NE(method.method, nullptr);
  // The class comes as a local reference: it is good on this thread only, and release has to give
  // it back.
  EXPECT_EQ(env_->GetObjectRefType(method.classRef), JNILocalRefType);

  method.env->CallStaticVoidMethod(method.classRef, method.method, static_cast<jint>(4711));
  EXPECT_FALSE(engine::jni::checkAndClearException(method.env, "Recorder.record"));
  engine::jni::release(method);
  EXPECT_EQ(method.classRef, nullptr);
  EXPECT_EQ(method.env, nullptr);

  EXPECT_EQ(callIntGetter(kRecorder, "lastRecorded"), 4711);
  EXPECT_EQ(callIntGetter(kRecorder, "calls"), callsBefore + 1);
  EXPECT_EQ(log_.dump(), "");
}

struct MissingLookup {
  const char* name;
  const char* classPath;
  const char* method;
  const char* signature;
};

void PrintTo(const MissingLookup& lookup, std::ostream* out) { *out << lookup.name; }

// JNI matches the name together with the full signature, return type included. The last two rows
// therefore fail although methods of those names exist: record takes an int, not a long, and
// lastRecorded returns an int.
const MissingLookup kMissingLookups[] = {
    {"MissingClass", "org/quarterturn/jnitest/Absent", "record", "(I)V"},
    {"MissingMethod", kRecorder, "absent", "()V"},
    {"WrongSignature", kRecorder, "record", "(J)V"},
    {"WrongReturnType", kRecorder, "lastRecorded", "()J"},
};

class MissingLookupTest : public JniTest, public testing::WithParamInterface<MissingLookup> {};

TEST_P(MissingLookupTest, GivesFalseClearsTheExceptionAndLogsOnce) {
  const MissingLookup& lookup = GetParam();
  // Three failures of one lookup must give a single log line. Each row asks for a different
  // method, so no row depends on what another has already logged.
  for (int attempt = 0; attempt < 3; ++attempt) {
    StaticMethod method;
    EXPECT_FALSE(
        engine::jni::findStaticMethod(method, lookup.classPath, lookup.method, lookup.signature));
    EXPECT_FALSE(env_->ExceptionCheck()) << "attempt " << attempt;
    EXPECT_EQ(method.env, nullptr);
    EXPECT_EQ(method.classRef, nullptr);
    EXPECT_EQ(method.method, nullptr);
  }
  const auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 1u) << log_.dump();
  EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
  // For the second row this is "org/quarterturn/jnitest/Recorder.absent()V not found"; the line
  // may go on after it.
  const std::string expected =
      std::string(lookup.classPath) + "." + lookup.method + lookup.signature + " not found";
  EXPECT_THAT(lines[0].text, testing::StartsWith(expected));
  // The helper still works after the failure.
  EXPECT_TRUE(callIntSetter(kRecorder, "record", 5));
}

INSTANTIATE_TEST_SUITE_P(Lookups, MissingLookupTest, testing::ValuesIn(kMissingLookups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JniHelperTest, CachingAMissingClassFailsAndIsReported) {
  EXPECT_FALSE(engine::jni::cacheClass("org/quarterturn/jnitest/AlsoAbsent"));
  EXPECT_FALSE(env_->ExceptionCheck());
  const auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 1u) << log_.dump();
  EXPECT_THAT(lines[0].text, HasSubstr("org/quarterturn/jnitest/AlsoAbsent"));
  EXPECT_THAT(lines[0].text, HasSubstr("NoClassDefFoundError"));
}

TEST_F(JniHelperTest, AnExceptionThrownByJavaIsReportedAndCleared) {
  EXPECT_FALSE(engine::jni::checkAndClearException(env_, "nothing"));
  EXPECT_EQ(log_.dump(), "") << "nothing thrown, nothing said";

  StaticMethod method;
  ASSERT_TRUE(engine::jni::findStaticMethod(method, kRecorder, "fail", "(Ljava/lang/String;)V"));
  jstring message = env_->NewStringUTF("the board is full");
  method.env->CallStaticVoidMethod(method.classRef, method.method, message);
  // JNI allows only a few functions while an exception is pending, so the check follows the call
  // directly, before references are deleted or other methods looked up.
  EXPECT_TRUE(engine::jni::checkAndClearException(method.env, "Recorder.fail"));
  EXPECT_FALSE(env_->ExceptionCheck());
  env_->DeleteLocalRef(message);
  engine::jni::release(method);

  const auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 1u) << log_.dump();
  EXPECT_THAT(lines[0].text, HasSubstr("Recorder.fail"));
  EXPECT_THAT(lines[0].text, HasSubstr("java.lang.IllegalStateException: the board is full"));
  EXPECT_TRUE(callIntSetter(kRecorder, "record", 6)) << "calls go on after the exception";
}

// The app class sits behind a class loader of its own, as on a phone. Only code running for
// the class itself (its native method) can find it by name; that is where it is cached.
jboolean JNICALL cacheAppHostFromItsNativeMethod(JNIEnv*, jclass) {
  return engine::jni::cacheClass(kAppHost) ? JNI_TRUE : JNI_FALSE;
}

// Loads the app class and lets it cache itself on this thread; false on any failure.
bool loadAndCacheAppHost(JNIEnv* env) {
  StaticMethod load;
  if (!engine::jni::findStaticMethod(load, kAppLoader, "load",
                                     "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Class;")) {
    return false;
  }
  jstring folder = env->NewStringUTF(QT_JNI_APP_CLASSES);
  // A Java class loader takes the name with dots, where FindClass and the helper take slashes.
  jstring name = env->NewStringUTF("org.quarterturn.jnitest.app.AppHost");
  auto appHost =
      static_cast<jclass>(env->CallStaticObjectMethod(load.classRef, load.method, folder, name));
  const bool threw = engine::jni::checkAndClearException(env, "AppLoader.load");
  env->DeleteLocalRef(folder);
  env->DeleteLocalRef(name);
  engine::jni::release(load);
  if (threw || appHost == nullptr) {
    return false;
  }
  // The native method is bound before start is called, since Java throws UnsatisfiedLinkError on
  // reaching a native method that has no implementation.
  const JNINativeMethod natives[] = {{const_cast<char*>("onStart"), const_cast<char*>("()Z"),
                                      reinterpret_cast<void*>(&cacheAppHostFromItsNativeMethod)}};
  bool cached = false;
  if (env->RegisterNatives(appHost, natives, 1) == JNI_OK) {
    jmethodID start = env->GetStaticMethodID(appHost, "start", "()Z");
    if (start != nullptr) {
      cached = env->CallStaticBooleanMethod(appHost, start) == JNI_TRUE;
    }
  }
  // One check serves the three steps above: a refused registration, a missing start method and an
  // exception inside start can each leave something pending. In the first two cases cached is
  // still false.
  engine::jni::checkAndClearException(env, "AppHost.start");
  env->DeleteLocalRef(appHost);
  return cached;
}

// What a thread started later sees.
struct LaterThread {
  // The defaults describe failure, so a worker that returns early for lack of an env reports
  // nothing as working.
  bool hasEnv = false;
  bool plainFindClassFound = false;
  bool helperCalled = false;
  int recorded = -1;
};

LaterThread runOnALaterThread() {
  LaterThread seen;
  std::thread worker([&seen] {
    JNIEnv* env = engine::jni::getEnv();
    seen.hasEnv = env != nullptr;
    if (env == nullptr) {
      return;
    }
    // With no Java method on the thread's stack, FindClass asks the system class loader, which
    // does not know the app class.
    jclass plain = env->FindClass(kAppHost);
    seen.plainFindClassFound = plain != nullptr;
    if (plain != nullptr) {
      env->DeleteLocalRef(plain);
    } else {
      // A failed FindClass leaves NoClassDefFoundError pending, and the helper calls below must
      // not start with it.
      env->ExceptionClear();
    }
    seen.helperCalled = callIntSetter(kAppHost, "record", 99);
    seen.recorded = callIntGetter(kAppHost, "lastRecorded");
  });
  // The worker writes into seen by reference, so it has to be joined before seen is read or
  // returned.
  worker.join();
  return seen;
}

TEST_F(JniHelperTest, ALaterThreadCallsThroughTheClassCachedOnTheMainThread) {
  ASSERT_TRUE(loadAndCacheAppHost(env_)) << log_.dump();

  const LaterThread seen = runOnALaterThread();
  ASSERT_TRUE(seen.hasEnv);
  EXPECT_FALSE(seen.plainFindClassFound) << "FindClass on that thread cannot see the app class";
  EXPECT_TRUE(seen.helperCalled) << log_.dump();
  EXPECT_EQ(seen.recorded, 99);
  // The log is still empty here, so the "not found" line expected at the end can only come from
  // the second run.
  EXPECT_EQ(log_.dump(), "");

  // Once the cache is dropped, the later thread is as lost as plain FindClass.
  engine::jni::forgetClasses();
  const LaterThread afterForget = runOnALaterThread();
  EXPECT_FALSE(afterForget.helperCalled);
  EXPECT_THAT(log_.dump(), HasSubstr(std::string(kAppHost) + ".record(I)V not found"));
}

TEST_F(JniHelperTest, AThreadAttachedByGetEnvIsDetachedWhenItEnds) {
  // Zero at the start shows that the main thread does not carry the helper's thread name and that
  // earlier workers are gone.
  ASSERT_EQ(attachedThreads(), 0);
  int whileRunning = -1;
  bool sameEnvTwice = false;
  std::thread worker([&] {
    JNIEnv* env = engine::jni::getEnv();
    sameEnvTwice = env != nullptr && engine::jni::getEnv() == env;
    // Counted from inside the worker, while it is certainly attached.
    whileRunning = attachedThreads();
  });
  worker.join();
  EXPECT_TRUE(sameEnvTwice);
  EXPECT_EQ(whileRunning, 1);
  EXPECT_EQ(attachedThreads(), 0) << "the thread was detached at its end";
}

// The control for the next test: the JVM does report local references left behind.
TEST_F(JniHelperTest, TheJvmReportsLeakedLocalReferences) {
  // The frame promises room for 16 local references; the class and its 100 copies make 101, which
  // -Xcheck:jni reports.
  ASSERT_EQ(env_->PushLocalFrame(16), 0);
  jclass type = env_->FindClass(kRecorder);
  for (int i = 0; i < 100; ++i) {
    env_->NewLocalRef(type);
  }
  env_->FindClass(kRecorder);  // checked on the way out of each call
  // Popping the frame frees all the references made in it, so the deliberate leak does not reach
  // later tests.
  env_->PopLocalFrame(nullptr);
  // Taking the output also empties it; otherwise TearDown would find the warning and fail this
  // test.
  EXPECT_THAT(jnitest::takeJvmOutput(), HasSubstr("JNI local refs"));
}

TEST_F(JniHelperTest, ManyCallsLeaveNoLocalReferencesBehind) {
  // Each round takes four ways through the helper: a good call, a missing method in a class that
  // exists, a missing class, and a call that throws. One reference left behind by any of them
  // would add up to 2000.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(callIntSetter(kRecorder, "record", i));
    StaticMethod method;
    // A failed lookup is not released here, so the helper itself must drop the class reference it
    // had already found.
    ASSERT_FALSE(engine::jni::findStaticMethod(method, kRecorder, "absentInLoop", "()V"));
    ASSERT_FALSE(engine::jni::findStaticMethod(method, "org/quarterturn/jnitest/AbsentInLoop",
                                               "record", "(I)V"));
    ASSERT_TRUE(engine::jni::findStaticMethod(method, kRecorder, "fail", "(Ljava/lang/String;)V"));
    method.env->CallStaticVoidMethod(method.classRef, method.method, nullptr);
    ASSERT_TRUE(engine::jni::checkAndClearException(method.env, "fail"));
    engine::jni::release(method);
  }
  EXPECT_EQ(callIntGetter(kRecorder, "lastRecorded"), 1999);
  EXPECT_EQ(jnitest::takeJvmOutput(), "") << "no local-reference warnings";
}

}  // namespace
