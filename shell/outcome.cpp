// The end of every game: the finish tests run once per pass and the results
// screen of a challenge.
#include <string>
#include <string_view>

#include "engine/blitter.hpp"
#include "engine/data_files.hpp"
#include "engine/palette.hpp"
#include "menus/text.hpp"
#include "shell/shell.hpp"

namespace quobs {
namespace {

using Lines = std::array<std::string, 5>;

struct CommentRow {
  int16_t low, high;
  const char* comment;
};

// Read in order up to and including the "END" row; the last matching row
// wins. The runs of blanks place the 25-character line split between
// words. The end marker is an ordinary row, so a rate of exactly 101 would
// be commented "END"; a rate outside 0..101 keeps the previous comment.
constexpr CommentRow kSurvivalComments[] = {
    {0, 0, "You really are bad"},
    {1, 20, "Nice try, but take more  lessons"},
    {21, 30, "Spend more time in the   practise zone"},
    {31, 50, "Getting better"},
    {51, 60, "Yeah not bad"},
    {61, 70, "Certainly quite adequate!"},
    {71, 85, "Superb. Very good"},
    {86, 94, "You are unbelievably     good!"},
    {95, 99, "Wow! That was excellent!"},
    {100, 100, "You have the skill of a  master!"},
    {101, 101, "END"},
};
constexpr size_t kCommentLineLength = 25;

constexpr float kWaveMenuLock = 2.0f;

// Under the end of a time trial and the results, which wait for a key or a
// click to go on.
constexpr std::string_view kGoOnPrompt = "Press a key or click";
constexpr Accept kKeyOrClick{.keys = true, .clicks = true};

void draw_go_on_prompt(Frame& screen, int16_t y) {
  draw_text(screen, to_int16(160 - 4 * static_cast<int32_t>(kGoOnPrompt.size())), y, kGoOnPrompt,
            15);
}
constexpr float kResultsDelay = 4.0f;

std::string num(int32_t v) { return number_text(v); }

void wave_without_limits_won(Game& g) {
  if (g.session.game_mode == MODE_WAVES && g.session.home_target != 0 &&
      g.session.saved_count >= g.session.home_target && g.session.quob_limit == 0 &&
      g.session.time_limit == 0) {
    end_wave(
        g, true,
        Lines{"Wave completed", "All present and correct", "sir, all quobs accounted", "for!", ""});
  }
}

void timed_wave_tests(Game& g) {
  if (timed_wave(g.session)) g.session.elapsed_time = g.pc.clock() - g.session.timer_start;
  // Running out of time is tested before reaching the target, so a wave
  // that manages both in the same pass is lost.
  if (timed_wave(g.session) && g.session.elapsed_time >= g.session.time_limit) {
    end_wave(g, false,
             Lines{"Unlucky", "You ran out of time.",
                   "You had" + num(to_int16(g.session.home_target - g.session.saved_count)) +
                       " people left to ",
                   "get home.", "You needed to get" + num(g.session.home_target) + " home"});
  }
  if (timed_wave(g.session) && g.session.saved_count >= g.session.home_target) {
    end_wave(
        g, true,
        Lines{"Well done!", "You raced inside that time!",
              "Time left:" + num(floor_to_int16(g.session.time_limit - g.session.elapsed_time)), "",
              ""});
  }
}

// The end of a time trial is shown straight on the screen until a key.
void end_time_trial(Game& g, const char* message, int16_t x, int16_t colour, float last_frequency,
                    float last_ticks) {
  draw_text(g.pc.vram, x, 90, message, colour);
  draw_go_on_prompt(g.pc.vram, 100);
  g.pc.tone(500, 1);
  g.pc.tone(last_frequency, last_ticks);
  end_game_at_main_menu(g);
  wait_for_press(g.pc, g.frame_counter, g.session, kKeyOrClick);
  read_mouse(g);
}

void time_trial_tests(Game& g) {
  if (g.session.game_mode == MODE_TIME_TRIAL)
    g.session.elapsed_time = g.pc.clock() - g.session.timer_start;
  // Reaching the target comes first: a trial that also runs out of time in
  // the same pass is won.
  if (g.session.game_mode == MODE_TIME_TRIAL && g.session.saved_count >= g.session.home_target) {
    end_time_trial(g, "Well done! Time Trial completed", 50, 144, 1000, 1);
  }
  if (g.session.game_mode == MODE_TIME_TRIAL && g.session.elapsed_time >= g.session.time_limit) {
    end_time_trial(g, "Bad luck. Try again", 88, 43, 100, 2);
  }
}

void last_quob_gone(Game& g) {
  if (g.session.finish_phase != FinishPhase::no_quob_left) return;
  g.outcome.results_start = g.pc.clock();
  g.session.finish_phase = FinishPhase::results_countdown;
  if (g.session.game_mode == MODE_WAVES) {
    const std::string got = "You got" + num(g.session.saved_count) + " quobs home";
    const std::string out_of = "out of" + num(g.session.quob_limit);
    if (g.session.saved_count < g.session.home_target) {
      end_wave(g, false,
               Lines{"Bad luck", got, out_of,
                     "You actually needed" + num(g.session.home_target) + " quobs", "Never mind."});
    } else {
      end_wave(g, true,
               Lines{"Success!", got, out_of,
                     "You only needed" + num(g.session.home_target) + " quobs!", ""});
    }
  }
  // Only a challenge goes on to the results countdown; this also covers a
  // timed wave that ended on its time in the same pass.
  if (g.session.game_mode != MODE_CHALLENGE) g.session.finish_phase = FinishPhase::playing;
}

void results_countdown(Game& g) {
  if (g.session.finish_phase != FinishPhase::results_countdown) return;
  // A held challenge keeps its countdown frozen behind the menus.
  if (g.session.game_mode == MODE_MENU && freezes_when_held(g.session.resume_mode)) return;
  const float t = g.pc.clock() - g.outcome.results_start;
  const int16_t k = round_to_int16(6.0f * t);
  if (k != g.outcome.fade_tick) {
    g.outcome.fade_tick = k;
    fade_toward(g.pc, 0, 0, 0, 1, 0);
  }
  if (t > kResultsDelay) results_screen(g);
}

}  // namespace

void end_wave(Game& g, bool won, const std::array<std::string, 5>& lines) {
  g.session.resume_mode = MODE_WAVES;
  g.session.game_mode = MODE_MENU;
  g.menu.menu_id = menus::outcome;
  g.menu.menu_item = 1;
  for (int line = 0; line < 5; ++line) g.menu.table.set_text(menus::outcome, line, lines[line]);
  g.session.wave_outcome = won ? WaveOutcome::won : WaveOutcome::lost;
  disarm_menu(g, kWaveMenuLock);
  // An ended wave is over, not held: the outcome menu is the only way on.
  withdraw_resume(g);
}

void end_game_at_main_menu(Game& g) {
  g.session.game_mode = MODE_MENU;
  g.session.resume_mode = MODE_NONE;
  g.menu.menu_id = menus::main;
  g.menu.menu_item = 1;
  withdraw_resume(g);
}

void withdraw_resume(Game& g) { g.menu.resume_available = false; }

void finish_tests(Game& g) {
  wave_without_limits_won(g);
  timed_wave_tests(g);
  time_trial_tests(g);
  last_quob_gone(g);
  results_countdown(g);
}

void results_screen(Game& g) {
  // With no quobs to count, the previous rate and comment stay.
  if (g.session.quob_limit != 0) {
    const float rate =
        static_cast<float>(g.session.saved_count) / static_cast<float>(g.session.quob_limit);
    g.session.survival_percent = round_to_int16(rate * 100.0f);
  }
  for (const CommentRow& row : kSurvivalComments) {
    if (row.low <= g.session.survival_percent && g.session.survival_percent <= row.high) {
      g.outcome.survival_comment = row.comment;
    }
    if (std::string_view(row.comment) == "END") break;
  }
  const std::string& comment = g.outcome.survival_comment;
  const std::string first = comment.substr(0, kCommentLineLength);
  const std::string second =
      comment.size() > kCommentLineLength ? comment.substr(kCommentLineLength) : std::string();

  Frame& screen = g.pc.vram;
  copy_frame(*g.background_buffer, screen);
  draw_text(screen, 1, 70, "Could have saved:", 15);
  draw_text(screen, 128, 70, num(g.session.quob_limit), 48);
  draw_text(screen, 1, 80, "You saved:", 15);
  draw_text(screen, 72, 80, num(g.session.saved_count), 48);
  draw_text(screen, 1, 100, "Survival rate:", 15);
  draw_text(screen, 104, 100, num(g.session.survival_percent) + "%", 48);
  draw_text(screen, 1, 110, "The quobs say:", 15);
  draw_text(screen, 112, 110, first, 48);
  draw_text(screen, 1, 120, second, 48);
  draw_go_on_prompt(screen, 140);

  for (int16_t m = 1; m <= 50; ++m) {
    show_scaled_palette(g.pc, g.palette_cache, data_files::palette, m, 50);
    wait_retrace(g.pc, 1);
  }
  end_game_at_main_menu(g);
  g.session.finish_phase = FinishPhase::playing;
  wait_for_press(g.pc, g.frame_counter, g.session, kKeyOrClick);
}

}  // namespace quobs
