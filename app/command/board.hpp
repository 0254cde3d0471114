// The online table a window run sends its games to (--board URL): the
// table's address, what its answers mean in plain words, the folder where
// games wait while the table cannot be reached, and the thread that sends
// them without ever holding up the game.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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
  // The entry of the game just sent (the last result its recording holds)
  // when the table stored it and lists it: for the player's place.
  std::optional<long long> entry;
  std::string table;  // that entry's table ("waves", "challenge 25", ...)
};

// One answer as it came: its status, the type and text of its body, and
// the head lines the client reads.
struct WebAnswer {
  int status = 0;
  std::string content_type;      // as given, parameters included
  std::string content_encoding;  // every Content-Encoding given, joined by ", "
  std::string body;
  std::string retry_after;
  std::string location;
};

// The meaning of an answer of POST /api/runs. Only the table's own answer
// is final: a JSON object of the fields the table sends with that status.
// Anything else (a network's login page, a proxy's error page, a
// redirect) leaves the game waiting. Text from the answer is made safe
// for a terminal before it goes into the words.
BoardAnswer read_board_answer(const WebAnswer& answer);

// `text` as it may be shown on a terminal or in a window title
// (recording::escaped_for_terminal), cut to at most `limit` bytes of it
// followed by "..." when it is longer.
std::string plain_text(std::string_view text, size_t limit = 200);

// How long one exchange with a web server may take, and a flag another
// thread sets to end it at once. A game sent may be long and the uplink
// slow, and so may a recording fetched to watch: with a floor rate, the
// deadline grows with every byte of the request's body the client takes
// and of the answer's body that comes, so a body that keeps going at
// least that fast goes whole, however long it is, while one that goes
// slower falls behind its deadline and one that stops is cut off once it
// has been quiet that long. Without one, `total` is the whole exchange.
struct Deadline {
  // The whole exchange; with a floor rate, the connection, the request and
  // the answer's head, and the bodies' grace beyond the rate. Once a
  // request's body has all been taken, the answer has `total` from then
  // at least.
  std::chrono::milliseconds total{60000};
  // Bytes a second: each byte of a body as it goes (compressed or not)
  // moves the deadline 1/min_rate s later. 0: `total` is all there is.
  size_t min_rate = 0;
  // The longest a body may go without a byte: the request's while it is
  // sent, the answer's from its head on; without a floor rate, the
  // client's own limit for each read.
  std::chrono::milliseconds quiet{10000};
  const std::atomic<bool>* stop = nullptr;
};
// A fetch has someone waiting at the terminal: 30 s to the answer's head,
// then as long as the body keeps coming at 4096 bytes a second or more,
// with never 10 s without a byte. The floor is the table's own for the
// answers it writes (--min-read-rate): a client with a higher one would
// give up on answers the table is still willing to send. At 32 kbit/s it
// is below the slowest mobile data links in use, and the longest recording
// (about 5 MB compressed) takes some 20 minutes at it.
constexpr Deadline kFetchDeadline{.total = std::chrono::seconds(30), .min_rate = 4096};
// A game sent goes in the background: a minute for the connection and the
// answer, and as long as the game goes at the table's own floor for the
// bodies it reads (--min-send-rate, 4096 bytes a second), never 10 s
// without a piece taken.
constexpr Deadline kSendDeadline{.total = std::chrono::seconds(60), .min_rate = 4096};

// Sends one recording, compressed, and reads the answer; a table that
// cannot be reached, or does not answer in time, is an answer to keep the
// game. A table that answers 415 to the compressed body is sent it plain.
// Who sends: the player's key (64 hex digits, sent as X-Quobs-Key), and
// the name for the results of games that ask none (the challenges and
// time trials), sent as ?name=. Either may be empty.
struct Sender {
  std::string key;
  std::string name;
};
BoardAnswer send_to_board(const BoardUrl& board, const std::string& recording,
                          const Deadline& deadline = kSendDeadline, const Sender& sender = {});

// The player's key for the online tables, in `file` (board.key in the
// configuration folder): read when it is there, else made from the
// system's random numbers (32 bytes, 64 hex digits) and written with mode
// 0600, its folder made when needed. std::runtime_error saying why when
// it can be neither read nor made, or the file holds no key.
std::string board_key(const std::filesystem::path& file);

