#include "menus/waves.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "engine/data_files.hpp"
#include "engine/line_fields.hpp"
#include "engine/numbers.hpp"
#include "state/menu_roles.hpp"
#include "state/menu_table.hpp"
#include "state/session.hpp"

namespace quobs {

namespace {

using line_fields::from;
using line_fields::starts_with_keyword;

constexpr int16_t kBriefingStartLine = menu_line(MenuRole::briefing_start).line;
constexpr int16_t kBriefingCodeLine = menu_line(MenuRole::briefing_code).line;

int16_t number_from(std::string_view line, int start) { return read_int16(from(line, start)); }

struct WaveLines {
  std::vector<std::string> lines;
  std::string shown;  // the file's path, for messages
};

WaveLines wave_lines(std::string_view text, std::string_view shown) {
  WaveLines w{pc::split_lines(text), std::string(shown)};
  if (w.lines.empty()) pc::raise_error(pc::err::input_past_end, "the file is empty", w.shown);
  return w;
}

WaveLines read_wave_lines(const pc::Dos& dos, std::string_view name) {
  return wave_lines(dos.read_text(name), dos.shown_path(name));
}

}  // namespace

WaveSpec parse_wave(std::string_view text, std::string_view shown, int16_t n) {
  const WaveLines wave_file = wave_lines(text, shown);
  const std::vector<std::string>& lines = wave_file.lines;
  const std::string& file = wave_file.shown;
  WaveSpec w;
  w.number = n;
  auto briefing_line = [&w](int16_t k, std::string line_text, std::string origin = {}) {
    w.briefing.push_back({k, std::move(line_text), std::move(origin)});
  };
  int16_t current = 0;
  size_t i = 0;
  while (i < lines.size()) {
    // Errors name the line being read (for briefing lines, their TEXT: line).
    line_fields::at_line(file, i + 1, [&] {
      const std::string& line = lines[i++];
      if (starts_with_keyword(line, "WAVE:")) {
        current = number_from(line, 6);
        if (current == n) {
          // The wave starts from the defaults, whatever came before.
          w.found = true;
          w.home_target = w.time_limit = w.quob_limit = std::nullopt;
          w.gravity = w.jump_interval = std::nullopt;
        }
      }
      const bool requested = current == n;
      if (starts_with_keyword(line, "HOME:") && requested) w.home_target = number_from(line, 6);
      if (starts_with_keyword(line, "GRAVITY:") && requested) {
        const int16_t hundredths = number_from(line, 9);
        // Without a pull downwards a launched quob never comes down, and
        // the wave could never end.
        if (hundredths < 1)
          pc::raise_error(pc::err::illegal_function_call,
                          "GRAVITY: " + std::to_string(hundredths) +
                              " never brings a quob down (the least is 1)");
        w.gravity = Rules::gravity_of(hundredths);
      }
      if (starts_with_keyword(line, "JUMPRATE:") && requested) {
        int16_t rate = number_from(line, 10);
        // A wave of rate 0 has no random launches at all. The options'
        // Apply reads a rate of 0 as 7.5 seconds instead; the shipped
        // menu's rate starts at 1.
        w.jump_interval = rate == 0 ? 0.0f : Rules::interval_of(rate);
      }
      if (starts_with_keyword(line, "TIME LIMIT:") && requested)
        w.time_limit = number_from(line, 12);
      if (starts_with_keyword(line, "CODE:") && requested) {
        std::string code = "CODE=" + std::string(from(line, 6));
        line_fields::check_length(code, kMenuLineChars);
        briefing_line(kBriefingCodeLine, std::move(code), file + " line " + std::to_string(i));
      }
      if (starts_with_keyword(line, "QUOBLIMIT:") && requested)
        w.quob_limit = number_from(line, 11);
      if (starts_with_keyword(line, "BACK:") && requested)
        w.backdrops.push_back(number_from(line, 6));
      if (starts_with_keyword(line, "TEXT:")) {
        int16_t count = number_from(line, 6);
        if (requested) {
          w.opens_briefing = true;
          for (int16_t k = 1; k <= 4; ++k) briefing_line(k, "");
          briefing_line(0, "Next wave...");
          briefing_line(kBriefingStartLine, "[WAVE" + number_text(n) + "]");
        }
        // The briefing lines are taken as they stand, never as keywords.
        for (int16_t k = 1; k <= count; ++k) {
          if (i >= lines.size())
            pc::raise_error(pc::err::input_past_end,
                            "TEXT: counts more lines than the file has left");
          const std::string& line_text = lines[i++];
          // The briefing menu ends at line 10; further lines are dropped.
          if (requested && k <= kMenuLines) {
            std::string where = file + " line " + std::to_string(i);
            line_fields::at_place(where,
                                  [&] { line_fields::check_length(line_text, kMenuLineChars); });
            briefing_line(k, line_text, std::move(where));
          }
        }
      }
    });
  }
  return w;
}

WaveSpec read_wave(const pc::Dos& dos, int16_t n) {
  return parse_wave(dos.read_text(data_files::waves), dos.shown_path(data_files::waves), n);
}

int16_t find_wave_by_code(const pc::Dos& dos, int16_t d1, int16_t d2, int16_t d3, int16_t d4) {
  const int16_t digits[4] = {d1, d2, d3, d4};
  int16_t result = 0;
  int16_t current = 0;
  const WaveLines file = read_wave_lines(dos, data_files::waves_for_codes);
  for (size_t n = 0; n < file.lines.size(); ++n) {
    const std::string& line = file.lines[n];
    if (starts_with_keyword(line, "WAVE:"))
      line_fields::at_line(file.shown, n + 1, [&] { current = number_from(line, 6); });
    if (!starts_with_keyword(line, "CODE:")) continue;
    bool match = true;
    // Characters 6..9, each read by itself: a digit is its value, anything
    // else (a blank, a letter, the end of the line) reads as 0.
    for (size_t c = 0; c < 4; ++c) {
      size_t at = 5 + c;
      char ch = at < line.size() ? line[at] : ' ';
      int16_t value = (ch >= '0' && ch <= '9') ? static_cast<int16_t>(ch - '0') : 0;
      if (value != digits[c]) match = false;
    }
    if (match) result = current;
  }
  return result;
}

}  // namespace quobs
