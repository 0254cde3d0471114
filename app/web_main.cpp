// The game in a browser page: the web host, the data files packed into the
// build at /data, and the save folder /save that the page keeps in the
// browser's storage.
//
// Every game is recorded in memory as the window's --record writes it;
// when a game earns a place in the high-score table the page is handed the
// recording, to send to the site's online table if the player asks. A page
// opened to watch an entry plays that recording instead, with a save
// folder of its own that the browser never keeps.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/data_files.hpp"
#include "hosts/web/web_host.hpp"
#include "judge/mode_result.hpp"
#include "menus/menus.hpp"
#include "pc/pc.hpp"
#include "recording/format.hpp"
#include "recording/game_recorder.hpp"
#include "recording/option_values.hpp"
#include "recording/prepared_game.hpp"
#include "recording/script.hpp"
#include "recording/table_entry.hpp"
#include "recording/version.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"

extern "C" {
int quobs_page_wants_passes();
void quobs_page_pass(int game_mode, int menu_id, int menu_item, int score, const float* quobs,
                     int quob_count, int mouse_buttons, int jumped_count, int saved_count,
                     const char* item_text);
// The recording the page was opened to watch (malloc'd), or null.
char* quobs_page_watch_recording();
void quobs_page_watch_refused(const char* why);
// How a watched game ended (status -1: at its recording's end), and the
// entry its replay wrote into its own table (score -1: none).
void quobs_page_watch_ended(int status, const char* name, int score, int rank);
void quobs_page_table_entry(const char* recording, const char* name, int score, int rank);
// A challenge or time trial that has ended: its table, its result (per
// cent saved, seconds taken), and the recording up to there.
void quobs_page_mode_result(const char* recording, const char* table, double value, int completed,
                            int ranked, const char* unranked);
// The seed the page asks for (its address's ?seed=N, the day's game): 1
// and the seed in *seed, or 0 for one from the clock.
int quobs_page_seed(uint32_t* seed);
// The options the player applied last (malloc'd "Q J G"), or null.
char* quobs_page_kept_options();
// An Apply of the options took `values` ("Q J G") in force.
void quobs_page_options_applied(const char* values);
// The game started on the options the page kept.
void quobs_page_options_in_force(const char* values);
// Something in play the phone may buzz for: 1 a bounce on the catcher, 2 a
// quob lost in the water.
void quobs_page_buzz(int what);
}

using namespace quobs;

namespace {

// After every pass the page learns where the game is (window.quobs.game):
// the mode, the menu and its line (and that line's text), the score, the
// counts and the flying quobs, and the mouse buttons the game read, for
// tests and tools that drive the page and ask for it.
void publish_pass(Game& g) {
  static std::vector<float> quobs;
  quobs.clear();
  for (const Quob& q : g.playfield.quobs.records) {
    if (q.active == 0) continue;
    quobs.insert(quobs.end(), {q.x, q.y, q.vx, q.vy});
  }
  const std::string& item = MenuTable::valid(g.menu.menu_id, g.menu.menu_item)
                                ? g.menu.table.text(g.menu.menu_id, g.menu.menu_item)
                                : std::string();
  quobs_page_pass(number(g.session.game_mode), g.menu.menu_id, g.menu.menu_item, g.session.score,
                  quobs.data(), static_cast<int>(quobs.size() / 4), g.input.mouse_buttons,
                  g.session.jumped_count, g.session.saved_count, item.c_str());
}

// A watched game runs on this long past its recording's end, for the
// table with its entry to show (it shows sooner, and the replay ends then).
constexpr double kTableShownSeconds = 10;
// ... and ends when the table has been up this long.
constexpr double kTableHeldSeconds = 0.5;

// Notices, pass by pass, the bounces on the catcher (a quob that was
// falling rises again) and the quobs lost in the water (a new swimmer),
// in play only: the self-playing scene behind the menus buzzes nothing.
class PlayFeel {
 public:
  void pass(const Game& g) {
    const bool playing = g.session.game_mode != MODE_MENU;
    const auto& quobs = g.playfield.quobs.records;
    int swimmers = 0;
    for (const Swimmer& s : g.playfield.swimmers.records) swimmers += s.look != 0;
    bool bounced = false;
    falling_.resize(quobs.size());
    for (size_t i = 0; i < quobs.size(); ++i) {
      const bool falls = quobs[i].active != 0 && quobs[i].vy > 0;
      if (falling_[i] && quobs[i].active != 0 && quobs[i].vy < 0) bounced = true;
      falling_[i] = falls;
    }
    if (playing && swimmers > swimmers_)
      quobs_page_buzz(2);
    else if (playing && bounced)
      quobs_page_buzz(1);
    swimmers_ = swimmers;
  }

