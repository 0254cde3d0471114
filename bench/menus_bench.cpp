// Costs of the menus and text per frame: one line of text, a whole menu with
// its decorations, and reading a menu file.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "hosts/headless/headless_host.hpp"
#include "menus/menus.hpp"
#include "menus/text.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"

namespace {

using namespace quobs;

// Builds the menu file that both menu benchmarks use: eleven menus of ten items, the kind picked
// by k % 3. Items 1, 4, 7 and 10 link to menu 2, items 2, 5 and 8 are plain lines, and items 3, 6
// and 9 are settings.
std::string sample_menu_file() {
  std::string f = "COLOR 15:30\r\nSTARTMENU 1\r\n";
  for (int m = 1; m <= 11; ++m) {
    f += "MENU " + std::to_string(m) + "\r\nTITLE=Menu number " + std::to_string(m) + "\r\n";
    for (int k = 1; k <= 10; ++k) {
      f += "ITEM" + std::to_string(k) + "=" +
           (k % 3 == 0   ? "Setting/\\0-100:50"
            : k % 3 == 1 ? "Go on>MENU2"
                         : "Plain line") +
           "\r\n";
    }
  }
  return f;
}

// Members are built in the order declared, and each needs the one before it: machine takes host, g
// takes machine.
struct Bench {
  hosts::HeadlessHost host;
  pc::Pc machine{host, pc::Dos()};
  Game g{machine};
  Bench() {
    g.back_buffer = std::make_unique<Frame>();
    g.background_buffer = std::make_unique<Frame>();
    auto& img = g.images.quob_images.at(8);
    img.fill(7);
    img[0] = 128, img[1] = 0, img[2] = 16, img[3] = 0;
    parse_menus(g.menu, sample_menu_file());
  }
};

void BM_Frontend_DrawTextLine(benchmark::State& state) {
  Frame f{};
  for (auto _ : state) {
    draw_text(f, 40, 100, "You have made it into the high scores!", 240);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Frontend_DrawTextLine);

void BM_Frontend_RunMenuFrame(benchmark::State& state) {
  Bench b;
  // The pointer moves 3 rows a frame and wraps at 200: 0, 3, ... 198, then 201 % 200 = 1. As 3 and
  // 200 share no factor, 200 frames visit each row once.
  int16_t y = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(run_menu(b.g.menu, MenuPointer{.y = y}, "", menu_screen(b.g)));
    y = static_cast<int16_t>((y + 3) % 200);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Frontend_RunMenuFrame);

void BM_Frontend_ParseMenus(benchmark::State& state) {
  Bench b;
  // The text is built once, outside the timed loop. Bench has parsed the same text already, so
  // each timed parse goes into a menu that is filled.
  const std::string text = sample_menu_file();
  for (auto _ : state) {
    parse_menus(b.g.menu, text);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Frontend_ParseMenus);

}  // namespace
