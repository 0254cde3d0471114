/*
 * Reads the server's command line through one table of options, which also supplies the lines of
 * the help text. Each option has a setter that stores its value in a BoardCommand, converted to
 * the field's unit where the two differ; a value that does not parse or is out of range throws
 * UsageError. Defaults are the initializers of BoardCommand and BoardOptions, and the table
 * repeats them in words, so the two have to be changed together.
 */
#include "board/options.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "recording/option_table.hpp"

namespace quobs::board {

// A part of a line counts as a whole one, hence the ceil. A limit of 120 minutes is 7,200,000 ms,
// so 7200 * 70 = 504,000 lines, 20,160,000 bytes, and with the 64 KiB for the head 20,225,536.
size_t max_recording_bytes(const ReplayLimits& limits) {
  const double lines = std::ceil(limits.max_game_ms / 1000.0 * 70.0);
  return static_cast<size_t>(lines) * 40 + (size_t{64} << 10);
}

// Both the default of hold_flags and the check in flag_list use this list. The error text in
// flag_list and the help of --hold-flags spell the names out again, so a new flag has to be added
// there as well.
std::vector<std::string> all_flags() {
  return {"pointer_jumps", "scripted_timing", "fast_reactions", "click_rate"};
}

namespace {

// A list of flags, comma-separated; "all" or "none".
std::vector<std::string> flag_list(std::string_view v) {
  if (v == "all") return all_flags();
  std::vector<std::string> out;
  if (v == "none") return out;
  const std::vector<std::string> known = all_flags();
  // The <= lets the loop look at what follows a last comma: "click_rate," sets pos to 11, the size
  // of the text, and the empty name found there is refused. An empty list is refused the same way.
  // Without that comma pos ends at 11, past the size of 10, and the loop is done.
  for (size_t pos = 0; pos <= v.size();) {
    size_t end = v.find(',', pos);
    if (end == std::string_view::npos) end = v.size();
    // Names are matched exactly: blanks around a comma are not trimmed, so "click_rate,
    // pointer_jumps" fails on its second name. A name given twice is kept twice.
    const std::string name(v.substr(pos, end - pos));
    if (std::find(known.begin(), known.end(), name) == known.end())
      throw recording::UsageError("unknown flag '" + name +
                                  "' for --hold-flags (pointer_jumps, scripted_timing, "
                                  "fast_reactions, click_rate, all or none)");
    out.push_back(name);
    pos = end + 1;
  }
  return out;
}

using OptionSpec = recording::OptionSpec<BoardCommand>;
using Setter = decltype(OptionSpec::set);

// Does not return, so a setter can use the parsed value right after its check.
[[noreturn]] void bad_value(std::string_view name, std::string_view value, std::string_view want) {
  throw recording::UsageError("bad value '" + std::string(value) + "' for --" + std::string(name) +
                              " (" + std::string(want) + ")");
}

// A number from `low` to `high`, times `scale`, into `set`.
template <class T>
Setter number(std::string_view name, T low, T high,
              const std::function<void(BoardCommand&, T)>& set) {
  // Captured by value, because the setter is kept in the table long after this call has returned.
  // The name is copied only as a view, so it must refer to text that lives as long, as the string
  // literals in option_specs do.
  return [=](BoardCommand& c, std::string_view v) {
    auto n = recording::parse_number<T>(v);
    // The range test is negated as a whole so that a NaN, which compares false with both bounds,
    // is refused; testing for below low or above high would let it through.
    if (!n || !(*n >= low && *n <= high))
      bad_value(name, v, std::to_string(low) + " to " + std::to_string(high));
    set(c, *n);
  };
}

Setter text(std::string_view name, const std::function<void(BoardCommand&, std::string)>& set) {
  return [=](BoardCommand& c, std::string_view v) {
    // An empty string means "not given" in fields such as data, scratch and site_dir. Refusing it
    // here keeps an empty --data from quietly falling back to the default folder.
    if (v.empty()) bad_value(name, v, "not empty");
    set(c, std::string(v));
  };
}

const std::vector<OptionSpec>& option_specs() {
  using C = BoardCommand;
  // Built at the first call and shared by parsing and help, so the returned reference stays good.
  // Setters convert units: minutes times 60000 and seconds times 1000 for the replay limits, MiB
  // shifted by 20 for body-memory, where 512 becomes 536,870,912 bytes. The fields for workers and
  // max-connections use 0 for "choose a number", but their options start at 1, so that choice is
  // made by leaving the option out. Each trust-proxy value is added to the list, while hold-flags
  // replaces its whole list.
  static const std::vector<OptionSpec> specs = {
      {"help", "", "", "show this help and exit (also -h)", false,
       [](C& c, auto) { c.help = true; }},
      {"version", "", "", "print the version and exit", false,
       [](C& c, auto) { c.version = true; }},
      {"host", "ADDR", "127.0.0.1", "address to listen on", false,
       text("host", [](C& c, std::string v) { c.board.host = std::move(v); })},
      {"port", "N", "8090", "port; 0 takes a free one", false,
       number<int>("port", 0, 65535, [](C& c, int n) { c.board.port = n; })},
      {"db", "WHERE", "board.sqlite",
       "a SQLite file, or postgresql://USER@HOST/DB (a libpq connection URI)", false,
       text("db", [](C& c, std::string v) { c.db = std::move(v); })},
      {"data", "DIR", "data beside the program", "the game's data files", false,
       text("data", [](C& c, std::string v) { c.data = std::move(v); })},
      {"site", "DIR", "none", "also serve the web build's files from DIR", false,
       text("site", [](C& c, std::string v) { c.board.site_dir = std::move(v); })},
      {"scratch", "DIR", "a new folder in /dev/shm, else in $TMPDIR or /tmp",
       "where replays keep their tables", false,
       text("scratch", [](C& c, std::string v) { c.scratch = std::move(v); })},
      {"workers", "N", "one per core", "replay threads", false,
       number<size_t>("workers", 1, 1024, [](C& c, size_t n) { c.board.workers = n; })},
      {"queue", "N", "64", "recordings waiting for a replay at most", false,
       number<size_t>("queue", 0, 100000, [](C& c, size_t n) { c.board.queue = n; })},
      {"rate", "R", "1", "recordings a second per address, on average", false,
       number<double>("rate", 0, 1e6, [](C& c, double n) { c.board.rate = n; })},
      {"burst", "N", "20", "recordings at once per address; 0: no limit", false,
       number<double>("burst", 0, 1e6, [](C& c, double n) { c.board.burst = n; })},
      {"trust-proxy", "ADDR", "none", "believe X-Forwarded-For from this address (repeatable)",
       false,
       text("trust-proxy",
            [](C& c, std::string v) { c.board.trusted_proxies.push_back(std::move(v)); })},
      {"max-game-minutes", "M", "120",
       "longest game replayed; the longest recording taken follows from it", false,
       number<double>("max-game-minutes", 0.01, 24 * 60,
                      [](C& c, double m) { c.board.limits.max_game_ms = m * 60000; })},
      {"max-replay-seconds", "S", "20", "CPU time one replay may take", false,
       number<double>("max-replay-seconds", 0.01, 3600,
                      [](C& c, double s) { c.board.limits.max_cpu_ms = s * 1000; })},
      {"daily-bytes-per-address", "N", "8388608",
       "bytes of recordings (as stored, compressed) one address may add a UTC day; 0: no bound",
       false,
       number<int64_t>("daily-bytes-per-address", 0, int64_t{1} << 40,
                       [](C& c, int64_t n) { c.board.daily_bytes_per_address = n; })},
      {"hold-flags", "LIST", "all",
       "flags that hold an entry for an operator: pointer_jumps, scripted_timing, "
       "fast_reactions, click_rate (comma-separated), all or none",
       false, [](C& c, std::string_view v) { c.board.hold_flags = flag_list(v); }},
      {"daily-secret-file", "FILE", "QUOBS_BOARD_SECRET from the environment, else no daily game",
       "the secret the daily game is named from (at least 16 bytes; never shown)", false,
       text("daily-secret-file", [](C& c, std::string v) { c.daily_secret_file = std::move(v); })},
      {"daily-grace-minutes", "M", "60",
       "how long after its day's end a daily game's recording still counts in that day's table",
       false,
       number<int>("daily-grace-minutes", 0, 24 * 60,
                   [](C& c, int m) { c.board.daily_grace = std::chrono::minutes(m); })},
      {"head-seconds", "S", "10",
       "time a request's head may take, from the connection or the last answer", false,
       number<double>("head-seconds", 0.1, 3600, [](C& c, double s) { c.board.head_seconds = s; })},
      {"request-seconds", "S", "60",
       "time a request's body may take beyond its size at --min-send-rate, and the longest a "
       "client may send none of it",
       false,
       number<double>("request-seconds", 0.1, 3600,
                      [](C& c, double s) { c.board.request_seconds = s; })},
      {"min-send-rate", "B", "4096",
       "the slowest a client may send a request's body, in bytes a second: one below it is cut "
       "off",
       false,
       number<double>("min-send-rate", 1, 1e9, [](C& c, double b) { c.board.min_send_rate = b; })},
      {"write-seconds", "S", "30",
       "time an answer may take beyond its size at --min-read-rate, and the longest a client "
       "may take none of it",
       false,
       number<double>("write-seconds", 0.1, 3600,
                      [](C& c, double s) { c.board.write_seconds = s; })},
      {"min-read-rate", "B", "4096",
       "the slowest a client may read an answer, in bytes a second: one below it is cut off", false,
       number<double>("min-read-rate", 1, 1e9, [](C& c, double b) { c.board.min_read_rate = b; })},
      {"connections-per-address", "N", "64",
       "connections open at once from one address (trusted proxies: no limit)", false,
       number<size_t>("connections-per-address", 1, 1000000,
                      [](C& c, size_t n) { c.board.connections_per_address = n; })},
      {"max-connections", "N", "what the descriptor limit leaves room for",
       "connections open at once in all", false,
       number<size_t>("max-connections", 1, 1000000,
                      [](C& c, size_t n) { c.board.max_connections = n; })},
      {"body-memory", "MIB", "512", "MiB of request bodies held at once, in all", false,
       number<size_t>("body-memory", 1, 1 << 20,
                      [](C& c, size_t n) { c.board.body_memory = n << 20; })},
  };
  return specs;
}

}  // namespace

// Starts from the defaults and lays the arguments over them. Nothing is looked up here: an empty
// data, scratch or daily_secret_file is left for the caller to resolve, and help and version are
// only recorded for it to act on.
BoardCommand parse_board_command(const std::vector<std::string>& args) {
  BoardCommand c;
  recording::apply_options(option_specs(), c, args);
  return c;
}

std::string board_help_text() {
  std::string out =
      "Usage: quobs-board [options]\n"
      "       quobs-board admin --db WHERE ACTION (admin --help lists them)\n"
      "The online high-score table: every game sent is replayed before it counts.\n\n";
  // Options are listed in the order of the table, so one added there shows up in the help with no
  // change here.
  for (const OptionSpec& s : option_specs()) out += recording::help_line(s);
  return out;
}

}  // namespace quobs::board
