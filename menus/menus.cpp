#include "menus/menus.hpp"

#include <exception>
#include <string>
#include <vector>

#include "engine/blitter.hpp"
#include "engine/line_fields.hpp"
#include "engine/numbers.hpp"
#include "menus/text.hpp"
#include "pc/keyboard.hpp"

namespace quobs {

namespace {

using line_fields::find_pos;
using line_fields::from;
using line_fields::mid;
using line_fields::starts_with_keyword;

constexpr int16_t kDecorationImage = 8;
constexpr float kRearmDelay = 0.2f;
const std::string kRightArrow = pc::key_text(pc::keys::right);
const std::string kLeftArrow = pc::key_text(pc::keys::left);

int number_width(int32_t v) { return static_cast<int>(number_text(v).size()); }

// An option line "label/\min-max:value" gets blanks appended so that the
// widest value fits when it is written over the digits in place. It reads
// the fields itself, not through read_line_parts: it runs before the text
// is stored, on any text holding "/\" (after a link too, where the parts
// see no option), and refuses a line by where its ":" and "-" stand, which
// the parts do not keep.
void widen_option(std::string& text) {
  int p = find_pos(text, ":");
  int d = find_pos(text, "-");
  if (p == 0) pc::raise_error(pc::err::illegal_function_call, "option line without ':'");
  // Without a "-" there is no range to step in; refused here rather than
  // at the first step.
  if (d == 0) pc::raise_error(pc::err::illegal_function_call, "option line without '-'");
  if (p < d)
    pc::raise_error(pc::err::illegal_function_call, "option line whose ':' comes before its '-'");
  int16_t max = read_int16(mid(text, d + 1, p - d - 1));
  int16_t cur = read_int16(from(text, p + 1));
  int blanks = number_width(max) - number_width(cur);
  if (blanks < 0)
    pc::raise_error(pc::err::illegal_function_call, "option value wider than its maximum");
  text.append(static_cast<size_t>(blanks), ' ');
}

struct MenuReader {
  MenuState& m;
  std::string where;  // the file and line being read
  MenuColours colours{15, 32};
  int16_t menu = 0;  // none until a MENU line

  void store(int16_t line, std::string text) {
    // Lines outside the table (or before the first MENU line) are dropped.
    if (!MenuTable::valid(menu, line)) return;
    line_fields::check_length(text, kMenuLineChars);
    m.table.set_text(menu, line, std::move(text));
    m.table.colour(menu, line) = colours;
    m.table.set_origin(menu, line, where);
  }

