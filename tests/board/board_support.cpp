#include "board/board_support.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/command/options.hpp"
#include "engine/data_files.hpp"
#include "menus/high_scores.hpp"
#include "pc/pc.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "recording/version.hpp"
#include "state/menu_table.hpp"
#include "support/autopilot.hpp"
#include "support/game_folder.hpp"
#include "support/postgres_server.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace quobs::testing {

namespace {

// Binary mode matters because the high-score table is written through here as raw bytes as well as
// recordings as text.
void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

Answer answer_of(const httplib::Result& r) {
  Answer a;
  // A failed connection leaves the default status 0, which send_all counts apart from the
  // refusals.
  if (!r) return a;
  a.status = r->status;
  a.text = r->body;
  // The map keeps one value a name, the last one seen, and its lookups are case-sensitive, so a
  // test must spell a header as the server sends it.
  for (const auto& [k, v] : r->headers) a.headers[k] = v;
  // With exceptions switched off, a body that does not parse comes back as a discarded value,
  // which the next line turns into null.
  a.body = json::parse(r->body, nullptr, false);
  if (a.body.is_discarded()) a.body = nullptr;
  return a;
}

}  // namespace

Answer post(int port, const std::string& path, const std::string& body) {
  httplib::Client c("127.0.0.1", port);
  // The answer to a posted recording carries the score of its replay, so the wait has to cover the
  // replay and the time in the queue. Each call has a client of its own, which lets many threads
  // post at once.
  c.set_read_timeout(60);
  return answer_of(c.Post(path.c_str(), body, "text/plain"));
}

Answer get(int port, const std::string& path) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(60);
  return answer_of(c.Get(path.c_str()));
}

BoardProcess::BoardProcess(const std::string& db, const std::vector<std::string>& args) {
  // The replays' tables in memory where the machine allows, as the
  // server keeps them by default.
  std::error_code ec;
  std::string tmpl = fs::is_directory("/dev/shm", ec) ? "/dev/shm/quobs-board-replays-XXXXXX"
                                                      : (dir_ / "replays-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed: " + tmpl);
  replays_ = tmpl;
  std::vector<std::string> argv = {
      QUOBS_BOARD, "--port",         "0", "--db", db, "--data", data_dir().string(),
      "--scratch", replays_.string()};
  // The test player's games are programs by their timing (every one
  // raises scripted_timing), so the servers of the tests hold no flag for
  // an operator unless a test asks for it.
  if (std::find(args.begin(), args.end(), "--hold-flags") == args.end())
    argv.insert(argv.end(), {"--hold-flags", "none"});
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (const std::string& a : argv) cargs.push_back(const_cast<char*>(a.c_str()));
  cargs.push_back(nullptr);
  const std::string log_file = (dir_ / "log").string();
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The server goes with the test program, even when that one crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    int err = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (err >= 0) ::dup2(err, 2);
    ::execv(cargs[0], cargs.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The first line names the address: "quobs-board: serving on http://127.0.0.1:PORT/".
  std::string line;
  char ch;
  while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  ::close(out[0]);
  size_t colon = line.rfind(':');
  if (line.find("serving on") == std::string::npos || colon == std::string::npos)
    throw std::runtime_error("quobs-board did not start: " + line + "\n" + log());
  port_ = std::stoi(line.substr(colon + 1));
}

BoardProcess::~BoardProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ec;
  fs::remove_all(replays_, ec);
}

void BoardProcess::kill9() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Once the child is reaped its number may be given to another process, so it is cleared to keep
  // the destructor from signalling a stranger.
  pid_ = -1;
}

std::string BoardProcess::log() const { return read_text(dir_ / "log"); }

Database::Database(const std::string& kind) {
  // Other kinds than "postgresql" get a file path in the scratch folder. The PostgreSQL server is
  // not started until a test asks for it.
  if (kind == "postgresql")
    where_ = PostgresServer::get().new_database();
  else
    where_ = (dir_ / "board.sqlite").string();
}

LocalBoard::LocalBoard(const std::function<void(board::BoardOptions&)>& adjust,
                       const std::string& db) {
  fs::create_directories(data);
  for (std::string_view f : data_files::shipped)
    fs::copy_file(data_dir() / std::string(f), data / std::string(f));
  board::BoardOptions o;
  o.data_dir = data;
  o.scratch_dir = dir / "replays";
  o.workers = 1;
  o.burst = 0;
  // The test player's games are programs by their timing: no flag holds
  // them for an operator (as BoardProcess's servers).
  o.hold_flags.clear();
  if (adjust) adjust(o);
  board = std::make_unique<board::Board>(
      o, board::open_storage(db.empty() ? (dir / "b.sqlite").string() : db), log);
}

