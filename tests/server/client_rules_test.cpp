// The rules every leaderboard client follows, whatever carries its requests: what an answer
// of the server is, which answers are final, and how long to wait after a failure.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/online/ClientRules.h"
#include "host/online/LeaderboardApi.h"

namespace {

using host::online::ApiAnswer;

// The answer of the tables below: whether the server was reached, its status and its body.
ApiAnswer answerOf(bool reached, int status, const nlohmann::json& body) {
  // The fields not set here, among them problem and retryAfter, keep the defaults of ApiAnswer, so
  // the tables test the status and the body alone.
  ApiAnswer answer;
  answer.reached = reached;
  answer.status = status;
  answer.body = body;
  return answer;
}

// Builds objects one inside another. The innermost {} is itself a level, so both loops start at 1
// and add one pair of braces fewer than levels: nested(3) gives {"a":{"a":{}}}.
std::string nested(int levels) {
  std::string text;
  for (int i = 1; i < levels; ++i) {
    text += "{\"a\":";
  }
  text += "{}";
  for (int i = 1; i < levels; ++i) {
    text += "}";
  }
  return text;
}

TEST(ClientRules, AnAnswerIsAJsonObjectOfBoundedSizeAndDepth) {
  struct Case {
    const char* what;
    std::string text;
    bool object;
  };
  // Four levels is the deepest answer taken, and the outer object counts as one: "b":[[[1]]]
  // inside it makes four, [[[[1]]]] makes five. In the row at the size limit, the text around the
  // x's takes 8 bytes, six before and two after, so the whole is exactly kMaxAnswerBytes long.
  const Case cases[] = {
      {"four levels", nested(4), true},
      {"five levels", nested(5), false},
      {"brackets inside strings do not nest", "{\"a\":\"[[[[[{{{{{\"}", true},
      {"an escaped quote does not end the string", "{\"a\":\"\\\"[[[[[[\",\"b\":[[[1]]]}", true},
      {"an escaped quote and then real nesting", "{\"a\":\"\\\"\",\"b\":[[[[1]]]]}", false},
      {"an array", "[1,2]", false},
      {"a number", "17", false},
      {"not JSON", "<html>busy</html>", false},
      {"cut short", "{\"a\":", false},
      {"empty", "", false},
      {"at the size limit",
       "{\"a\":\"" + std::string(host::online::kMaxAnswerBytes - 8, 'x') + "\"}", true},
      {"beyond it", "{\"a\":\"" + std::string(host::online::kMaxAnswerBytes, 'x') + "\"}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Valid JSON that is no object, such as [1,2] or 17, has to fail this check just as broken
    // text does.
    EXPECT_EQ(host::online::parseAnswerBody(c.text).is_object(), c.object);
  }
}

TEST(ClientRules, OnlyARefusalOfOurServerIsFinal) {
  // Most rows share this one body, so there the status alone decides: 401, 413 and 422 are final,
  // while 408, 429 and 503 are tried again. The last two rows change the body instead: without
  // both a refused status and a reason, even a 422 is retried.
  const nlohmann::json refusal = {{"status", "refused"}, {"reason", "ticket-used"}};
  struct Case {
    const char* what;
    bool reached;
    int status;
    nlohmann::json body;
    bool retry;
  };
  const Case cases[] = {
      {"no answer", false, 0, nullptr, true},
      {"refused", true, 422, refusal, false},
      {"too large", true, 413, refusal, false},
      {"unknown player", true, 401, refusal, false},
      {"busy", true, 503, refusal, true},
      {"rate limited", true, 429, refusal, true},
      {"timed out", true, 408, refusal, true},
      {"a proxy's page", true, 404, nullptr, true},
      {"a refusal without a reason", true, 422, {{"status", "refused"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::online::worthRetrying(answerOf(c.reached, c.status, c.body)), c.retry);
  }
}

TEST(ClientRules, TheWaitDoublesUpToTheLongestOrTheServersWhenLonger) {
  // Zero means no failure yet: the first call then gives the first wait, 5, since doubling zero
  // would never grow.
  int backoff = 0;
  std::vector<int> waits;
  for (int i = 0; i < 9; ++i) {
    backoff = host::online::nextBackoff(backoff, 5, 600);
    waits.push_back(backoff);
  }
  // The eighth wait would be 640, twice 320, and is cut to 600; the ninth stays there.
  EXPECT_EQ(waits, (std::vector<int>{5, 10, 20, 40, 80, 160, 320, 600, 600}));
  // The arguments are the client's own wait, the one the server asked for (0 for none) and the
  // longest allowed. The larger of the first two counts, but an answer asking for 3600 still
  // cannot hold the client beyond 600.
  EXPECT_EQ(host::online::retryWait(5, 0, 600), 5);
  EXPECT_EQ(host::online::retryWait(5, 120, 600), 120);
  EXPECT_EQ(host::online::retryWait(20, 3600, 600), 600);
}

// Both clients act on one reading of a handed-in run's answer: what happens to it in the queue,
// the score to remember, and the line to say.
TEST(ClientRules, AHandedInRunIsAcceptedRefusedForGoodOrKeptForARetry) {
  using Kind = host::online::RunOutcome::Kind;
  struct Case {
    const char* what;
    bool reached;
    int status;
    nlohmann::json body;
    Kind kind;
    // Set only when the answer holds a score that is a number. The text "480" leaves it empty, yet
    // the run still counts as accepted.
    std::optional<int> score;
    // Expected only for the unknown player; the other refusal concerns the run and leaves the
    // player's identity in place.
    bool forgetPlayer;
    // Separate from kind: the proxy's page is an error although the run is kept for a retry, while
    // a busy or unreached server is none.
    bool error;
    // Empty for a busy or unreached server, as ServerReach words the line for those failures.
    std::string line;
  };
  const Case cases[] = {
      {"accepted",
       true,
       200,
       {{"status", "accepted"}, {"score", 480}, {"ranks", {{"all-time", 3}}}},
       Kind::Accepted,
       480,
       false,
       false,
       "the game of 480 points is accepted (all-time rank 3)"},
      {"accepted without a usable score or rank",
       true,
       200,
       {{"status", "accepted"}, {"score", "480"}, {"ranks", 3}},
       Kind::Accepted,
       std::nullopt,
       false,
       false,
       "the game of 470 points is accepted (all-time rank 0)"},
      {"refused",
       true,
       422,
       {{"status", "refused"}, {"reason", "score-mismatch"}, {"message", "not that score"}},
       Kind::Refused,
       std::nullopt,
       false,
       true,
       "the server refuses the game of 470 points: not that score (score-mismatch)"},
      {"an unknown player",
       true,
       401,
       {{"status", "refused"}, {"reason", "unknown-player"}, {"message", "who?"}},
       Kind::Refused,
       std::nullopt,
       true,
       true,
       "the server refuses the game of 470 points: who? (unknown-player)"},
      {"busy",
       true,
       503,
       {{"status", "refused"}, {"reason", "busy"}},
       Kind::Retry,
       std::nullopt,
       false,
       false,
       ""},
      {"no answer", false, 0, nullptr, Kind::Retry, std::nullopt, false, false, ""},
      {"a proxy's page", true, 404, nullptr, Kind::Retry, std::nullopt, false, true,
       "the answer to the game of 470 points is not one of a leaderboard server (404, no "
       "refusal in it); it waits and is handed in again later"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The run is handed in with 470 points while the server's accepted answer says 480, so the
    // line shows which score was used: the server's when usable, otherwise the 470 passed here.
    const host::online::RunOutcome outcome =
        host::online::runOutcome(answerOf(c.reached, c.status, c.body), 470);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.score, c.score);
    EXPECT_EQ(outcome.forgetPlayer, c.forgetPlayer);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.line, c.line);
  }
}

// The line is said when the server stops serving and when it serves again, not at every failure;
// a success starts the waits from the first again.
TEST(ClientRules, TheServerGoingAndComingBackIsSaidOnceEachAndResetsTheWait) {
  host::online::ServerReach reach;
  host::online::ApiAnswer unreached;
  unreached.problem = "connection refused";
  host::online::ApiAnswer busy;
  busy.reached = true;
  busy.status = 503;
  busy.retryAfter = 30;
  std::string line;

  // A success with no failure before it has nothing to announce.
  reach.succeeded("http://127.0.0.1:8787", line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(reach.failed(unreached, 5, 600, "http://127.0.0.1:8787", line), 5);
  EXPECT_EQ(line,
            "the leaderboard server http://127.0.0.1:8787 does not serve now (connection "
            "refused); games wait and are handed in later, the first retry in 5 s");
  EXPECT_TRUE(reach.offline());
  // The second failure in a row doubles the client's own wait to 10, but the 30 the server asked
  // for is longer and wins.
  EXPECT_EQ(reach.failed(busy, 5, 600, "http://127.0.0.1:8787", line), 30);
  // The string still held the line of the first failure, so this also shows that failed() empties
  // it when there is nothing to say.
  EXPECT_EQ(line, "");
  // The server's 30 did not enter the doubling: the own waits run 5, 10, 20, and this answer asks
  // for none.
  EXPECT_EQ(reach.failed(unreached, 5, 600, "http://127.0.0.1:8787", line), 20);

  reach.succeeded("http://127.0.0.1:8787", line);
  EXPECT_EQ(line, "the leaderboard server http://127.0.0.1:8787 serves again");
  EXPECT_FALSE(reach.offline());
  // After the success the own wait is back at 5, so the server's 30 applies, and the line below
  // names that actual wait.
  EXPECT_EQ(reach.failed(busy, 5, 600, "http://127.0.0.1:8787", line), 30);
  EXPECT_EQ(line,
            "the leaderboard server http://127.0.0.1:8787 does not serve now (it answered 503); "
            "games wait and are handed in later, the first retry in 30 s");
  // The second failure since the success: 5 doubled, not a continuation of the earlier 20.
  EXPECT_EQ(reach.failed(unreached, 5, 600, "http://127.0.0.1:8787", line), 10);
}

TEST(ClientRules, OnlyAnOpenSpareWithItsMarginLeftDealsAGame) {
  host::online::Ticket ticket{"qt1.x", 2001, "open", 10000};
  // The ticket ends at 10000. At 8200 exactly the margin of 1800 is left, which is enough; one
  // later, 1799 is not.
  EXPECT_TRUE(host::online::dealable(ticket, 10000 - 1800, 1800));
  EXPECT_FALSE(host::online::dealable(ticket, 10000 - 1799, 1800));
  ticket.board = "daily-20261224";
  // At time 0 the margin is amply met, so the board alone rules the ticket out for an ordinary
  // game. It is still worth keeping, which is why the two checks are separate.
  EXPECT_FALSE(host::online::dealable(ticket, 0, 1800));
  EXPECT_TRUE(host::online::worthKeeping(ticket, 0, 1800));
}

}  // namespace
