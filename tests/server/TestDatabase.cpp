/*
 * Gives a PostgreSQL test a schema with a random name, created by the constructor and dropped by
 * the destructor. The URL carries that name twice: as the search path, so that unqualified tables
 * land in the schema, and as the application name, by which dropConnections() finds the
 * connections to end. In a build without QT_SERVER_POSTGRES the class does nothing, and
 * testPostgresUrl() gives the reason for skipping.
 */
#include "TestDatabase.h"

#include <cstdlib>

#include "Crypto.h"
#ifdef QT_SERVER_POSTGRES
#include <pqxx/pqxx>
#endif

namespace servertest {

std::string databaseName(const ::testing::TestParamInfo<Database>& info) {
  return info.param == Database::Sqlite ? "sqlite" : "postgres";
}

std::string testPostgresUrl(std::string& why) {
#ifndef QT_SERVER_POSTGRES
  why = "this build has no PostgreSQL store (libpqxx was not found when it was configured)";
  return "";
#else
  const char* url = std::getenv("QT_TEST_POSTGRES");
  if (url == nullptr || *url == '\0') {
    why =
        "no PostgreSQL to test on: set QT_TEST_POSTGRES to a postgresql:// URL, or run the tests "
        "under tools/dev/postgres.sh, which starts one";
    return "";
  }
  return url;
#endif
}

// The options are a value inside a URL's query, so their '=' and space are written %3D and %20.
// "a=5" on schema test_x gives options=-csearch_path%3Dtest_x%20-ca%3D5. The setting must contain
// '=', and its value goes in as given.
std::string PostgresSchema::urlWith(const std::string& setting) const {
  std::string options = "-csearch_path%3D" + name_;
  if (!setting.empty()) {
    const std::size_t equals = setting.find('=');
    options += "%20-c" + setting.substr(0, equals) + "%3D" + setting.substr(equals + 1);
  }
  return base_ + (base_.find('?') == std::string::npos ? "?" : "&") + "options=" + options +
         "&application_name=" + name_;
}

#ifdef QT_SERVER_POSTGRES
PostgresSchema::PostgresSchema(const std::string& url)
    : base_(url), name_("test_" + server::toHex(server::randomBytes(8))) {
  pqxx::connection connection(base_);
  pqxx::work work(connection);
  work.exec("CREATE SCHEMA " + work.quote_name(name_));
  // Without the commit the transaction would roll back and the schema would be gone.
  work.commit();
  url_ = urlWith("");
}

PostgresSchema::~PostgresSchema() {
  // An exception leaving a destructor would end the whole test program, so it becomes a test
  // failure here.
  try {
    pqxx::connection connection(base_);
    pqxx::work work(connection);
    work.exec("DROP SCHEMA " + work.quote_name(name_) + " CASCADE");
    work.commit();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "cannot drop the test schema " << name_ << ": " << error.what();
  }
}

std::string PostgresSchema::rowsAsText(const std::string& table) const {
  pqxx::connection connection(url_);
  pqxx::nontransaction work(connection);
  std::string text;
  for (const pqxx::row& row : work.exec("SELECT t::text FROM " + work.quote_name(name_) + "." +
                                        work.quote_name(table) + " t")) {
    text += row[0].as<std::string>() + "\n";
  }
  return text;
}

int PostgresSchema::dropConnections() const {
  // Connecting by base_ leaves this connection without the schema's application name, so it does
  // not end itself.
  pqxx::connection connection(base_);
  pqxx::nontransaction work(connection);
  return static_cast<int>(work.exec_params("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                           "WHERE application_name = $1",
                                           name_)
                              .size());
}
#else
int PostgresSchema::dropConnections() const { return 0; }
PostgresSchema::PostgresSchema(const std::string& url) : base_(url) {}
PostgresSchema::~PostgresSchema() = default;
std::string PostgresSchema::rowsAsText(const std::string&) const { return ""; }
#endif

}  // namespace servertest
