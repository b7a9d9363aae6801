#pragma once

#include <string>

#include "host/Host.h"

namespace host {

// The host activity on the phone: each call looks the activity's static method up by class
// path, name and signature and calls it. A method the activity lacks makes its call do nothing
// (reported once in the log); an exception thrown by the activity is cleared and logged, so
// none is ever left pending. The answers to the score requests come back through the natives
// exported for the same class (jni/HostNatives.cpp).
class JniHost final : public Host {
 public:
  // Set at configure time (QT_HOST_CLASS); the natives are named after it.
  static constexpr const char* kClassPath = QT_HOST_CLASS;

  // Another class path is for tests that stand in activities lacking methods.
  explicit JniHost(std::string classPath = kClassPath) : classPath_(std::move(classPath)) {}

  void submitBestScore(int score) override;
  void submitLastScore(int score) override;
  void shareToFacebook() override;
  void shareToTwitter() override;
  void getBestScoreFromLeaderboard() override;
  void getLastScoreFromLeaderboard() override;
  void showLeaderboard() override;
  void onLinkApp() override;

  const std::string& classPath() const { return classPath_; }

 private:
  void call(const char* name);
  void call(const char* name, int argument);

  std::string classPath_;
};

}  // namespace host
