// A web page of another origin calling the API from a browser: the server answers the
// browser's preflight and marks its answers for exactly the origins it was started with.
#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <string>

#include "CrossOrigin.h"
#include "ServerTest.h"

namespace {

constexpr const char* kPage = "http://127.0.0.1:41234";
constexpr const char* kOtherPage = "https://elsewhere.example.org";

class CrossOriginTest : public servertest::ServerTest {
 protected:
  void startAllowing(std::vector<std::string> origins) {
    server::ServerConfig config = baseConfig();
    config.allowedOrigins = std::move(origins);
    start(config);
  }
  httplib::Result preflight(const std::string& path, const std::string& origin,
                            const std::string& method, const std::string& headers) {
    httplib::Headers asked{{"Origin", origin}, {"Access-Control-Request-Method", method}};
    if (!headers.empty()) {
      asked.emplace("Access-Control-Request-Headers", headers);
    }
    return client->Options(path.c_str(), asked);
  }
};

// What a browser checks before it sends the call: the page's own origin, the method, every
// header it means to send, and no credentials.
TEST_F(CrossOriginTest, APreflightIsAnsweredForTheListedOriginsOnly) {
  startAllowing({kPage, "https://game.example.org"});
  struct Case {
    std::string path;
    std::string origin;
    std::string method;
    std::string headers;
    int status;
  };
  const Case cases[] = {
      {"/v1/runs", kPage, "POST",
       "content-type, x-quarterturn-player, x-quarterturn-secret, x-quarterturn-ticket", 204},
      {"/v1/tickets", "https://game.example.org", "POST", "Content-Type,X-Quarterturn-Player", 204},
      {"/v1/boards/all-time", kPage, "GET", "", 204},
      {"/v1/runs", kOtherPage, "POST", "content-type", 403},
      // Not the same origin: another port, another scheme, a trailing slash or a path.
      {"/v1/runs", "http://127.0.0.1:41235", "POST", "content-type", 403},
      {"/v1/runs", "https://127.0.0.1:41234", "POST", "content-type", 403},
      {"/v1/runs", std::string(kPage) + "/", "POST", "content-type", 403},
      {"/v1/runs", "null", "POST", "content-type", 403},
      {"/v1/runs", kPage, "DELETE", "", 403},
      {"/v1/runs", kPage, "POST", "content-type, cookie", 403},
      {"/v1/runs", kPage, "POST", "authorization", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " from " + c.origin + " " + c.method + " [" + c.headers + "]");
    const httplib::Result answer = preflight(c.path, c.origin, c.method, c.headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_FALSE(answer->has_header("Access-Control-Allow-Credentials"));
    if (c.status == 204) {
      EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), c.origin);
      EXPECT_EQ(answer->get_header_value_count("Access-Control-Allow-Origin"), 1u);
      const std::string methods = answer->get_header_value("Access-Control-Allow-Methods");
      EXPECT_NE(methods.find(c.method), std::string::npos) << methods;
      const std::string headers = answer->get_header_value("Access-Control-Allow-Headers");
      for (const char* name : {"Content-Type", "X-Quarterturn-Player", "X-Quarterturn-Secret",
                               "X-Quarterturn-Ticket"}) {
        EXPECT_NE(headers.find(name), std::string::npos) << name << " in " << headers;
      }
    } else if (c.origin != kPage) {
      EXPECT_FALSE(answer->has_header("Access-Control-Allow-Origin"));
    }
  }
}

// The call itself: the server does its work for any caller (a browser alone enforces the
// rule), but only the listed page's browser is told it may read the answer.
TEST_F(CrossOriginTest, AnswersNameTheAllowedOriginAndExposeRetryAfter) {
  startAllowing({kPage});
  const httplib::Result made = client->Post("/v1/tickets", {{"Origin", kPage}}, "", "text/plain");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->status, 201);
  EXPECT_EQ(made->get_header_value("Access-Control-Allow-Origin"), kPage);
  EXPECT_EQ(made->get_header_value("Access-Control-Expose-Headers"), "Retry-After");
  EXPECT_EQ(made->get_header_value("Vary"), "Origin");
  EXPECT_FALSE(made->has_header("Access-Control-Allow-Credentials"));

  // A refusal is readable too, or the page could not tell it from a lost connection.
  const httplib::Result refused = client->Post("/v1/runs",
                                               {{"Origin", kPage},
                                                {"X-Quarterturn-Player", std::string(32, 'a')},
                                                {"X-Quarterturn-Secret", std::string(64, 'b')},
                                                {"X-Quarterturn-Ticket", "qt1.x"}},
                                               "", "application/x-ndjson");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), kPage);

  const httplib::Result other = client->Get("/v1/boards/all-time", {{"Origin", kOtherPage}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
  EXPECT_EQ(other->get_header_value("Vary"), "Origin");

  // The server's own page is for people, not for other pages' scripts.
  const httplib::Result page = client->Get("/", {{"Origin", kPage}});
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));
}

// Started without the option, a server answers as it always did: no page of another origin
// reads anything, and a preflight finds no such route.
TEST_F(CrossOriginTest, WithoutListedOriginsNothingIsAllowed) {
  start();
  const httplib::Result answer = preflight("/v1/runs", kPage, "POST", "content-type");
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->status, 204);
  EXPECT_FALSE(answer->has_header("Access-Control-Allow-Origin"));
  const httplib::Result board = client->Get("/v1/boards/all-time", {{"Origin", kPage}});
  ASSERT_TRUE(board);
  EXPECT_EQ(board->status, 200);
  EXPECT_FALSE(board->has_header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(board->has_header("Vary"));
}

TEST(CrossOriginOption, OriginsAreTakenInTheFormABrowserSendsThem) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://game.example.org", "https://game.example.org"},
      {"HTTPS://Game.Example.ORG/", "https://game.example.org"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://game.example.org:443", "https://game.example.org"},
      {"http://localhost:80", "http://localhost"},
      {"http://[::1]:9000", "http://[::1]:9000"},
      {"*", std::nullopt},
      {"null", std::nullopt},
      {"", std::nullopt},
      {"game.example.org", std::nullopt},
      {"ftp://game.example.org", std::nullopt},
      {"https://game.example.org/play", std::nullopt},
      {"https://game.example.org?x=1", std::nullopt},
      {"https://ada@game.example.org", std::nullopt},
      {"https://game.example.org:0", std::nullopt},
      {"https://game.example.org:65536", std::nullopt},
      {"https://game.example.org:", std::nullopt},
      {"https://*.example.org", std::nullopt},
      {"https://[::1", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const auto& [given, expected] : cases) {
    SCOPED_TRACE(given);
    std::string problem;
    EXPECT_EQ(server::normalOrigin(given, problem), expected);
    EXPECT_EQ(problem.empty(), expected.has_value()) << problem;
  }
}

}  // namespace
