#include "BoardPage.h"

namespace server {

namespace {
std::string table(const std::string& title, const std::vector<BoardEntry>& entries) {
  std::string html = "<section>\n<h2>" + escapeHtml(title) + "</h2>\n";
  if (entries.empty()) {
    return html + "<p>No runs yet.</p>\n</section>\n";
  }
  html += "<table>\n<thead><tr><th>Rank</th><th>Player</th><th>Score</th></tr></thead>\n<tbody>\n";
  for (const BoardEntry& entry : entries) {
    html += "<tr><td>" + std::to_string(entry.rank) + "</td><td>" + escapeHtml(entry.name) +
            "</td><td>" + std::to_string(entry.score) + "</td></tr>\n";
  }
  return html + "</tbody>\n</table>\n</section>\n";
}
}  // namespace

std::string escapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string boardPage(const std::string& day, const std::vector<BoardEntry>& daily,
                      const std::vector<BoardEntry>& allTime) {
  const std::string date = day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>quarterturn leaderboard</title>\n<style>\n"
         "body { font-family: sans-serif; max-width: 40em; margin: 1em auto; padding: 0 1em; "
         "line-height: 1.4; }\n"
         "table { border-collapse: collapse; width: 100%; }\n"
         "th, td { text-align: left; padding: 0.25em 0.5em; border-bottom: 1px solid #ccc; }\n"
         "td:last-child, th:last-child { text-align: right; }\n"
         "</style>\n</head>\n<body>\n<h1>quarterturn leaderboard</h1>\n"
         "<p>Every score here was replayed by the server on the board it dealt.</p>\n" +
         table("Daily board, " + date + " (UTC)", daily) + table("All time", allTime) +
         "</body>\n</html>\n";
}

}  // namespace server
