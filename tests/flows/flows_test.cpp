// Whole games a player takes, from the title to the end: each one is played
// in process (where the waits and the pictures can be looked at), then the
// executable replays the same input with the same seed and its state log,
// tone log and files are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flows/flow_fixture.hpp"

namespace quobs::testing {
namespace {

// A number as the game shows it: a blank before a non-negative one.
std::string num(long v) {
  // A blank stands where a minus sign would, so 15 gives " 15" and -3 gives "-3". Callers
  // therefore join it straight onto a label: "out of" + num(25) reads "out of 25". It serves for
  // pictures and menu texts alike.
  std::string text = std::to_string(v);
  return v >= 0 ? std::string(" ").append(text) : text;
}

// A mode check that reads well inside ASSERT_TRUE, used right after a menu choice to prove that it
// really started the game and did not just open another menu.
bool playing(const Game& g, Mode mode) { return g.session.game_mode == mode; }

// Sum of the DAC's 768 components: how bright the palette is.
int brightness(const pc::Pc& m) {
  // Even 768 components of 255 add up to 195840, far inside an int.
  int sum = 0;
  for (uint8_t c : m.dac) sum += c;
  return sum;
}

// What the quobs say about a survival rate of 50 and more.
std::string comment_for(int percent) {
  // The tests run from the highest bound down, so each needs only its lower limit: 80 fails 86 and
  // stops at 71. The runs of blanks count. The results screen breaks the text after 25 characters,
  // and "You have the skill of a" plus two blanks is exactly 25, which puts "master!" at the start
  // of the second row.
  if (percent == 100) return "You have the skill of a  master!";
  if (percent >= 95) return "Wow! That was excellent!";
  if (percent >= 86) return "You are unbelievably     good!";
  if (percent >= 71) return "Superb. Very good";
  if (percent >= 61) return "Certainly quite adequate!";
  if (percent >= 51) return "Yeah not bad";
  // Reached at 50 and below. The challenge flow saves 12 to 14 of 15, which is 80 to 93 percent,
  // so it stays clear of this line.
  return "?";
}

// Fills the three fields the flows vary most. The others keep their defaults: a key and not a
// click ends the waits, no extra button is held and after_each is empty. A caller that needs one
// of those sets it on the returned copy.
PlayStyle style_of(bool catch_quobs, int call_while_fewer_than, double wait_key_delay_ms = 0) {
  PlayStyle s;
  s.catch_quobs = catch_quobs;
  s.call_while_fewer_than = call_while_fewer_than;
  s.wait_key_delay_ms = wait_key_delay_ms;
  return s;
}

// Gives the tests the suite name "Flow", which the fixture's SetUp also builds into the name of
// the scratch folder.
class Flow : public FlowTest {};

// Shows both ends of the score file's life: start-up creates it, and a quit with nothing entered
// removes it again, in process and in the executable.
TEST_F(Flow, QuitWithoutAScoreLeavesNoHighScoreFile) {
  // start() asserts inside a function of its own, and a failed ASSERT returns from that function
  // alone. Without this wrapper the test would carry on with a game that never reached its menu.
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(fs::exists(play_dir() / "zavid.hsc"));  // created empty by start-up
  // press() only queues the key for the frame loop's next read, so a pass has to run before the
  // quit menu can be checked.
  d().press("esc");
  d().pass();
  ASSERT_EQ(g().menu.menu_id, menus::quit);
  // Choosing the line confirms the quit, but the loop is still running when choose() returns. The
  // next pass is the one that ends it.
  EXPECT_TRUE(d().choose(1));
  EXPECT_FALSE(d().pass());  // the loop has ended and shut down
  EXPECT_FALSE(fs::exists(play_dir() / "zavid.hsc"));

  // No pass count is given, so the executable has to end by itself through the recorded quit. The
  // flows that stop in the middle of a game pass g().passes instead.
  ExeRun r = replay(std::nullopt);
  EXPECT_EQ(r.status, 0) << r.err;
  // The log holds one line per pass, so equal counts mean both runs took the same number of
  // passes. This is an ASSERT because the checks below index that list.
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_EQ(r.states.back().num("quit_state"), 1);
  EXPECT_EQ(r.states.back().num("menu_id"), menus::quit);
  EXPECT_FALSE(fs::exists(exe_dir() / "zavid.hsc"));
}

// Plays the challenge in two halves, first catching and then not, so that the result lands between
// 80 and 93 percent. It is then neither perfect nor below the comments that comment_for knows.
TEST_F(Flow, ChallengeOfFifteenPlaysOutToTheResultsScreen) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(2));
  ASSERT_EQ(g().menu.menu_id, menus::challenge);
  // The prompt waits inside the very pass that handles the click. The key therefore has to be
  // lined up before that pass runs, since the test gets no turn while it waits.
  ASSERT_TRUE(d().choose(1, {"space"}));
  ASSERT_TRUE(playing(g(), MODE_CHALLENGE));
  EXPECT_EQ(g().session.quob_limit, 15);
  // choose() runs one more pass after the click's own, hence the minus one. Checking the pass
  // number first also guarantees that wait_frame holds a picture, and the right one, before it is
  // dereferenced below.
  ASSERT_EQ(d().host.wait_frame_pass, g().passes - 1) << "the prompt waited in the click's pass";
  EXPECT_TRUE(shows(*d().host.wait_frame, {{12, 20, "Press any key for The Quob Challenge!", 33}}));

  // The heads-up display of a challenge, a little way in.
  d().play([](Game& gm) { return gm.session.jumped_count >= 2; }, 30);
  // No pass runs between here and the checks below, so the counts read from the session are the
  // ones this picture was drawn with.
  const Frame& hud = d().machine().vram;
  EXPECT_TRUE(shows(
      hud,
      line_of(1, {{num(g().session.jumped_count), 240}, {" quobs jumped of", 15}, {" 15", 240}})));
  // The label has 12 characters of 8 pixels, so its number starts at 96. line_of() would put it at
  // 97, because it adds the widths to a start of x 1; that is why these two pieces are placed by
  // hand.
  EXPECT_TRUE(
      shows(hud, {{1, 10, "Zavid saved=", 15}, {96, 10, num(g().session.saved_count), 240}}));
  EXPECT_TRUE(shows(hud, {{1, 189, "Score:" + num(g().session.score), 208}}));

