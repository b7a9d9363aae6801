#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

// At most `perMinute` requests per key in each minute of the clock. Forgets every count when a
// minute ends, so it holds at most the keys of one minute.
class RateLimiter {
 public:
  explicit RateLimiter(int perMinute) : perMinute_(perMinute) {}
  // Counts the request; false when the key has used up its minute. `retryAfter` is then the
  // number of seconds to the next minute.
  bool allow(const std::string& key, std::int64_t now, int& retryAfter) {
    std::lock_guard lock(mutex_);
    const std::int64_t minute = now / 60;
    if (minute != minute_) {
      minute_ = minute;
      counts_.clear();
    }
    int& count = counts_[key];
    if (count >= perMinute_) {
      retryAfter = static_cast<int>(60 - now % 60);
      return false;
    }
    ++count;
    return true;
  }

 private:
  int perMinute_;
  std::mutex mutex_;
  std::int64_t minute_ = -1;
  std::unordered_map<std::string, int> counts_;
};

}  // namespace server
