// art-check DATA_DIR [--shots DIR]
//
// Runs the game's own drawing code on a headless PC with the data of
// DATA_DIR and checks two things a player needs from the pictures:
//
// - Text can be read. Every menu is drawn over every backdrop it can be
//   seen on, the heads-up display over every backdrop, and the texts the
//   game writes straight on the screen (high-score entry, the prompt
//   before a time trial or a challenge in each colour it cycles through,
//   the end of a time trial, the results) likewise. For each line, and
//   for each colour of a line drawn in pieces, the WCAG contrast between
//   the median luminance of its glyph pixels and the median luminance of
//   the backdrop pixels under those glyphs must be at least 4.5 : 1.
// - Swimmers and the rescue boat float on water: in every backdrop every
//   pixel of the rows they sit in is water.
//
// Prints both tables; exits 1 when a line or a row falls short, 2 on a
// usage or data error. With --shots every menu over every backdrop, the
// HUD and the texts are also written as PNG pictures into DIR.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/blitter.hpp"
#include "engine/data_files.hpp"
#include "engine/numbers.hpp"
#include "engine/pictures.hpp"
#include "hosts/headless/headless_host.hpp"
#include "menus/high_scores.hpp"
#include "menus/menus.hpp"
#include "menus/text.hpp"
#include "menus/waves.hpp"
#include "pc/dos.hpp"
#include "pc/keyboard.hpp"
#include "pc/vga.hpp"
#include "png/png.hpp"
#include "recording/median.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"
#include "tools/artwork/ramps.hpp"

namespace fs = std::filesystem;
using namespace quobs;

namespace {

constexpr double kTarget = 4.5;
constexpr int kBackdrops = 3;
const char* const kBackdropNames[kBackdrops + 1] = {"", "harbour", "sunset", "night"};

// Rows that must be water in every backdrop, across the whole width: from
// the rest line of the swimmers and the rescue boat (170; the boat bobs
// 166..174 and is 10 rows high) to the last row of a swimmer's water band
// (190).
constexpr int kWaterFirstRow = 170;
constexpr int kWaterLastRow = 190;

// ---------------------------------------------------------------- colour

// WCAG relative luminance of a 6-bit palette entry shown as 8 bits.
double luminance(const std::array<uint8_t, 768>& dac, int index) {
  auto channel = [](uint8_t c6) {
    double s = pc::widen_dac(c6) / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const uint8_t* c = &dac[size_t(index) * 3];
  return 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
}

double contrast(double a, double b) {
  if (a < b) std::swap(a, b);
  return (a + 0.05) / (b + 0.05);
}

// ---------------------------------------------------------------- the game

// The headless PC, keeping a copy of the screen at every retrace while
// asked to: the game's own wait loops draw straight on the screen.
struct RecordingHost : hosts::HeadlessHost {
  std::vector<Frame>* frames = nullptr;
  void retrace_reached(pc::Pc& pc) override {
    if (frames) frames->push_back(pc.vram);
  }
};

// The game started on the data folder, past its title.
struct Bench {
  RecordingHost host;
  fs::path save;
  pc::Pc machine;
  Game g;

  Bench(const fs::path& data, const fs::path& save_dir)
      : save(save_dir), machine(host, pc::Dos(data.string(), save_dir.string())), g(machine) {
    host.add_key(0.1, pc::keys::space);
    startup(g);
  }
  // Queues keys from now on, 50 ms apart.
  void type(const std::string& keys) {
    double t = machine.clock() + 0.05;
    for (char c : keys) {
      host.add_key(t, pc::Key{static_cast<uint8_t>(c), 0});
      t += 0.05;
    }
  }
};

// A table of nine players, so that the high-score menu has lines to show.
void write_high_scores(const fs::path& folder) {
  HighScoreTable table;
  const char* names[] = {"Alice", "Bertie", "Cora", "Dmitri", "Esme",
                         "Felix", "Gwen",   "Hugo", "Ivy"};
  for (int i = 0; i < 9; ++i) {
    table[size_t(i)].name.fill(' ');
    std::string n = names[i];
    std::copy(n.begin(), n.end(), table[size_t(i)].name.begin());
    table[size_t(i)].score = 90000 - 9000 * i;
  }
  std::vector<uint8_t> bytes = encode_high_scores(table, {});
  FILE* f = std::fopen((folder / std::string(data_files::high_scores)).c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "art-check: cannot write %s\n",
                 (folder / std::string(data_files::high_scores)).c_str());
    std::exit(2);
  }
}

// ---------------------------------------------------------------- measuring

struct Row {
  std::string scene, where, text;
  int colour = 0;
  double glyphs = 0, back = 0, ratio = 0, worst_row = 0;
  bool pass() const { return ratio >= kTarget; }
};

// A band of text: eight pixel rows from y, named for the table.
struct Band {
  int y;
  std::string text;
};

// Which pixels `draw` writes, and in which colour: the drawing is made
// twice, over two different solid frames, and a pixel belongs to the text
// when it differs from the fill in either.
struct Layer {
  std::array<bool, pc::kFrameBytes> mask{};
  Frame colour{};
};
Layer layer_of(const std::function<void(Frame&)>& draw) {
  Frame a, b;
  a.fill(1);
  b.fill(2);
  draw(a);
  draw(b);
  Layer l;
  for (size_t i = 0; i < size_t(pc::kFrameBytes); ++i) {
    l.mask[i] = a[i] != 1 || b[i] != 2;
    l.colour[i] = a[i] != 1 ? a[i] : b[i];
  }
  return l;
}

class Report {
 public:
  explicit Report(Bench& b) : b_(b) {}