  // Play it out; the results screen waits two seconds for its key.
  const int bright = brightness(d().machine());
  // Taken during play, before any fade, because the end of the flow compares the palette with it
  // for exact equality.
  int darkest = bright;
  PlayStyle style;
  style.wait_key_delay_ms = 2000;
  // The dimming can only be seen from inside the play: when play() returns, the results screen has
  // already brought the palette back up. The lowest value is therefore gathered pass by pass, and
  // only while the countdown runs.
  style.after_each = [&](Game& gm) {
    if (gm.session.finish_phase == FinishPhase::results_countdown)
      darkest = std::min(darkest, brightness(gm.pc));
  };
  // Twelve home, then the rest are let fall.
  ASSERT_TRUE(d().play([](Game& gm) { return gm.session.saved_count >= 12; }, 120, style));
  // style_of() leaves after_each empty, so the watcher is copied over on the next line. Without it
  // darkest would stay at its starting value, as the countdown falls in this second half.
  PlayStyle let_fall = style_of(false, 3, 2000);
  let_fall.after_each = style.after_each;
  // The results screen waits inside the pass that ends the game, so the mode is seen to change
  // only after the key has come. That pass is the last one run, and g().passes is its number.
  ASSERT_TRUE(d().play([](Game& gm) { return gm.session.game_mode == MODE_MENU; }, 120, let_fall));
  const uint32_t results_pass = g().passes;
  EXPECT_LT(darkest, bright / 2) << "the countdown darkens the picture";
  EXPECT_EQ(brightness(d().machine()), bright) << "and the results screen fades in fully";

  const int saved = g().session.saved_count;
  EXPECT_GE(saved, 12);
  // A range and not a fixed count, because quobs already on their way when the catching stops may
  // still get home.
  EXPECT_LT(saved, 15);
  // Rounds to the nearest whole number: 12 of 15 gives 80, 13 gives 86.67 and so 87, 14 gives
  // 93.33 and so 93.
  const int percent = static_cast<int>(std::nearbyint(static_cast<float>(saved) / 15.0f * 100.0f));
  EXPECT_EQ(g().session.survival_percent, percent);
  const std::string& comment = g().outcome.survival_comment;
  EXPECT_EQ(comment, comment_for(percent));
  ASSERT_EQ(d().host.wait_frame_pass, results_pass);
  // The quobs' comment is split after 25 characters: from x 112 that is 200 pixels, ending at 312.
  // For 87 percent the first row is "You are unbelievably" with its five blanks and the second is
  // "good!". A comment of 25 characters or fewer leaves the second row empty, and drawing that
  // changes nothing.
  const std::vector<TextAt> results = {{1, 70, "Could have saved:", 15},
                                       {128, 70, " 15", 48},
                                       {1, 80, "You saved:", 15},
                                       {72, 80, num(saved), 48},
                                       {1, 100, "Survival rate:", 15},
                                       {104, 100, num(percent) + "%", 48},
                                       {1, 110, "The quobs say:", 15},
                                       {112, 110, comment.substr(0, 25), 48},
                                       {1, 120, comment.size() > 25 ? comment.substr(25) : "", 48},
                                       {80, 140, "Press a key or click", 15}};
  // The texts over the bare backdrop, nothing else.
  Frame expected = *g().background_buffer;
  for (const TextAt& t : results) draw_text(expected, t.x, t.y, t.text, t.colour);
  // Full equality is stricter than shows(), which would accept the texts with other things drawn
  // around them.
  EXPECT_TRUE(*d().host.wait_frame == expected);
  // The game has ended at the main menu, with nothing to resume.
  EXPECT_EQ(g().menu.menu_id, menus::main);
  EXPECT_EQ(g().session.resume_mode, MODE_NONE);
  EXPECT_EQ(g().menu.shown_colours(menus::main, menus::resume_line).text, 0);

  // This flow ends in the menu without a quit, so the replay is told to stop after the same number
  // of passes.
  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  const StateLine& end = r.frame(results_pass);
  EXPECT_EQ(end.num("saved_count"), saved);
  EXPECT_EQ(end.num("survival_percent"), percent);
  EXPECT_EQ(end.num("game_mode"), number(MODE_MENU));
  EXPECT_EQ(end.num("finish_phase"), 0);
  EXPECT_EQ(end.num("score"), g().session.score);
  EXPECT_EQ(end.menu().at(3).second, 0);  // resume item dimmed
}

