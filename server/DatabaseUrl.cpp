#include "DatabaseUrl.h"

#include <vector>

namespace server {

namespace {
constexpr const char* kHidden = "***";

// Every password the URL carries, as written in it (still percent-encoded, as a library
// quoting the URL would quote it) and decoded.
std::vector<std::string> passwords(const std::string& url) {
  std::vector<std::string> found;
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) {
    return found;
  }
  const std::size_t authorityStart = scheme + 3;
  const std::size_t authorityEnd = url.find_first_of("/?", authorityStart);
  const std::string authority =
      url.substr(authorityStart, authorityEnd == std::string::npos ? std::string::npos
                                                                   : authorityEnd - authorityStart);
  const std::size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::size_t colon = authority.find(':');
    if (colon != std::string::npos && colon < at) {
      found.push_back(authority.substr(colon + 1, at - colon - 1));
    }
  }
  const std::size_t query = url.find('?', authorityStart);
  if (query != std::string::npos) {
    std::size_t start = query + 1;
    while (start <= url.size()) {
      std::size_t end = url.find('&', start);
      if (end == std::string::npos) {
        end = url.size();
      }
      const std::string pair = url.substr(start, end - start);
      if (pair.rfind("password=", 0) == 0) {
        found.push_back(pair.substr(9));
      }
      start = end + 1;
    }
  }
  std::vector<std::string> all;
  for (const std::string& password : found) {
    if (password.empty()) {
      continue;
    }
    all.push_back(password);
    std::string decoded;
    for (std::size_t i = 0; i < password.size(); ++i) {
      if (password[i] == '%' && i + 2 < password.size()) {
        const std::string hex = password.substr(i + 1, 2);
        if (hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
          decoded.push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
          i += 2;
          continue;
        }
      }
      decoded.push_back(password[i]);
    }
    if (decoded != password && !decoded.empty()) {
      all.push_back(decoded);
    }
  }
  return all;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) {
    return;
  }
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}
}  // namespace

bool isPostgresUrl(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::string redactedUrl(const std::string& url) {
  std::string redacted = url;
  const std::size_t scheme = redacted.find("://");
  if (scheme == std::string::npos) {
    return kHidden;
  }
  const std::size_t authorityStart = scheme + 3;
  std::size_t authorityEnd = redacted.find_first_of("/?", authorityStart);
  if (authorityEnd == std::string::npos) {
    authorityEnd = redacted.size();
  }
  const std::size_t at = redacted.rfind('@', authorityEnd);
  if (at != std::string::npos && at >= authorityStart) {
    const std::size_t colon = redacted.find(':', authorityStart);
    if (colon != std::string::npos && colon < at) {
      redacted.replace(colon + 1, at - colon - 1, kHidden);
    }
  }
  const std::size_t query = redacted.find('?', authorityStart);
  if (query != std::string::npos) {
    std::size_t start = query + 1;
    while (start < redacted.size()) {
      std::size_t end = redacted.find('&', start);
      if (end == std::string::npos) {
        end = redacted.size();
      }
      if (redacted.compare(start, 9, "password=") == 0) {
        redacted.replace(start + 9, end - start - 9, kHidden);
        end = start + 9 + std::string(kHidden).size();
      }
      start = end + 1;
    }
  }
  return redacted;
}

std::string withoutSecret(const std::string& text, const std::string& url) {
  std::string cleaned = text;
  replaceAll(cleaned, url, redactedUrl(url));
  for (const std::string& password : passwords(url)) {
    replaceAll(cleaned, password, kHidden);
  }
  return cleaned;
}

}  // namespace server
