#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "support/LogCapture.h"

namespace jnitest {

// Everything the test process's JVM printed since the last call (its -Xcheck:jni warnings
// among it), then forgotten.
std::string takeJvmOutput();

// A test that talks to the process's one JVM; it fails when the JVM printed anything while it ran.
class JniTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  JNIEnv* env_ = nullptr;
  testsupport::LogCapture log_;
};

}  // namespace jnitest