// Follows one clock through play, a hold, a resume and the loss. The trial has to lose only the
// time really played, however long it sits in the menu.
TEST_F(Flow, TimeTrialHeldResumedWithItsClockThenLost) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(4));
  ASSERT_EQ(g().menu.menu_id, menus::time_trial);
  d().step_option(2, 2);  // difficulty 3: three seconds a quob
  ASSERT_TRUE(d().choose(4));
  EXPECT_EQ(get_option_value(g().menu.table, menus::time_trial, 3), 30);
  ASSERT_TRUE(d().choose(5, {"space"}));
  ASSERT_TRUE(playing(g(), MODE_TIME_TRIAL));
  EXPECT_EQ(g().session.time_limit, 30);
  EXPECT_EQ(g().session.home_target, 10);
  // Kept from before the hold, to measure afterwards how far the resume has moved the start of the
  // clock.
  const float started = g().session.timer_start;

  const PlayStyle idle = style_of(false, 0);
  d().play([](Game& gm) { return gm.session.elapsed_time >= 5; }, 10, idle);
  d().press("esc");
  d().pass();
  const uint32_t held_pass = g().passes;
  ASSERT_EQ(g().session.resume_mode, MODE_TIME_TRIAL);
  ASSERT_EQ(g().menu.menu_id, menus::main);
  // Written by the ESC pass. Play stopped at the first pass with 5 seconds or more on the clock,
  // so the held time cannot be less.
  const float paused = g().session.paused_elapsed;
  EXPECT_GE(paused, 5.0f);
  d().run_for(3);  // held: the trial's clock stands
  ASSERT_TRUE(d().choose(3));
  ASSERT_TRUE(playing(g(), MODE_TIME_TRIAL));
  const uint32_t resumed_pass = g().passes;
  // The tolerance is for the passes choose() still runs after the resume, in which the clock is
  // already going again.
  EXPECT_NEAR(g().session.elapsed_time, paused, 0.2) << "resumed where ESC stopped it";
  // A resume moves timer_start forward by the time spent in the menu, so that the clock minus
  // timer_start goes on from the held value. The hold lasted at least the 3 seconds above; 2.9
  // leaves room for rounding to whole passes.
  EXPECT_GT(g().session.timer_start, started + 2.9f);

  const PlayStyle lose = style_of(false, 0, 2000);
  ASSERT_TRUE(d().play([](Game& gm) { return gm.session.game_mode == MODE_MENU; }, 60, lose));
  const uint32_t end_pass = g().passes;
  EXPECT_GE(g().session.elapsed_time, 30.0f);
  // The trial ends on the first pass that finds 30 seconds reached. The tight upper bound also
  // shows that the two seconds spent waiting for the key are not counted.
  EXPECT_LT(g().session.elapsed_time, 30.2f);
  ASSERT_EQ(d().host.wait_frame_pass, end_pass);
  EXPECT_TRUE(shows(*d().host.wait_frame, {{88, 90, "Bad luck. Try again", 43}}));
  EXPECT_EQ(g().session.resume_mode, MODE_NONE);
  EXPECT_EQ(g().menu.shown_colours(menus::main, menus::resume_line).text, 0);

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_EQ(r.frame(held_pass).num("resume_mode"), number(MODE_TIME_TRIAL));
  // The log holds decimal text, which num() returns as a double. EXPECT_FLOAT_EQ brings both sides
  // to float and allows a few units in the last place.
  EXPECT_FLOAT_EQ(r.frame(held_pass).num("paused_elapsed"), paused);
  // From the resume on, timer_start is the clock minus the held time.
  const StateLine& resumed = r.frame(resumed_pass);
  EXPECT_EQ(resumed.num("game_mode"), number(MODE_TIME_TRIAL));
  // The value on the right is read after the trial has ended, so this also requires that
  // timer_start did not move between the resume and the end.
  EXPECT_FLOAT_EQ(resumed.num("timer_start"), g().session.timer_start);
  EXPECT_NEAR(resumed.num("elapsed_time"), paused, 0.2);
  EXPECT_EQ(r.frame(end_pass).num("game_mode"), number(MODE_MENU));
  // The losing tones, in order.
  bool tones_in_order = false;
  // Written as i + 1 < size() because size() - 1 would wrap round to a huge number if no tone had
  // been logged.
  for (size_t i = 0; i + 1 < r.tones.size(); ++i) {
    // The two tones must be neighbours in the log; another tone between them would not count. Once
    // a pair is found the flag stays set.
    tones_in_order |= r.tones[i].frequency == 500 && r.tones[i].ticks == 1 &&
                      r.tones[i + 1].frequency == 100 && r.tones[i + 1].ticks == 2;
  }
  EXPECT_TRUE(tones_in_order);
  // The last ten seconds tick once a second.
  int ticks = 0;
  // Counts over the whole replay, so it works only because nothing else in this flow sounds 1000
  // for 1 tick. The winning tones contain that very tone, so the same count would come out one
  // higher after a win.
  for (const Tone& t : r.tones) ticks += t.frequency == 1000 && t.ticks == 1;
  EXPECT_EQ(ticks, 10);
}

// The counterpart of the lost trial: a low target with the full default time, which the player
// should reach long before the limit.
TEST_F(Flow, TimeTrialWon) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(4));
  // The option starts at 10, so seven steps down leave 3.
  d().step_option(1, -7);  // three quobs home
  ASSERT_TRUE(d().choose(5, {"space"}));
  ASSERT_TRUE(playing(g(), MODE_TIME_TRIAL));
  EXPECT_EQ(g().session.home_target, 3);
  EXPECT_EQ(g().session.time_limit, 60);

  d().play([](Game& gm) { return gm.session.elapsed_time > 2; }, 5);
  const Frame& hud = d().machine().vram;
  // Play stopped just past 2 seconds, leaving a little under 58, which is shown cut to 57. With a
  // one-digit count the pieces start at x 1, 17, 137, 153 and 265, each 8 pixels per character
  // after the last.
  EXPECT_TRUE(shows(hud, line_of(1, {{num(g().session.saved_count), 240},
                                     {" quobs saved of", 15},
                                     {" 3", 240},
                                     {" : Time left =", 15},
                                     {" 57", 240}})));
  EXPECT_TRUE(shows(hud, {{1, 189, "Score:" + num(g().session.score), 208}}));

  PlayStyle win;
  win.wait_key_delay_ms = 2000;
  ASSERT_TRUE(d().play([](Game& gm) { return gm.session.game_mode == MODE_MENU; }, 60, win));
  const uint32_t end_pass = g().passes;
  // Not an equality, because more than one quob can come home in the pass that reaches the target.
  EXPECT_GE(g().session.saved_count, 3);
  EXPECT_LT(g().session.elapsed_time, 60.0f);
  ASSERT_EQ(d().host.wait_frame_pass, end_pass);
  EXPECT_TRUE(shows(*d().host.wait_frame, {{50, 90, "Well done! Time Trial completed", 144}}));

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_EQ(r.frame(end_pass).num("saved_count"), g().session.saved_count);
  EXPECT_EQ(r.frame(end_pass).num("resume_mode"), 0);
  bool tones_in_order = false;
  for (size_t i = 0; i + 1 < r.tones.size(); ++i) {
    tones_in_order |= r.tones[i].frequency == 500 && r.tones[i].ticks == 1 &&
                      r.tones[i + 1].frequency == 1000 && r.tones[i + 1].ticks == 1;
  }
  EXPECT_TRUE(tones_in_order);
}

