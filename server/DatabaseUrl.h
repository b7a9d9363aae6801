#pragma once

#include <string>

namespace server {

// Whether the text is a PostgreSQL connection URL (postgresql:// or postgres://).
bool isPostgresUrl(const std::string& url);

// The URL with its password, if any, replaced by "***", wherever it was given: after the user
// name (postgresql://user:secret@host) or as a parameter (?password=secret). The only form of a
// database URL that may reach a log line, an error or the screen.
std::string redactedUrl(const std::string& url);

// The text with every occurrence of the URL's password (and of the URL itself) replaced by its
// redacted form: for messages that come from the database library, which may quote either.
std::string withoutSecret(const std::string& text, const std::string& url);

}  // namespace server
