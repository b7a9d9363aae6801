#include "CrossOrigin.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace server {

namespace {
constexpr std::size_t kMaxOriginBytes = 512;
constexpr const char* kMethods = "GET, POST";
// Content-Type for the JSON and replay bodies, the rest the player's proof and the ticket.
constexpr const char* kHeaders[] = {"content-type", "x-quarterturn-player", "x-quarterturn-secret",
                                    "x-quarterturn-ticket"};
constexpr const char* kHeaderList =
    "Content-Type, X-Quarterturn-Player, X-Quarterturn-Secret, X-Quarterturn-Ticket";
// How long a browser may keep a preflight's answer, in seconds.
constexpr const char* kPreflightMaxAge = "600";

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void refuse(httplib::Response& response, const std::string& reason, const std::string& message) {
  response.status = 403;
  response.set_content(
      nlohmann::json{{"status", "refused"}, {"reason", reason}, {"message", message}}.dump() + "\n",
      "application/json");
}
}  // namespace

std::optional<std::string> normalOrigin(const std::string& text, std::string& problem) {
  if (text.empty() || text.size() > kMaxOriginBytes) {
    problem = "an origin has 1 to " + std::to_string(kMaxOriginBytes) + " bytes";
    return std::nullopt;
  }
  std::string origin = lowered(text);
  if (origin.back() == '/') {
    origin.pop_back();
  }
  const std::size_t separator = origin.find("://");
  const std::string scheme = origin.substr(0, separator);
  if (separator == std::string::npos || (scheme != "http" && scheme != "https")) {
    problem = "an origin starts with http:// or https://";
    return std::nullopt;
  }
  std::string authority = origin.substr(separator + 3);
  std::string host = authority;
  std::string port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos || close < 2 ||
        authority.substr(1, close - 1).find_first_not_of("0123456789abcdef:.") !=
            std::string::npos) {
      problem = "the IPv6 address of an origin is not one";
      return std::nullopt;
    }
    host = authority.substr(0, close + 1);
    const std::string tail = authority.substr(close + 1);
    if (!tail.empty() && tail.front() != ':') {
      problem = "only a port may follow the host of an origin";
      return std::nullopt;
    }
    port = tail.empty() ? "" : tail.substr(1);
    if (!tail.empty() && port.empty()) {
      problem = "the port after ':' is empty";
      return std::nullopt;
    }
  } else {
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) {
        problem = "the port after ':' is empty";
        return std::nullopt;
      }
    }
    if (host.empty() ||
        host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") != std::string::npos ||
        host.front() == '-' || host.front() == '.' || host.back() == '-') {
      problem = "an origin is scheme://host[:port], with nothing after (no path, query or user)";
      return std::nullopt;
    }
  }
  if (!port.empty()) {
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) < 1 || std::stoi(port) > 65535) {
      problem = "the port of an origin is a number from 1 to 65535";
      return std::nullopt;
    }
    port = std::to_string(std::stoi(port));
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) {
      port.clear();
    }
  }
  problem.clear();
  return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

std::string CrossOrigin::allowedOrigin(const httplib::Request& request) const {
  if (!request.has_header("Origin")) {
    return "";
  }
  // Compared exactly as the browser sends it: it writes its origin in the normal form.
  const std::string origin = request.get_header_value("Origin");
  return std::find(allowed_.begin(), allowed_.end(), origin) != allowed_.end() ? origin : "";
}

void CrossOrigin::decorate(const httplib::Request& request, httplib::Response& response) const {
  if (!enabled() || request.path.rfind("/v1/", 0) != 0) {
    return;
  }
  // A cache between the browser and the server must not hand one origin's answer to another.
  response.set_header("Vary", "Origin");
  const std::string origin = allowedOrigin(request);
  if (origin.empty()) {
    return;
  }
  response.set_header("Access-Control-Allow-Origin", origin);
  // A busy server's wait is what the page's client reads.
  response.set_header("Access-Control-Expose-Headers", "Retry-After");
}

void CrossOrigin::preflight(const httplib::Request& request, httplib::Response& response) const {
  if (allowedOrigin(request).empty()) {
    refuse(response, "origin-not-allowed",
           "this server answers pages of the origins it was started with only");
    return;
  }
  const std::string method = request.get_header_value("Access-Control-Request-Method");
  if (method != "GET" && method != "POST") {
    refuse(response, "method-not-allowed", "the API takes GET and POST only");
    return;
  }
  const std::string asked = request.get_header_value("Access-Control-Request-Headers");
  std::size_t start = 0;
  while (start <= asked.size()) {
    const std::size_t comma = std::min(asked.find(',', start), asked.size());
    const std::string name = lowered(trimmed(asked.substr(start, comma - start)));
    if (!name.empty() &&
        std::find(std::begin(kHeaders), std::end(kHeaders), name) == std::end(kHeaders)) {
      refuse(response, "header-not-allowed", "the API reads no such header");
      return;
    }
    start = comma + 1;
  }
  response.status = 204;
  response.set_header("Access-Control-Allow-Methods", kMethods);
  response.set_header("Access-Control-Allow-Headers", kHeaderList);
  response.set_header("Access-Control-Max-Age", kPreflightMaxAge);
}

}  // namespace server