  // Measures every band of `layer` over `backdrop`: the text pixels of a
  // band are grouped by the base colour of their ramp (pixel row r of a
  // glyph is drawn in base + r).
  void measure(const std::string& scene, const std::string& where, const Layer& layer,
               const Frame& backdrop, const std::vector<Band>& bands) {
    const auto& dac = b_.machine.dac;
    for (const Band& band : bands) {
      std::map<int, std::vector<int>> by_base;  // base colour -> pixel offsets
      for (int y = std::max(band.y, 0); y < std::min(band.y + 8, pc::kScreenHeight); ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x) {
          int i = y * pc::kScreenWidth + x;
          if (!layer.mask[size_t(i)]) continue;
          int base = (layer.colour[size_t(i)] - (y - band.y) + 256) % 256;
          by_base[base].push_back(i);
        }
      for (auto& [base, pixels] : by_base) {
        std::vector<double> glyph_l, back_l;
        for (int i : pixels) {
          glyph_l.push_back(luminance(dac, layer.colour[size_t(i)]));
          back_l.push_back(luminance(dac, backdrop[size_t(i)]));
        }
        Row r{scene, where, band.text, base};
        r.glyphs = recording::median(glyph_l);
        r.back = recording::median(back_l);
        r.ratio = contrast(r.glyphs, r.back);
        r.worst_row = 1e9;
        for (int row = 0; row < 8; ++row) {
          bool used = std::any_of(pixels.begin(), pixels.end(),
                                  [&](int i) { return i / pc::kScreenWidth - band.y == row; });
          if (used)
            r.worst_row =
                std::min(r.worst_row, contrast(luminance(dac, (base + row) % 256), r.back));
        }
        rows_.push_back(r);
      }
    }
  }

  int print() const {
    int failed = 0;
    std::printf(
        "Contrast of every line: median glyph luminance against the median of the backdrop\n"
        "behind the glyphs (ratio, at least %.1f), and the darkest glyph row alone (row).\n\n",
        kTarget);
    std::printf("%-8s %-28s %-40s %4s %6s %6s %6s %6s\n", "backdrop", "where", "text", "base",
                "glyph", "behind", "ratio", "row");
    for (const Row& r : rows_) {
      std::printf("%-8s %-28.28s %-40.40s %4d %6.3f %6.3f %6.2f %6.2f%s\n", r.scene.c_str(),
                  r.where.c_str(), r.text.c_str(), r.colour, r.glyphs, r.back, r.ratio, r.worst_row,
                  r.pass() ? "" : "  BELOW TARGET");
      if (!r.pass()) ++failed;
    }
    std::vector<const Row*> sorted;
    for (const Row& r : rows_) sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Row* a, const Row* b) { return a->ratio < b->ratio; });
    std::printf("\n%zu lines measured, %d below %.1f : 1. The lowest:\n", rows_.size(), failed,
                kTarget);
    for (size_t i = 0; i < std::min<size_t>(10, sorted.size()); ++i)
      std::printf("  %5.2f  %s, %s: %s\n", sorted[i]->ratio, sorted[i]->scene.c_str(),
                  sorted[i]->where.c_str(), sorted[i]->text.c_str());
    return failed;
  }

 private:
  Bench& b_;
  std::vector<Row> rows_;
};