std::string LocalBoard::get(const std::string& target, const std::string& fields) {
  return board->handle_raw("GET " + target + " HTTP/1.1\r\nHost: x\r\n" + fields + "\r\n");
}

std::string LocalBoard::post(const std::string& body, const std::string& target,
                             const std::string& fields) {
  return board->handle_raw(post_bytes(body, target, fields));
}

std::string post_bytes(const std::string& body, const std::string& target,
                       const std::string& fields) {
  return "POST " + target + " HTTP/1.1\r\nHost: x\r\n" + fields +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int status_of(const std::string& answer) {
  return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

json body_of(const std::string& answer) {
  const size_t at = answer.find("\r\n\r\n");
  if (at == std::string::npos) return nullptr;
  return json::parse(answer.substr(at + 4), nullptr, false);
}

fs::path data_dir() { return QUOBS_DATA_DIR; }

std::string data_digest() {
  static const std::string digest = recording::data_digest(pc::Dos(data_dir(), data_dir()));
  return digest;
}

namespace {

Recorded record_won_wave(const std::string& name, uint32_t seed) {
  Recorded r;
  r.text = record_game(seed, [&](Driver& d) {
    play_won_wave(d, name);
    r.score = decode_high_scores(d.machine().dos().read_file(data_files::high_scores))[0].score;
  });
  return r;
}

bool game_over(Game& g) {
  return g.session.game_mode == MODE_MENU && g.session.resume_mode == MODE_NONE;
}

// Plays the game begun to its end, a key answering each of its waits.
void play_out(Driver& d) {
  PlayStyle style;
  style.wait_key_delay_ms = 300;
  if (!d.play(game_over, 300, style)) throw std::runtime_error("the game did not end");
}

}  // namespace

std::string record_game(uint32_t seed, const std::function<void(Driver&)>& play) {
  ScratchDir dir("quobs-board-play");
  copy_game_data(data_dir(), dir.path());
  Driver d(dir.path(), seed);
  play(d);
  return recording::seed_line(seed) + "\n" +
         recording::game_line(recording::game_version(), data_digest()) + "\n" +
         recording::table_line({}) + "\n" + d.script() + "# end " +
         recording::script_time(d.now_ms() / 1000.0) + "\n";
}

ModeGame mode_game(const std::string& mode, uint32_t seed) {
  ModeGame out;
  out.text = record_game(seed, [&](Driver& d) {
    if (!d.start()) throw std::runtime_error("the game did not start");
    d.run_for(0.3);
    if (mode == "challenge 15") {
      d.choose(2);
      d.choose(1, {"space"});
      play_out(d);
      out.value = d.g().session.survival_percent;
    } else if (mode == "challenge 3") {
      d.choose(6);
      d.step_option(1, -22);  // three quobs
      d.choose(6);
      d.choose(8);
      d.choose(2);
      d.choose(4, {"space"});
      play_out(d);
      out.value = d.g().session.survival_percent;
    } else if (mode == "time trial 3") {
      d.choose(4);
      d.step_option(1, -7);  // three quobs home
      d.choose(5, {"space"});
      play_out(d);
      out.value = std::round(d.g().session.elapsed_time * 1000.0) / 1000;
    } else {
      throw std::logic_error("no game '" + mode + "' to play");
    }
    d.run_for(0.5);
  });
  return out;
}

void play_won_wave(Driver& d, const std::string& name,
                   const std::function<void(Driver&)>& after_wave) {
  auto fail = [&](const char* what) {
    throw std::runtime_error(std::string("the test player did not play out: ") + what);
  };
  if (!d.start()) fail("start");
  d.run_for(0.3);
  // The waves menu, "begin", the briefing's start line.
  if (!d.choose(5) || !d.choose(1) || !d.choose(6)) fail("menus");
  if (d.g().session.game_mode != MODE_WAVES) fail("no wave");
  if (!d.play([](Game& g) { return g.session.game_mode != MODE_WAVES; }, 600)) fail("play");
  if (d.g().session.wave_outcome != WaveOutcome::won) fail("the wave was lost");
  if (after_wave) after_wave(d);
  // The outcome page's way back to the main menu, then quit: the score
  // goes into the table with the name typed.
  if (!d.choose(7)) fail("outcome");
  d.press("esc");
  d.pass();
  if (d.g().menu.menu_id != menus::quit) fail("quit menu");
  if (!d.choose(1, typed(name))) fail("name");
  d.run_for(1);
}

const Recorded& won_wave(const std::string& name, uint32_t seed) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, uint32_t>, Recorded> made;
  std::lock_guard lock(mutex);
  auto it = made.find({name, seed});
  if (it == made.end()) it = made.emplace(std::pair{name, seed}, record_won_wave(name, seed)).first;
  return it->second;
}

std::string with_name(const std::string& recording, const std::string& typed_name,
                      const std::string& name) {
  // One key line is rewritten for each character, so a name of another length would need lines
  // added or removed, with times to invent for them.
  if (typed_name.size() != name.size()) throw std::logic_error("names of another length");
  std::vector<std::string> lines;
  std::stringstream in(recording);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto key_of = [](char c) { return c == ' ' ? std::string("space") : std::string(1, c); };
  // The run of key lines that typed the name.
  for (size_t i = 0; i + typed_name.size() <= lines.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < typed_name.size() && match; ++k) {
      const std::string& l = lines[i + k];
      const std::string tail = " key " + key_of(typed_name[k]);
      // The comparison is on the end of the line, and the line must be longer than that, since the
      // time stands before it. For "Ada" three lines in a row must end in " key A", " key d" and "
      // key a".
      match = l.size() > tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    }
    if (!match) continue;
    for (size_t k = 0; k < name.size(); ++k) {
      std::string& l = lines[i + k];
      l = l.substr(0, l.find(" key ")) + " key " + key_of(name[k]);
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
  throw std::logic_error("the recording does not type '" + typed_name + "'");
}

std::string another_game(const std::string& recording, int n) {
  std::vector<std::string> lines;
  std::stringstream in(recording);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  size_t esc = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].size() > 8 && lines[i].compare(lines[i].size() - 8, 8, " key esc") == 0) esc = i;
  if (esc == lines.size()) throw std::logic_error("the recording never goes to the quit menu");
  // Whole refreshes, so that every later input meets the game at the same
  // point of its frame as before.
  const double later_ms = pc::kRetracePeriod * 1000 * n;
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string& l = lines[i];
    if (i > esc) {
      const bool end = l.rfind("# end ", 0) == 0;
      const size_t from = end ? 6 : 0, space = l.find(' ', from);
      const std::string rest = space == std::string::npos ? "" : l.substr(space);
      // A script's time is a poll's time a nanosecond short (script_time).
      l = l.substr(0, from) +
          recording::script_time((std::stod(l.substr(from)) + 1e-6 + later_ms) / 1000) + rest;
    }
    out += l + "\n";
  }
  return out;
}

