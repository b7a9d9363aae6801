#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// What the server promised a player: one game on the board dealt from `seed` (the start
// second), for `board`, to be handed in once. The token carries it all, signed, so that any
// server holding the key can check it without a lookup.
struct Ticket {
  std::string id;      // 32 hexadecimal digits, random
  std::string player;  // the player it was issued to
  std::int64_t seed = 0;
  std::int64_t issuedAt = 0;  // Unix seconds, the server's clock
  // "open" for a board of the server's choosing, or "daily-YYYYMMDD" for the day's shared one.
  std::string board;
};

// The longest a token can be; anything longer is not one.
inline constexpr std::size_t kTicketMaxBytes = 256;

// "qt1.<id>.<player>.<seed>.<issued>.<board>.<signature>", the signature an HMAC-SHA256 of
// everything before it under `key`.
std::string signTicket(const Ticket& ticket, std::string_view key);

enum class TicketProblem { None, Malformed, BadSignature };
struct ReadTicket {
  TicketProblem problem = TicketProblem::None;
  Ticket ticket;
};
// Reads and checks a token: its shape, every field's characters and range, and its signature.
ReadTicket readTicket(std::string_view token, std::string_view key);

// "YYYYMMDD" of the UTC day holding `unixSeconds`.
std::string utcDay(std::int64_t unixSeconds);
// The first second of the UTC day, and of the ISO week (Monday), holding `unixSeconds`.
std::int64_t dayStart(std::int64_t unixSeconds);
std::int64_t weekStart(std::int64_t unixSeconds);

// The start seconds the server deals from: between 2001 and 2033, as the simulator's.
inline constexpr std::int64_t kSeedLow = 1000000000;
inline constexpr std::int64_t kSeedSpan = 1000000000;
// A seed nobody can foresee, for an open ticket.
std::int64_t randomSeed();
// The day's shared seed: the same on every server holding `key`, unknown before the day
// without it.
std::int64_t dailySeed(const std::string& day, std::string_view key);

}  // namespace server
