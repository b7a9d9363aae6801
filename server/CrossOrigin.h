#pragma once

#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace server {

// `text` as a browser writes it in its Origin header: "http" or "https", "://", a host name,
// IPv4 address or bracketed IPv6 address, an optional port from 1 to 65535 and nothing after
// (a trailing "/" is dropped); scheme and host in lower case, a port that is the scheme's own
// left out. Nothing, with `problem` saying why, when it is not one.
std::optional<std::string> normalOrigin(const std::string& text, std::string& problem);

// The answers that let the pages of a few listed origins call the API from a browser: the
// allowed origin itself (never "*") on every API answer to it, Retry-After readable, and the
// preflight of the methods and headers the API takes. The API proves a player by headers, not
// by cookies, so credentials are never allowed. Other origins get no such header, and their
// browser keeps the answer from the page.
class CrossOrigin {
 public:
  explicit CrossOrigin(std::vector<std::string> allowed) : allowed_(std::move(allowed)) {}
  bool enabled() const { return !allowed_.empty(); }
  // The request's Origin when it is one of the allowed ones, else "".
  std::string allowedOrigin(const httplib::Request& request) const;
  // Adds what an answer of the API says to an allowed origin.
  void decorate(const httplib::Request& request, httplib::Response& response) const;
  // OPTIONS: 204 for an allowed origin asking for a method and headers the API takes, 403
  // otherwise.
  void preflight(const httplib::Request& request, httplib::Response& response) const;

 private:
  std::vector<std::string> allowed_;
};

}  // namespace server