// The summon button held through the end of a round: the pointer rests
// on "The Waves" of the main menu, whose link and then the waves menu's
// first line would start the waves if the held button chose there.
TEST_F(Flow, ButtonHeldThroughTheEndOfATimeTrialChoosesNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(4));
  d().step_option(1, -9);  // one quob home
  d().step_option(2, 2);   // in three seconds
  // Sets the limit for one quob at three seconds, which keeps the round short.
  ASSERT_TRUE(d().choose(4));
  ASSERT_TRUE(d().choose(5, {"space"}));
  ASSERT_TRUE(playing(g(), MODE_TIME_TRIAL));

  PlayStyle hold = style_of(false, 0, 500);
  // This button stays down through the end of the play, so nothing releases it between the last
  // pass of the trial and the menu that follows.
  hold.held_buttons = 1;
  ASSERT_TRUE(d().play([](Game& gm) { return gm.session.game_mode == MODE_MENU; }, 10, hold));
  EXPECT_EQ(g().menu.menu_id, menus::main);
  // The condition never holds, so play() runs its full time and returns false, which is why the
  // result is not checked. The wave-code flow sees a menu still refuse clicks after 0.55 seconds;
  // 1.5 seconds goes well beyond that, so a late reaction to the held button would show.
  d().play([](Game&) { return false; }, 1.5, hold);  // still held over the menu
  EXPECT_EQ(g().menu.menu_id, menus::main);
  EXPECT_EQ(g().session.game_mode, MODE_MENU);
  EXPECT_EQ(g().session.current_wave, 0);
  const uint32_t held_pass = g().passes;
  // Up and down again: a fresh press follows the link.
  ASSERT_TRUE(d().choose(5));
  EXPECT_EQ(g().menu.menu_id, menus::waves);

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_EQ(r.frame(held_pass).num("menu_id"), menus::main);
  EXPECT_EQ(r.states.back().num("menu_id"), menus::waves);
}

// Takes two options from the menu into the rules, then measures one of them in play, so a value
// that was stored but not used would be noticed.
TEST_F(Flow, OptionsApplyToPractise) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(6));
  ASSERT_EQ(g().menu.menu_id, menus::options);
  d().step_option(2, 3);   // jump rate 10
  // The option counts in hundredths: from 10, fifteen steps make 25, which becomes a gravity of
  // 0.25.
  d().step_option(3, 15);  // gravity 25
  ASSERT_TRUE(d().choose(6));
  EXPECT_FLOAT_EQ(g().rules.jump_interval, 2.5f);
  EXPECT_FLOAT_EQ(g().rules.gravity, 0.25f);
  EXPECT_EQ(g().session.custom_quob_count, 25);
  ASSERT_TRUE(d().choose(8));
  ASSERT_TRUE(d().choose(1));
  ASSERT_TRUE(playing(g(), MODE_PRACTISE));

  // A quob in flight gains the new gravity every pass.
  d().play([](Game& gm) { return gm.playfield.quobs.at(1).active != 0; }, 5);
  // The speed is read as soon as the quob is in flight, and only one pass is run before it is read
  // again. Over a longer stretch a bounce could change vy as well, and the difference would no
  // longer be gravity alone.
  const float vy = g().playfield.quobs.at(1).vy;
  d().pass();
  EXPECT_FLOAT_EQ(g().playfield.quobs.at(1).vy - vy, 0.25f);
  // Practise shows its name and no score.
  Frame hud = d().machine().vram;
  EXPECT_TRUE(shows(hud, {{1, 1, "Practise mode", 15}}));
  EXPECT_FALSE(shows(hud, {{1, 189, "Score: 0", 208}}));

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_EQ(r.states.back().num("game_mode"), number(MODE_PRACTISE));
  EXPECT_FLOAT_EQ(r.states.back().num("gravity"), 0.25f);
  EXPECT_FLOAT_EQ(r.states.back().num("jump_interval"), 2.5f);
  EXPECT_EQ(r.states.back().num("custom_quob_count"), 25);
}

// Options may not change the physics under a wave game that can still be resumed. The refusal
// shows in two ways: a beep, and rules that stay exactly as they were.
TEST_F(Flow, OptionsAreRefusedWhileAWaveGameIsHeld) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(5));
  ASSERT_TRUE(d().choose(1));
  ASSERT_TRUE(d().choose(6));
  ASSERT_TRUE(playing(g(), MODE_WAVES));
  const float gravity = g().rules.gravity, jumps = g().rules.jump_interval;
  d().run_for(1);
  d().press("esc");
  d().pass();
  ASSERT_EQ(g().session.resume_mode, MODE_WAVES);
  ASSERT_TRUE(d().choose(6));
  d().step_option(3, 5);
  // Counted beforehand so that the last tone can be tied to Apply and not to something heard
  // earlier in the wave.
  const size_t tones_before = d().host.tones.size();
  ASSERT_TRUE(d().choose(6));
  const uint32_t refused_pass = g().passes;
  ASSERT_GT(d().host.tones.size(), tones_before);
  EXPECT_EQ(d().host.tones.back().frequency, 2000);
  EXPECT_EQ(d().host.tones.back().ticks, 2);
  // An exact comparison is right here, since a refused Apply must not write to the rules at all.
  // The logged value further down goes through decimal text and needs the looser check.
  EXPECT_EQ(g().rules.gravity, gravity);
  EXPECT_EQ(g().rules.jump_interval, jumps);

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_TRUE(r.heard(2000, 2));
  EXPECT_FLOAT_EQ(r.frame(refused_pass).num("gravity"), gravity);
  EXPECT_EQ(r.frame(refused_pass).num("resume_mode"), number(MODE_WAVES));
}

