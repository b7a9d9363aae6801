#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

// HMAC-SHA256 of `message` under `key`, as 32 raw bytes.
std::string hmacSha256(std::string_view key, std::string_view message);
// SHA-256 of `data`, as 32 raw bytes.
std::string sha256(std::string_view data);
// `count` bytes from the system's cryptographic generator; throws std::runtime_error when it
// has none to give.
std::string randomBytes(std::size_t count);
// Lower-case hexadecimal.
std::string toHex(std::string_view bytes);
// Compares in time that depends only on the lengths, so that a signature or a secret is not
// guessed byte by byte from how long a refusal takes.
bool sameBytes(std::string_view a, std::string_view b);

}  // namespace server
