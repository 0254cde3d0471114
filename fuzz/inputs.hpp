// One function per reader of outside data: feed it any bytes and it runs
// the game's own code on them the way the game does, then checks that the
// state the reader leaves behind is within its ranges. A pc::DosError is
// the game's answer to a bad file (it ends on the error screen) and is
// accepted; a crash, a sanitizer report or a failed check is a finding.
//
// The libFuzzer targets (fuzz/fuzz_*.cpp) call these, and the corpus replay
// test (tests/faults) runs every corpus file through them in the normal
// and the sanitizer builds.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command/options.hpp"
#include "engine/archive_layout.hpp"
#include "engine/data_files.hpp"
#include "engine/pictures.hpp"
#include "hosts/headless/headless_host.hpp"
#include "menus/high_scores.hpp"
#include "menus/menus.hpp"
#include "menus/waves.hpp"
#include "recording/canonical.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"

namespace quobs::fuzz {

using Bytes = std::span<const uint8_t>;

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

#define QUOBS_FUZZ_CHECK(cond) ((cond) ? (void)0 : ::quobs::fuzz::fail(#cond, __FILE__, __LINE__))

// Memory-backed when the machine has one: the inputs are rewritten
// thousands of times a second, and a disk file system flushes each rewrite.
inline std::filesystem::path scratch_base() {
  std::error_code ec;
  if (::access("/dev/shm", W_OK) == 0 && std::filesystem::is_directory("/dev/shm", ec))
    return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// A private scratch folder for the files a reader opens by name, made once
// per process and removed at exit.
class Workspace {
 public:
  Workspace() {
    std::string tmpl = (scratch_base() / "quobs-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  pc::Dos dos() const { return pc::Dos(dir_, dir_); }

  void put(std::string_view name, Bytes bytes) const {
    std::ofstream out(dir_ / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
  }
  void clear() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec))
      std::filesystem::remove_all(e.path(), ec);
  }

 private:
  std::filesystem::path dir_;
};

// A fresh machine and game for one input, so that no state leaks from one
// input into the next.
struct Session {
  explicit Session(const Workspace& ws) : machine(host, ws.dos()), g(machine) {
    g.back_buffer = std::make_unique<Frame>();
    g.background_buffer = std::make_unique<Frame>();
    // A run never waits forever: a reader that loops stops the run here.
    host.stop_at(600.0);
  }
  hosts::HeadlessHost host;
  pc::Pc machine;
  Game g;
};

// Runs `f`, accepting the error screen's exception as the outcome when it
// says where it happened (a file and line, or what was being done).
template <class F>
bool runs_clean_naming_the_place(F&& f) {
  try {
    f();
    return true;
  } catch (const pc::DosError& e) {
    QUOBS_FUZZ_CHECK(e.number > 0);
    QUOBS_FUZZ_CHECK(!e.context.empty());
    return false;
  }
}

// Runs `f`, accepting the error screen's exception as the outcome.
template <class F>
bool runs_clean(F&& f) {
  try {
    f();
    return true;
  } catch (const pc::DosError& e) {
    QUOBS_FUZZ_CHECK(e.number > 0);
    return false;
  }
}

inline std::string_view as_text(Bytes b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// ---- the menu file and the menu engine --------------------------------------

// The engine is driven over every menu the file filled: the pointer on each
// row with each button, then the arrow keys, so that the links and option
// lines of the file are followed and stepped.
inline bool menu_used(const Game& g, int16_t m) {
  for (int16_t k = 0; k <= kMenuLines; ++k)
    if (!g.menu.table.text(m, k).empty()) return true;
  return false;
}

inline void check_menu_state(const Game& g, int16_t chosen) {
  QUOBS_FUZZ_CHECK(chosen >= 0 && chosen <= kMenuLines);
  for (int m = 1; m <= kMenus; ++m)
    for (int k = 0; k <= kMenuLines; ++k)
      QUOBS_FUZZ_CHECK(g.menu.table.text(m, k).size() <= kMenuLineChars);
  QUOBS_FUZZ_CHECK(g.menu.menu_id >= 1 && g.menu.menu_id <= kMenus);
  QUOBS_FUZZ_CHECK(g.menu.engine.decoration_angle >= 0 && g.menu.engine.decoration_angle < 360);
}

inline void drive_menus(Game& g) {
  const std::string keys[] = {std::string("\0M", 2), std::string("\0K", 2), "7", "0"};
  for (int16_t m = 1; m <= kMenus; ++m) {
    if (!menu_used(g, m)) continue;
    for (int16_t y = 40; y <= 150; y += 10) {
      for (int16_t buttons = 1; buttons <= 2; ++buttons) {
        g.menu.menu_id = m;
        g.menu.engine.menu_recount = 0;
        g.menu.menu_armed = 1;
        check_menu_state(g, run_menu(g.menu, MenuPointer{.x = 160, .y = y, .buttons = buttons}, "",
                                     menu_screen(g)));
      }
      for (const std::string& key : keys)
        check_menu_state(g, run_menu(g.menu, MenuPointer{.x = 160, .y = y}, key, menu_screen(g)));
    }
  }
}

inline void menu_file(const Workspace& ws, Bytes data) {
  {
    Session s(ws);
    if (!runs_clean([&] { parse_menus(s.g.menu, as_text(data)); })) return;
    // The engine only ever shows a menu of the table.
    if (!MenuTable::valid(s.g.menu.menu_id, 0)) return;
    runs_clean([&] { drive_menus(s.g); });
  }
  // The same text read from a file must give the same table.
  ws.put(data_files::menus, data);
  Session a(ws), b(ws);
  bool ok_file = runs_clean([&] { load_menus(a.g.pc.dos(), a.g.menu, data_files::menus); });
  bool ok_text = runs_clean([&] { parse_menus(b.g.menu, as_text(data)); });
  QUOBS_FUZZ_CHECK(ok_file == ok_text);
  if (ok_file) {
    for (int m = 1; m <= kMenus; ++m)
      for (int k = 0; k <= kMenuLines; ++k)
        QUOBS_FUZZ_CHECK(a.g.menu.table.text(m, k) == b.g.menu.table.text(m, k));
    QUOBS_FUZZ_CHECK(a.g.menu.menu_id == b.g.menu.menu_id &&
                     a.g.menu.menu_item == b.g.menu.menu_item);
    // Whatever a line of the file does when it is used, long after the
    // reading, the error names the file and line (or the STARTMENU line).
    if (!MenuTable::valid(a.g.menu.menu_id, 0)) {
      runs_clean_naming_the_place([&] { run_menu(a.g.menu, MenuPointer{}, "", menu_screen(a.g)); });
      return;
    }
    runs_clean_naming_the_place([&] { drive_menus(a.g); });
  }
}

// ---- the wave file ----------------------------------------------------------

// The four digits of the first CODE: line, so that the code search is also
// asked for a code the file holds.
inline std::array<int16_t, 4> first_code(std::string_view text) {
  std::array<int16_t, 4> d{};
  for (auto& line : pc::split_lines(text)) {
    if (line.size() >= 5 && (line[0] | 0x20) == 'c' && (line[1] | 0x20) == 'o' &&
        (line[2] | 0x20) == 'd' && (line[3] | 0x20) == 'e' && line[4] == ':') {
      for (size_t i = 0; i < 4 && 5 + i < line.size(); ++i) {
        char c = line[5 + i];
        d[i] = (c >= '0' && c <= '9') ? int16_t(c - '0') : 0;
      }
      break;
    }
  }
  return d;
}

// A small archive with the three backdrops a wave may name, each one run
// of colour after another, so that BACK: lines decode a real picture
// without the cost of the game's artwork on every input.
inline std::vector<uint8_t> backdrop_archive() {
  std::vector<uint8_t> pcx(128, 0);
  for (int run = 0; run < 64000 / 63 + 1; ++run) {
    pcx.push_back(192 + 63);
    pcx.push_back(static_cast<uint8_t>(run / 5));
  }
  std::vector<archive_layout::Entry> entries;
  for (std::string_view name : data_files::backdrops) entries.push_back({std::string(name), pcx});
  return archive_layout::pack(entries);
}

inline void wave_file(const Workspace& ws, Bytes data) {
  if (!std::filesystem::exists(ws.dir() / data_files::archive))
    ws.put(data_files::archive, backdrop_archive());
  ws.put(data_files::waves, data);
  for (int16_t n : {int16_t(1), int16_t(2), int16_t(3), int16_t(0), int16_t(-1)}) {
    Session s(ws);
    int16_t menu_before = s.g.menu.menu_id;
    const bool loaded = runs_clean_naming_the_place([&] { load_wave(s.g, n); });
    QUOBS_FUZZ_CHECK(s.g.menu.menu_id == menu_before || s.g.menu.menu_id == menus::briefing);
    for (int k = 0; k <= kMenuLines; ++k)
      QUOBS_FUZZ_CHECK(s.g.menu.table.text(menus::briefing, k).size() <= kMenuLineChars);
    // A wave that loads brings its quobs down.
    if (loaded) QUOBS_FUZZ_CHECK(s.g.rules.gravity > 0.0f);
  }
  auto code = first_code(as_text(data));
  for (const auto& d : {code, std::array<int16_t, 4>{0, 0, 0, 0}}) {
    Session s(ws);
    runs_clean([&] { find_wave_by_code(s.g.pc.dos(), d[0], d[1], d[2], d[3]); });
  }
}

// ---- the picture archive -----------------------------------------------------

inline std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

inline void picture_archive(const Workspace& ws, Bytes data) {
  std::vector<ArchiveDirectoryEntry> dir;
  if (runs_clean([&] { dir = read_archive_directory(data); })) {
    // Every entry that the lookup returns must lie in the directory, and
    // decoding one never writes past the frame it is given.
    size_t tried = 0;
    for (const auto& e : dir) {
      if (++tried > 16) break;
      const ArchiveDirectoryEntry* found = find_archive_entry(dir, trimmed(e.name));
      if (!found) continue;
      QUOBS_FUZZ_CHECK(found >= dir.data() && found < dir.data() + dir.size());
      if (found->offset < 0 || found->offset > static_cast<int64_t>(data.size())) continue;
      auto frame = std::make_unique<Frame>();
      Bytes rest = data.subspan(static_cast<size_t>(found->offset));
      if (found->size >= 0 && static_cast<size_t>(found->size) < rest.size())
        rest = rest.first(static_cast<size_t>(found->size));
      runs_clean([&] { decode_pcx(rest, *frame); });
    }
  }
  // The real path: the archive opened by name, the sheet cut up, a backdrop.
  ws.put(data_files::archive, data);
  Session s(ws);
  runs_clean([&] { load_picture(s.machine, data_files::archive_for_sheet, data_files::title); });
  runs_clean([&] { load_image_tables(s.machine, s.g.images); });
  runs_clean([&] { load_backdrop(s.machine, *s.g.background_buffer, 2); });
}

// ---- the palette file ---------------------------------------------------------

inline void palette_file(const Workspace& ws, Bytes data) {
  ws.put(data_files::palette_file, data);
  Session s(ws);
  auto before = s.machine.dac;
  PaletteTable table;
  for (int i = 0; i < 256; ++i) table.red[i] = table.green[i] = table.blue[i] = -1;
  bool loaded = runs_clean([&] { load_palette(s.machine, data_files::palette); });
  bool read = runs_clean([&] { read_palette_file(s.machine, data_files::palette, table); });
  QUOBS_FUZZ_CHECK(loaded == read);
  if (!loaded) return;
  if (data.size() < 768) {
    // A short file changes nothing.
    QUOBS_FUZZ_CHECK(s.machine.dac == before);
    QUOBS_FUZZ_CHECK(table.red[0] == -1 && table.blue[255] == -1);
    return;
  }
  for (int i = 0; i < 256; ++i) {
    QUOBS_FUZZ_CHECK(s.machine.dac[3 * i] == (data[3 * i] & 0x3F));
    QUOBS_FUZZ_CHECK(table.red[i] == data[3 * i] && table.green[i] == data[3 * i + 1] &&
                     table.blue[i] == data[3 * i + 2]);
  }
}

// ---- the high-score file -----------------------------------------------------

inline void high_score_file(const Workspace& ws, Bytes data) {
  std::vector<uint8_t> bytes(data.begin(), data.end());
  HighScoreTable table = decode_high_scores(bytes);
  // Writing the table back gives the file's bytes again, the missing ones
  // as zeros, and keeps whatever followed the nine records.
  std::vector<uint8_t> again = encode_high_scores(table, bytes);
  std::vector<uint8_t> expect = bytes;
  if (expect.size() < 144) expect.resize(144, 0);
  QUOBS_FUZZ_CHECK(again == expect);

  ws.put(data_files::high_scores, data);
  Session s(ws);
  if (!runs_clean([&] { load_high_scores(s.g.pc.dos(), s.g.menu.table); })) return;
  for (int i = 1; i <= 9; ++i) {
    const std::string& line = s.g.menu.table.text(menus::high_scores, i);
    QUOBS_FUZZ_CHECK(line.size() >= 12 + 2 && line.size() <= 12 + 11);
    QUOBS_FUZZ_CHECK(line.substr(12) == number_text(table[i - 1].score));
  }
}

// ---- the headless input script --------------------------------------------

inline void input_script(Bytes data) {
  std::vector<hosts::ScriptEvent> events;
  try {
    events = recording::parse_script(as_text(data), "fuzz.script");
  } catch (const recording::UsageError& e) {
    // A malformed script is refused with FILE:LINE and a reason, which
    // never carries a byte that drives a terminal.
    for (char c : std::string_view(e.what()))
      QUOBS_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return;
  }
  double last = 0;
  for (const auto& e : events) {
    QUOBS_FUZZ_CHECK(e.time >= last);
    last = e.time;
    if (e.kind == hosts::ScriptEvent::Kind::mouse) QUOBS_FUZZ_CHECK(e.buttons <= 7);
    if (e.kind == hosts::ScriptEvent::Kind::key)
      QUOBS_FUZZ_CHECK(e.key.ascii == 0 ? e.key.scan != 0 : e.key.ascii >= 8);
  }
  // Played into a machine: every event reaches the devices without harm.
  hosts::HeadlessHost host;
  pc::Pc machine(host, pc::Dos());
  for (const auto& e : events) host.add_event(e);
  for (size_t i = 0; i < events.size() && i < 4096; ++i) {
    host.wait_until(events[i].time);
    host.mouse_polled(machine);
    pc::MouseRegs r;
    r.ax = pc::mouse_fn::read;
    machine.int33(r);
    QUOBS_FUZZ_CHECK(machine.mouse_driver_x() >= 0 && machine.mouse_driver_x() < 640);
    QUOBS_FUZZ_CHECK(machine.mouse_driver_y() >= 0 && machine.mouse_driver_y() < 200);
    while (!machine.read_key().empty()) {
    }
  }
}

// A recorded game as the board server reads it: either refused with a
// reason, or read into fields that are within their ranges, and whose head
// lines written back read back the same.
inline void recording(Bytes data) {
  const std::string_view text = as_text(data);
  recording::Recording r;
  try {
    r = recording::parse_recording(text);
  } catch (const recording::RecordingError& e) {
    QUOBS_FUZZ_CHECK(e.what()[0] != '\0');
    return;
  }
  QUOBS_FUZZ_CHECK(r.table.size() <= recording::kRecordedTableBytes);
  QUOBS_FUZZ_CHECK(r.end_ms >= 0 && r.end_ms < 1e300);
  QUOBS_FUZZ_CHECK(!r.has_game_line || r.data_digest.size() == 64);
  double last = 0;
  for (const auto& e : r.events) {
    QUOBS_FUZZ_CHECK(e.time >= last);
    last = e.time;
  }
  // The same game whatever else the text holds: its digest depends on the
  // fields alone.
  const std::string digest = recording::game_digest(r);
  QUOBS_FUZZ_CHECK(digest.size() == 64);
  std::string again = recording::seed_line(r.seed) + "\n" + recording::table_line(r.table) + "\n";
  for (const auto& e : r.events) again += recording::script_line(e) + "\n";
  again += "# end " + std::to_string(r.end_ms) + "\n";
  recording::Recording back = recording::parse_recording(again);
  QUOBS_FUZZ_CHECK(back.seed == r.seed && back.table == r.table);
  QUOBS_FUZZ_CHECK(back.events.size() == r.events.size());
  // Its stored form reads back to the same game (canonical_recording checks
  // that itself, and throws when it does not) and is its own stored form.
  const std::string stored = recording::canonical_recording(text);
  QUOBS_FUZZ_CHECK(recording::canonical_recording(stored) == stored);
}

// ---- the configuration file --------------------------------------------

inline void config_file(const Workspace& ws, Bytes data) {
  ws.put("zavid.conf", data);
  app::Options opts;
  try {
    app::apply_config(opts,
                      recording::read_user_file((ws.dir() / "zavid.conf").string(),
                                                app::kConfigLimitBytes, "configuration file"),
                      "zavid.conf");
  } catch (const recording::UsageError& e) {
    // One line naming FILE:LINE, with nothing in it that drives a terminal.
    const std::string_view what = e.what();
    QUOBS_FUZZ_CHECK(what.rfind("zavid.conf", 0) == 0 || what.find("'") != std::string::npos);
    for (char c : what) QUOBS_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return;
  }
  QUOBS_FUZZ_CHECK(opts.window.volume >= 0 && opts.window.volume <= 100);
  QUOBS_FUZZ_CHECK(!opts.headless && opts.input_file.empty() && opts.shots.empty());
}

// ---- the save folder ---------------------------------------------------------

// What the input makes stand where the table is kept: its first byte picks
// what is at "zavid.hsc" (nothing, a file, a link to a file elsewhere, a
// link to nothing, a folder, a pipe, a link to a device), its second what
// is at "zavid.hsc.new" (nothing, a file, a link to a file elsewhere, a
// pipe, a folder), its third whether the table is read-only, whether the
// data folder is another one holding a table, and whether the save folder
// is missing; the rest is the table's bytes. The game reads the table,
// enters a score and tidies up as at shutdown. It never blocks, never
// writes anywhere but the table (through a link, the file it names), never
// makes a file where a dangling link points, and leaves a table it does
// not keep as it was.
inline void save_folder(const Workspace& ws, Bytes data) {
  namespace fs = std::filesystem;
  ws.clear();
  auto byte = [&](size_t i) -> uint8_t { return i < data.size() ? data[i] : 0; };
  const int table_kind = byte(0) % 7, temp_kind = byte(1) % 5, flags = byte(2);
  Bytes content = data.size() > 3 ? data.subspan(3) : Bytes();
  const fs::path data_dir = ws.dir() / "data", save_dir = ws.dir() / "save",
                 elsewhere = ws.dir() / "elsewhere";
  fs::create_directories(data_dir);
  fs::create_directories(elsewhere);
  if ((flags & 4) == 0) fs::create_directories(save_dir);
  auto write = [](const fs::path& p, Bytes b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  // Only a regular file is opened: opening a pipe to look at it would wait.
  auto read = [](const fs::path& p) {
    std::error_code e;
    if (!fs::is_regular_file(p, e)) return std::vector<uint8_t>{};
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  };
  // chmod follows links: the table may be a link to /dev/null, whose mode
  // is the whole machine's (and a fuzzer runs as root in CI).
  auto chmod_here = [](const fs::path& p, mode_t mode) {
    std::error_code e;
    const fs::file_status st = fs::status(p, e);
    if (fs::is_character_file(st) || fs::is_block_file(st)) return;
    ::chmod(p.c_str(), mode);
  };
  const std::vector<uint8_t> precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
  write(elsewhere / "victim", precious);
  const fs::path table = save_dir / data_files::high_scores;
  const fs::path linked = elsewhere / "mine.hsc";
  std::error_code ec;
  if (fs::is_directory(save_dir, ec)) {
    switch (table_kind) {
      case 1:
        write(table, content);
        break;
      case 2:
        write(linked, content);
        fs::create_symlink(linked, table, ec);
        break;
      case 3:
        fs::create_symlink(elsewhere / "gone.hsc", table, ec);
        break;
      case 4:
        fs::create_directory(table, ec);
        break;
      case 5:
        ::mkfifo(table.c_str(), 0644);
        break;
      case 6:
        fs::create_symlink("/dev/null", table, ec);
        break;
      default:
        break;
    }
    fs::path temp = table;
    temp += ".new";
    switch (temp_kind) {
      case 1:
        write(temp, content);
        break;
      case 2:
        fs::create_symlink(elsewhere / "victim", temp, ec);
        break;
      case 3:
        ::mkfifo(temp.c_str(), 0644);
        break;
      case 4:
        fs::create_directory(temp, ec);
        break;
      default:
        break;
    }
    if ((flags & 1) != 0) chmod_here(table_kind == 2 ? linked : table, 0444);
  }
  if ((flags & 2) != 0) write(data_dir / data_files::high_scores, content);
  const fs::path target = table_kind == 2 ? linked : table;
  const std::vector<uint8_t> before = read(target);

  hosts::HeadlessHost host;
  pc::Pc machine(host, pc::Dos((flags & 2) != 0 ? data_dir : save_dir, save_dir));
  Game g(machine);
  std::string why;
  if (runs_clean_naming_the_place([&] { why = load_high_scores(machine.dos(), g.menu.table); })) {
    HighScoreTable t = decode_high_scores(machine.dos().read_saved(data_files::high_scores));
    t[0].score = t[0].score == INT32_MAX ? 0 : t[0].score + 1;
    const std::vector<uint8_t> written = encode_high_scores(t, {});
    if (runs_clean_naming_the_place(
            [&] { machine.dos().write_saved(data_files::high_scores, written); })) {
      QUOBS_FUZZ_CHECK(machine.dos().read_saved(data_files::high_scores) == written);
      if (why.empty()) {
        QUOBS_FUZZ_CHECK(read(target) == written);
        fs::path temp = target;
        temp += ".new";
        QUOBS_FUZZ_CHECK(!fs::exists(fs::symlink_status(temp, ec)));
      } else {
        QUOBS_FUZZ_CHECK(read(target) == before);
      }
    }
    runs_clean_naming_the_place(
        [&] { machine.dos().discard_saved_if_empty(data_files::high_scores); });
    if (table_kind == 2 || table_kind == 3) QUOBS_FUZZ_CHECK(fs::is_symlink(table, ec));
  }
  QUOBS_FUZZ_CHECK(read(elsewhere / "victim") == precious);
  QUOBS_FUZZ_CHECK(!fs::exists(fs::symlink_status(elsewhere / "gone.hsc", ec)));
  chmod_here(target, 0644);
}

}  // namespace quobs::fuzz
