// The heads-up display: the score, and the line of the round's counts and
// time left, drawn over every pass of play.
#include <initializer_list>
#include <string>

#include "engine/numbers.hpp"
#include "menus/text.hpp"
#include "shell/shell.hpp"

namespace quobs {
namespace {

// One run of text in a single colour; a line in several colours is a list of these.
struct Piece {
  std::string text;
  int16_t colour;
};

// Draws pieces left to right from x 1, each starting where the last ended.
void draw_pieces(Frame& frame, int16_t y, std::initializer_list<Piece> pieces) {
  int16_t x = 1;
  for (const Piece& p : pieces) {
    draw_text(frame, x, y, p.text, p.colour);
    // A character takes 8 pixels, so the 15 characters of " quobs saved of" move x on by 120, and
    // a count that gains a digit pushes the rest right.
    x = to_int16(x + 8 * static_cast<int32_t>(p.text.size()));
  }
}

void draw_timed_line(Game& g, Frame& frame) {
  // Rounded down, so 9.6 seconds left shows as 9 and counts as under ten. The elapsed time is what
  // the finish tests last stored.
  const int16_t seconds_left = floor_to_int16(g.session.time_limit - g.session.elapsed_time);
  g.outcome.seconds_left = seconds_left;
  const std::string left = number_text(seconds_left);
  draw_pieces(frame, 1,
              {{number_text(g.session.saved_count), 240},
               {" quobs saved of", 15},
               {number_text(g.session.home_target), 240},
               {" : Time left =", 15},
               {left, static_cast<int16_t>(seconds_left < 10 ? 40 : 240)}});
  // One tick a second over the last ten seconds.
  if (seconds_left != g.outcome.last_seconds_left && seconds_left < 10) g.pc.tone(1000, 1);
  // Stored after the tick test, which needs the previous value: going from 10 to 9 sounds once,
  // and further passes at 9 stay silent.
  g.outcome.last_seconds_left = seconds_left;
  if (g.session.game_mode == MODE_WAVES && g.session.quob_limit != 0) {
    draw_text(frame, 1, 10, "Zavid jumped:", 16);
    draw_text(frame, 96, 10,
              number_text(g.session.jumped_count) + " /" + number_text(g.session.quob_limit), 240);
  }
}

}  // namespace

// Needs the back buffer that startup creates and shutdown frees.
void draw_hud(Game& g) {
  Frame& frame = *g.back_buffer;
  const Mode mode = g.session.game_mode;
  if (keeps_score(mode)) {
    draw_text(frame, 1, 189, "Score:" + number_text(g.session.score), 208);
  }
  // A wave with only a target. The zero tests keep it apart from the jumped line below, which
  // starts at the same spot.
  if (mode == MODE_WAVES && g.session.time_limit == 0 && g.session.quob_limit == 0 &&
      g.session.home_target != 0) {
    draw_text(frame, 1, 1,
              number_text(g.session.saved_count) + " /" + number_text(g.session.home_target), 240);
  }
  if (timed_wave(g.session) || mode == MODE_TIME_TRIAL) draw_timed_line(g, frame);
  // A wave limited in time as well is left out, as draw_timed_line puts its jumped count on the
  // second row.
  if ((mode == MODE_WAVES && g.session.quob_limit != 0 && g.session.time_limit == 0) ||
      mode == MODE_CHALLENGE) {
    draw_pieces(frame, 1,
                {{number_text(g.session.jumped_count), 240},
                 {" quobs jumped of", 15},
                 {number_text(g.session.quob_limit), 240}});
    draw_text(frame, 1, 10, "Zavid saved=", 15);
    draw_text(frame, 96, 10, number_text(g.session.saved_count), 240);
  }
  if (mode == MODE_PRACTISE) draw_text(frame, 1, 1, "Practise mode", 15);
}

}  // namespace quobs
