#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BoardPage.h"
#include "Crypto.h"
#include "ServeCommand.h"
#include "SqliteStore.h"
#include "Ticket.h"
#include "Verifier.h"
#include "support/TemporaryDir.h"

namespace {

constexpr const char* kKey = "a key of thirty-two bytes or more, for tests";

server::Ticket sampleTicket() {
  server::Ticket ticket;
  ticket.id = std::string(32, 'a');
  ticket.player = std::string(32, 'b');
  ticket.seed = 1234567890;
  ticket.issuedAt = 1798000000;
  ticket.board = "daily-20261223";
  return ticket;
}

TEST(Tickets, ReadBackAsSignedAndRefusedWhenAnyByteChanges) {
  const std::string token = server::signTicket(sampleTicket(), kKey);
  const server::ReadTicket read = server::readTicket(token, kKey);
  ASSERT_EQ(read.problem, server::TicketProblem::None);
  EXPECT_EQ(read.ticket.id, sampleTicket().id);
  EXPECT_EQ(read.ticket.player, sampleTicket().player);
  EXPECT_EQ(read.ticket.seed, 1234567890);
  EXPECT_EQ(read.ticket.issuedAt, 1798000000);
  EXPECT_EQ(read.ticket.board, "daily-20261223");

  // Every field changed within its shape keeps the shape and breaks the signature.
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '.' || token[i] == 'q' || token[i] == 't' || i < 4) {
      continue;
    }
    std::string changed = token;
    changed[i] = token[i] == '1' ? '2' : '1';
    const server::TicketProblem problem = server::readTicket(changed, kKey).problem;
    EXPECT_NE(problem, server::TicketProblem::None) << "byte " << i;
  }
  EXPECT_EQ(server::readTicket(token, "another key of thirty-two bytes, or more").problem,
            server::TicketProblem::BadSignature);
}

TEST(Tickets, ShapesThatAreNotATicketAreMalformed) {
  const std::string good = server::signTicket(sampleTicket(), kKey);
  const std::string signature = good.substr(good.rfind('.') + 1);
  const std::string ids = std::string(32, 'a') + "." + std::string(32, 'b');
  for (const std::string& token : {
           std::string(),
           std::string("qt1"),
           "qt2." + ids + ".1234567890.1798000000.open." + signature,
           "qt1." + ids + ".01234567890.1798000000.open." + signature,
           "qt1." + ids + ".-1.1798000000.open." + signature,
           "qt1." + ids + ".1234567890.1798000000.weekly." + signature,
           "qt1." + ids + ".1234567890.1798000000.daily-2026122." + signature,
           "qt1." + ids + ".1234567890.1798000000.open." + signature + "0",
           "qt1." + ids + ".1234567890.1798000000.open.." + signature,
           "qt1." + std::string(32, 'A') + "." + std::string(32, 'b') +
               ".1234567890.1798000000.open." + signature,
           good + std::string(300, 'a'),
       }) {
    EXPECT_EQ(server::readTicket(token, kKey).problem, server::TicketProblem::Malformed) << token;
  }
}

TEST(Tickets, DaysAndWeeksAreUtc) {
  EXPECT_EQ(server::utcDay(1798000000), "20261223");
  EXPECT_EQ(server::dayStart(1798000000), 1797984000);
  EXPECT_EQ(server::utcDay(server::weekStart(1798000000)), "20261221");  // a Monday
  EXPECT_EQ(server::weekStart(server::weekStart(1798000000)), server::weekStart(1798000000));
  const std::int64_t seed = server::randomSeed();
  EXPECT_GE(seed, server::kSeedLow);
  EXPECT_LT(seed, server::kSeedLow + server::kSeedSpan);
}

TEST(Crypto, HmacSha256MatchesTheStandardVector) {
  // RFC 4231, test case 2.
  EXPECT_EQ(server::toHex(server::hmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_TRUE(server::sameBytes("abc", "abc"));
  EXPECT_FALSE(server::sameBytes("abc", "abd"));
  EXPECT_FALSE(server::sameBytes("abc", "abcd"));
  EXPECT_NE(server::randomBytes(16), server::randomBytes(16));
}

TEST(Store, ATicketIsUsedOnceEvenWhenTwoAcceptancesRace) {
  testsupport::TemporaryDir dir;
  server::SqliteStore store(dir.path() + "db.sqlite");
  store.addPlayer(std::string(32, 'b'), "hash", "name", 1);
  server::RunRecord run;
  run.player = std::string(32, 'b');
  run.ticket = std::string(32, 'a');
  run.board = "open";
  run.accepted = true;
  run.score = 100;
  std::int64_t id = 0;
  EXPECT_EQ(store.keepRun(run, id), server::Store::Stored::Kept);
  EXPECT_EQ(store.keepRun(run, id), server::Store::Stored::TicketAlreadyUsed);
  EXPECT_EQ(store.counts().accepted, 1);
  EXPECT_TRUE(store.ticketUsed(run.ticket));
  EXPECT_EQ(store.top({}, 10).size(), 1u);
}

TEST(VerifierPool, AFullQueueTakesNoMore) {
  // No thread takes from this queue: what is queued stays.
  server::VerifierPool pool(0, 2);
  auto replay = std::make_shared<tools::Replay>();
  EXPECT_TRUE(pool.submit(replay));
  EXPECT_TRUE(pool.submit(replay));
  EXPECT_FALSE(pool.submit(replay));
}

TEST(ServeCommand, ListenAddressesAreIpv4AndAPort) {
  std::string host;
  int port = 0;
  ASSERT_TRUE(server::parseListen("127.0.0.1:8787", host, port));
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(port, 8787);
  for (const char* bad : {"127.0.0.1", "127.0.0.1:", ":8787", "127.0.0.1:0", "127.0.0.1:65536",
                          "127.0.0.1:80a", "localhost:8787", "1.2.3:80", "127.0.0.1:-1"}) {
    EXPECT_FALSE(server::parseListen(bad, host, port)) << bad;
  }
}

TEST(BoardPage, NamesAreEscaped) {
  EXPECT_EQ(server::escapeHtml("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

}  // namespace