  void apply(std::string_view line) {
    if (starts_with_keyword(line, "STARTMENU")) {
      m.menu_id = read_int16(from(line, 10));
      m.menu_id_origin = where;
    }
    if (starts_with_keyword(line, "COLOR ")) {
      int p = find_pos(line, ":");
      if (p == 0) pc::raise_error(pc::err::illegal_function_call, "COLOR line without ':'");
      colours.text = read_int16(mid(line, 7, p - 7));
      colours.second = read_int16(from(line, p + 1));
    }
    if (starts_with_keyword(line, "STARTITEM")) m.menu_item = read_int16(from(line, 10));
    if (starts_with_keyword(line, "MENU")) menu = read_int16(from(line, 5));
    if (starts_with_keyword(line, "TITLE=")) store(0, std::string(from(line, 7)));
    if (starts_with_keyword(line, "ITEM")) {
      int e = find_pos(line, "=");
      if (e == 0) pc::raise_error(pc::err::illegal_function_call, "ITEM line without '='");
      int16_t k = read_int16(mid(line, 5, e - 5));
      std::string text(from(line, e + 1));
      if (text.find(kOptionMarker) != std::string::npos) widen_option(text);
      store(k, std::move(text));
    }
  }
};

// Writes a stepped value; the step holds clicks off from `now`.
void set_step(MenuState& menu, float now, int16_t k, int16_t v) {
  set_option_value(menu.table, menu.menu_id, k, v);
  disarm(menu, now);
}

// A switch of menu spends the press; a pass with the left button up makes
// the next one fresh.
void note_press(MenuState& menu, int16_t mouse_buttons) {
  MenuEngineState& s = menu.engine;
  if (menu.menu_id != s.shown_menu) {
    s.shown_menu = menu.menu_id;
    s.fresh_press = 0;
    s.last_buttons = 3;
  }
  if ((mouse_buttons & 1) == 0) s.fresh_press = 1;
}

void count_lines(MenuState& menu) {
  MenuEngineState& s = menu.engine;
  if (s.menu_recount != 0 && menu.menu_id == s.counted_menu) return;
  for (int16_t k = 1; k <= kMenuLines; ++k) {
    if (menu.table.text(menu.menu_id, k).empty()) continue;
    // Only zero versus non-zero matters; held below the 16-bit limit so a
    // long run of menu changes cannot overflow it.
    if (s.menu_recount < 32767) ++s.menu_recount;
    s.last_line = k;
  }
  s.counted_menu = menu.menu_id;
}

}  // namespace

void parse_menus(MenuState& menu, std::string_view text, std::string_view file) {
  std::vector<std::string> lines = pc::split_lines(text);
  if (lines.empty()) pc::raise_error(pc::err::input_past_end, "the file is empty", file);
  menu.menu_id = 1;
  menu.menu_item = 1;
  menu.menu_id_origin.clear();
  MenuReader reader{menu, {}};
  for (size_t n = 0; n < lines.size(); ++n) {
    reader.where = std::string(file) + " line " + std::to_string(n + 1);
    line_fields::at_line(file, n + 1, [&] { reader.apply(lines[n]); });
  }
}

void load_menus(const pc::Dos& dos, MenuState& menu, std::string_view file_name) {
  const std::string text = dos.read_text(file_name);
  parse_menus(menu, text, dos.shown_path(file_name));
}

void spend_press(MenuState& menu) {
  menu.engine.fresh_press = 0;
  menu.engine.last_buttons = 3;
}

void disarm(MenuState& menu, float lock_time) {
  menu.menu_lock_time = lock_time;
  menu.menu_armed = 0;
  spend_press(menu);
}

namespace {

// The decorations stand 18 pixels out from a line's text; a click within
// them is on the line.
constexpr int16_t kLineMargin = 18;

// A line as it is drawn: its text (an option line with its value), and
// where on the screen it and an option's "<" and ">" stand.
struct ShownLine {
  std::string text;
  int16_t left = 0;                 // the first column of the text
  int16_t width = 0;                // half the text's width (w)
  int16_t less = -1, greater = -1;  // the first columns of "<" and ">"
};

ShownLine shown_line(const std::string& label, bool option, int16_t value) {
  ShownLine s;
  s.text = label;
  if (option) s.text += " <" + number_text(value) + " >";
  s.width = to_int16(4 * static_cast<int32_t>(s.text.size()));
  s.left = to_int16(160 - s.width);
  if (option) {
    s.less = to_int16(s.left + 8 * static_cast<int32_t>(label.size() + 1));
    s.greater = to_int16(s.left + 8 * static_cast<int32_t>(s.text.size() - 1));
  }
  return s;
}

// Where the pointer is on the highlighted line: on the line (within its
// margins), and on an option's "<" (its cell, 4 columns either side) or
// ">" (from 4 columns before it to the line's right margin).
struct LinePlaces {
  bool line = false, less = false, greater = false;
};

LinePlaces places_of(const ShownLine& s, int16_t x) {
  LinePlaces on;
  on.line = x >= 160 - s.width - kLineMargin && x < 160 + s.width + kLineMargin;
  if (on.line && s.less >= 0) {
    on.less = x >= s.less - 4 && x < s.less + 12;
    on.greater = x >= s.greater - 4;
  }
  return on;
}

// Follows the link of a line: the four characters after ">" are skipped
// ("MENU"), then the number. A link that names no menu of the table is
// ignored: the click neither chooses the line nor leaves the menu.
void follow_link(MenuState& menu, float now, const LineParts& p) {
  const int16_t target = read_int16(from(p.text, p.link + 5));
  if (target < 1 || target > kMenus) return;
  menu.menu_id = target;
  menu.menu_item = 1;
  menu.engine.menu_recount = 0;
  disarm(menu, now);
}

// Whether `button` (1 left, 2 right) may act this pass: a new press acts at
// once unless the shell holds clicks off ahead of the clock; a button
// held on acts again only once the menu has re-armed, every 0.2 s.
bool may_act(const MenuState& menu, float now, int16_t button) {
  if (menu.menu_armed != 0) return true;
  return (menu.engine.last_buttons & button) == 0 && now >= menu.menu_lock_time;
}

// Steps the option of the highlighted line: up with the right arrow or the
// right button, down with the left arrow or the left button (so a left
// click on an option line both reports it and steps it down). A left
// press on the line's ">" steps it up instead; a finger's tap steps it only
// on its "<" or ">", and elsewhere on the line only highlights.
void step_option_line(MenuState& menu, float now, int16_t k, const LineParts& p,
                      const MenuPointer& pointer, const LinePlaces& on, const std::string& key) {
  const bool buttons = on.line && !pointer.touch;
  const bool left = pointer.buttons == 1 && may_act(menu, now, 1);
  if (key == kRightArrow || (buttons && pointer.buttons == 2 && may_act(menu, now, 2)) ||
      (on.greater && left)) {
    const int16_t value = p.value.get();
    const int16_t max = p.max.get();
    int16_t v = to_int16(value + 1);
    if (max < v) v = max;
    set_step(menu, now, k, v);
  }
  if (key == kLeftArrow || (left && !on.greater && (buttons || on.less))) {
    // The line as a step to the right this pass left it.
    const LineParts& stepped = menu.table.line(menu.menu_id, k);
    const int16_t value = stepped.value.get();
    const int16_t min = stepped.min.get();
    int16_t v = to_int16(value - 1);
    if (min > v) v = min;
    set_step(menu, now, k, v);
  }
}

bool line_shown(const LineParts& p) { return !p.label.empty() || p.option != 0; }

// A digit typed on the highlighted option line. Digits less than a second
// apart make one number, set as soon as it is in the line's range; one
// that more digits cannot bring into the range (a zero at the front among
// them) is refused with the refusal tone.
// The wave code's lines hold one digit each: a digit sets the line and
// the highlight moves on to the next line.
void type_digit(MenuState& menu, const MenuScreen& screen, float now, int16_t k, const LineParts& p,
                int digit) {
  MenuEngineState& s = menu.engine;
  const int16_t min = p.min.get();
  const int16_t max = p.max.get();
  auto refuse = [&] {
    screen.pc.tone_unless_sounding(screen.refusal_tone, 2000, 2);
    s.typed_line = 0;
  };
  if (menu.menu_id == menus::wave_code && max <= 9) {
    s.typed_line = 0;
    if (digit < min || digit > max) return refuse();
    set_option_value(menu.table, menu.menu_id, k, to_int16(digit));
    if (k < kMenuLines && line_shown(menu.table.line(menu.menu_id, k + 1))) {
      menu.menu_item = to_int16(k + 1);
      s.highlight_typed = true;
    }
    return;
  }
  const bool goes_on =
      s.typed_menu == menu.menu_id && s.typed_line == k && now - s.typed_time < 1.0f;
  const int32_t n = goes_on ? s.typed_value * 10 + digit : digit;
  s.typed_menu = menu.menu_id;
  s.typed_line = k;
  s.typed_time = now;
  s.typed_value = n;
  if (n >= min && n <= max) {
    set_option_value(menu.table, menu.menu_id, k, to_int16(n));
  } else if (!(n > 0 && n < min && n * 10 <= max)) {
    // Short of the range with room for more digits it waits for them.
    refuse();
  }
}

// The turning quobs either side of the highlighted line.
void draw_decoration(MenuEngineState& s, const ImageTables& images, Frame& back, int16_t x,
                     int16_t y, int16_t w) {
  s.decoration_angle = static_cast<int16_t>((s.decoration_angle + 4) % 360);
  SpriteImage image(images.quob_images.at(kDecorationImage));
  SpriteTurns& turns = images.quob_turns.at(kDecorationImage);
  turns.put(image, to_int16(x - 10), to_int16(y + 5), s.decoration_angle, back);
  turns.put(image, to_int16(160 + w + 10), to_int16(y + 5),
            static_cast<int16_t>((360 - s.decoration_angle) % 360), back);
}

// One line of the menu shown: highlighted by the pointer's row, acting on
// the buttons (when the pointer is on it) and keys when highlighted, then
// drawn (an option line with its value as it now stands). A digit is taken
// by one line (`digit` is -1 once it has been), though it may move the
// highlight on.
void run_line(MenuState& menu, const MenuScreen& screen, int16_t k, const MenuPointer& pointer,
              const std::string& key, int& digit, int16_t& chosen) {
  MenuEngineState& s = menu.engine;
  // The line in the table; a step rewrites it, so what is drawn after a
  // step (the label and whether it is an option) is taken first.
  const LineParts& p = menu.table.line(menu.menu_id, k);
  std::string label = p.label;
  const bool option = p.option != 0;
  const int16_t y = to_int16(10 * k - 5 * s.last_line + 95);

  // Only the pointer's row counts for the highlight; the title is never
  // highlighted. A click must also be within the line's width.
  const bool on_row = pointer.y >= y && pointer.y < y + 10 && k != 0 && line_shown(p);
  if (on_row && !s.highlight_typed) menu.menu_item = k;

  if (k == menu.menu_item) {
    const float now = screen.pc.clock();
    LinePlaces on;
    if (on_row) {
      const int16_t value = option ? get_option_value(menu.table, menu.menu_id, k) : 0;
      on = places_of(shown_line(label, option, value), pointer.x);
    }
    // Stepping an option repeats while the button is held; a link or a
    // choice needs a fresh press.
    if (on.line && pointer.buttons == 1 && s.fresh_press != 0 && may_act(menu, now, 1)) {
      if (p.link != 0) {
        follow_link(menu, now, p);
      } else {
        chosen = k;
      }
    }
    if (option) {
      step_option_line(menu, now, k, p, pointer, on, key);
      // The title is no line to type on (and line 0 stands for none).
      if (digit >= 0 && k != 0)
        type_digit(menu, screen, now, k, menu.table.line(menu.menu_id, k), digit);
      digit = -1;
    }
  }

  const ShownLine drawn =
      shown_line(label, option, option ? get_option_value(menu.table, menu.menu_id, k) : 0);
  draw_text(screen.back, drawn.left, y, drawn.text, menu.shown_colours(menu.menu_id, k).text);
  if (k == menu.menu_item)
    draw_decoration(s, screen.images, screen.back, drawn.left, y, drawn.width);
}

}  // namespace

// Each line in turn: the pointer's row highlights it, the highlighted line
// acts on the buttons (when the pointer is on it) and keys, then the line
// is drawn (an option line with its value as it now stands) and the
// highlighted one decorated.
int16_t run_menu(MenuState& menu, const MenuPointer& pointer, const std::string& key,
                 const MenuScreen& screen) {
  // Only the menu file's STARTMENU line can name a menu outside the table.
  if (!MenuTable::valid(menu.menu_id, 0))
    pc::raise_error(pc::err::subscript_out_of_range, "menu number outside 1..11",
                    menu.menu_id_origin);
  MenuEngineState& s = menu.engine;
  count_lines(menu);
  note_press(menu, pointer.buttons);
  // After a typed digit moved the highlight, the pointer takes it back
  // only by moving or pressing.
  if (pointer.y != s.last_mouse_y || pointer.buttons != 0) s.highlight_typed = false;
  s.last_mouse_y = pointer.y;
  int digit = key.size() == 1 && key[0] >= '0' && key[0] <= '9' ? key[0] - '0' : -1;
  int16_t chosen = 0;
  for (int16_t k = 0; k <= kMenuLines; ++k) {
    // An error a line's fields raise names the line of the file it came
    // from (the menu shown is taken now: following a link changes it).
    const std::string& origin = menu.table.origin(menu.menu_id, k);
    line_fields::at_place(origin, [&] { run_line(menu, screen, k, pointer, key, digit, chosen); });
  }
  s.last_buttons = pointer.buttons;
  if (menu.menu_armed == 0 && screen.pc.clock() - menu.menu_lock_time > kRearmDelay)
    menu.menu_armed = 1;
  return chosen;
}

MenuBoxes menu_boxes(const MenuState& menu) {
  MenuBoxes boxes;
  if (!MenuTable::valid(menu.menu_id, 0)) return boxes;
  const MenuEngineState& s = menu.engine;
  // The rows as the next pass puts them: a menu not counted yet is
  // counted as the engine will count it.
  int16_t last = s.last_line;
  if (s.menu_recount == 0 || s.counted_menu != menu.menu_id) {
    last = 0;
    for (int16_t k = 1; k <= kMenuLines; ++k)
      if (!menu.table.text(menu.menu_id, k).empty()) last = k;
  }
  boxes.title_bottom = to_int16(-5 * last + 95 + 10);
  for (int16_t k = 1; k <= kMenuLines; ++k) {
    const LineParts& p = menu.table.line(menu.menu_id, k);
    if (!line_shown(p)) continue;
    const bool option = p.option != 0;
    int16_t value = 0;
    if (option) {
      // A value that cannot be read stops the engine's own pass; here the
      // line is only left out.
      try {
        value = p.value.get();
      } catch (const std::exception&) {
        continue;
      }
    }
    const ShownLine shown = shown_line(p.label, option, value);
    MenuLineBox box;
    box.line = k;
    box.top = to_int16(10 * k - 5 * last + 95);
    box.left = to_int16(160 - shown.width - kLineMargin);
    box.right = to_int16(160 + shown.width + kLineMargin);
    if (option) {
      box.less = to_int16(shown.less + 4);
      box.greater = to_int16(shown.greater + 4);
    }
    boxes.lines.push_back(box);
  }
  return boxes;
}

int16_t get_option_value(const MenuTable& table, int16_t menu, int16_t line) {
  return line_fields::at_place(table.origin(menu, line),
                               [&] { return table.line(menu, line).value.get(); });
}

void set_option_value(MenuTable& table, int16_t menu, int16_t line, int16_t value) {
  std::string text = table.text(menu, line);
  std::string origin = table.origin(menu, line);
  int p = find_pos(text, ":");
  if (p == 0) pc::raise_error(pc::err::illegal_function_call, "option line without ':'", origin);
  // The value's sign place lands on the ":", which is then put back, so a
  // negative value loses its "-". The text never grows.
  std::string replacement = number_text(value) + "     ";
  for (size_t i = 0; i < replacement.size(); ++i) {
    size_t at = static_cast<size_t>(p - 1) + i;
    if (at >= text.size()) break;
    text[at] = replacement[i];
  }
  text[static_cast<size_t>(p - 1)] = ':';
  if (table.plain(menu, line)) {
    table.set_plain_text(menu, line, std::move(text));
  } else {
    table.set_text(menu, line, std::move(text));
  }
  table.set_origin(menu, line, std::move(origin));
}

}  // namespace quobs