 private:
  std::vector<bool> falling_;
  int swimmers_ = 0;
};

// The start-up runs this long (ms) at most between the page's turns: a slow
// phone's first task stays short.
constexpr double kStartSliceMs = 8;

// The lines of the menu shown, for taps to be brought onto; none in play.
hosts::TapTargets tap_targets(const Game& g) {
  hosts::TapTargets targets;
  if (g.session.game_mode != MODE_MENU) return targets;
  MenuBoxes boxes = menu_boxes(g.menu);
  targets.edge = boxes.title_bottom;
  for (const MenuLineBox& b : boxes.lines)
    targets.lines.push_back({b.top, b.left, b.right, b.less, b.greater});
  return targets;
}

// The recording to watch, read as the online table reads it.
std::optional<recording::Playback> watched_recording() {
  char* text = quobs_page_watch_recording();
  if (!text) return std::nullopt;
  std::string script(text);
  std::free(text);
  try {
    return recording::playback_of(recording::parse_recording(script));
  } catch (const recording::RecordingError& e) {
    quobs_page_watch_refused(e.what());
    return std::nullopt;
  }
}

// The options the page keeps from the player's last Apply; a value the
// game would not take is passed over with a line on the console.
std::optional<OptionValues> kept_options() {
  char* text = quobs_page_kept_options();
  if (!text) return std::nullopt;
  std::string values(text);
  std::free(text);
  std::string why;
  std::optional<OptionValues> v = recording::read_option_values(values, why);
  if (!v) std::cerr << "the options kept in this browser are not used (" << why << ")\n";
  return v;
}

}  // namespace

