#include "host/online/ServerAddress.h"

#include <algorithm>
#include <cctype>

namespace host::online {

namespace {
constexpr std::size_t kMaxAddressBytes = 2048;
constexpr std::size_t kMaxHostBytes = 253;

bool hostNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
}

bool ipv6Character(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}
}  // namespace

// Judges the written host alone and looks up no name, so another name that leads to this machine
// does not count.
bool ServerAddress::onThisMachine() const {
  if (host == "localhost" || host == "[::1]") {
    return true;
  }
  // 127.0.0.0/8, written as four numbers.
  if (host.rfind("127.", 0) != 0) {
    return false;
  }
  int parts = 0;
  std::size_t start = 0;
  while (start <= host.size()) {
    const std::size_t dot = std::min(host.find('.', start), host.size());
    const std::string part = host.substr(start, dot - start);
    // The checks for length and digits come before std::stoi, which would throw on anything else.
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255) {
      return false;
    }
    ++parts;
    start = dot + 1;
  }
  return parts == 4;
}

std::string ServerAddress::origin() const {
  return scheme + "://" + host + ":" + std::to_string(port);
}

std::optional<ServerAddress> parseServerAddress(std::string_view text, std::string& problem) {
  if (text.empty()) {
    problem = "the address is empty";
    return std::nullopt;
  }
  if (text.size() > kMaxAddressBytes) {
    problem = "the address is longer than " + std::to_string(kMaxAddressBytes) + " bytes";
    return std::nullopt;
  }
  for (const char c : text) {
    // Where char is signed, a non-ASCII byte is negative and caught by the first test; where it is
    // unsigned, the second catches it.
    if (c <= ' ' || c > '~') {
      problem = "the address holds a space, a control character or a non-ASCII byte";
      return std::nullopt;
    }
  }
  ServerAddress address;
  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos) {
    problem = "the address does not start with http:// or https://";
    return std::nullopt;
  }
  for (const char c : text.substr(0, separator)) {
    address.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (address.scheme != "http" && address.scheme != "https") {
    problem = "the scheme '" + address.scheme + "' is neither http nor https";
    return std::nullopt;
  }
  std::string_view rest = text.substr(separator + 3);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  const std::string_view after = end == std::string_view::npos ? "" : rest.substr(end);
  if (!after.empty() && after != "/") {
    problem = "the address has a path, a query or a fragment; give only scheme, host and port";
    return std::nullopt;
  }
  if (authority.find('@') != std::string_view::npos) {
    problem = "the address holds a user name; the player's identity is kept by the game";
    return std::nullopt;
  }
  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    // The smallest form accepted is "[::]", whose bracket closes at index 3; "[]" closes at 1 and
    // "[:]" at 2.
    if (close == std::string_view::npos || close < 3) {
      problem = "the IPv6 address in brackets is not closed or is empty";
      return std::nullopt;
    }
    for (const char c : authority.substr(1, close - 1)) {
      if (!ipv6Character(c)) {
        problem = "the IPv6 address in brackets holds a character it cannot";
        return std::nullopt;
      }
    }
    // The brackets stay part of the host, so origin() can append the port directly and
    // onThisMachine() compares with "[::1]".
    address.host = std::string(authority.substr(0, close + 1));
    const std::string_view tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (tail.front() != ':') {
        problem = "something follows the IPv6 address other than a port";
        return std::nullopt;
      }
      portText = tail.substr(1);
      if (portText.empty()) {
        problem = "the port after ':' is empty";
        return std::nullopt;
      }
    }
  } else {
    // Splits at the first colon. An IPv6 address without brackets, such as "::1", therefore has an
    // empty host and is refused, and in "a:1:2" the port text "1:2" fails the digit test.
    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) {
      problem = "the address names no host";
      return std::nullopt;
    }
    if (host.size() > kMaxHostBytes) {
      problem = "the host name is longer than " + std::to_string(kMaxHostBytes) + " bytes";
      return std::nullopt;
    }
    for (const char c : host) {
      if (!hostNameCharacter(c)) {
        problem = "the host name holds a character other than letters, digits, '-' and '.'";
        return std::nullopt;
      }
    }
    // A dot at the end is allowed, as in a fully written domain name. The loop above cannot leave
    // host empty, so front() and back() are valid.
    if (host.front() == '-' || host.front() == '.' || host.back() == '-') {
      problem = "the host name starts with '-' or '.', or ends with '-'";
      return std::nullopt;
    }
    for (const char c : host) {
      address.host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) {
        problem = "the port after ':' is empty";
        return std::nullopt;
      }
    }
  }
  if (!portText.empty()) {
    // Five digits at most keep std::stoi within range. "70000" passes here and fails the range
    // test below, as does "0", while "00080" becomes 80.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
      problem = "the port '" + std::string(portText) + "' is not a number from 1 to 65535";
      return std::nullopt;
    }
    address.port = std::stoi(std::string(portText));
    if (address.port < 1 || address.port > 65535) {
      problem = "the port " + std::string(portText) + " is not from 1 to 65535";
      return std::nullopt;
    }
  } else {
    address.port = address.scheme == "https" ? 443 : 80;
  }
  if (address.scheme == "http" && !address.onThisMachine()) {
    // Every request carries the player's secret.
    problem = "plain http would send the player's secret in clear to " + address.host +
              "; use https (http is taken only for this machine: localhost, 127.x.x.x, [::1])";
    return std::nullopt;
  }
  // Removes any text left from an earlier attempt with the same string.
  problem.clear();
  return address;
}

}  // namespace host::online
