// zavid: the game in a window, or headless for scripted runs.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command/board.hpp"
#include "app/command/icon.hpp"
#include "app/command/options.hpp"
#include "app/command/run.hpp"
#include "app/command/run_output.hpp"
#include "judge/mode_result.hpp"
#include "pc/pc.hpp"
#include "recording/folders.hpp"
#include "recording/format.hpp"
#include "recording/game_recorder.hpp"
#include "recording/option_values.hpp"
#include "recording/prepared_game.hpp"
#include "recording/script.hpp"
#include "recording/table_entry.hpp"

#if defined(QUOBS_HAVE_SDL) && __has_include("hosts/window/sdl_host.hpp")
#include "hosts/window/sdl_host.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"
#define QUOBS_WINDOW_HOST 1
#endif

namespace fs = std::filesystem;
using namespace quobs;

namespace {

#ifdef QUOBS_WINDOW_HOST
constexpr int kIconSize = 64;

// Writes each line of a recording as it comes, flushed at once so a crash
// keeps what came before it.
recording::GameRecorder::LineSink file_sink(const std::string& file) {
  auto out = std::make_shared<std::ofstream>(file, std::ios::trunc);
  if (!*out) throw recording::UsageError("cannot write '" + file + "'");
  return [out](std::string_view text) {
    *out << text;
    if (text.empty() || text.back() != '\n') *out << '\n';
    out->flush();
  };
}

int run_window(app::Options opts, const char* argv0) {
  std::error_code ec;
  recording::FolderInputs in;
  in.data_option = opts.data_dir;
  in.cwd = fs::current_path(ec);
  in.exe_dir = recording::executable_dir(argv0);
  in.installed_dir = recording::installed_data_dir(in.exe_dir);
  fs::path data = recording::find_data_dir(in);
  fs::path save = recording::find_save_dir(data, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (opts.window.screenshot_dir.empty())
    opts.window.screenshot_dir =
        recording::find_pictures_dir(std::getenv("XDG_PICTURES_DIR"),
                                     std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), save)
            .string();

  recording::check_data_files(pc::Dos(data, save));
  std::optional<recording::Playback> playback;
  bool fetched = false;
  if (!opts.playback_file.empty()) {
    fetched = app::is_web_address(opts.playback_file);
    playback = recording::read_playback(
        fetched ? app::fetch_text(opts.playback_file, recording::kScriptLimitBytes, "recording",
                                  app::kFetchDeadline)
                : recording::read_script_file(opts.playback_file),
        opts.playback_file);
  }
  // A new game every time, its seed from the real clock unless --seed
  // names one; a recorded game with the seed it was played with. A game
  // fetched from an online table, or a recording the game made (it names
  // the table it started from), plays on its table in a save folder of its
  // own, as the online table replays it: its entry never lands in the
  // player's table. A plain input script plays in the save folder.
  auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto clock_seed =
      static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  std::optional<uint32_t> seed_asked;
  // Today's game: the table names its seed and the mode to play.
  std::optional<app::DailyGame> daily;
  if (opts.daily) {
    try {
      daily = app::fetch_daily(*app::parse_board_url(opts.board_url), app::kFetchDeadline);
    } catch (const std::exception& e) {
      throw recording::UsageError(std::string("cannot play today's game: ") + e.what());
    }
    seed_asked = daily->seed;
    std::cerr << "zavid: today's game (" << daily->date << "): choose " << daily->words()
              << " in the menu; everyone plays the same quobs until " << daily->ends
              << ", and it goes to the day's table\n";
  }
  if (!daily && opts.seed_given)
    seed_asked = opts.seed;
  else if (!daily && !playback)
    seed_asked = clock_seed;
  const bool played_back = playback.has_value();
  // The options the player applied last time are in force from the start
  // of a game of theirs; a game played back starts as it was recorded, and
  // today's game as everyone plays it.
  // The player's files beside zavid.conf; with no configuration folder
  // none is kept.
  const fs::path config_file =
      app::config_file_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  const fs::path options_file = app::config_folder_file(config_file, "options");
  std::optional<OptionValues> kept_options;
  if (!played_back && !daily && !options_file.empty())
    kept_options = recording::read_kept_options(options_file, std::cerr);
  recording::PreparedGame prepared = recording::prepare_game(
      played_back ? std::move(*playback) : recording::Playback{},
      {.folder = fetched ? recording::SaveFolder::own : recording::SaveFolder::own_for_recordings,
       .save_dir = save,
       .scratch_prefix = "zavid-watch-",
       .seed = seed_asked,
       .options = kept_options});
  save = prepared.save_dir;
  const uint32_t seed = prepared.seed;
  std::string head = recording::recording_head(seed, pc::Dos(data, save), prepared.options);
  std::unique_ptr<recording::GameRecorder> record;
  if (!opts.record_file.empty())
    record = std::make_unique<recording::GameRecorder>(head, file_sink(opts.record_file));
  // The online table: what was left unsent last time goes now, and each game
  // with a high-score entry after it.
  std::unique_ptr<recording::GameRecorder> board_record;
  std::unique_ptr<app::BoardSender> board;
  hosts::SdlHost* shown_on = nullptr;
  std::mutex shown_mutex;
  // The name the table shows for the games that ask none: --name, else the
  // last name typed in the high-score table in this run.
  std::mutex name_mutex;
  std::string board_name = opts.board_name;
  auto name_to_send = [&name_mutex, &board_name] {
    std::lock_guard<std::mutex> lock(name_mutex);
    return board_name;
  };
  if (!opts.board_url.empty() && !prepared.scratch) {
    app::BoardUrl url = *app::parse_board_url(opts.board_url);
    const fs::path key_file = app::config_folder_file(config_file, "board.key");
    if (key_file.empty())
      std::cerr << "zavid: no configuration folder (neither XDG_CONFIG_HOME nor HOME names one), "
                   "so no key is kept for the online table: the names your games take there "
                   "are not kept as yours\n";
    const std::string measure = daily ? daily->target : std::string();
    board_record = std::make_unique<recording::GameRecorder>(head);
    board = std::make_unique<app::BoardSender>(
        app::Outbox(save / "unsent"),
        [url, key_file, measure, name_to_send](const std::string& recording,
                                               const std::atomic<bool>& stop) {
          app::Deadline deadline = app::kSendDeadline;
          deadline.stop = &stop;
          // The key that keeps the player's names, made with the first game
          // sent. One that cannot be read or made holds the game back: sent
          // without it, a game under a name the key holds would be refused.
          app::Sender sender{.key = "", .name = name_to_send()};
          try {
            if (!key_file.empty()) sender.key = app::board_key(key_file);
          } catch (const std::exception& e) {
            app::BoardAnswer a;
            a.keep = true;
            a.message = std::string(
                            "the game waits: the key that keeps your names on the online "
                            "table cannot be used (") +
                        e.what() + ")";
            a.title = "online table: no key, game kept";
            return a;
          }
          app::BoardAnswer a = app::send_to_board(url, recording, deadline, sender);
          // The player's place: the entries around the game just sent.
          if (a.entry && !stop)
            for (const std::string& line : app::place_lines(url, *a.entry, measure, deadline))
              a.message += "\n  " + line;
          return a;
        },
        [&shown_on, &shown_mutex](const app::BoardAnswer& a) {
          std::cerr << "zavid: " << a.message << '\n' << std::flush;
          std::lock_guard<std::mutex> lock(shown_mutex);
          if (shown_on) shown_on->show_message(a.title);
        });
  }
  std::ofstream state_log;
  if (!opts.state_log.empty()) {
    state_log.open(opts.state_log, std::ios::binary | std::ios::trunc);
    if (!state_log) throw recording::UsageError("cannot write '" + opts.state_log + "'");
  }

  int status = 0;
  {
    hosts::SdlHost host(opts.window);
    try {
      host.set_icon(app::draw_icon(data, kIconSize), kIconSize);
    } catch (const pc::DosError&) {
      // No art, no icon: the game itself says what is missing.
    }
    {
      std::lock_guard<std::mutex> lock(shown_mutex);
      shown_on = &host;
    }
    if (record || board_record) {
      host.observe_input([&](const hosts::ScriptEvent& e) {
        if (record) record->add(e);
        if (board_record) board_record->add(e);
      });
    }
    if (record) host.observe_screenshots([&record](double t) { record->shot(t); });
    if (played_back) host.play_script(prepared.events);
    if (daily) host.show_message("today's game: " + daily->words());
    pc::Pc machine(host, pc::Dos(data, save));
    Game g(machine);
    g.error_report = &std::cerr;
    recording::set_up(g, prepared);
    uint64_t passes = 0;
    recording::TableEntryWatch entries;
    judge::ModeResults mode_results;
    size_t played = 0;  // the events of a played-back game that have reached it
    // A played-back game is sent as it was recorded, up to here.
    auto send_game = [&] {
      for (; played < prepared.events.size() && prepared.events[played].time <= host.now();
           ++played)
        board_record->add(prepared.events[played]);
      board->send(board_record->ended_at(host.now()));
    };
    std::optional<OptionValues> kept = kept_options;
    bool not_kept = false;
    PassHook after_pass = [&](Game& game) {
      if (state_log.is_open())
        state_log << app::state_json(game, ++passes, host.now() * 1000.0) << '\n';
      // Options applied in a game of the player's are kept for the next one
      // (a held click applies them every pass: written, and a failure said,
      // when they change).
      if (std::optional<OptionValues> applied = std::exchange(game.applied_options, std::nullopt);
          applied && !played_back && !options_file.empty()) {
        if (applied != kept) {
          std::string why;
          not_kept = !recording::keep_options(options_file, *applied, why);
          if (not_kept)
            std::cerr << "zavid: the options applied are not kept for the next game (" << why
                      << ")\n";
          kept = applied;
        }
        if (!not_kept) host.show_message("options applied and kept for your next game");
      }
      if (!board) return;
      if (std::optional<recording::TableEntry> e = entries.check(game.pc.dos())) {
        std::string typed = e->name;
        while (!typed.empty() && typed.back() == ' ') typed.pop_back();
        if (opts.board_name.empty() && !typed.empty()) {
          std::lock_guard<std::mutex> lock(name_mutex);
          board_name = typed;
        }
        send_game();
      }
      // The challenges and time trials write no entry: each goes to the
      // table as it ends, under the player's name.
      const size_t before = mode_results.results.size();
      mode_results.after_pass(game, host.now() * 1000.0);
      for (size_t i = before; i < mode_results.results.size(); ++i) {
        const judge::ModeResult& r = mode_results.results[i];
        if (r.mode == MODE_WAVES) continue;
        if (!r.ranked) {
          std::cerr << "zavid: " << app::table_words(r.target) << " is ranked in no online table ("
                    << r.unranked << ")\n";
        } else if (name_to_send().empty()) {
          std::cerr << "zavid: " << app::table_words(r.target)
                    << " is not sent to the online table: it asks no name, so give one with "
                       "--name NAME (or type one in the high-score table first)\n";
        } else {
          send_game();
        }
      }
    };
    const int returned = run_program_in_window(g, after_pass);
    if (record) record->end(host.stopped_at());
    {
      std::lock_guard<std::mutex> lock(shown_mutex);
      shown_on = nullptr;
    }
    status = app::finish_run(machine, returned, std::cout);
  }
  // The window is gone. A game the table has not answered yet stays in the
  // folder for the next start; a sender still in a call that cannot be cut
  // short (a name lookup, a connection being made) is not waited for.
  if (board && !board->stop(app::BoardSender::kStopWait)) {
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
  }
  return status;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  app::Options opts;
  try {
    opts = app::load_options(
        args, app::config_file_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    opts.window.presenter =
        app::presenter_named(std::getenv("QUOBS_PRESENTER"), std::getenv("ZAVID_PRESENTER"));
    if (opts.help) {
      std::cout << app::help_text();
      return 0;
    }
    if (opts.version) {
      std::cout << app::version_text();
      return 0;
    }
    // Before any window opens.
    recording::check_data_option(opts.data_dir);
    if (opts.headless) {
      std::error_code ec;
      return app::run_headless(opts, fs::current_path(ec), std::cout, std::cerr);
    }
  } catch (const recording::UsageError& e) {
    std::cerr << "zavid: " << e.what() << '\n';
    return app::kUsageStatus;
  }
#ifdef QUOBS_WINDOW_HOST
  try {
    return run_window(opts, argc > 0 ? argv[0] : nullptr);
  } catch (const recording::UsageError& e) {
    // A script given to --playback, a record or log that cannot be made:
    // refused before the window opens.
    std::cerr << "zavid: " << e.what() << '\n';
    return app::kUsageStatus;
  } catch (const std::exception& e) {
    std::string what = e.what();
    if (what.rfind("zavid: ", 0) != 0) what = "zavid: " + what;
    std::cerr << what << '\n';
    return app::kWindowFailedStatus;
  }
#elif defined(QUOBS_WINDOW_PROGRAM)
  // The window is a program of its own beside this one, so that a headless
  // run never loads the window's libraries: it takes the same command line.
  const fs::path window =
      recording::executable_dir(argc > 0 ? argv[0] : nullptr) / QUOBS_WINDOW_PROGRAM;
  ::execv(window.c_str(), argv);
  std::cerr << "zavid: cannot start the window program " << window.string() << ": "
            << std::strerror(errno) << " (--headless runs without a window)\n";
  return app::kWindowFailedStatus;
#else
  std::cerr << "zavid: this build has no window; run it with --headless\n";
  return app::kUsageStatus;
#endif
}