// ---------------------------------------------------------------- pictures

fs::path shots;

void shot(Bench& b, const std::string& name, const Frame& f) {
  if (shots.empty()) return;
  std::array<uint8_t, 768> rgb{};
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = pc::widen_dac(b.machine.dac[i]);
  std::string error;
  if (!png::write_indexed_png((shots / (name + ".png")).string(), pc::kScreenWidth,
                              pc::kScreenHeight, f.data(), rgb, &error)) {
    std::fprintf(stderr, "art-check: %s\n", error.c_str());
    std::exit(2);
  }
}

// ---------------------------------------------------------------- menus

// Draws menu `menu` with run_menu over `target`; no line is highlighted
// unless `highlight` names one.
void draw_menu(Game& g, int16_t menu, Frame& target, int16_t highlight = 99) {
  copy_frame(target, *g.back_buffer);
  g.menu.menu_id = menu;
  g.menu.menu_item = highlight;
  g.menu.engine.menu_recount = 0;
  run_menu(g.menu, MenuPointer{.y = -100}, "", menu_screen(g));
  copy_frame(*g.back_buffer, target);
}

// One band a shown line of `menu`, named by its label (the text before ">"
// or the option marker) or, for a line that has none, by its text.
std::vector<Band> menu_bands(Game& g, int16_t menu) {
  std::vector<Band> bands;
  const int last = g.menu.engine.last_line;
  for (int k = 0; k <= kMenuLines; ++k) {
    const std::string& text = g.menu.table.text(menu, k);
    if (text.empty()) continue;
    std::string label = g.menu.table.line(menu, k).label;
    if (label.find_first_not_of(std::string(" \0", 2)) == std::string::npos) label = text;
    bands.push_back({10 * k - 5 * last + 95, label});
  }
  return bands;
}

void check_menu(Bench& b, Report& report, int backdrop, int16_t menu, const std::string& where) {
  Game& g = b.g;
  Layer layer = layer_of([&](Frame& f) { draw_menu(g, menu, f); });
  report.measure(kBackdropNames[backdrop], where, layer, *g.background_buffer, menu_bands(g, menu));
  Frame picture = *g.background_buffer;
  draw_menu(g, menu, picture, 1);
  shot(b, std::string(kBackdropNames[backdrop]) + "-" + where, picture);
}

// ---------------------------------------------------------------- HUD

struct HudCase {
  const char* name;
  Mode mode;
  int16_t quob_limit, home_target, time_limit;
  float elapsed;
};

void check_hud(Bench& b, Report& report, int backdrop) {
  Game& g = b.g;
  const HudCase cases[] = {
      {"hud-practise", MODE_PRACTISE, 0, 0, 0, 0},
      {"hud-challenge", MODE_CHALLENGE, 50, 0, 0, 0},
      {"hud-time-trial", MODE_TIME_TRIAL, 0, 20, 120, 10},
      {"hud-time-trial-last-10s", MODE_TIME_TRIAL, 0, 20, 120, 115},
      {"hud-wave-home", MODE_WAVES, 0, 25, 0, 0},
      {"hud-wave-timed", MODE_WAVES, 0, 20, 90, 10},
      {"hud-wave-timed-quobs", MODE_WAVES, 40, 20, 90, 85},
      {"hud-wave-quobs", MODE_WAVES, 40, 20, 0, 0},
  };
  for (const HudCase& c : cases) {
    auto draw = [&](Frame& f) {
      copy_frame(f, *g.back_buffer);
      g.session.game_mode = c.mode;
      g.session.quob_limit = c.quob_limit;
      g.session.home_target = c.home_target;
      g.session.time_limit = c.time_limit;
      g.session.elapsed_time = c.elapsed;
      g.session.saved_count = 12;
      g.session.jumped_count = 33;
      g.session.score = 123450;
      draw_hud(g);
      copy_frame(*g.back_buffer, f);
    };
    Layer layer = layer_of(draw);
    report.measure(kBackdropNames[backdrop], c.name, layer, *g.background_buffer,
                   {{1, "top line"}, {10, "second line"}, {189, "Score:"}});
    Frame picture = *g.background_buffer;
    draw(picture);
    shot(b, std::string(kBackdropNames[backdrop]) + "-" + c.name, picture);
  }
  g.session.game_mode = MODE_MENU;
  g.session.score = 0;
}

// ---------------------------------------------------------------- texts on the screen