// Walks the normal round of the wave game: briefing, play, outcome, next briefing. It also checks
// that ESC cannot skip the two screens that need an answer.
TEST_F(Flow, FirstWaveBriefedPlayedAndWonThenTheNextBriefed) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(5));
  ASSERT_TRUE(d().choose(1));
  ASSERT_EQ(g().menu.menu_id, menus::briefing);
  EXPECT_EQ(g().menu.table.text(menus::briefing, 0), "Ok. Here's what you do");
  // rfind() with a start of 0 can match only at the very beginning, so this tests for the prefix
  // and leaves the code itself open.
  EXPECT_EQ(g().menu.table.text(menus::briefing, 5).rfind("CODE=", 0), 0u);
  EXPECT_EQ(g().menu.table.text(menus::briefing, 6), "[WAVE 1]");
  EXPECT_FALSE(g().menu.table.text(menus::briefing, 1).empty());
  // The briefing must be answered: ESC does not open the quit menu.
  d().press("esc");
  d().pass();
  EXPECT_EQ(g().menu.menu_id, menus::briefing);

  ASSERT_TRUE(d().choose(6));
  ASSERT_TRUE(playing(g(), MODE_WAVES));
  // Copied before the wave is played, because the outcome texts are compared with them after it
  // has ended.
  const int16_t limit = g().session.quob_limit, target = g().session.home_target;
  ASSERT_GT(limit, 0) << "the first wave has a quob limit";
  d().play([](Game& gm) { return gm.session.jumped_count >= 1; }, 20);
  const Frame& hud = d().machine().vram;
  EXPECT_TRUE(shows(hud, line_of(1, {{num(g().session.jumped_count), 240},
                                     {" quobs jumped of", 15},
                                     {num(limit), 240}})));

  ASSERT_TRUE(play_wave());
  const uint32_t won_pass = g().passes;
  ASSERT_EQ(g().menu.menu_id, menus::outcome);
  ASSERT_EQ(g().session.wave_outcome, WaveOutcome::won);
  const int saved = g().session.saved_count;
  const int32_t score = g().session.score;
  EXPECT_GT(score, 0);
  EXPECT_EQ(g().menu.table.text(menus::outcome, 0), "Success!");
  EXPECT_EQ(g().menu.table.text(menus::outcome, 1), "You got" + num(saved) + " quobs home");
  EXPECT_EQ(g().menu.table.text(menus::outcome, 2), "out of" + num(limit));
  EXPECT_EQ(g().menu.table.text(menus::outcome, 3), "You only needed" + num(target) + " quobs!");
  EXPECT_EQ(g().menu.table.text(menus::outcome, 4), "");
  // A won wave still counts as a held game; that is what carries the score into the next wave.
  EXPECT_EQ(g().session.resume_mode, MODE_WAVES);
  d().press("esc");
  d().pass();
  EXPECT_EQ(g().menu.menu_id, menus::outcome);

  ASSERT_TRUE(d().choose(5));
  ASSERT_EQ(g().menu.menu_id, menus::briefing);
  EXPECT_EQ(g().session.current_wave, 2);
  // The score at the start of a wave is kept apart, so that a lost wave can be tried again from
  // it.
  EXPECT_EQ(g().session.wave_start_score, score);
  EXPECT_EQ(g().menu.table.text(menus::briefing, 0), "Next wave...");
  EXPECT_EQ(g().menu.table.text(menus::briefing, 6), "[WAVE 2]");

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_EQ(r.frame(won_pass).num("wave_outcome"), 1);
  EXPECT_EQ(r.frame(won_pass).menu().at(0).first, "Success!");
  const StateLine& next = r.states.back();
  EXPECT_EQ(next.num("menu_id"), menus::briefing);
  EXPECT_EQ(next.num("current_wave"), 2);
  EXPECT_EQ(next.num("wave_start_score"), score);
  EXPECT_EQ(next.menu().at(6).first, "[WAVE 2]");
}

// Loses the second wave and not the first, so that the score to go back to is above zero. On the
// first wave a plain reset to 0 would look just like a proper restore.
TEST_F(Flow, LostWaveIsRetriedWithTheScoreItStartedWith) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(5));
  ASSERT_TRUE(d().choose(1));
  ASSERT_TRUE(d().choose(6));
  ASSERT_TRUE(play_wave());
  ASSERT_EQ(g().session.wave_outcome, WaveOutcome::won);
  ASSERT_TRUE(d().choose(5));
  ASSERT_TRUE(d().choose(6));
  ASSERT_TRUE(playing(g(), MODE_WAVES));
  const int32_t start_score = g().session.wave_start_score;
  EXPECT_EQ(g().session.score, start_score);

  // Catch one quob home for a few points, then let the rest fall.
  d().play([](Game& gm) { return gm.session.saved_count >= 1; }, 60, style_of(true, 1));
  // From here nothing is caught, while quobs are still called, so the wave runs through its quobs
  // quickly and is lost.
  ASSERT_TRUE(play_wave(600, style_of(false, 3)));
  const uint32_t lost_pass = g().passes;
  ASSERT_EQ(g().session.wave_outcome, WaveOutcome::lost);
  // Points really were earned in the lost attempt. Without that, finding start_score again after
  // the retry would prove nothing.
  EXPECT_GT(g().session.score, start_score);
  EXPECT_EQ(g().menu.table.text(menus::outcome, 0), "Bad luck");
  EXPECT_EQ(g().menu.table.text(menus::outcome, 4), "Never mind.");

  ASSERT_TRUE(d().choose(5));
  ASSERT_EQ(g().menu.menu_id, menus::briefing);
  EXPECT_EQ(g().menu.table.text(menus::briefing, 0), "This old level again");
  EXPECT_EQ(g().session.current_wave, 2);
  EXPECT_EQ(g().session.score, start_score);
  ASSERT_TRUE(d().choose(6));
  EXPECT_TRUE(playing(g(), MODE_WAVES));
  EXPECT_EQ(g().session.saved_count, 0);
  EXPECT_EQ(g().session.jumped_count, 0);

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_EQ(r.frame(lost_pass).menu().at(0).first, "Bad luck");
  EXPECT_EQ(r.states.back().num("score"), start_score);
  EXPECT_EQ(r.states.back().num("current_wave"), 2);
}

