#pragma once

#include <string>
#include <vector>

#include "Store.h"

namespace server {

// The page of GET /: the day's shared board and the all-time board as plain HTML, with nothing
// loaded from elsewhere. Names are escaped.
std::string boardPage(const std::string& day, const std::vector<BoardEntry>& daily,
                      const std::vector<BoardEntry>& allTime);
std::string escapeHtml(const std::string& text);

}  // namespace server
