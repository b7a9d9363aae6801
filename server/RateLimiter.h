#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

// At most `perMinute` requests per key in each minute of the clock, counted in this process's
// memory. Forgets every count when a minute ends, so it holds at most the keys of one minute.
class RateLimiter {
 public:
  // Counts the request; false when the key has used up its minute. `retryAfter` is then the
  // number of seconds to the next minute.
  bool allow(const std::string& key, std::int64_t now, int perMinute, int& retryAfter) {
    std::lock_guard lock(mutex_);
    const std::int64_t minute = now / 60;
    if (minute != minute_) {
      minute_ = minute;
      counts_.clear();
    }
    int& count = counts_[key];
    if (count >= perMinute) {
      retryAfter = static_cast<int>(60 - now % 60);
      return false;
    }
    ++count;
    return true;
  }

 private:
  std::mutex mutex_;
  std::int64_t minute_ = -1;
  std::unordered_map<std::string, int> counts_;
};

}  // namespace server