TEST_F(Flow, WaveCodeAcceptedAndRefused) {
  const std::vector<ShippedWave> waves = shipped_waves();
  ASSERT_GE(waves.size(), 2u);
  // Guards the refusal below: if a wave ever took the code 9999, the test would stop here with a
  // clear cause.
  for (const ShippedWave& w : waves) ASSERT_NE(w.code, (std::array<int, 4>{9, 9, 9, 9}));
  // The middle of the list. With at least two waves the index is 1 or more, so it is never the
  // first wave, which a game would start with anyway.
  const ShippedWave& later = waves.at(waves.size() / 2);
  ASSERT_NO_FATAL_FAILURE(start());

  // A code of no wave beeps and leaves the menu as it was (no shipped code
  // is 9999).
  ASSERT_TRUE(enter_wave_code({9, 9, 9, 9}));
  const uint32_t refused_pass = g().passes;
  EXPECT_EQ(g().menu.menu_id, menus::wave_code);
  ASSERT_FALSE(d().host.tones.empty());
  EXPECT_EQ(d().host.tones.back().frequency, 2000);
  // The beep for a wrong code is longer than the one for refused options, 2.5 ticks against 2, so
  // the two can be told apart in the log.
  EXPECT_EQ(d().host.tones.back().ticks, 2.5f);

  // The refused code has left a 9 on each line, so a digit is reached by stepping down from there:
  // a 4 takes -5. Lines count from 1 and the code array from 0.
  for (int16_t line = 1; line <= 4; ++line) d().step_option(line, later.code[line - 1] - 9);
  ASSERT_TRUE(d().choose(5));
  const uint32_t accepted_pass = g().passes;
  ASSERT_EQ(g().menu.menu_id, menus::briefing);
  EXPECT_EQ(g().session.current_wave, later.number);
  EXPECT_EQ(g().menu.table.text(menus::briefing, 0), "This is wave" + num(later.number));
  EXPECT_EQ(g().menu.table.text(menus::briefing, 6), "[WAVE" + num(later.number) + "]");
  EXPECT_EQ(g().session.score, 0);
  // Clicks are held off for a moment.
  EXPECT_EQ(g().menu.menu_armed, 0);
  // Here false is the good result: the whole 0.55 seconds went by without the menu taking clicks.
  EXPECT_FALSE(d().run_until([](Game& gm) { return gm.menu.menu_armed != 0; }, 0.55));

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_EQ(r.frame(refused_pass).num("menu_id"), menus::wave_code);
  EXPECT_TRUE(r.heard(2000, 2.5f));
  EXPECT_EQ(r.frame(accepted_pass).menu().at(0).first, "This is wave" + num(later.number));
  EXPECT_EQ(r.frame(accepted_pass).num("current_wave"), later.number);
}

// The high-score file after one entry into an empty table: the name padded
// with blanks, the score little-endian, and eight empty records.
std::string one_entry_table(const std::string& name, int32_t score) {
  // The name must have at most 12 characters. The subtraction is unsigned, so a longer one would
  // wrap and ask for an impossibly long string. "Ada L" gets seven blanks.
  std::string bytes = name + std::string(12 - name.size(), ' ');
  // Lowest byte first: a score of 300, which is 12Ch, is written as 2C 01 00 00.
  for (int i = 0; i < 4; ++i)
    bytes += static_cast<char>((static_cast<uint32_t>(score) >> (8 * i)) & 0xFF);
  // A record is 12 bytes of name and 4 of score, 16 together, so with the first one the table
  // comes to 144 bytes.
  bytes += std::string(8 * 16, '\0');
  return bytes;
}

// Jumps to the last wave by its code, so that the end of the game can be reached by playing a
// single wave. The score starts from 0 there and comes from that wave alone.
TEST_F(Flow, LastWaveCompletedIntoTheHighScoreTable) {
  const std::vector<ShippedWave> waves = shipped_waves();
  ASSERT_FALSE(waves.empty());
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(enter_wave_code(waves.back().code));
  ASSERT_EQ(g().session.current_wave, waves.back().number);
  ASSERT_TRUE(d().choose(6));
  ASSERT_TRUE(play_wave());
  ASSERT_EQ(g().session.wave_outcome, WaveOutcome::won);
  const int32_t score = g().session.score;

  // Carry on: no further wave, the closing wipe, then the name entry.
  ASSERT_TRUE(d().choose(5, typed("Ada L")));
  const uint32_t entry_pass = g().passes - 1;  // the click's pass
  EXPECT_EQ(g().menu.menu_id, menus::high_scores);
  EXPECT_EQ(g().session.score, 0);
  EXPECT_EQ(g().session.resume_mode, MODE_NONE);
  EXPECT_EQ(g().menu.shown_colours(menus::main, menus::resume_line).text, 0);
  EXPECT_EQ(g().menu.table.text(menus::high_scores, 1), "Ada L       " + num(score));
  // An empty record has twelve zero bytes for a name, and they reach the menu text as they are and
  // not as blanks.
  EXPECT_EQ(g().menu.table.text(menus::high_scores, 2), std::string(12, '\0') + " 0");
  ASSERT_EQ(d().host.wait_frame_pass, entry_pass);
  EXPECT_TRUE(shows(*d().host.wait_frame, {{1, 1, "You have made it into the high scores!", 240},
                                           {1, 30, "Enter your name:", 16}}));
  const std::string expected = one_entry_table("Ada L", score);
  // Read while the game is still running, which shows that the entry is saved at once and not only
  // at shutdown.
  EXPECT_EQ(read_text(play_dir() / "zavid.hsc"), expected);

  // Back to the main menu and quit: nothing is held, so no second entry.
  ASSERT_TRUE(d().choose(10));
  d().press("esc");
  d().pass();
  ASSERT_TRUE(d().choose(1));
  EXPECT_FALSE(d().pass());
  // The quit must leave the finished table in place, unlike a quit from a game with no entry,
  // where the file is removed.
  EXPECT_EQ(read_text(play_dir() / "zavid.hsc"), expected);

  ExeRun r = replay(std::nullopt);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_EQ(r.frame(entry_pass).menu().at(1).first, "Ada L       " + num(score));
  EXPECT_EQ(read_text(exe_dir() / "zavid.hsc"), expected);
}

