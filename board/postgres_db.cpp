// The PostgreSQL database, through libpq: statements prepared on each
// connection by name, parameters always sent apart from the statement.
#include <libpq-fe.h>

#include <set>
#include <string_view>

#include "board/sql.hpp"
#include "board/storage.hpp"

namespace quobs::board {

namespace {

// A lock number of the board's own for schema changes.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7262022)";

// Owns one PGresult and clears it on every way out, also when check throws. Copying is off because
// two owners would clear it twice. PQclear accepts null.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  Result(const Result&) = delete;
  ~Result() { PQclear(r_); }
  PGresult* get() const { return r_; }

 private:
  PGresult* r_;
};

// Statements are prepared at first use and then known by name alone, so two statements with
// different SQL must not share a name.
class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      // The message belongs to the connection, so it is copied before PQfinish. The destructor
      // does not run for a constructor that throws.
      std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      throw StorageError("postgresql: cannot connect: " + trimmed(why));
    }
    script("SET client_min_messages = warning");
  }
  ~PostgresConnection() override { PQfinish(conn_); }

  void script(const std::string& sql) override {
    Result r(PQexec(conn_, sql.c_str()));
    check(r, "script");
  }
  void begin() override { script("BEGIN"); }
  void commit() override { script("COMMIT"); }
  void rollback() override {
    // Skipped when no transaction is open, such as after a commit.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) script("ROLLBACK");
  }
  // The lock lasts until the transaction ends, so begin() has to come first.
  void lock_schema() override { script(kSchemaLock); }
  // Holds for the current transaction only: its commit returns before the log is on disk, and a
  // server crash may lose it.
  void relaxed_commit() override { script("SET LOCAL synchronous_commit = off"); }

  std::vector<Row> run(const Statement& s, const std::vector<Param>& params) override {
    if (!prepared_.count(s.name)) {
      Result r(PQprepare(conn_, s.name, s.sql, 0, nullptr));
      check(r, s.name);
      // Recorded only after the check, so a failed prepare is tried again. A prepared statement
      // outlives a rollback, so the entry stays true.
      prepared_.insert(s.name);
    }
    // Owns the characters that values points to; it is sized once, since growing it could move
    // them.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const Param& p = params[i];
      if (auto v = std::get_if<int64_t>(&p)) {
        texts[i] = std::to_string(*v);
      } else if (auto d = std::get_if<double>(&p)) {
        char buf[64];
        // 17 significant digits bring a double back unchanged; 0.1 is sent as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        texts[i] = buf;
      } else if (auto t = std::get_if<std::string>(&p)) {
        texts[i] = *t;
      } else {
        const Blob& b = std::get<Blob>(p);
        // Bytes go in binary format straight from the caller's parameter, with their length, so
        // zero bytes survive.
        values[i] = b.bytes.data();
        lengths[i] = static_cast<int>(b.bytes.size());
        formats[i] = 1;
        continue;
      }
      values[i] = texts[i].c_str();
      lengths[i] = static_cast<int>(texts[i].size());
    }
    // The result format covers the whole row: with blob_result set, an integer column would come
    // back as raw bytes, not digits.
    Result r(PQexecPrepared(conn_, s.name, static_cast<int>(params.size()), values.data(),
                            lengths.data(), formats.data(), s.blob_result ? 1 : 0));
    check(r, s.name);
    std::vector<Row> rows;
    const int n = PQntuples(r.get()), columns = PQnfields(r.get());
    for (int i = 0; i < n; ++i) {
      Row row;
      // An SQL NULL reads as an empty string here, the same as an empty text.
      for (int c = 0; c < columns; ++c)
        row.emplace_back(PQgetvalue(r.get(), i, c),
                         static_cast<size_t>(PQgetlength(r.get(), i, c)));
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  void check(const Result& r, const char* what) {
    // A null result counts as a fatal error; its message then comes from the connection.
    ExecStatusType st = PQresultStatus(r.get());
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return;
    const std::string why =
        std::string("postgresql: ") + what + ": " +
        trimmed(r.get() ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_));
    const char* state = r.get() ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    // A deadlock broken by failing this transaction, or a serialization
    // failure: the same transaction again may well succeed.
    if (state && (std::string_view(state) == "40P01" || std::string_view(state) == "40001"))
      throw RetryableError(why);
    throw StorageError(why);
  }

  PGconn* conn_;
  std::set<std::string> prepared_;
};

}  // namespace

std::unique_ptr<Connection> open_postgres(const std::string& conninfo) {
  return std::make_unique<PostgresConnection>(conninfo);
}

Dialect postgres_dialect() {
  return {.name = "postgresql",
          .id = "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY",
          .int64 = "BIGINT",
          .real = "DOUBLE PRECISION",
          .bytes = "BYTEA",
          .by_key = "",
          .shared_buckets = true};
}

}  // namespace quobs::board