// The high-score entry prompts, drawn by enter_high_score itself with a
// name typed in.
void check_high_score_entry(Bench& b, Report& report, int backdrop) {
  Game& g = b.g;
  auto draw = [&](Frame& f) {
    write_high_scores(b.save);
    g.pc.vram = f;
    g.session.score = 1000000;
    b.type("Zoe\r");
    enter_high_score(g.pc, g.frame_counter, g.session, g.menu.table);
    f = g.pc.vram;
  };
  Layer layer = layer_of(draw);
  report.measure(
      kBackdropNames[backdrop], "high-score-entry", layer, *g.background_buffer,
      {{1, "You have made it into the high scores!"}, {30, "Enter your name: (and the name)"}});
  Frame picture = *g.background_buffer;
  draw(picture);
  shot(b, std::string(kBackdropNames[backdrop]) + "-high-score-entry", picture);
  g.session.score = 0;
  write_high_scores(b.save);
  load_high_scores(g.pc.dos(), g.menu.table);
}

// The end of a time trial, won and lost, drawn by the finish tests.
void check_time_trial_end(Bench& b, Report& report, int backdrop) {
  Game& g = b.g;
  for (bool won : {true, false}) {
    auto draw = [&](Frame& f) {
      g.pc.vram = f;
      g.session.game_mode = MODE_TIME_TRIAL;
      g.session.finish_phase = FinishPhase::playing;
      g.session.home_target = 10;
      g.session.saved_count = won ? 10 : 3;
      g.session.time_limit = 60;
      g.session.timer_start = g.pc.clock() - (won ? 10.0f : 61.0f);
      b.type(" ");
      finish_tests(g);
      f = g.pc.vram;
    };
    Layer layer = layer_of(draw);
    const char* name = won ? "time-trial-won" : "time-trial-lost";
    report.measure(kBackdropNames[backdrop], name, layer, *g.background_buffer,
                   {{90, won ? "Well done! Time Trial completed" : "Bad luck. Try again"}});
    Frame picture = *g.background_buffer;
    draw(picture);
    shot(b, std::string(kBackdropNames[backdrop]) + "-" + name, picture);
  }
}

// The results screen of a challenge, over the backdrop at full brightness.
void check_results(Bench& b, Report& report, int backdrop) {
  Game& g = b.g;
  const Frame keep = *g.background_buffer;
  auto draw = [&](Frame& f) {
    *g.background_buffer = f;
    g.session.game_mode = MODE_CHALLENGE;
    g.session.quob_limit = 15;
    g.session.saved_count = 3;
    b.type(" ");
    results_screen(g);
    f = g.pc.vram;
  };
  Layer layer = layer_of(draw);
  *g.background_buffer = keep;
  report.measure(kBackdropNames[backdrop], "results", layer, keep,
                 {{70, "Could have saved: 15"},
                  {80, "You saved: 3"},
                  {100, "Survival rate: 20%"},
                  {110, "The quobs say: ..."},
                  {120, "(second line of the comment)"}});
  Frame picture = keep;
  draw(picture);
  *g.background_buffer = keep;
  shot(b, std::string(kBackdropNames[backdrop]) + "-results", picture);
}

// The prompt before a time trial or a challenge, in every colour it
// cycles through: a picture of the screen is kept at every retrace.
void check_intro(Bench& b, Report& report, int backdrop) {
  Game& g = b.g;
  constexpr int kPhases = 32;  // the prompt's colour runs over 33..63 and 32
  const std::pair<const char*, const char*> prompts[] = {
      {"Press any key to start the Time Trials!", "time-trial"},
      {"Press any key for The Quob Challenge!", "challenge"}};
  for (const auto& prompt : prompts) {
    const char* message = prompt.first;
    const char* name = prompt.second;
    auto record = [&](uint8_t fill) {
      std::vector<Frame> frames;
      while (poll_for_press(g.pc, Accept{.keys = true})) {  // keys left over from earlier screens
      }
      g.pc.vram.fill(fill);
      b.host.add_key(g.pc.clock() + (kPhases + 6) / 70.0, pc::keys::space);
      b.host.frames = &frames;
      intro_loop(g, message);
      b.host.frames = nullptr;
      return frames;
    };
    std::vector<Frame> over_a = record(1), over_b = record(2);
    if (over_a.size() < size_t(kPhases) || over_b.size() < size_t(kPhases)) {
      std::fprintf(stderr, "art-check: the prompt ended after %zu colours\n",
                   std::min(over_a.size(), over_b.size()));
      std::exit(2);
    }
    for (int phase = 0; phase < kPhases; ++phase) {
      Layer layer = layer_of(
          [&](Frame& f) { f = f[0] == 1 ? over_a[size_t(phase)] : over_b[size_t(phase)]; });
      report.measure(kBackdropNames[backdrop], "prompt", layer, *g.background_buffer,
                     {{20, message}});
      if (phase == 0) {
        Frame picture = *g.background_buffer;
        for (size_t i = 0; i < picture.size(); ++i)
          if (layer.mask[i]) picture[i] = layer.colour[i];
        shot(b, std::string(kBackdropNames[backdrop]) + "-prompt-" + name, picture);
      }
    }
  }
}

