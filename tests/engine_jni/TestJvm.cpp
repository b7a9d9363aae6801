#include "TestJvm.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/jni/JniHelper.h"

namespace jnitest {

namespace {

std::mutex outputMutex;
std::string jvmOutput;

// The JVM writes its messages through this instead of to stderr; they are kept for the tests to
// check and shown as they come.
jint JNICALL captureOutput(FILE* stream, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    return length;
  }
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  std::fputs(text.data(), stream != nullptr ? stream : stderr);
  std::lock_guard lock(outputMutex);
  jvmOutput.append(text.data(), static_cast<std::size_t>(length));
  return length;
}

// One JVM for the whole test process: a JVM cannot be started again once destroyed.
class JvmEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    std::string classPath = std::string("-Djava.class.path=") + QT_JNI_CLASSES;
    JavaVMOption options[] = {
        {const_cast<char*>("-Xcheck:jni"), nullptr},
        {classPath.data(), nullptr},
        {const_cast<char*>("-XX:-UsePerfData"), nullptr},
        {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&captureOutput)},
    };
    JavaVMInitArgs args{JNI_VERSION_1_6, static_cast<jint>(std::size(options)), options, JNI_FALSE};
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    const jint created = JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
    ASSERT_EQ(created, JNI_OK) << "cannot start the JVM";
    engine::jni::setJavaVM(vm);
    vm_ = vm;
  }

  // The VM is left to the end of the process: DestroyJavaVM would wait for every thread still
  // attached, and a thread the helper failed to detach would hang the program instead of failing
  // its test.
  void TearDown() override {
    if (vm_ == nullptr) {
      return;
    }
    engine::jni::forgetClasses();
    EXPECT_EQ(takeJvmOutput(), "") << "the JVM complained while the classes were dropped";
  }

 private:
  JavaVM* vm_ = nullptr;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new JvmEnvironment);

}  // namespace

std::string takeJvmOutput() {
  std::lock_guard lock(outputMutex);
  std::string taken;
  taken.swap(jvmOutput);
  return taken;
}

void JniTest::SetUp() {
  env_ = engine::jni::getEnv();
  ASSERT_NE(env_, nullptr) << "no JVM";
  EXPECT_EQ(takeJvmOutput(), "") << "the JVM complained before this test";
}

void JniTest::TearDown() {
  if (env_ != nullptr) {
    EXPECT_FALSE(env_->ExceptionCheck()) << "a Java exception is left pending";
  }
  EXPECT_EQ(takeJvmOutput(), "") << "the JVM complained during this test";
}

}  // namespace jnitest

// The JVM handles its own faults (null checks, stack banging) through SIGSEGV; a sanitizer build
// must leave that signal to it.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}
