#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace servertest {

enum class Database { Sqlite, Postgres };

// The databases the server's tests run on, and their names in the tests' names.
inline auto databases() { return ::testing::Values(Database::Sqlite, Database::Postgres); }
std::string databaseName(const ::testing::TestParamInfo<Database>& info);
inline void PrintTo(Database database, std::ostream* out) {
  *out << (database == Database::Sqlite ? "SQLite" : "PostgreSQL");
}

// The PostgreSQL the tests may use: $QT_TEST_POSTGRES (tools/dev/postgres.sh starts one and
// sets it), or "" after saying why there is none in `why`.
std::string testPostgresUrl(std::string& why);

// A schema of its own in the test database for one test, so that tests running at once never
// see each other's rows; dropped with everything in it afterwards.
class PostgresSchema {
 public:
  explicit PostgresSchema(const std::string& url);
  ~PostgresSchema();
  PostgresSchema(const PostgresSchema&) = delete;
  PostgresSchema& operator=(const PostgresSchema&) = delete;

  // Ends every connection made with url(), as a restarted database or a proxy's idle timeout
  // would; how many there were.
  int dropConnections() const;
  // The database's URL with this schema first on the search path (and the schema's name as
  // the connections' application name).
  const std::string& url() const { return url_; }
  // The same with one more setting of the server for each connection ("name=value").
  std::string urlWith(const std::string& setting) const;
  const std::string& name() const { return name_; }
  // The database's own URL, whose connections dropConnections() leaves alone.
  const std::string& databaseUrl() const { return base_; }
  // The rows of a table, each as PostgreSQL writes a row as text.
  std::string rowsAsText(const std::string& table) const;

 private:
  std::string base_;
  std::string name_;
  std::string url_;
};

}  // namespace servertest
