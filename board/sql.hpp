// What the storage needs of a database: prepared statements with bound
// parameters, transactions, and a script for the schema. SQLite and
// PostgreSQL each give one; the statements are written once for both
// ($1, $2, ... name the parameters in both).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "board/storage.hpp"

namespace quobs::board {

// Bytes bound as a blob (a recording), never as text.
struct Blob {
  std::string_view bytes;
};
using Param = std::variant<int64_t, double, std::string, Blob>;
// A result row: every column as its text, a blob column as its bytes.
using Row = std::vector<std::string>;

struct Statement {
  const char* name;
  const char* sql;
  bool blob_result = false;  // the one column of its rows is a blob
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Statements without parameters (the schema), run as they stand.
  virtual void script(const std::string& sql) = 0;
  // A transaction that writes; SQLite takes its write lock at once.
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  // Serialises schema changes between servers sharing one database
  // (inside the transaction).
  virtual void lock_schema() {}
  // This transaction's commit need not wait for the disk: what it writes
  // may be lost in a crash without harm (the rate limit's buckets).
  virtual void relaxed_commit() {}
  // Runs a prepared statement (prepared on first use, kept for the
  // connection's life).
  virtual std::vector<Row> run(const Statement& s, const std::vector<Param>& params) = 0;
};

// A database failure that goes away when the whole transaction is tried
// again (a deadlock, or a serialization failure).
class RetryableError : public StorageError {
 public:
  using StorageError::StorageError;
};

// What differs between the databases: the words for the schema's column
// types (the schema itself is written once, with {ID}, {INT64}, {REAL}
// and {BYTES} in their places, and {BY_KEY} after a table best kept in
// the order of its primary key), and where the rate limit's buckets live.
struct Dialect {
  std::string name;
  std::string id;      // an integer key the database numbers itself
  std::string int64;   // a 64-bit integer
  std::string real;    // a double
  std::string bytes;   // a blob
  std::string by_key;  // after CREATE TABLE (...): the rows kept in the key's order
  // The buckets in a table every process shares; else in this process.
  bool shared_buckets = false;
};

// The schema steps with the dialect's type words: steps[n - 1] brings
// version n - 1 to version n.
std::vector<std::string> schema_steps(const Dialect& d);
// Brings the database to `version` (at most kSchemaVersion), in one
// transaction that the caller holds.
void migrate(Connection& c, const Dialect& d, int version);

// Connections made on demand up to a limit and handed out one at a time.
class Pool {
 public:
  using Make = std::function<std::unique_ptr<Connection>()>;
  Pool(Make make, size_t limit) : make_(std::move(make)), limit_(limit) {}

  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
    Lease(const Lease&) = delete;
    ~Lease() { pool_.give_back(std::move(c_), broken_); }
    Connection& operator*() { return *c_; }
    Connection* operator->() { return c_.get(); }
    // A connection that failed is closed rather than handed out again.
    void broken() { broken_ = true; }

   private:
    Pool& pool_;
    std::unique_ptr<Connection> c_;
    bool broken_ = false;
  };

  Lease take();

 private:
  void give_back(std::unique_ptr<Connection> c, bool broken);
  Make make_;
  size_t limit_;
  size_t open_ = 0;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::mutex mutex_;
  std::condition_variable freed_;
};

// `create`: make the file when it is missing (only the first connection
// does; a file that went away later is not made again, empty).
std::unique_ptr<Connection> open_sqlite(const std::string& file, bool create = true);
std::unique_ptr<Connection> open_postgres(const std::string& conninfo);
Dialect sqlite_dialect();
Dialect postgres_dialect();

}  // namespace quobs::board