// The file `name` (board.key, options) in the player's configuration
// folder, the folder of `config_file` (config_file_path): empty when there
// is none, or when it is not an absolute path (a HOME of "" or of a
// relative path), so that nothing of the player's is ever kept in
// whatever folder the game was started from.
std::filesystem::path config_folder_file(const std::filesystem::path& config_file,
                                         std::string_view name);

// The lines of the player's place: the entries around `entry` in its
// table (GET api/table?around=ID), the entry itself marked, with the
// table's name and size first. Empty when the table does not answer so.
// `measure`, for a daily table, is the table of the day's mode ("challenge
// 25"), whose units its results are in.
std::vector<std::string> place_lines(const BoardUrl& board, long long entry,
                                     std::string_view measure = {}, const Deadline& deadline = {});
// The same from an answer's JSON body (tests).
std::vector<std::string> place_lines_of(std::string_view body, long long entry,
                                        std::string_view measure = {});

// Today's game as the table names it (GET api/daily).
struct DailyGame {
  std::string date;    // "2027-01-03"
  std::string table;   // "daily 2027-01-03"
  std::string mode;    // "waves", "challenge" or "time trial"
  std::string target;  // "challenge 25"
  uint32_t seed = 0;
  std::string ends;  // "2027-01-04T00:00:00Z"
  // What to choose in the game's menus, in words.
  std::string words() const;
};
// std::runtime_error saying why when the table names none.
DailyGame fetch_daily(const BoardUrl& board, const Deadline& deadline = {});
DailyGame read_daily(std::string_view body);

// A table's key in words: "the challenge of 25 quobs".
std::string table_words(std::string_view table);

// The most the table's answer to a game sent may hold: its answers are a
// few hundred bytes of JSON.
constexpr size_t kBoardAnswerLimitBytes = size_t{1} << 20;

// The body of GET `url` (a recording to watch), at most `limit` bytes:
// UsageError "WHAT 'URL' is larger than ..." as soon as it is known to be
// longer (a Content-Length over the limit is refused before any of the body
// is read, a body without one is cut off where it passes the limit), and
// std::runtime_error saying why when there is no body: any status but 200
// (a redirect is not followed), no whole answer within the deadline, or a
// web page (text/html) in its place. It asks for gzip: a body sent with
// Content-Encoding gzip is inflated here, within the same `limit` (as sent
// and as inflated), and one that is not whole gzip data is an error; so is
// any other encoding but identity.
std::string fetch_text(std::string_view url, size_t limit, std::string_view what,
                       const Deadline& deadline = {});

// How much the folder of games waiting to be sent may hold. A game is kept
// only when it put a name in the game's own table of nine, so a player makes
// a few a week at most: 200 is months of play with the table out of reach.
// The games are kept compressed, about a third of their text: 32 MiB holds
// some 40 games of twenty minutes with the pointer moving all the time,
// and most are far shorter. Past either bound the oldest games waiting go
// first.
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

// Sends the waiting games on a thread of its own, keeping each compressed
// in the folder (one left plain by an earlier version is sent as it is;
// one that cannot be read back is set aside as NAME.damaged, said in a
// report, so that it never holds up those after it): those left from before
// at once (the folder first cut down to its limits), and each new one with
// those still waiting. Every answer goes to `report` on the sending thread,
// and so do the games dropped from the folder at the start; a game that
// cannot be kept, and old games dropped to make room for a new one, are
// reported on the thread that calls send(). A game leaves the folder only
// when the table has answered it for good.
class BoardSender {
 public:
  using Report = std::function<void(const BoardAnswer&)>;
  // Sends one recording; `stop` is set when the exchange is to end at once.
  using Send =
      std::function<BoardAnswer(const std::string& recording, const std::atomic<bool>& stop)>;

  BoardSender(Outbox outbox, Send send, Report report);
  // stop(kStopWait) when it was not called.
  ~BoardSender();
  BoardSender(const BoardSender&) = delete;
  BoardSender& operator=(const BoardSender&) = delete;

  // Keeps the game in the folder and wakes the thread.
  void send(const std::string& recording);
  // Returns once every game handed over so far has had its try (tests).
  void wait_idle();

  // Ends the game being sent at once (it stays in the folder with those
  // after it, for the next run) and waits at most `wait` for the thread.
  // Nothing is reported after it returns. False when the thread is still
  // in a call that cannot be cut short (a name lookup, a connection being
  // made): it is left to end on its own, and the process had better exit
  // without waiting for it.
  bool stop(std::chrono::milliseconds wait);
  static constexpr std::chrono::milliseconds kStopWait{500};

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace quobs::app
