/*
 * Issues and checks signed game tickets and derives the days, weeks and seeds that go with them.
 * signTicket joins the fields with dots and appends a keyed signature; readTicket splits the token
 * again, checks its shape, then its signature, and copies the text fields out only when both hold.
 * The seed functions reduce eight bytes, random or keyed, to the seed range. Nothing here keeps
 * state between calls.
 */
#include "Ticket.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "Crypto.h"

namespace server {

namespace {
constexpr std::string_view kTag = "qt1";

bool allHex(std::string_view text, std::size_t length) {
  if (text.size() != length) {
    return false;
  }
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// Decimal digits only, no sign, no leading zero, at most 12 of them.
bool readSeconds(std::string_view text, std::int64_t& value) {
  // The empty test must come before text[0] is read. Twelve digits stay below 10^12, so the sum
  // cannot overflow.
  if (text.empty() || text.size() > 12 || (text.size() > 1 && text[0] == '0')) {
    return false;
  }
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
  }
  return true;
}

bool validBoard(std::string_view board) {
  if (board == "open") {
    return true;
  }
  constexpr std::string_view prefix = "daily-";
  if (board.size() != prefix.size() + 8 || board.substr(0, prefix.size()) != prefix) {
    return false;
  }
  for (const char c : board.substr(prefix.size())) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// Empty pieces are kept, so "a..b" gives three parts and an empty text gives one. The parts are
// views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return parts;
    }
    start = end + 1;
  }
}

std::uint64_t firstEightBytes(const std::string& bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    // The first byte ends up highest. Without the unsigned cast, a byte of 0x80 or more could
    // sign-extend and overwrite the bytes before it.
    value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  }
  return value;
}
}  // namespace

std::string signTicket(const Ticket& ticket, std::string_view key) {
  const std::string body = std::string(kTag) + "." + ticket.id + "." + ticket.player + "." +
                           std::to_string(ticket.seed) + "." + std::to_string(ticket.issuedAt) +
                           "." + ticket.board;
  return body + "." + toHex(hmacSha256(key, body));
}

ReadTicket readTicket(std::string_view token, std::string_view key) {
  ReadTicket read;
  read.problem = TicketProblem::Malformed;
  if (token.size() > kTicketMaxBytes) {
    return read;
  }
  const std::vector<std::string_view> parts = split(token, '.');
  // The count is tested first because the later tests index up to parts[6]. The two numbers are
  // written into read.ticket here, before the signature is known, so callers must look at
  // `problem` first.
  if (parts.size() != 7 || parts[0] != kTag || !allHex(parts[1], 32) || !allHex(parts[2], 32) ||
      !readSeconds(parts[3], read.ticket.seed) || !readSeconds(parts[4], read.ticket.issuedAt) ||
      !validBoard(parts[5]) || !allHex(parts[6], 64)) {
    return read;
  }
  // Drops the last dot and the 64 signature digits, 65 characters in all.
  const std::string_view body = token.substr(0, token.size() - 65);
  if (!sameBytes(toHex(hmacSha256(key, body)), parts[6])) {
    read.problem = TicketProblem::BadSignature;
    return read;
  }
  read.ticket.id = std::string(parts[1]);
  read.ticket.player = std::string(parts[2]);
  read.ticket.board = std::string(parts[5]);
  read.problem = TicketProblem::None;
  return read;
}

std::string utcDay(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &parts);
  return text;
}

std::int64_t dayStart(std::int64_t unixSeconds) {
  const std::int64_t day = 86400;
  // % keeps the sign of a negative time, hence the second step: -1 leaves 86399, giving -86400,
  // the start of the day before the epoch.
  return unixSeconds - ((unixSeconds % day) + day) % day;
}

std::int64_t weekStart(std::int64_t unixSeconds) {
  // 1970-01-01 was a Thursday: Monday is three days later.
  const std::int64_t week = 7 * 86400;
  const std::int64_t monday = 4 * 86400;
  const std::int64_t since = unixSeconds - monday;
  return unixSeconds - ((since % week) + week) % week;
}

std::int64_t randomSeed() {
  return kSeedLow + static_cast<std::int64_t>(firstEightBytes(randomBytes(8)) %
                                              static_cast<std::uint64_t>(kSeedSpan));
}

std::int64_t dailySeed(const std::string& day, std::string_view key) {
  // "daily:" keeps this input distinct from a ticket body, which starts with the tag, even under
  // the same key.
  return kSeedLow + static_cast<std::int64_t>(firstEightBytes(hmacSha256(key, "daily:" + day)) %
                                              static_cast<std::uint64_t>(kSeedSpan));
}

}  // namespace server
