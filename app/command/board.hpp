// The online table a window run sends its games to (--board URL): the
// table's address, what its answers mean in plain words, the folder where
// games wait while the table cannot be reached, and the thread that sends
// them without ever holding up the game.
#pragma once

#include <condition_variable>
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

// The body of GET `url` (a recording to watch); std::runtime_error saying
// why when there is none.
std::string fetch_text(std::string_view url);

// A fresh folder of its own under the system's temporary folder, removed
// with what is in it at the end: the save folder of a game watched from an
// online table.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Games waiting to be sent: one file each in `dir`, written whole (beside
// it, then renamed), taken oldest first.
class Outbox {
 public:
  explicit Outbox(std::filesystem::path dir) : dir_(std::move(dir)) {}
  const std::filesystem::path& dir() const { return dir_; }
  // Writes the recording into the folder (made when needed); false when
  // it cannot be written.
  bool keep(const std::string& recording);
  std::vector<std::filesystem::path> waiting() const;

 private:
  std::filesystem::path dir_;
  unsigned serial_ = 0;
};

// Sends the waiting games on a thread of its own: those left from before
// at once, and each new one with those still waiting. Every answer goes
// to `report`, on the sending thread.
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