int main() {
  // The page calls into the host from its event handlers for as long as it
  // is open, after the game has ended too, so the host is never destroyed.
  static hosts::WebHost host;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto clock_seed =
      static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  std::optional<recording::Playback> watched = watched_recording();
  const bool watch = watched.has_value();
  uint32_t asked_seed = 0;
  const bool seed_asked = quobs_page_seed(&asked_seed) != 0;
  // A watched game starts from the table the game found, in a folder of
  // its own that the browser never keeps (/watch, where the page reads
  // what it earned): the player's table is not touched. The player's own
  // games keep theirs in /save.
  recording::PreparedGame game = recording::prepare_game(
      watch ? std::move(*watched) : recording::Playback{},
      {.folder = watch ? recording::SaveFolder::own : recording::SaveFolder::given,
       .save_dir = "/save",
       .scratch_at = "/watch",
       .seed = watch ? std::nullopt : std::optional<uint32_t>(seed_asked ? asked_seed : clock_seed),
       // A watched game starts on the options it was recorded with, and
       // today's game (the seed asked for) as everyone plays it.
       .options = watch || seed_asked ? std::nullopt : kept_options()});
  if (watch) {
    host.play_script(game.events);
    // The title and the menus the player idled in pass at once.
    host.set_rush(true);
    host.stop_at(game.end_seconds.value_or(0) + kTableShownSeconds);
  }
  const uint32_t seed = game.seed;
  pc::Dos dos("/data", game.save_dir);
  // The start-up reads its files one after another: the page gets its turn
  // between them (and only then: the frame loop gives it turns enough).
  static bool starting = true;
  dos.on_read([] {
    if (starting) host.take_turn(kStartSliceMs);
  });
  pc::Pc machine(host, std::move(dos));
  Game g(machine);
  recording::set_up(g, game);
  // The line naming what failed goes to the console beside the error screen.
  g.error_report = &std::cerr;

  // The recording's head names the data files by a digest of all of them,
  // worked out when a recording is first handed over rather than in the
  // page's first task; the seed and the table are as the game finds them
  // now.
  const std::string table_head =
      recording::table_line(recording::current_table(machine.dos())) + "\n";
  std::string head;
  auto head_of_recording = [&] {
    if (head.empty())
      head =
          recording::seed_line(seed) + "\n" +
          recording::game_line(recording::game_version(), recording::data_digest(machine.dos())) +
          "\n" + table_head + (game.options ? recording::options_line(*game.options) + "\n" : "");
    return head;
  };
  recording::GameRecorder recording("");
  if (!watch) host.observe_input([&recording](const hosts::ScriptEvent& e) { recording.add(e); });
  recording::TableEntryWatch entries;
  judge::ModeResults mode_results;
  const bool report_passes = quobs_page_wants_passes() != 0;
  std::optional<recording::TableEntry> watched_entry;
  std::optional<double> table_shown_at;
  PlayFeel feel;
  const double end_seconds = game.end_seconds.value_or(0);
  PassHook after_pass = [&](Game& played) {
    // The kept options the start-up took (it passes over values outside
    // the menu file's ranges).
    if (starting && !watch && game.options && option_values(played) == *game.options)
      quobs_page_options_in_force(recording::option_values_text(*game.options).c_str());
    starting = false;
    if (report_passes) publish_pass(played);
    if (watch) {
      // Real time from the first pass of the player's game.
      if (host.rushing() && played.session.game_mode != MODE_MENU) host.set_rush(false);
      if (std::optional<recording::TableEntry> e = entries.check(played.pc.dos()))
        watched_entry = e;
      // The replay ends once the table with its entry has been shown a
      // moment: after its recording's end nothing reaches the game any more.
      if (host.now() >= end_seconds && played.session.game_mode == MODE_MENU &&
          played.menu.menu_id == menus::high_scores) {
        if (!table_shown_at) table_shown_at = host.now();
        if (host.now() >= *table_shown_at + kTableHeldSeconds) host.stop_at(host.now());
      }
      return;
    }
    // The page keeps the options applied for the player's next game, and
    // says so (a held click applies them again each pass: said again).
    if (std::optional<OptionValues> applied = std::exchange(played.applied_options, std::nullopt))
      quobs_page_options_applied(recording::option_values_text(*applied).c_str());
    host.set_tap_targets(tap_targets(played));
    feel.pass(played);
    if (std::optional<recording::TableEntry> e = entries.check(played.pc.dos())) {
      // The recording up to here: a replay of it ends right after the entry.
      std::string text = head_of_recording() + recording.ended_at(host.now());
      quobs_page_table_entry(text.c_str(), e->name.c_str(), e->score, e->rank);
    }
    // The challenges and time trials ask no name: the page offers each
    // result as it ends, and asks the name there.
    const size_t results_before = mode_results.results.size();
    mode_results.after_pass(played, host.now() * 1000.0);
    for (size_t i = results_before; i < mode_results.results.size(); ++i) {
      const judge::ModeResult& r = mode_results.results[i];
      if (r.mode == MODE_WAVES) continue;
      std::string text = head_of_recording() + recording.ended_at(host.now());
      quobs_page_mode_result(text.c_str(), r.target.c_str(), r.value, r.completed ? 1 : 0,
                             r.ranked ? 1 : 0, r.unranked.c_str());
    }
  };

  int status = 0;
  bool stopped = false;
  try {
    status = run_program(g, after_pass);
  } catch (const pc::StopRun&) {
    // A watched recording has reached its end.
    stopped = true;
  }
  // The error screen and the refusal without a mouse stay on the page; their
  // lines go to the console as a terminal run prints them.
  if (machine.video_mode() == pc::VideoMode::text80)
    for (const std::string& line : machine.text_lines()) std::cout << line << '\n';
  std::cout.flush();
  if (watch) {
    recording::TableEntry none{.name = "", .score = -1, .rank = 0};
    const recording::TableEntry& e = watched_entry ? *watched_entry : none;
    quobs_page_watch_ended(stopped ? -1 : status, e.name.c_str(), e.score, e.rank);
  }
  host.finished(machine, status);
  return status;
}
