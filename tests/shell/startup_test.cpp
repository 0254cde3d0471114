// Whole runs of the program on small data files: start-up, its refusals
// and failures, and shutdown.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/archive_layout.hpp"
#include "shell/shell.hpp"
#include "shell_fixture.hpp"

namespace quobs {
namespace {

using testing::ShellTest;

// A 320 x 200 PCX picture of one colour: the header, then runs.
std::vector<uint8_t> solid_pcx(uint8_t colour) {
  std::vector<uint8_t> out(128, 0);
  int left = pc::kFrameBytes;
  while (left > 0) {
    const int run = std::min(left, 63);
    out.push_back(static_cast<uint8_t>(192 + run));
    out.push_back(colour);
    left -= run;
  }
  return out;
}

struct Entry {
  std::string name;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> archive(const std::vector<Entry>& entries) {
  std::vector<archive_layout::Entry> parts;
  for (const Entry& e : entries) parts.push_back({e.name, e.data});
  return archive_layout::pack(parts);
}

std::string shipped_menu() {
  std::ifstream in(std::string(QUOBS_SOURCE_DIR) + "/data/menu.qob", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<std::string> kErrorLines = {
    "An error has occured in ZAVID.EXE!",
    "Please would you be so kind as to email us and tell",
    "of the nasty error. Please tell us the error code and how",
    "you got the error. Thanks.",
    "Oh and, sorry about the error.",
};

class StartupTest : public ShellTest {
 protected:
  // What the runner does after each pass of the frame loop.
  PassHook after_pass;
  void write_game_files(bool with_title = true) { write_game_files(headless_.scratch, with_title); }
  static void write_game_files(testing::ScratchDir& to, bool with_title = true) {
    to.write("menu.qob", shipped_menu());
    std::vector<Entry> entries = {{"mapzirt.pcx", solid_pcx(0)}, {"quobback.pcx", solid_pcx(3)}};
    if (with_title) entries.push_back({"ZAVID.PCX", solid_pcx(77)});
    to.write("graphics.gfx", archive(entries));
    to.write("zavid.RGB", std::vector<uint8_t>(768, 21));
  }

  // Scripted quit: ESC at `esc_time`, then a press on "yes" once the quit
  // menu has been shown.
  void quit_through_the_menus(double esc_time) {
    host.add_key(esc_time, pc::Key{27, 1});
    after_pass = [this, shown = 0](Game& game) mutable {
      if (game.menu.menu_id != menus::quit || ++shown < 2) return;
      const int row = 10 * 1 - 5 * game.menu.engine.last_line + 95;
      machine().mouse_move_to_pixel(160, row + 4);
      machine().set_mouse_buttons(1);
    };
  }

  std::vector<std::string> expected_error_screen(int16_t number) {
    std::vector<std::string> lines = kErrorLines;
    lines.push_back("Error code:" + number_text(number));
    return lines;
  }
  uint8_t attr_at_row(int row) { return machine().text[row * 80].attr; }
};

TEST_F(StartupTest, MissingMenuFileFailsBeforeTheGraphicsMode) {
  press_key(' ');
  EXPECT_EQ(run_program(g(), after_pass), 1);
  EXPECT_EQ(machine().video_mode(), pc::VideoMode::text80);
  EXPECT_EQ(machine().dac_generation(), 0u);  // never switched to graphics
  EXPECT_EQ(machine().text_lines(), expected_error_screen(53));
  EXPECT_EQ(attr_at_row(0), 15);
  for (int row = 2; row <= 5; ++row) EXPECT_EQ(attr_at_row(row), 7);
  EXPECT_EQ(attr_at_row(6), 2);
  EXPECT_FALSE(machine().key_waiting());
}

// The error screen, like the title, goes on after a click.
TEST_F(StartupTest, TheErrorScreenEndsOnAClick) {
  host.add_mouse(0.5, 10, 10, 1);
  host.add_mouse(0.7, 10, 10, 0);
  EXPECT_EQ(run_program(g(), after_pass), 1);
  EXPECT_EQ(machine().text_lines(), expected_error_screen(53));
  EXPECT_GE(host.now(), 0.7);
  EXPECT_LT(host.now(), 0.8);
}

TEST_F(StartupTest, WithoutAMouseDriverNothingIsDrawnAndNoFileIsTouched) {
  write_game_files();
  machine().mouse_installed = false;
  press_key(' ');
  EXPECT_EQ(run_program(g(), after_pass), 3);
  EXPECT_EQ(machine().video_mode(), pc::VideoMode::text80);
  EXPECT_EQ(machine().dac_generation(), 0u);
  EXPECT_EQ(machine().text_lines(), std::vector<std::string>{"Mouse Driver needed for quobs!"});
  EXPECT_FALSE(file_exists("zavid.hsc"));
  EXPECT_FALSE(machine().key_waiting());
}

TEST_F(StartupTest, FailureInGraphicsModeShowsTheErrorScreenAndSkipsShutdown) {
  write_game_files(/*with_title=*/false);
  press_key(' ');
  EXPECT_EQ(run_program(g(), after_pass), 1);
  EXPECT_EQ(machine().video_mode(), pc::VideoMode::text80);
  EXPECT_EQ(machine().text_lines(), expected_error_screen(53));
  EXPECT_EQ(attr_at_row(0), 15);
  EXPECT_EQ(attr_at_row(6), 2);
  // The high-score file made by the start-up is not tidied away.
  EXPECT_TRUE(file_exists("zavid.hsc"));
}

// Closing the window is a key press in the two waits that end the
// program; only closing it while the game runs tidies up as a quit would.
TEST_F(StartupTest, ClosingTheWindowInTheFinalWaitsLeavesTheFilesAsAKeyWould) {
  write_game_files(/*with_title=*/false);  // the error screen after the scores are read
  host.stop_at(5.0);                       // the window closes while it waits
  EXPECT_EQ(run_program_in_window(g()), 1);
  EXPECT_EQ(machine().text_lines(), expected_error_screen(53));
  EXPECT_TRUE(file_exists("zavid.hsc")) << "a shutdown step ran";
}

TEST_F(StartupTest, ClosingTheWindowDuringPlayTidiesTheScoreFile) {
  write_game_files();
  press_key(' ');
  host.stop_at(5.0);
  EXPECT_EQ(run_program_in_window(g()), 0);
  EXPECT_EQ(machine().video_mode(), pc::VideoMode::vga13);
  EXPECT_FALSE(file_exists("zavid.hsc"));
}

// The title stays until a key, or a click: a button pressed while it shows
// and let go. A button already held when it came up does not count until
// it has been let go and pressed again.
TEST_F(StartupTest, TitleStaysUntilAKeyOrAClick) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, uint16_t>> buttons;  // time, buttons
    double want_from, want_before;
  } cases[] = {
      {"a click", {{0.3, 1}, {0.5, 0}}, 0.5, 0.6},
      {"a right click", {{0.3, 2}, {0.5, 0}}, 0.5, 0.6},
      {"held from the start, let go", {{0.0, 1}, {0.5, 0}}, 2.0, 2.1},
      {"held from the start, then a click", {{0.0, 1}, {0.5, 0}, {0.8, 1}, {1.0, 0}}, 1.0, 1.1},
      {"pressed and held", {{0.3, 1}}, 2.0, 2.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::HeadlessGame run("quobs-title");
    write_game_files(run.scratch);
    for (auto [t, b] : c.buttons) run.host.add_mouse(t, 50, 50, b);
    run.host.add_key(2.0, pc::Key{13, 28});
    double first_pass = -1;
    const PassHook once = [&](Game& game) {
      if (first_pass < 0) first_pass = run.host.now();
      game.session.quit_state = QuitState::leave_loop;
    };
    EXPECT_EQ(run_program(run.game, once), 0);
    EXPECT_GE(first_pass, c.want_from);
    EXPECT_LT(first_pass, c.want_before);
    EXPECT_EQ(run.game.passes, 1u);
  }
}

TEST_F(StartupTest, StartAndQuitLeavesNoHighScoreFile) {
  write_game_files();
  host.add_key(0.5, pc::Key{13, 28});
  quit_through_the_menus(2.0);
  EXPECT_EQ(run_program(g(), after_pass), 0);
  EXPECT_EQ(g().session.quit_state, QuitState::leave_loop);
  EXPECT_GE(host.now(), 2.0);
  EXPECT_FALSE(file_exists("zavid.hsc"));
  // Shutdown: the frames are gone, the screen is clear and the default
  // palette is back.
  EXPECT_EQ(g().back_buffer, nullptr);
  EXPECT_EQ(g().background_buffer, nullptr);
  EXPECT_EQ(machine().vram, Frame{});
  EXPECT_EQ(machine().dac, pc::default_vga_palette());
}

TEST_F(StartupTest, StartAndQuitKeepsAFilledHighScoreFile) {
  write_game_files();
  std::vector<uint8_t> scores(144, 0);
  for (int i = 0; i < 12; ++i) scores[i] = 'A';
  scores[12] = 100;
  write_file("zavid.hsc", scores);
  host.add_key(0.5, pc::Key{13, 28});
  quit_through_the_menus(1.5);
  EXPECT_EQ(run_program(g(), after_pass), 0);
  ASSERT_TRUE(file_exists("zavid.hsc"));
  EXPECT_EQ(machine().dos().read_file("zavid.hsc"), scores);
  EXPECT_EQ(g().menu.table.text(menus::high_scores, 1), "AAAAAAAAAAAA 100");
}

TEST_F(StartupTest, StartupLeavesTheSceneReadyForTheLoop) {
  write_game_files();
  press_key(13, 28);
  startup(g());
  EXPECT_EQ(machine().video_mode(), pc::VideoMode::vga13);
  EXPECT_EQ(machine().vram, Frame{});
  EXPECT_EQ((*g().background_buffer)[12345], 3);  // the first backdrop
  EXPECT_EQ(machine().dac[0], 21);                // the game's palette
  EXPECT_EQ(g().menu.menu_armed, 2);              // the mouse's button count
  EXPECT_EQ(g().catcher.catcher_y, 151);
  EXPECT_EQ(g().catcher.ground_line, 151);
  EXPECT_EQ(g().catcher.catcher_x, 0);
  EXPECT_EQ(g().session.wave_outcome, WaveOutcome::none);
  const Drifter& boat = g().playfield.drifters.at(14);
  EXPECT_EQ(boat.x, -32);
  EXPECT_EQ(boat.y, 170);
  EXPECT_EQ(boat.kind, DrifterKind::rescue_boat);
  EXPECT_TRUE(file_exists("zavid.hsc"));
}

}  // namespace
}  // namespace quobs