// The long run: it checks that the score carries across all the waves and ends up in the table as
// one total. The player has to win them one after another, so this also tests its steering on
// every wave.
TEST_F(Flow, EveryWaveInOneGameFromTheFirst) {
  const size_t wave_count = shipped_waves().size();
  ASSERT_GT(wave_count, 0u);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(5));
  ASSERT_TRUE(d().choose(1));
  for (int16_t wave = 1; wave <= static_cast<int16_t>(wave_count); ++wave) {
    // Adds the wave number to any failure inside the loop, which would otherwise name only a line
    // shared by all the waves.
    SCOPED_TRACE("wave " + std::to_string(wave));
    ASSERT_EQ(g().menu.menu_id, menus::briefing);
    ASSERT_EQ(g().session.current_wave, wave);
    const int32_t start_score = g().session.score;
    // At a briefing the kept score equals the current one. For the first wave it must be 0
    // outright, so that a score left over from before cannot pass.
    EXPECT_EQ(g().session.wave_start_score, wave == 1 ? 0 : start_score);
    ASSERT_TRUE(d().choose(6));
    ASSERT_TRUE(play_wave());
    ASSERT_EQ(g().session.wave_outcome, WaveOutcome::won);
    EXPECT_GT(g().session.score, start_score) << "points carry over from wave to wave";
    // After the last wave the same line leads to the name entry, which needs its keys lined up;
    // that choice is made after the loop.
    if (wave < static_cast<int16_t>(wave_count)) {
      ASSERT_TRUE(d().choose(5));
    }
  }
  const int32_t total = g().session.score;
  ASSERT_TRUE(d().choose(5, typed("Marathon")));
  EXPECT_EQ(g().menu.menu_id, menus::high_scores);
  EXPECT_EQ(g().session.score, 0);
  EXPECT_EQ(g().session.wave_start_score, 0);
  const std::string expected = one_entry_table("Marathon", total);
  EXPECT_EQ(read_text(play_dir() / "zavid.hsc"), expected);

  // The whole game again through the executable, without its logs.
  ExeRun r = replay(g().passes, "", false);
  EXPECT_EQ(r.status, 0) << r.err;
  // With no logs the lists in r are empty and its frame() has nothing to return. The file takes
  // their place: it holds the total score, so equal bytes mean the replay ended with the same
  // points.
  EXPECT_EQ(read_text(exe_dir() / "zavid.hsc"), expected);
}

// A quit with a wave score still held takes a detour through the name entry and the table, and
// ends the program only when the player leaves them.
TEST_F(Flow, QuitFromAFinishedWaveWithAScoreOffersTheEntry) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(5));
  ASSERT_TRUE(d().choose(1));
  ASSERT_TRUE(d().choose(6));
  ASSERT_TRUE(play_wave());
  const int32_t score = g().session.score;
  ASSERT_GT(score, 0);
  ASSERT_TRUE(d().choose(7));  // main menu
  d().press("esc");
  d().pass();
  ASSERT_EQ(g().menu.menu_id, menus::quit);
  ASSERT_TRUE(d().choose(1, typed("Bo")));
  EXPECT_EQ(g().menu.menu_id, menus::high_scores);
  EXPECT_EQ(g().session.quit_state, QuitState::confirmed)
      << "the quit waits until the table is left";
  // Leaving the table lets the confirmed quit go ahead; the very next pass ends the loop.
  ASSERT_TRUE(d().choose(10));
  EXPECT_FALSE(d().pass());

  ExeRun r = replay(std::nullopt);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.states.back().num("quit_state"), 1);
  EXPECT_EQ(read_text(exe_dir() / "zavid.hsc"), one_entry_table("Bo", score));
  EXPECT_EQ(read_text(play_dir() / "zavid.hsc"), one_entry_table("Bo", score));
}

// ---- A mouse alone ---------------------------------------------------------

// A click goes on wherever the game waits for a key: the title, the
// challenge's prompt, the results, the time trial's prompt and its end.
// The results and the end of a time trial say so.
TEST_F(Flow, AClickPassesTheTitleThePromptsTheResultsAndTheTimeTrialEnd) {
  ASSERT_TRUE(d().start(/*by_click=*/true));
  d().run_for(0.3);
  ASSERT_EQ(g().menu.menu_id, menus::main);

  ASSERT_TRUE(d().choose(2));
  // An empty key list and a click instead, so the prompt can be passed by the mouse alone.
  ASSERT_TRUE(d().choose(1, {}, /*click_during=*/true));
  ASSERT_TRUE(playing(g(), MODE_CHALLENGE));
  EXPECT_TRUE(shows(*d().host.wait_frame, {{12, 20, "Press any key for The Quob Challenge!", 33}}));
  PlayStyle by_click = style_of(false, 3, 1500);  // after the results have faded in
  by_click.click_for_waits = true;
  ASSERT_TRUE(d().play([](Game& gm) { return gm.session.game_mode == MODE_MENU; }, 120, by_click));
  const uint32_t results_pass = g().passes;
  EXPECT_EQ(d().host.wait_frame_pass, results_pass);
  EXPECT_TRUE(shows(*d().host.wait_frame,
                    {{80, 140, "Press a key or click", 15}, {1, 100, "Survival rate:", 15}}));
  EXPECT_EQ(g().menu.menu_id, menus::main);

  ASSERT_TRUE(d().choose(4));
  d().step_option(1, -9);      // one quob home
  ASSERT_TRUE(d().choose(4));  // in six seconds
  ASSERT_TRUE(d().choose(5, {}, /*click_during=*/true));
  ASSERT_TRUE(playing(g(), MODE_TIME_TRIAL));
  EXPECT_TRUE(
      shows(*d().host.wait_frame, {{4, 20, "Press any key to start the Time Trials!", 33}}));
  ASSERT_TRUE(d().play([](Game& gm) { return gm.session.game_mode == MODE_MENU; }, 20, by_click));
  const uint32_t trial_pass = g().passes;
  EXPECT_EQ(d().host.wait_frame_pass, trial_pass);
  EXPECT_TRUE(shows(*d().host.wait_frame,
                    {{88, 90, "Bad luck. Try again", 43}, {80, 100, "Press a key or click", 15}}));
  // Gives the click that ended the wait time to do harm. It must not also choose whatever lies
  // under the pointer in the menu that has just appeared.
  d().run_for(0.5);
  EXPECT_EQ(g().menu.menu_id, menus::main);
  EXPECT_EQ(g().session.game_mode, MODE_MENU);

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_EQ(r.frame(results_pass).num("game_mode"), number(MODE_MENU));
  EXPECT_EQ(r.frame(trial_pass).num("game_mode"), number(MODE_MENU));
  EXPECT_EQ(r.states.back().num("menu_id"), menus::main);
}