// ---------------------------------------------------------------- waves

// The briefing of the wave under each title the game gives it, then the
// outcome menu after each way the wave can end (made by the finish tests),
// all over the wave's own backdrop.
void check_wave(Bench& b, Report& report, int16_t wave) {
  Game& g = b.g;
  load_wave(g, wave);
  if (g.session.quob_limit == -1) return;
  int backdrop = 0;
  for (int n = 1; n <= kBackdrops; ++n) {
    Frame f{};
    load_backdrop(g.pc, f, static_cast<int16_t>(n));
    if (f == *g.background_buffer) backdrop = n;
  }
  const std::string scene = backdrop ? kBackdropNames[backdrop] : "other";
  const std::string tag = "wave" + std::to_string(wave);

  const std::string loaded_title = g.menu.table.text(menus::briefing, 0);
  const std::string titles[] = {loaded_title, "Ok. Here's what you do", "Next Wave",
                                "This old level again", "This is wave" + number_text(wave)};
  for (size_t t = 0; t < std::size(titles); ++t) {
    if (t > 0 && titles[t] == loaded_title) continue;
    g.menu.table.set_text(menus::briefing, 0, titles[t]);
    Layer layer = layer_of([&](Frame& f) { draw_menu(g, menus::briefing, f); });
    std::vector<Band> bands = menu_bands(g, menus::briefing);
    if (t > 0) bands.resize(1);  // the other lines were measured under the first title
    report.measure(scene, tag + " briefing", layer, *g.background_buffer, bands);
    if (t == 1) {
      Frame picture = *g.background_buffer;
      draw_menu(g, menus::briefing, picture, 6);
      shot(b, std::string(scene).append("-").append(tag).append("-briefing"), picture);
    }
  }

  struct Ending {
    const char* name;
    bool applies;
    int16_t saved;
    float elapsed;
    FinishPhase finish_phase;
  };
  const int16_t limit = g.session.quob_limit, target = g.session.home_target,
                time = g.session.time_limit;
  using enum FinishPhase;
  const Ending endings[] = {
      {"won", target != 0 && limit == 0 && time == 0, target, 0, playing},
      {"out of time", time != 0, static_cast<int16_t>(std::max(target - 7, 0)), time + 1.0f,
       playing},
      {"in time", time != 0, target, time - 21.0f, playing},
      {"quobs gone, lost", limit > 0 && target > 0, static_cast<int16_t>(target - 1), 0,
       no_quob_left},
      {"quobs gone, won", limit > 0 && time == 0, target, 0, no_quob_left},
  };
  for (const Ending& e : endings) {
    if (!e.applies) continue;
    g.session.game_mode = MODE_WAVES;
    g.session.resume_mode = MODE_NONE;
    g.session.quob_limit = limit;
    g.session.home_target = target;
    g.session.time_limit = time;
    g.session.jumped_count = limit;
    g.session.saved_count = e.saved;
    g.session.finish_phase = e.finish_phase;
    g.session.timer_start = g.pc.clock() - e.elapsed;
    finish_tests(g);
    if (g.menu.menu_id != menus::outcome) continue;
    Layer layer = layer_of([&](Frame& f) { draw_menu(g, menus::outcome, f); });
    report.measure(scene, tag + " outcome: " + e.name, layer, *g.background_buffer,
                   menu_bands(g, menus::outcome));
    Frame picture = *g.background_buffer;
    draw_menu(g, menus::outcome, picture, 5);
    shot(b,
         std::string(scene)
             .append("-")
             .append(tag)
             .append("-outcome-")
             .append(std::to_string(&e - endings)),
         picture);
  }
  g.session.game_mode = MODE_MENU;
  g.session.resume_mode = MODE_NONE;
  g.session.finish_phase = FinishPhase::playing;
}

