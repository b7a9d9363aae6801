#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/Host.h"

namespace host {

// A host that notes every call in order, for tests and for the offscreen tools (scenario dumps,
// replays, simulation), and answers the two score requests only as its owner tells it to.
class RecordingHost final : public Host {
 public:
  struct Call {
    std::string method;
    int argument = 0;
    bool operator==(const Call&) const = default;
  };

  void submitBestScore(int score) override { calls.push_back({"submitBestScore", score}); }
  void submitLastScore(int score) override { calls.push_back({"submitLastScore", score}); }
  void shareToFacebook() override { calls.push_back({"shareToFacebook"}); }
  void shareToTwitter() override { calls.push_back({"shareToTwitter"}); }
  void getBestScoreFromLeaderboard() override {
    calls.push_back({"getBestScoreFromLeaderboard"});
    if (answerBest) answerBest();
  }
  void getLastScoreFromLeaderboard() override {
    calls.push_back({"getLastScoreFromLeaderboard"});
    if (answerLast) answerLast();
  }
  void showLeaderboard() override { calls.push_back({"showLeaderboard"}); }
  void onLinkApp() override { calls.push_back({"onLinkApp"}); }

  // Names of the calls made, in order.
  std::vector<std::string> methods() const;
  int count(const std::string& method) const;

  std::vector<Call> calls;
  std::function<void()> answerBest;  // runs inside the request, as a synchronous host would
  std::function<void()> answerLast;
};

}  // namespace host
