// The online table a window run sends its games to (--board URL): the
// table's address, what its answers mean in plain words, the folder where
// games wait while the table cannot be reached, and the thread that sends
// them without ever holding up the game.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quobs::app {

// An http:// or https:// address: the scheme, host and port as the HTTP
// client takes them, and the path after them.
struct WebAddress {
  std::string origin;  // "http://host:port" (the port only when given)
  std::string path;    // from the first '/', or "" (a query stays in it)
};

// True when `text` starts with http:// or https:// (in any letter case).
bool is_web_address(std::string_view text);
// Splits an address; nothing when it is not a plain http(s) address with a
// host (no user name or password, no blanks or control characters).
std::optional<WebAddress> parse_web_address(std::string_view text);

// The table's address: the site the board serves, whose API is under
// BASE/api/. A query or a fragment is refused.
struct BoardUrl {
  WebAddress address;  // path without its trailing '/'
  std::string text;    // as given
};
std::optional<BoardUrl> parse_board_url(std::string_view text);

// What the table said to one game sent, or that it could not be reached.
struct BoardAnswer {
  bool stored = false;  // the table holds the game (now, or from before)
  bool keep = false;    // not answered for good: the game goes again later
  std::string message;  // plain words, for standard error
  std::string title;    // a few words, for the window title
};

// The meaning of an answer of POST /api/runs.
BoardAnswer read_board_answer(int status, std::string_view body, std::string_view retry_after);

// Sends one recording and reads the answer; a table that cannot be reached
// is an answer to keep the game.
BoardAnswer send_to_board(const BoardUrl& board, const std::string& recording);

// The most the table's answer to a game sent may hold: its answers are a
// few hundred bytes of JSON.
constexpr size_t kBoardAnswerLimitBytes = size_t{1} << 20;

// The body of GET `url` (a recording to watch), at most `limit` bytes:
// UsageError "WHAT 'URL' is larger than ..." as soon as it is known to be
// longer (a Content-Length over the limit is refused before any of the body
// is read, a body without one is cut off where it passes the limit), and
// std::runtime_error saying why when there is no body.
std::string fetch_text(std::string_view url, size_t limit, std::string_view what);

// How much the folder of games waiting to be sent may hold. A game is kept
// only when it put a name in the game's own table of nine, so a player makes
// a few a week at most: 200 is months of play with the table out of reach.
// The table takes recordings of at most 512 KiB, so 32 MiB holds at least 64
// of the longest it would take, and most are far shorter. Past either
// bound the oldest games waiting go first.
struct OutboxLimits {
  size_t games = 200;
  uintmax_t bytes = uintmax_t{32} << 20;
};

// Games waiting to be sent: one file each in `dir`, written whole (beside
// it, then renamed), taken oldest first, the oldest dropped past `limits`.
class Outbox {
 public:
  explicit Outbox(std::filesystem::path dir, OutboxLimits limits = {})
      : dir_(std::move(dir)), limits_(limits) {}
  const std::filesystem::path& dir() const { return dir_; }
  const OutboxLimits& limits() const { return limits_; }

  // What keep() and trim() did.
  struct Kept {
    bool written = false;                        // the new game is in the folder
    std::vector<std::filesystem::path> dropped;  // oldest first
  };
  // Writes the recording into the folder (made when needed), then drops the
  // oldest games waiting while the folder holds more than its limits; the
  // game just written is never one of them, even alone over the bytes.
  // `written` is false when it cannot be written.
  Kept keep(const std::string& recording);
  // Drops the oldest games waiting while the folder holds more than its
  // limits, never `spare` (nor the newest one when `spare` is empty).
  std::vector<std::filesystem::path> trim(const std::filesystem::path& spare = {});
  std::vector<std::filesystem::path> waiting() const;

 private:
  std::filesystem::path dir_;
  OutboxLimits limits_;
  unsigned serial_ = 0;
};

// The line telling the player which waiting games `dropped` took away.
std::string dropped_words(const Outbox& outbox, const std::vector<std::filesystem::path>& dropped);

// Sends the waiting games on a thread of its own: those left from before
// at once (the folder first cut down to its limits), and each new one with
// those still waiting. Every answer goes to `report` on the sending thread,
// and so do the games dropped from the folder at the start; a game that
// cannot be kept, and old games dropped to make room for a new one, are
// reported on the thread that calls send().
class BoardSender {
 public:
  using Report = std::function<void(const BoardAnswer&)>;
  using Send = std::function<BoardAnswer(const std::string& recording)>;

  BoardSender(Outbox outbox, Send send, Report report);
  // Lets the game being sent finish (the HTTP client's time limits bound
  // it); the others stay in the folder for the next run.
  ~BoardSender();
  BoardSender(const BoardSender&) = delete;
  BoardSender& operator=(const BoardSender&) = delete;

  // Keeps the game in the folder and wakes the thread.
  void send(const std::string& recording);
  // Returns once every game handed over so far has had its try (tests).
  void wait_idle();

 private:
  void run();
  BoardAnswer dropped_report(const std::vector<std::filesystem::path>& dropped) const;
  Outbox outbox_;
  Send send_;
  Report report_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  unsigned asked_ = 1, done_ = 0;  // rounds asked for and finished
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quobs::app