// ---------------------------------------------------------------- water

int check_water(Bench& b) {
  Game& g = b.g;
  namespace ramp = quobs::tools::ramp;
  // Water is the sea ramp and the light each scene throws on it: the
  // harbour's white crests, the setting sun's flame, the moon's silver.
  const std::pair<int, int> glints[kBackdrops + 1] = {{-1, -1},
                                                      {ramp::grey + 15, ramp::grey + 15},
                                                      {ramp::flame, ramp::flame + 3},
                                                      {ramp::steel, ramp::steel + 1}};
  int failed = 0;
  std::printf("\nWater behind the swimmers and the boat, rows %d to %d, every column:\n",
              kWaterFirstRow, kWaterLastRow);
  for (int n = 1; n <= kBackdrops; ++n) {
    Frame f{};
    load_backdrop(g.pc, f, static_cast<int16_t>(n));
    int first_dry = -1, dry = 0;
    for (int y = kWaterFirstRow; y <= kWaterLastRow; ++y)
      for (int x = 0; x < pc::kScreenWidth; ++x) {
        int c = f[size_t(y * pc::kScreenWidth + x)];
        bool water = (c >= ramp::sea && c < ramp::sea + 16) ||
                     (c >= glints[n].first && c <= glints[n].second);
        if (!water) {
          if (first_dry < 0) first_dry = y * pc::kScreenWidth + x;
          ++dry;
        }
      }
    if (dry)
      std::printf(
          "  %-8s %d pixels are not water, the first at (%d, %d) in colour %d  BELOW TARGET\n",
          kBackdropNames[n], dry, first_dry % pc::kScreenWidth, first_dry / pc::kScreenWidth,
          f[size_t(first_dry)]);
    else
      std::printf("  %-8s all water\n", kBackdropNames[n]);
    failed += dry != 0;
  }
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  fs::path data;
  bool usage = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--shots" && i + 1 < args.size())
      shots = args[++i];
    else if (data.empty() && args[i].rfind("--", 0) != 0)
      data = args[i];
    else
      usage = true;
  }
  if (data.empty() || usage) {
    std::fprintf(stderr, "usage: art-check DATA_DIR [--shots DIR]\n");
    return 2;
  }
  if (!shots.empty()) fs::create_directories(shots);
  fs::path save = fs::temp_directory_path() / ("art-check-" + std::to_string(::getpid()));
  fs::create_directories(save);
  write_high_scores(save);

  int failed = 0;
  try {
    Bench b(data, save);
    Report report(b);
    Game& g = b.g;
    // The menus of the attract scene, over each backdrop a wave can leave
    // behind; the resume line both dimmed and enabled.
    const std::pair<int16_t, const char*> attract[] = {{menus::main, "main"},
                                                       {menus::challenge, "challenge"},
                                                       {menus::quit, "quit"},
                                                       {menus::help, "help"},
                                                       {menus::options, "options"},
                                                       {menus::time_trial, "time-trials"},
                                                       {menus::waves, "waves"},
                                                       {menus::wave_code, "wave-code"},
                                                       {menus::high_scores, "high-scores"}};
    for (int n = 1; n <= kBackdrops; ++n) {
      load_backdrop(g.pc, *g.background_buffer, static_cast<int16_t>(n));
      for (auto [menu, name] : attract) check_menu(b, report, n, menu, name);
      g.menu.resume_available = true;
      check_menu(b, report, n, menus::main, "main-resume-enabled");
      g.menu.resume_available = false;
      check_hud(b, report, n);
      check_high_score_entry(b, report, n);
      check_time_trial_end(b, report, n);
      check_results(b, report, n);
      check_intro(b, report, n);
    }
    for (int16_t w = 1; w <= 99; ++w) {
      check_wave(b, report, w);
      if (g.session.quob_limit == -1) break;
    }
    failed += report.print();
    failed += check_water(b);
  } catch (const pc::StopRun&) {
    std::fprintf(stderr, "art-check: the game stopped while being measured\n");
    failed = -1;
  } catch (const pc::DosError& e) {
    // A missing or broken data file: the game would show its error screen.
    std::fprintf(stderr, "art-check: error %d in the data of %s: %s\n", e.number, data.c_str(),
                 e.message().c_str());
    failed = -1;
  }
  fs::remove_all(save);
  if (failed < 0) return 2;
  std::printf("\n%s\n", failed ? "FAILED" : "every line readable, the water in place");
  return failed ? 1 : 0;
}
