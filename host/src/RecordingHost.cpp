/*
 * Reads back the recorded calls: methods() keeps their order and repeats, while count() matches a
 * name exactly and gives 0 for one not recorded.
 */
#include "host/RecordingHost.h"

namespace host {

std::vector<std::string> RecordingHost::methods() const {
  std::vector<std::string> names;
  names.reserve(calls.size());
  for (const Call& call : calls) {
    names.push_back(call.method);
  }
  return names;
}

int RecordingHost::count(const std::string& method) const {
  int n = 0;
  for (const Call& call : calls) {
    n += call.method == method ? 1 : 0;
  }
  return n;
}

}  // namespace host
