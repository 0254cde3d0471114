// The SQLite database: one file in WAL mode, every commit synced to disk
// before it is answered.
#include <sqlite3.h>

#include <map>

#include "board/sql.hpp"
#include "board/storage.hpp"

namespace quobs::board {

namespace {

class SqliteConnection : public Connection {
 public:
  SqliteConnection(const std::string& file, bool create) : file_(file) {
    int rc = sqlite3_open_v2(
        file.c_str(), &db_,
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      throw StorageError("cannot open " + file + ": " + why);
    }
    // Writers wait for each other rather than fail.
    sqlite3_busy_timeout(db_, 30000);
    try {
      script("PRAGMA journal_mode = WAL");
      // A commit is on disk when it returns: a run answered as stored
      // survives a crash of the server or of the machine.
      script("PRAGMA synchronous = FULL");
      script("PRAGMA foreign_keys = ON");
    } catch (const StorageError& e) {
      // No destructor runs for a connection never made: its file closes here.
      close();
      throw StorageError("cannot open " + file + ": " + e.what());
    }
  }
  ~SqliteConnection() override { close(); }

  void script(const std::string& sql) override {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string why = error ? error : "unknown error";
      sqlite3_free(error);
      throw StorageError("sqlite: " + why);
    }
  }
  // The write lock at the start, so that two writers never meet halfway.
  void begin() override {
    still_there();
    script("BEGIN IMMEDIATE");
  }
  void commit() override {
    still_there();
    script("COMMIT");
  }
  void rollback() override {
    if (!sqlite3_get_autocommit(db_)) script("ROLLBACK");
  }

  std::vector<Row> run(const Statement& s, const std::vector<Param>& params) override {
    sqlite3_stmt* stmt = prepared(s);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (sqlite3_bind_parameter_count(stmt) != static_cast<int>(params.size()))
      throw StorageError(std::string("sqlite: wrong number of parameters for ") + s.name);
    for (size_t i = 0; i < params.size(); ++i) {
      // $N is a named parameter to SQLite, numbered in the order the names
      // first appear in the text: looked up by its name, so that $2 before
      // $1 binds as it does in PostgreSQL.
      const int at = sqlite3_bind_parameter_index(stmt, ("$" + std::to_string(i + 1)).c_str());
      if (at == 0)
        throw StorageError(std::string("sqlite: no parameter $") + std::to_string(i + 1) + " in " +
                           s.name);
      const Param& p = params[i];
      int rc = SQLITE_OK;
      if (auto v = std::get_if<int64_t>(&p)) {
        rc = sqlite3_bind_int64(stmt, at, *v);
      } else if (auto d = std::get_if<double>(&p)) {
        rc = sqlite3_bind_double(stmt, at, *d);
      } else if (auto t = std::get_if<std::string>(&p)) {
        rc = sqlite3_bind_text64(stmt, at, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      } else {
        const Blob& b = std::get<Blob>(p);
        rc = sqlite3_bind_blob64(stmt, at, b.bytes.data(), b.bytes.size(), SQLITE_TRANSIENT);
      }
      if (rc != SQLITE_OK) fail(s);
    }
    std::vector<Row> rows;
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(s);
      Row row;
      const int n = sqlite3_column_count(stmt);
      for (int c = 0; c < n; ++c) {
        const void* bytes = s.blob_result ? sqlite3_column_blob(stmt, c)
                                          : static_cast<const void*>(sqlite3_column_text(stmt, c));
        const int size = sqlite3_column_bytes(stmt, c);
        row.emplace_back(bytes ? static_cast<const char*>(bytes) : "", bytes ? size : 0);
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    return rows;
  }

 private:
  void close() {
    for (auto& [name, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
  }

  // A file moved or deleted under the server would take every write from
  // now on into a file nobody opens again: they stop instead.
  void still_there() {
    int moved = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
      throw StorageError("sqlite: cannot tell whether " + file_ + " is still in its place");
    if (moved)
      throw StorageError("sqlite: " + file_ +
                         " was moved or deleted while the server ran; nothing is written "
                         "until it is back");
  }

  // The name alone is the key, so two statements sharing a name would both run the SQL prepared
  // first.
  sqlite3_stmt* prepared(const Statement& s) {
    auto it = statements_.find(s.name);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      fail(s);
    statements_.emplace(s.name, stmt);
    return stmt;
  }
  [[noreturn]] void fail(const Statement& s) {
    throw StorageError(std::string("sqlite: ") + s.name + ": " + sqlite3_errmsg(db_));
  }

  std::string file_;
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Connection> open_sqlite(const std::string& file, bool create) {
  return std::make_unique<SqliteConnection>(file, create);
}

Dialect sqlite_dialect() {
  // SQLite numbers an INTEGER PRIMARY KEY itself (the row id); a table
  // WITHOUT ROWID is kept in the order of its key, with no second copy.
  return {.name = "sqlite",
          .id = "INTEGER PRIMARY KEY",
          .int64 = "INTEGER",
          .real = "REAL",
          .bytes = "BLOB",
          .by_key = "WITHOUT ROWID"};
}

}  // namespace quobs::board
