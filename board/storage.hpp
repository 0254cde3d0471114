// Where the table lives: the stored runs (a recording and what its replay
// earned) and their entries. One interface, two databases: SQLite in one
// file, or PostgreSQL for several servers behind one address.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/replay.hpp"

namespace quobs::board {

// The database failed; nothing of the operation was stored.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoredEntry {
  int64_t id = 0;
  int64_t rank = 0;  // among the table's public entries (for one held out: where it would stand)
  Entry entry;       // entry.score: the wave game's points, the result rounded for other modes
  std::string date;  // UTC, ISO 8601
  std::string table = "waves";
  double value = 0;      // the table's measure: points, per cent saved, seconds taken
  int64_t order = 0;     // what the table is sorted by, highest first
  bool flagged = false;  // waiting for an operator; out of every public table
  bool hidden = false;   // taken out by an operator
};

// One result to store in one table.
struct NewEntry {
  std::string table;
  Entry entry;  // entry.key: the game key; one entry per game and table
  double value = 0;
  int64_t order = 0;
  // For wave games: the digest of the recording up to the entry (entries
  // stored before the game key was kept are matched by it).
  std::string digest;
};

// A run to store: the recording in its stored form, and the entries its
// replay earned.
struct NewRun {
  std::string game_digest;  // the same recording (seed, table, inputs) is stored once
  std::string recording;    // as `stored_as` says
  std::string stored_as = "canonical.gz";  // or "sent": the bytes as they came
  std::string version;
  std::string data_digest;
  uint32_t seed = 0;
  int64_t recording_ms = 0;
  double replay_ms = 0;
  std::vector<NewEntry> entries;
  bool flagged = false;    // its entries wait for an operator
  std::string flags_json;  // the flags the replay raised, as JSON ("" when none)
  // Whose bytes: the stored bytes of one address in one UTC day are at
  // most `quota_bytes` (0: no bound).
  std::string address;
  int64_t quota_bytes = 0;
  // SHA-256 of the player's key (board/names.hpp), empty when none came:
  // a run under a name kept for another key throws NameTaken, stored
  // nowhere.
  std::string key_hash;
};

struct AddedRun {
  bool duplicate = false;   // every entry was stored before; nothing new stored
  bool over_quota = false;  // the address's bytes of the day would pass the bound; nothing stored
  std::vector<StoredEntry> entries;  // the run's entries with their ids and ranks, best first
};

struct EntryDetail {
  StoredEntry stored;
  uint32_t seed = 0;
  std::string version;
  int64_t recording_ms = 0;
  double replay_ms = 0;
  std::string flags_json;
};

// A run's recording as the database keeps it: its canonical form
// gzip-compressed, or (runs stored before that) the bytes as they came.
struct KeptRecording {
  std::string bytes;
  bool gzipped = false;
};

// The text of a kept recording, inflated when it is kept compressed.
// Throws StorageError when it does not inflate.
std::string recording_text(KeptRecording kept, int64_t entry_id);

// A page of a table, best first; `more` when entries follow it.
struct TablePage {
  std::vector<StoredEntry> entries;
  bool more = false;
};

struct TableTotal {
  std::string table;
  int64_t total = 0;
};

// What an operator did, for the admin log.
struct AdminChange {
  bool found = false;    // the entry exists
  bool changed = false;  // the action changed something
  std::string old_value, new_value;
};

class Storage {
 public:
  virtual ~Storage() = default;
  // The run and all its entries in one transaction, or nothing.
  virtual AddedRun add_run(const NewRun& run) = 0;
  // The best `limit` public entries of `table`, best first; with `after`
  // (an entry's order and id), those after it.
  virtual TablePage best(const std::string& table, int64_t limit,
                         std::optional<std::pair<int64_t, int64_t>> after = std::nullopt) = 0;
  // The public entries of a table around entry `id` (`before` better ones,
  // itself, `after` worse ones); nothing when it is not a public entry.
  virtual std::optional<std::vector<StoredEntry>> around(int64_t id, int64_t before,
                                                         int64_t after) = 0;
  std::vector<StoredEntry> best(int64_t limit) { return best("waves", limit).entries; }
  // Every table with a public entry, and how many it has.
  virtual std::vector<TableTotal> tables() = 0;
  // The public entries of `table` (the waves' table: the number in /api/health).
  virtual int64_t entry_count(const std::string& table = "waves") = 0;
  // The best public entry under a name (compared by name_key()) in every table it has.
  virtual std::vector<StoredEntry> player(const std::string& name) = 0;
  virtual std::optional<EntryDetail> entry(int64_t id) = 0;
  // The recording of the run an entry belongs to, as it is kept; nothing
  // for a hidden entry.
  virtual std::optional<KeptRecording> kept_recording(int64_t entry_id) = 0;
  // The same, as a replay reads it (inflated when it is kept compressed).
  std::optional<std::string> recording(int64_t entry_id);
  // The bytes `address` has had stored since the start of the UTC day.
  virtual int64_t bytes_today(const std::string& address) = 0;

  // The operator's actions, each in one transaction with its row of the
  // admin log; an entry out of the public tables adds nothing to their
  // counts while it is out.
  virtual std::vector<StoredEntry> flagged_entries() = 0;
  // `action`: "clear" (no longer flagged), "hide", "show", "rename" (to `name`).
  virtual AdminChange admin(const std::string& action, int64_t id, const std::string& name) = 0;
  // Whether a name (compared as name_key() says) is kept for a key.
  virtual bool name_claimed(const std::string& name) = 0;
  // "sqlite" or "postgresql".
  virtual std::string kind() const = 0;

  // Throws StorageError when a write cannot be made now: the database
  // refuses writes (read-only, gone, out of space), or a SQLite file was
  // moved or deleted under the server. A real write (a heartbeat row,
  // committed); run at most once a second, later calls within the second
  // are answered from the last check, so a health probe may call it
  // every time.
  virtual void check_writable() = 0;

  // A token bucket per address: `burst` sends at once, refilled at `rate`
  // a second. True when `address` may send one now (and the token is
  // taken); else false and `retry_after` says in how many seconds it may.
  // A burst of 0 or less takes no token and always answers true. On
  // PostgreSQL the buckets are a table every process on the database
  // shares; on SQLite they are this process's own.
  virtual bool take_token(const std::string& address, double rate, double burst,
                          double& retry_after) = 0;
};

// A PostgreSQL connection string ("postgresql://..." or "postgres://..."),
// else the path of a SQLite file (made when missing). The schema is
// brought to the current version on the way.
std::unique_ptr<Storage> open_storage(const std::string& where);

// The schema version this server writes.
constexpr int kSchemaVersion = 6;

// A name as the game takes it (1 to 12 of its characters, space to 'z'),
// trailing blanks removed; nothing when it is not one.
std::optional<std::string> game_name(std::string_view name);

}  // namespace quobs::board
