// The board's routes and what each answers: the JSON API under /api/ and
// the site's files. Apart from the HTTP front that reads and writes the
// requests: it is given a request and answers it through a callback,
// which a recording's replay calls from a replay worker when it is done.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/daily.hpp"
#include "board/log.hpp"
#include "board/message.hpp"
#include "board/options.hpp"
#include "board/replay_pool.hpp"
#include "board/site.hpp"
#include "board/storage.hpp"
#include "recording/format.hpp"

namespace quobs::board {

using Reply = std::function<void(Response)>;

class Api {
 public:
  Api(const BoardOptions& options, Storage& storage, ReplayPool& pool, Log& log);

  // What the head alone decides (no such route, a method it does not take,
  // an address over its rate): the answer, sent without reading the body;
  // or nothing, and the body is read. May ask the database (the rate is
  // kept there): not for a network thread.
  std::optional<Response> check_head(const Request& head);
  // Answers the whole request; `reply` is called once, from this thread or
  // a replay worker. Never waits for a replay.
  void handle(Request req, const Reply& reply);

  // The longest body taken, as it arrives and as it inflates.
  size_t body_limit() const { return body_limit_; }

 private:
  // A recording sent, as it goes through the steps of POST /api/runs.
  struct Sent {
    recording::Recording recording;
    std::string stored;               // its canonical form, compressed
    std::optional<std::string> name;  // ?name=, for results whose game asks none
    std::string address;              // a digest of the sender's address
    SystemTime received;              // when it came (the daily game's deadline)
    std::string key;                  // the hash of the player's key (board/names.hpp), or empty
  };
  // POST /api/runs, step by step.
  std::optional<Response> rate_limited(const Request& req);
  std::optional<Response> refusal_of(const recording::Recording& r) const;
  std::optional<Response> over_quota(const std::string& address, size_t bytes);
  Response quota_answer() const;
  void post_run(Request& req, const Reply& reply);
  bool answered_from_storage(const std::string& digest, const Reply& reply);
  void replay_and_store(const std::string& digest, const Sent& sent);
  Response verdict(const Sent& sent);
  Response stored(const Sent& sent, const Replay& played);
  // The table a result is ranked in.
  std::string table_of(const judge::ModeResult& result, const recording::Recording& r) const;
  void finish(const std::string& digest, const Response& answer, const std::vector<int64_t>& ids);

  // `fixed_table`: the table to read, else the request's `table`.
  Response table(const Request& req, const std::string& fixed_table = "");
  Response around(const Request& req);
  Response tables();
  Response player(const std::string& name);
  Response entry(int64_t id);
  Response recording(const Request& req, int64_t id);
  Response health();
  Response daily();
  Response daily_day(const Request& req, const std::string& date);
  Response server_fault(std::string_view what, const std::string& message);

  const BoardOptions& opts_;
  Storage& storage_;
  ReplayPool& pool_;
  Log& log_;
  std::optional<Site> site_;
  std::optional<DailyGames> daily_;  // none without a secret
  std::string version_;
  std::string digest_;
  size_t body_limit_;

  // Recordings being replayed, by the digest of their bytes, with the
  // requests that sent the same bytes meanwhile; and the entries of
  // recordings stored lately, so that the same bytes again are answered
  // from the table without a replay.
  std::mutex joined_mutex_;
  std::map<std::string, std::vector<Reply>> in_flight_;
  std::map<std::string, std::vector<int64_t>> stored_ids_;
  std::list<std::string> stored_order_;
};

// The answer for an error: {"error": CODE, "message": ...}.
Response error_answer(int status, std::string_view code, const std::string& message);

}  // namespace quobs::board