std::vector<std::pair<std::string, int32_t>> replayed_entries(const std::string& recording) {
  ScratchDir dir("quobs-board-check");
  copy_game_data(data_dir(), dir.path());
  recording::Recording r = recording::parse_recording(recording);
  const fs::path table = dir / std::string(data_files::high_scores);
  if (!r.table.empty()) write_file(table, std::string(r.table.begin(), r.table.end()));
  write_file(dir / "game.rec", recording);
  const std::string until = std::to_string(r.end_ms);
  const std::string cd = "cd '" + dir.str() + "' && exec '" + QUOBS_GAME +
                         "' --headless --input game.rec --until-ms " + until;
  run_program({"sh", "-c", cd});
  std::vector<std::pair<std::string, int32_t>> out;
  if (!fs::exists(table)) return out;
  std::string bytes = read_text(table);
  HighScoreTable before = decode_high_scores(r.table);
  HighScoreTable after = decode_high_scores(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::vector<bool> used(before.size());
  for (const HighScoreEntry& e : after) {
    bool old = false;
    for (size_t i = 0; i < before.size() && !old; ++i)
      if (!used[i] && before[i].name == e.name && before[i].score == e.score) used[i] = old = true;
    if (old) continue;
    std::string name(e.name.begin(), e.name.end());
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    out.emplace_back(name, e.score);
  }
  return out;
}

}  // namespace quobs::testing