// Clicks come as fast as a player makes them: eight right clicks 150 ms
// apart step an option eight times.
TEST_F(Flow, EightClicks150msApartStepAnOptionEightTimes) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(6));
  ASSERT_EQ(g().menu.menu_id, menus::options);
  const int16_t before = get_option_value(g().menu.table, menus::options, 1);
  const int row = d().row_of(1) + 5;
  d().point(160, row, 0);
  // Rests on the line first, because a menu refuses clicks for a while after it opens. choose()
  // does this waiting itself, but these clicks are made by hand.
  d().run_for(0.5);
  for (int i = 0; i < 8; ++i) {
    // One round is 50 ms down and 100 ms up, which makes the 150 ms between clicks.
    d().point(160, row, 2);
    d().run_for(0.05);
    d().point(160, row, 0);
    d().run_for(0.1);
  }
  d().run_for(0.3);
  EXPECT_EQ(get_option_value(g().menu.table, menus::options, 1), before + 8);

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  // The option line puts its value directly after the colon with no blank, so num() would not fit
  // here.
  const std::string line = r.states.back().menu().at(1).first;
  EXPECT_NE(line.find(":" + std::to_string(before + 8)), std::string::npos) << line;
}

// Digits typed on the wave-code screen fill its lines in turn; a shipped
// wave's code typed and used briefs that wave.
TEST_F(Flow, ACodeTypedOnTheWaveCodeScreenSetsIt) {
  const std::vector<ShippedWave> waves = shipped_waves();
  ASSERT_GE(waves.size(), 2u);
  const ShippedWave& later = waves.at(waves.size() / 2);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(5));
  ASSERT_TRUE(d().choose(2));
  ASSERT_EQ(g().menu.menu_id, menus::wave_code);
  // Points at a row and runs a pass so that the menu notices, then gives one digit per pass, since
  // the frame loop reads the keyboard once a pass.
  auto type_code = [&](const std::string& digits, int row) {
    d().point(160, row, 0);
    d().pass();
    for (char c : digits) {
      d().press(std::string(1, c));
      d().pass();
    }
  };
  type_code("4817", d().row_of(1) + 5);
  for (int16_t line = 1; line <= 4; ++line)
    EXPECT_EQ(get_option_value(g().menu.table, menus::wave_code, line), "4817"[line - 1] - '0');
  EXPECT_EQ(g().menu.menu_item, 5);
  const uint32_t typed_pass = g().passes;

  std::string code;
  // Inside this loop d is a digit and hides the fixture's d().
  for (int d : later.code) code += static_cast<char>('0' + d);
  type_code(code, d().row_of(1) + 6);
  ASSERT_TRUE(d().choose(5));
  ASSERT_EQ(g().menu.menu_id, menus::briefing);
  EXPECT_EQ(g().session.current_wave, later.number);

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  const auto typed_menu = r.frame(typed_pass).menu();
  for (int line = 1; line <= 4; ++line) {
    const std::string& text = typed_menu.at(line).first;
    EXPECT_EQ(text.substr(text.find(':') + 1, 1), std::string(1, "4817"[line - 1])) << text;
  }
  EXPECT_EQ(r.states.back().num("current_wave"), later.number);
}

// Once a wave has ended and the player has gone back to the main menu,
// nothing can be resumed: the options apply.
TEST_F(Flow, ApplyAfterAnEndedWaveChangesGravity) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(5));
  ASSERT_TRUE(d().choose(1));
  ASSERT_TRUE(d().choose(6));
  ASSERT_TRUE(play_wave());
  ASSERT_TRUE(d().choose(7));  // main menu
  // The same value as in the flow where the options are refused, so resume_mode alone does not
  // decide it. What differs is that this wave has ended.
  ASSERT_EQ(g().session.resume_mode, MODE_WAVES);
  ASSERT_TRUE(d().choose(6));
  const int16_t gravity = get_option_value(g().menu.table, menus::options, 3);
  d().step_option(3, 5);
  const size_t tones_before = d().host.tones.size();
  ASSERT_TRUE(d().choose(6));
  const uint32_t applied_pass = g().passes;
  // The option is in hundredths: a setting of 10 stepped up by 5 gives 0.15.
  EXPECT_FLOAT_EQ(g().rules.gravity, static_cast<float>(gravity + 5) / 100.0f);
  // Looks only at tones made since the step, and for the pitch of the refusal beep.
  for (size_t i = tones_before; i < d().host.tones.size(); ++i)
    EXPECT_NE(d().host.tones[i].frequency, 2000) << "Apply was refused";

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_FLOAT_EQ(r.frame(applied_pass).num("gravity"), static_cast<float>(gravity + 5) / 100.0f);
}

// A wave score is not thrown away by starting practise: the name entry
// comes first, the table shows it, and "Back" returns to the main menu,
// from where practise starts.
TEST_F(Flow, AWaveScoreSurvivesStartingPractise) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(d().choose(5));
  ASSERT_TRUE(d().choose(1));
  ASSERT_TRUE(d().choose(6));
  ASSERT_TRUE(play_wave());
  const int32_t score = g().session.score;
  ASSERT_GT(score, 0);
  ASSERT_TRUE(d().choose(7));  // main menu
  ASSERT_TRUE(d().choose(1, typed("Cy")));
  EXPECT_EQ(g().menu.menu_id, menus::high_scores);
  EXPECT_EQ(g().menu.table.text(menus::high_scores, 1).substr(0, 2), "Cy");
  // The choice was practise, yet the game is still in the menu: the name entry has taken its place
  // for now.
  EXPECT_EQ(g().session.game_mode, MODE_MENU);
  ASSERT_TRUE(d().choose(10));  // Back
  EXPECT_EQ(g().menu.menu_id, menus::main);
  // The same table also comes up during a quit, where leaving it ends the program. Here no quit
  // was asked for, so the game must go on.
  EXPECT_EQ(g().session.quit_state, QuitState::running);
  // The same line a second time. The score has been entered and is no longer pending, so practise
  // now starts at once.
  ASSERT_TRUE(d().choose(1));
  EXPECT_TRUE(playing(g(), MODE_PRACTISE));

  ExeRun r = replay(g().passes);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.states.size(), g().passes);
  EXPECT_EQ(r.states.back().num("game_mode"), number(MODE_PRACTISE));
  EXPECT_EQ(read_text(exe_dir() / "zavid.hsc"), one_entry_table("Cy", score));
  EXPECT_EQ(read_text(play_dir() / "zavid.hsc"), one_entry_table("Cy", score));
}

}  // namespace
}  // namespace quobs::testing
