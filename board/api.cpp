/*
 * Answers the board's HTTP requests: takes recordings to be replayed and ranked, and serves
 * tables, entries, players and daily games as JSON. check_head decides what it can before the body
 * is read, then handle routes the whole request. A recording passes post_run's checks and waits in
 * in_flight_ while a pool job runs replay_and_store, which calls verdict and stored; finish then
 * gives the one answer to all requests waiting for it. joined_mutex_ guards in_flight_,
 * stored_ids_ and stored_order_, which request and pool threads share.
 */
#include "board/api.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "board/gzip.hpp"
#include "board/names.hpp"
#include "board/utc.hpp"
#include "recording/canonical.hpp"
#include "recording/sha256.hpp"
#include "recording/user_input.hpp"
#include "recording/version.hpp"

using json = nlohmann::json;

namespace quobs::board {

namespace {

// How many recordings stored lately are answered from the table when the
// same bytes come again.
constexpr size_t kRememberedRecordings = 4096;

Response json_answer(int status, const json& body) {
  Response res;
  res.status = status;
  res.content_type = "application/json";
  // A path or name from a request may hold bytes that are not UTF-8;
  // they come back as U+FFFD rather than stopping the answer.
  res.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return res;
}

// The shape of an entry in each answer that carries one. replay_and_store reads "id" back out of
// it as an int64, so that key and its type must stay.
json entry_json(const StoredEntry& s) {
  return json{{"id", s.id},
              {"rank", s.rank},
              {"name", s.entry.name},
              {"table", s.table},
              {"value", s.value},
              {"score", s.entry.score},
              {"start_wave", s.entry.start_wave},
              {"reached_wave", s.entry.reached_wave},
              {"length_ms", s.entry.length_ms},
              {"date", s.date},
              {"flagged", s.flagged}};
}

json entries_json(const std::vector<StoredEntry>& entries) {
  json all = json::array();
  for (const StoredEntry& s : entries) all.push_back(entry_json(s));
  return all;
}

bool lower_is_better(const std::string& table) { return table.rfind("time trial ", 0) == 0; }

// A result as the tables show it: a time trial's seconds to the
// millisecond (its clock counts 1/18.2 s), the others as they are.
double value_of(const judge::ModeResult& r) {
  // 100 ticks are 100 / 18.2 = 5.494505... s, shown as 5.495. A time trial that was not completed
  // keeps its value unrounded.
  return r.mode == MODE_TIME_TRIAL && r.completed ? std::round(r.value * 1000) / 1000 : r.value;
}

// What a table sorts by, highest first: points, per cent saved, and a
// time trial's milliseconds negated (the fastest first).
int64_t order_of(const judge::ModeResult& r) {
  // Taken from the rounded value, so two times that look equal in the table also sort as equal.
  // 5.495 s gives -5495, which stands above the -6000 of a 6 s run.
  if (r.lower_is_better()) return -std::llround(value_of(r) * 1000);
  return std::llround(r.value);
}

// The tables in the order /api/tables lists them: the waves, the
// challenges and the time trials by their number, the days newest first,
// anything else after them.
std::pair<int, int64_t> table_place(const std::string& t) {
  // Empty when the prefix does not fit or no number follows it, so "challenge x" falls through to
  // the last group. Comparing numbers puts "challenge 2" before "challenge 12", where text order
  // would turn them round.
  auto numbered = [&t](std::string_view prefix) -> std::optional<int64_t> {
    if (t.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return recording::parse_number<int64_t>(std::string_view(t).substr(prefix.size()));
  };
  if (t == "waves") return {0, 0};
  if (auto n = numbered("challenge ")) return {1, *n};
  if (auto n = numbered("time trial ")) return {2, *n};
  // All days share one place; tables() orders them among themselves by name.
  if (t.rfind("daily ", 0) == 0) return {3, 0};
  return {4, 0};
}

// The seconds left of the UTC day.
double seconds_to_day_end() {
  const auto now = std::chrono::system_clock::now();
  // The system clock's days begin at midnight UTC, so at 23:00 UTC this gives 3600.
  const auto day = std::chrono::floor<std::chrono::days>(now);
  return std::chrono::duration<double>(day + std::chrono::days(1) - now).count();
}

// An entry's place as a cursor: its order and id, "ORDER.ID".
std::string cursor_of(const StoredEntry& e) {
  // A time trial of order -5495 and id 7 gives "-5495.7". Both parts are whole numbers, so the
  // first dot is the one between them.
  return std::to_string(e.order) + "." + std::to_string(e.id);
}
std::optional<std::pair<int64_t, int64_t>> parse_cursor(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto order = recording::parse_number<int64_t>(text.substr(0, dot));
  auto id = recording::parse_number<int64_t>(text.substr(dot + 1));
  if (!order || !id) return std::nullopt;
  return std::pair{*order, *id};
}

double round_ms(double ms) { return std::round(ms * 10.0) / 10.0; }

// Retry-After takes whole seconds: rounded up, so a client does not come back too early, and at
// least 1. 2.1 gives "3", 0 gives "1".
std::string seconds_text(double s) {
  return std::to_string(std::max<int64_t>(1, static_cast<int64_t>(std::ceil(s))));
}

// The routes under /api/ and the methods each takes.
enum class Route { runs, table, tables, health, entry, recording, player, daily, daily_day };
// `id` is set for the entry and recording routes alone and is 0 for the others.
struct Match {
  Route route;
  int64_t id = 0;
  std::string day = {};  // daily_day: the date as written
};

// Empty for a path that is no API route. The date of a daily_day is passed on unchecked;
// Api::daily_day parses it.
std::optional<Match> route_of(const std::string& path) {
  if (path == "/api/runs") return Match{Route::runs};
  if (path == "/api/table") return Match{Route::table};
  if (path == "/api/health") return Match{Route::health};
  if (path == "/api/tables") return Match{Route::tables};
  // 13 is the length of "/api/players/", so a name must follow it. handle cuts the name off at the
  // same 13.
  if (path.rfind("/api/players/", 0) == 0 && path.size() > 13) return Match{Route::player};
  if (path == "/api/daily") return Match{Route::daily};
  static constexpr std::string_view kDaily = "/api/daily/";
  if (path.compare(0, kDaily.size(), kDaily) == 0)
    return Match{Route::daily_day, 0, path.substr(kDaily.size())};
  static constexpr std::string_view kRuns = "/api/runs/";
  if (path.compare(0, kRuns.size(), kRuns) != 0) return std::nullopt;
  std::string_view rest = std::string_view(path).substr(kRuns.size());
  Route route = Route::entry;
  if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
    // What follows the number must be exactly "/recording": "42/recording" leaves "42", while
    // "42/recording/" is no route.
    if (rest.substr(slash) != "/recording") return std::nullopt;
    rest = rest.substr(0, slash);
    route = Route::recording;
  }
  // Digits alone, so no sign gets through, and at most 18 of them, which fit an int64 (its largest
  // value has 19).
  if (rest.empty() || rest.size() > 18 || rest.find_first_not_of("0123456789") != rest.npos)
    return std::nullopt;
  auto id = recording::parse_number<int64_t>(rest);
  if (!id) return std::nullopt;
  return Match{route, *id};
}

// Must agree with takes(): this is the Allow header sent when takes() has said no.
const char* allowed(Route r) { return r == Route::runs ? "POST" : "GET, HEAD"; }

bool takes(Route r, const std::string& method) {
  return r == Route::runs ? method == "POST" : method == "GET" || method == "HEAD";
}

}  // namespace

Response error_answer(int status, std::string_view code, const std::string& message) {
  return json_answer(status, json{{"error", code}, {"message", message}});
}

// The version and the data digest are worked out once here, and refusal_of holds each recording
// against them. site_ and daily_ stay empty when their option is empty: handle then serves no site
// files, and the daily routes answer no_daily.
Api::Api(const BoardOptions& o, Storage& s, ReplayPool& pool, Log& log)
    : opts_(o),
      storage_(s),
      pool_(pool),
      log_(log),
      version_(recording::game_version()),
      digest_(recording::data_digest(pc::Dos(o.data_dir, o.data_dir))),
      body_limit_(max_recording_bytes(o.limits)) {
  if (!o.site_dir.empty()) site_.emplace(o.site_dir);
  if (!o.daily_secret.empty()) daily_.emplace(o.daily_secret, daily_modes(o.data_dir));
}

// ---- what the head decides --------------------------------------------

std::optional<Response> Api::check_head(const Request& head) {
  const auto path = head.path();
  if (!path) return error_answer(400, "bad_request", "the path cannot be read");
  const auto match = route_of(*path);
  if (match && match->route == Route::runs && head.method == "POST") return rate_limited(head);
  if (head.method == "GET" || head.method == "HEAD") return std::nullopt;
  // Every other request is refused (no such route, or not this method)
  // before its body is read.
  Response refusal;
  // The answer is there when handle returns: the one route that may keep a reply for later is the
  // POST of a recording, and that has returned above.
  handle(head, [&](Response res) { refusal = std::move(res); });
  return refusal;
}

std::optional<Response> Api::rate_limited(const Request& req) {
  double retry = 0;
  try {
    // take_token fills `retry` for the Retry-After below. When the storage fails the request is
    // refused with 503, not let in uncounted.
    if (storage_.take_token(req.client, opts_.rate, opts_.burst, retry)) return std::nullopt;
  } catch (const StorageError& e) {
    return server_fault("storage: " + std::string(e.what()),
                        "the table cannot be reached; nothing was stored");
  }
  Response res =
      error_answer(429, "rate_limited", "too many recordings from this address; try again later");
  res.set("Retry-After", seconds_text(retry));
  return res;
}

// ---- the whole request -------------------------------------------------

void Api::handle(Request req, const Reply& reply) {
  try {
    const auto path = req.path();
    if (!path) return reply(error_answer(400, "bad_request", "the path cannot be read"));
    const auto match = route_of(*path);
    if (!match) {
      // The site is asked for paths outside /api/ alone, so a mistyped API path gets the JSON 404.
      // A path the site has no file for ends at the same 404.
      if (site_ && path->compare(0, 5, "/api/") != 0) {
        if (req.method != "GET" && req.method != "HEAD") {
          Response res = error_answer(405, "bad_method", req.method + " is not taken here");
          res.set("Allow", "GET, HEAD");
          return reply(res);
        }
        if (auto file = site_->answer(req, *path)) return reply(std::move(*file));
      }
      return reply(error_answer(404, "not_found", "nothing at " + *path));
    }
    if (!takes(match->route, req.method)) {
      Response res = error_answer(405, "bad_method", req.method + " is not taken at " + *path);
      res.set("Allow", allowed(match->route));
      return reply(res);
    }
    switch (match->route) {
      case Route::runs:
        // May return with no answer given yet: post_run can leave the reply in in_flight_ for a
        // pool thread to call.
        return post_run(req, reply);
      case Route::table:
        return reply(req.param("around") ? around(req) : table(req));
      case Route::tables:
        return reply(tables());
      case Route::player:
        return reply(player(path->substr(13)));
      case Route::health:
        return reply(health());
      case Route::entry:
        return reply(entry(match->id));
      case Route::recording:
        return reply(recording(req, match->id));
      case Route::daily:
        return reply(daily());
      case Route::daily_day:
        return reply(daily_day(req, match->day));
    }
  } catch (const StorageError& e) {
    reply(server_fault("storage: " + std::string(e.what()),
                       "the table could not be read or written; nothing was stored"));
  } catch (const std::exception& e) {
    log_.note("error: " + std::string(e.what()));
    reply(error_answer(500, "internal", "the server failed; nothing was stored"));
  }
}

// The log gets the cause, the client only the general message. The wait is the time the pool needs
// to drain, but at least 5 s: a drain of 0 gives "5", one of 12.3 gives "13".
Response Api::server_fault(std::string_view what, const std::string& message) {
  log_.note(std::string(what));
  Response res = error_answer(503, "unavailable", message + "; try again later");
  res.set("Retry-After", seconds_text(std::max(5.0, pool_.drain_seconds())));
  return res;
}

// ---- POST /api/runs ----------------------------------------------------

std::optional<Response> Api::refusal_of(const recording::Recording& r) const {
  if (!r.has_game_line)
    return error_answer(409, "other_version",
                        "the recording does not say which game version made it; this server "
                        "replays quobs " +
                            version_);
  if (r.version != version_)
    return error_answer(409, "other_version",
                        "made with quobs " + r.version + "; this server replays quobs " + version_);
  if (r.data_digest != digest_)
    return error_answer(409, "other_data",
                        "made with other data files than the ones this server plays");
  if (r.end_ms > opts_.limits.max_game_ms)
    return error_answer(413, "too_long",
                        "the game is longer than the " +
                            std::to_string(static_cast<int64_t>(opts_.limits.max_game_ms / 60000)) +
                            " minutes this server replays");
  return std::nullopt;
}

// The table a result is ranked in: its mode's.
std::string Api::table_of(const judge::ModeResult& result, const recording::Recording&) const {
  return result.target;
}

// The checks run from cheap to costly, and each refusal is answered at once. A recording that
// passes them is answered later by finish, unless the table already holds its entries.
void Api::post_run(Request& req, const Reply& reply) {
  if (req.body.size() > body_limit_)
    return reply(error_answer(413, "too_large",
                              "a recording is at most " + std::to_string(body_limit_) + " bytes"));
  Sent sent;
  // Taken on arrival, not after the replay: stored() decides by this time whether the game still
  // counts for its day, so a long queue does not cost the player the daily table.
  sent.received = opts_.clock();
  try {
    sent.recording = recording::parse_recording(req.body);
    // The form it is kept in: what a replay reads, compressed.
    sent.stored = gzip(recording::canonical_recording(req.body));
  } catch (const recording::RecordingError& e) {
    return reply(error_answer(400, "not_a_recording", e.what()));
  }
  if (auto refusal = refusal_of(sent.recording)) return reply(std::move(*refusal));
  // The name for results whose game asks none.
  if (auto name = req.param("name")) {
    sent.name = game_name(*name);
    if (!sent.name)
      return reply(error_answer(400, "bad_name",
                                "a name is 1 to 12 of the game's characters (space to 'z')"));
  }
  // The address's bytes are counted under a digest of it, not the address.
  sent.address = recording::Sha256().add(req.client).hex();
  // Counts the compressed bytes, the form that is kept. This check spares a replay that could not
  // be stored; add_run is given the same limit, since other games from the address may be stored
  // while this one waits.
  if (auto over = over_quota(sent.address, sent.stored.size())) return reply(std::move(*over));

  // Without the header the key stays empty. What travels on to the storage is the key's hash, not
  // the key.
  if (auto sent_key = req.field("X-Quobs-Key")) {
    auto hash = key_hash(*sent_key);
    if (!hash)
      return reply(error_answer(400, "bad_key", "X-Quobs-Key is a player's key: 64 hex digits"));
    sent.key = std::move(*hash);
  }

  // The same bytes with the same name and key are one send: answered
  // together (with another key they may be answered otherwise, a name
  // kept for one of them).
  const std::string digest = recording::Sha256()
                                 .add(req.body)
                                 .add(sent.name ? "\n?name=" + *sent.name : "")
                                 .add("\nkey " + sent.key)
                                 .hex();
  {
    // Looked up before the stored ids, and the order matters: finish moves a digest from
    // in_flight_ to stored_ids_ under one lock, so a replay that ends between the two looks is
    // found by the second. The lock is let go first because answered_from_storage takes it itself.
    std::lock_guard lock(joined_mutex_);
    // The same bytes being replayed now: answered with them.
    if (auto it = in_flight_.find(digest); it != in_flight_.end()) {
      it->second.push_back(reply);
      return;
    }
  }
  if (answered_from_storage(digest, reply)) return;
  {
    std::lock_guard lock(joined_mutex_);
    // A second look, since another request with the same digest may have come in while the lock
    // was free. If so this reply joins that one's list, and no second job is started.
    auto [it, added] = in_flight_.try_emplace(digest);
    it->second.push_back(reply);
    if (!added) return;
  }
  // `sent` is moved from here and must not be read again. The job holds a plain pointer to this
  // Api, which therefore has to outlive the pool's queue.
  auto job = std::make_shared<Sent>(std::move(sent));
  if (!pool_.submit([this, digest, job] { replay_and_store(digest, *job); })) {
    Response busy = error_answer(503, "busy", "too many recordings waiting to be replayed");
    busy.set("Retry-After", seconds_text(pool_.drain_seconds()));
    // Goes through finish rather than `reply`, because others may have joined in the meantime and
    // the digest has to leave in_flight_. With no ids nothing is remembered, so the next send
    // tries again.
    finish(digest, busy, {});
  }
}

std::optional<Response> Api::over_quota(const std::string& address, size_t bytes) {
  const int64_t limit = opts_.daily_bytes_per_address;
  // A limit of 0 or less turns the quota off. Reaching the limit exactly is allowed: with a limit
  // of 1000 and 900 kept today, 100 more bytes pass and 101 do not.
  if (limit <= 0) return std::nullopt;
  if (storage_.bytes_today(address) + static_cast<int64_t>(bytes) <= limit) return std::nullopt;
  return quota_answer();
}

Response Api::quota_answer() const {
  Response res = error_answer(
      429, "quota",
      "this address has sent as many games as the table keeps from one address in a day (" +
          std::to_string(opts_.daily_bytes_per_address) + " bytes); try again tomorrow (UTC)");
  res.set("Retry-After", seconds_text(seconds_to_day_end()));
  return res;
}

// Replies only when it returns true; on false the caller goes on to a replay. The ids are copied
// under the lock so that the storage is read without holding it.
bool Api::answered_from_storage(const std::string& digest, const Reply& reply) {
  std::vector<int64_t> ids;
  {
    std::lock_guard lock(joined_mutex_);
    auto it = stored_ids_.find(digest);
    if (it == stored_ids_.end()) return false;
    ids = it->second;
  }
  json all = json::array();
  std::optional<EntryDetail> first;
  for (int64_t id : ids) {
    auto found = storage_.entry(id);
    // One entry that cannot be found gives up the whole answer, so the game is replayed instead of
    // being answered in part.
    if (!found) return false;
    // The ids are kept in the order of the first answer's entries, so the same entry leads this
    // one.
    if (!first) first = found;
    all.push_back(entry_json(found->stored));
  }
  if (!first) return false;
  json body = entry_json(first->stored);
  body["stored"] = true;
  body["duplicate"] = true;
  body["entries"] = all;
  body["replay_ms"] = first->replay_ms;
  reply(json_answer(200, body));
  return true;
}

// Runs on a pool thread. Each way through has to end in finish: if it were skipped, the waiting
// requests would get no answer and later sends of the same bytes would join them. That is why
// everything thrown as a std::exception becomes an answer.
void Api::replay_and_store(const std::string& digest, const Sent& sent) {
  Response answer;
  std::vector<int64_t> ids;
  try {
    answer = verdict(sent);
    // 200 stands for a duplicate or for a game that stored nothing. The latter has no "entries",
    // so its ids stay empty, it is not remembered, and sending it again replays it.
    if (answer.status == 201 || answer.status == 200) {
      const json j = json::parse(answer.body);
      if (j.contains("entries"))
        for (const json& e : j["entries"]) ids.push_back(e["id"].get<int64_t>());
    }
  } catch (const StorageError& e) {
    answer = server_fault("storage: " + std::string(e.what()),
                          "the table could not be written; nothing was stored");
  } catch (const std::exception& e) {
    // The replay could not be made (no scratch folder, no descriptor, a
    // write that failed): the server's own fault, not the recording's.
    answer = server_fault("replay: " + std::string(e.what()),
                          "the server could not replay the game; nothing was stored");
  }
  finish(digest, answer, ids);
}

// A game over the replay limits is the sender's matter and gets 413. A replay that ended on an
// error screen is a server fault, and other exceptions pass up to replay_and_store, which answers
// them the same way.
Response Api::verdict(const Sent& sent) {
  Replay played;
  try {
    played = replay(sent.recording, opts_.data_dir, opts_.scratch_dir, opts_.limits);
  } catch (const TooLong& e) {
    return error_answer(413, "too_long", e.what());
  }
  if (!played.error.empty())
    return server_fault("replay: the game stopped on its error screen: " + played.error,
                        "the server could not replay the game; nothing was stored");
  Response res = stored(sent, played);
  res.replay_ms = played.cpu_ms;
  return res;
}

// Turns the replay's results into one run with an entry for each table it joins, hands that to
// add_run in a single call, and then writes the stored entries back into the results. A run
// without entries is answered without touching the storage.
Response Api::stored(const Sent& sent, const Replay& played) {
  const recording::Recording& r = sent.recording;
  NewRun run;
  run.game_digest = recording::game_digest(r);
  run.recording = sent.stored;
  run.version = r.version;
  run.data_digest = r.data_digest;
  run.seed = r.seed;
  run.recording_ms = static_cast<int64_t>(r.end_ms);
  run.replay_ms = round_ms(played.cpu_ms);
  run.address = sent.address;
  run.quota_bytes = opts_.daily_bytes_per_address;
  json flags = json::array();
  for (const judge::Flag& f : played.flags) {
    flags.push_back(json{{"name", f.name}, {"detail", f.detail}});
    // Only the flags named in hold_flags hold the run for an operator; the others are stored and
    // reported, nothing more. The flags belong to the run, so they apply to each of its entries.
    if (std::find(opts_.hold_flags.begin(), opts_.hold_flags.end(), f.name) !=
        opts_.hold_flags.end())
      run.flagged = true;
  }
  if (!flags.empty()) run.flags_json = flags.dump(-1, ' ', false, json::error_handler_t::replace);

  // Every result answered; each ranked one that has a name goes to its table.
  json results = json::array();
  // Runs beside `results`: the index in run.entries of that result's entry, or empty if it has
  // none. A ranked game that also counts for the day gives results 0 and 1 the entries 0 and 1; an
  // unranked one after it gives result 2 an empty place. Both lists must grow together.
  std::vector<std::optional<size_t>> entry_of_result;
  std::string reason;
  for (const judge::ModeResult& res : played.results) {
    json jr{{"table", table_of(res, r)},
            {"value", value_of(res)},
            {"completed", res.completed},
            {"ranked", res.ranked}};
    entry_of_result.emplace_back();
    NewEntry n;
    n.table = jr["table"].get<std::string>();
    n.value = value_of(res);
    n.order = order_of(res);
    if (res.mode == MODE_WAVES) {
      // A wave game writes its own entry with name and score, found here by the key it shares with
      // the result. If there is none, the exception reaches replay_and_store and the client gets
      // 503.
      auto e = std::find_if(played.entries.begin(), played.entries.end(),
                            [&](const Entry& x) { return x.key == res.key; });
      if (e == played.entries.end())
        throw std::logic_error("a wave game's result without its entry");
      n.entry = *e;
      // Digests the recording only up to the moment of this entry, so what is recorded after it
      // does not change the digest.
      n.digest = recording::game_digest_until(r, e->at_ms);
    } else {
      // The other modes write no entry of their own, so one is made from the name sent along. Its
      // score is the value to the nearest whole number: 5.4945 s gives 5, while n.value and
      // n.order keep the milliseconds.
      n.entry.name = sent.name.value_or("");
      n.entry.key = res.key;
      n.entry.score = static_cast<int32_t>(std::lround(res.value));
    }
    std::optional<json> daily_jr;  // the same result in the day's table
    if (!res.ranked) {
      jr["unranked"] = res.unranked;
      jr["stored"] = false;
      // Keeps the first reason met; it is shown only if the whole run ends up with no entry.
      if (reason.empty()) reason = "not ranked: " + res.unranked;
    } else if (n.entry.name.empty()) {
      jr["stored"] = false;
      jr["reason"] = "no name";
      if (reason.empty()) reason = "no name";
    } else {
      // The size before the push is the index the new entry gets.
      entry_of_result.back() = run.entries.size();
      // Copied, not moved, because `n` is changed below into the day's entry.
      run.entries.push_back(n);
      // The day's game counts in the day's table too, when it came in time.
      if (daily_)
        if (auto day = daily_->counted_day(r.seed, n.table, sent.received, opts_.daily_grace)) {
          // Copied before `jr` is moved into the results. The day's result follows right after it,
          // and its index is pushed at the same time to keep the two lists in step.
          daily_jr = jr;
          (*daily_jr)["table"] = day->table;
          n.table = day->table;
          n.digest.clear();
          run.entries.push_back(std::move(n));
        }
    }
    results.push_back(std::move(jr));
    if (daily_jr) {
      entry_of_result.push_back(run.entries.size() - 1);
      results.push_back(std::move(*daily_jr));
    }
  }

  // Nothing to store is no error: the answer is 200 with "stored" false, what the game earned, and
  // the reason.
  if (run.entries.empty()) {
    const Entry& e = played.earned;
    json answer{
        {"stored", false},
        {"score", e.score},
        {"start_wave", e.start_wave},
        {"reached_wave", e.reached_wave},
        {"length_ms", e.length_ms},
        {"replay_ms", round_ms(played.cpu_ms)},
        {"results", results},
        {"reason", reason.empty() ? "the game wrote no entry to its high-score table" : reason}};
    if (!flags.empty()) answer["flags"] = flags;
    return json_answer(200, answer);
  }
  run.key_hash = sent.key;
  AddedRun added;
  try {
    added = storage_.add_run(run);
  } catch (const NameTaken& e) {
    return error_answer(409, "name_taken",
                        "the name " + e.name() +
                            " is kept by another player: send with that player's key, or play "
                            "under another name; nothing was stored");
  }
  // post_run let this run through, but others from the same address may have been stored during
  // the replay.
  if (added.over_quota) return quota_answer();
  // The indices in entry_of_result are used on added.entries next, so it must hold one entry for
  // each one sent, in the same order.
  if (added.entries.size() != run.entries.size())
    throw StorageError("a stored run without its entries");
  for (size_t i = 0; i < results.size(); ++i)
    if (entry_of_result[i]) {
      results[i]["stored"] = true;
      results[i]["entry"] = entry_json(added.entries[*entry_of_result[i]]);
    }
  // Best first within each table, the tables in the order the games ended.
  std::vector<StoredEntry> entries = added.entries;
  std::vector<std::string> tables;
  for (const StoredEntry& e : entries)
    if (std::find(tables.begin(), tables.end(), e.table) == tables.end()) tables.push_back(e.table);
  // A table's place is where it first turned up among the entries.
  auto place = [&tables](const StoredEntry& e) {
    return std::find(tables.begin(), tables.end(), e.table) - tables.begin();
  };
  // Within a table the higher order comes first, and equal orders go by the lower id. Orders 900
  // and 1200 in the first table and 5000 in the second come out as 1200, 900, 5000. The front
  // entry leads the answer and gives the Location.
  std::stable_sort(entries.begin(), entries.end(), [&](const StoredEntry& a, const StoredEntry& b) {
    if (place(a) != place(b)) return place(a) < place(b);
    return a.order != b.order ? a.order > b.order : a.id < b.id;
  });
  json answer = entry_json(entries.front());
  answer["stored"] = true;
  if (added.duplicate) answer["duplicate"] = true;
  answer["entries"] = entries_json(entries);
  answer["results"] = results;
  answer["replay_ms"] = round_ms(played.cpu_ms);
  if (!flags.empty()) answer["flags"] = flags;
  // finish relies on 201 meaning newly stored: it turns that status, and no other, into a
  // duplicate answer for those who joined.
  Response res = json_answer(added.duplicate ? 200 : 201, answer);
  if (!added.duplicate) res.set("Location", "/api/runs/" + std::to_string(entries.front().id));
  return res;
}

// Ends the wait for one digest. The replies are moved out under the lock and called after it is
// released, so a slow reply does not hold up other requests. Forgetting the digest in in_flight_
// and remembering its ids happen under one lock, which post_run's order of lookups needs.
void Api::finish(const std::string& digest, const Response& answer,
                 const std::vector<int64_t>& ids) {
  std::vector<Reply> waiting;
  {
    std::lock_guard lock(joined_mutex_);
    auto it = in_flight_.find(digest);
    if (it != in_flight_.end()) {
      waiting = std::move(it->second);
      in_flight_.erase(it);
    }
    // emplace succeeds only for a digest not yet remembered, so each stands once in stored_order_.
    // The 4097th pushes out the one stored first, however lately that was asked for. Its entries
    // stay in the table; the same bytes are merely replayed again.
    if (!ids.empty() && stored_ids_.emplace(digest, ids).second) {
      stored_order_.push_back(digest);
      if (stored_order_.size() > kRememberedRecordings) {
        stored_ids_.erase(stored_order_.front());
        stored_order_.pop_front();
      }
    }
  }
  for (size_t i = 0; i < waiting.size(); ++i) {
    // The first in the list gets the answer unchanged. When it is 201 the others get 200 with
    // "duplicate" and no Location; any other answer goes to all of them as it is.
    if (i == 0 || answer.status != 201) {
      waiting[i](answer);
      continue;
    }
    // The others sent the same game: it is stored already, by the first.
    json body = json::parse(answer.body);
    body["duplicate"] = true;
    waiting[i](json_answer(200, body));
  }
}

// ---- the reads ---------------------------------------------------------

// `limit` of a read: `fallback` when absent, else 1 to 1000.
std::optional<int64_t> limit_of(const Request& req, int64_t fallback) {
  auto text = req.param("limit");
  if (!text) return fallback;
  auto n = recording::parse_number<int64_t>(*text);
  if (!n || *n < 1 || *n > 1000) return std::nullopt;
  return n;
}

Response Api::table(const Request& req, const std::string& fixed_table) {
  const auto limit = limit_of(req, 100);
  if (!limit) return error_answer(400, "bad_request", "limit is a number from 1 to 1000");
  // A table given by the caller wins over the request's parameter: daily_day passes the day's
  // table this way.
  const std::string table =
      fixed_table.empty() ? req.param("table").value_or("waves") : fixed_table;
  if (table.empty() || table.size() > 64)
    return error_answer(400, "bad_request", "table names a table (GET /api/tables lists them)");
  std::optional<std::pair<int64_t, int64_t>> after;
  if (auto text = req.param("after")) {
    after = parse_cursor(*text);
    if (!after) return error_answer(400, "bad_request", "after is a cursor a page gave as next");
  }
  const TablePage page = storage_.best(table, *limit, after);
  json body{{"table", table},
            {"entries", entries_json(page.entries)},
            {"total", storage_.entry_count(table)}};
  // The last entry's cursor is what the next request sends as `after`. `more` has to imply a page
  // with at least one entry, as back() is read without a check.
  if (page.more) body["next"] = cursor_of(page.entries.back());
  return json_answer(200, body);
}

Response Api::around(const Request& req) {
  const auto limit = limit_of(req, 10);
  if (!limit) return error_answer(400, "bad_request", "limit is a number from 1 to 1000");
  // handle comes here only when the request has "around", so the parameter is read without a test.
  const auto id = recording::parse_number<int64_t>(*req.param("around"));
  if (!id) return error_answer(400, "bad_request", "around is an entry's id");
  // Half the limit on each side, rounded down: 10 asks for 5 and 5, 3 asks for 1 and 1.
  const auto entries = storage_.around(*id, *limit / 2, *limit / 2);
  if (!entries)
    return error_answer(404, "not_found", "no entry " + std::to_string(*id) + " in a public table");
  const auto focus = std::find_if(entries->begin(), entries->end(),
                                  [&](const StoredEntry& e) { return e.id == *id; });
  const std::string table = focus->table;
  return json_answer(200, json{{"table", table},
                               {"entries", entries_json(*entries)},
                               {"total", storage_.entry_count(table)},
                               {"focus", *id}});
}

Response Api::tables() {
  std::vector<TableTotal> all = storage_.tables();
  std::stable_sort(all.begin(), all.end(), [](const TableTotal& a, const TableTotal& b) {
    const auto pa = table_place(a.table), pb = table_place(b.table);
    if (pa != pb) return pa < pb;
    // The days newest first; other keys in their order.
    return pa.first == 3 ? a.table > b.table : a.table < b.table;
  });
  json list = json::array();
  int days = 0;
  for (const TableTotal& t : all) {
    // The count goes up for days alone, as && stops at the first test for other tables. The sort
    // has put the newest first, so those 30 stay; `continue` and not `break`, because the tables
    // of the last group come after the days.
    if (table_place(t.table).first == 3 && ++days > 30) continue;
    list.push_back(json{{"table", t.table},
                        {"total", t.total},
                        {"better", lower_is_better(t.table) ? "lower" : "higher"}});
  }
  return json_answer(200, json{{"tables", list}});
}

Response Api::player(const std::string& name) {
  if (name.size() > 64) return error_answer(404, "not_found", "no such name");
  // The name is shown without its trailing spaces, but the storage is asked for it as it was sent.
  std::string shown = name;
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  std::vector<StoredEntry> best = storage_.player(name);
  // Days share one place, so the stable sort leaves them in the order the storage gave.
  std::stable_sort(best.begin(), best.end(), [](const StoredEntry& a, const StoredEntry& b) {
    return table_place(a.table) < table_place(b.table);
  });
  return json_answer(200, json{{"name", shown},
                               {"claimed", storage_.name_claimed(name)},
                               {"entries", entries_json(best)}});
}

Response Api::entry(int64_t id) {
  auto found = storage_.entry(id);
  if (!found) return error_answer(404, "not_found", "no entry " + std::to_string(id));
  json body = entry_json(found->stored);
  body["seed"] = found->seed;
  body["version"] = found->version;
  body["recording_ms"] = found->recording_ms;
  body["replay_ms"] = found->replay_ms;
  body["recording"] = "/api/runs/" + std::to_string(found->stored.id) + "/recording";
  // Kept as JSON text, so it is parsed here to go out as a list and not as a quoted string.
  if (!found->flags_json.empty()) body["flags"] = json::parse(found->flags_json);
  return json_answer(200, body);
}

Response Api::recording(const Request& req, int64_t id) {
  auto kept = storage_.kept_recording(id);
  if (!kept) return error_answer(404, "not_found", "no entry " + std::to_string(id));
  Response res;
  res.content_type = "text/plain";
  // Kept compressed: sent as it is to a client that takes gzip, inflated
  // for one that does not.
  if (kept->gzipped) {
    // Set for both forms of a compressed recording, so that a cache does not hand the gzip bytes
    // to a client that cannot read them.
    res.set("Vary", "Accept-Encoding");
    if (req.accepts("gzip") > 0) {
      res.set("Content-Encoding", "gzip");
      res.body = std::move(kept->bytes);
      return res;
    }
  }
  res.body = recording_text(std::move(*kept), id);
  return res;
}

// ---- the daily game ----------------------------------------------------

namespace {

json daily_json(const DailyGame& g, std::chrono::minutes grace) {
  return json{{"date", g.date},
              {"table", g.table},
              {"mode", g.mode.mode},
              {"target", g.mode.target},
              {"seed", g.seed},
              {"ends", utc_stamp(g.ends)},
              {"grace_minutes", grace.count()}};
}

Response no_daily() { return error_answer(404, "no_daily", "this table names no daily game"); }

}  // namespace

Response Api::daily() {
  if (!daily_) return no_daily();
  return json_answer(200, daily_json(daily_->today(opts_.clock()), opts_.daily_grace));
}

Response Api::daily_day(const Request& req, const std::string& date) {
  if (!daily_) return no_daily();
  const auto day = parse_day(date);
  if (!day) return error_answer(404, "not_found", "no day " + date + " (a date is YYYY-MM-DD)");
  // Checked before the game is worked out, so this route does not give away the seed of a day to
  // come.
  if (*day > std::chrono::floor<std::chrono::days>(opts_.clock()))
    return error_answer(404, "not_found", "the day " + date + " has not begun");
  const DailyGame g = daily_->of_day(*day);
  // The day's table, as /api/table gives it, and the day's game.
  Response res = table(req, g.table);
  if (res.status != 200) return res;
  json body = json::parse(res.body);
  body.update(daily_json(g, opts_.daily_grace));
  return json_answer(200, body);
}

Response Api::health() {
  // What needs no storage is gathered first, so the answer still tells of the version and the
  // queue when the database is down.
  json body{{"version", version_},
            {"data", digest_},
            {"storage", storage_.kind()},
            {"workers", pool_.workers()},
            {"queue",
             {{"waiting", pool_.waiting()},
              {"running", pool_.running()},
              {"capacity", pool_.capacity()}}}};
  try {
    // Checked with a write, not assumed: a database that reads but cannot
    // take a game is not well.
    storage_.check_writable();
    // Read after the write check, inside the same try: "ok" is set only when both have worked.
    body["entries"] = storage_.entry_count();
    body["status"] = "ok";
    return json_answer(200, body);
  } catch (const StorageError& e) {
    log_.note("health: " + std::string(e.what()));
    body["status"] = "storage";
    Response res = json_answer(503, body);
    res.set("Retry-After", "5");
    return res;
  }
}

}  // namespace quobs::board
