/*
 * Keeps the emulated devices as plain state that the game changes through port writes, mouse
 * registers and direct calls, while time and input come from the Host. Retrace, timer and speaker
 * code asks host_.now() on each call, so no device runs on its own. Key and mouse reads first let
 * the host update the state, then report it. Writes to the DAC or its mask raise a generation
 * count by which a host sees that colours changed.
 */
#include "pc/pc.hpp"

#include <algorithm>
#include <cmath>

namespace quobs::pc {

Pc::Pc(Host& host, Dos dos) : host_(host), dos_(std::move(dos)) { dac = default_vga_palette(); }

// Only a switch to mode 13h resets video memory, palette and mask; a switch to text leaves them
// alone and clears the text screen instead.
void Pc::set_video_mode(VideoMode mode) {
  mode_ = mode;
  if (mode == VideoMode::vga13) {
    vram.fill(0);
    dac = default_vga_palette();
    pixel_mask = 0xFF;
    ++dac_generation_;
  } else {
    text_clear();
  }
}

void Pc::outb(uint16_t port, uint8_t value) {
  switch (port) {
    case port::dac_pixel_mask:
      pixel_mask = value;
      ++dac_generation_;
      break;
    case port::dac_read_index:
      // Setting an index starts again at red, so a half-finished entry is abandoned.
      dac_read_index_ = value;
      dac_read_sub_ = 0;
      break;
    case port::dac_write_index:
      dac_write_index_ = value;
      dac_write_sub_ = 0;
      break;
    case port::dac_data:
      // The index is a byte and the sub-index stays in 0..2, so the highest slot is 255 * 3 + 2 =
      // 767, the last of the array. With index 10, three writes fill slots 30, 31 and 32, and the
      // next goes to entry 11.
      dac[dac_write_index_ * 3 + dac_write_sub_] = value & 0x3F;
      ++dac_generation_;
      if (++dac_write_sub_ == 3) {
        dac_write_sub_ = 0;
        ++dac_write_index_;  // wraps from 255 to 0 like the hardware
      }
      break;
    default:
      break;
  }
}

uint8_t Pc::inb(uint16_t port) {
  switch (port) {
    case port::dac_pixel_mask:
      return pixel_mask;
    case port::dac_data: {
      uint8_t v = dac[dac_read_index_ * 3 + dac_read_sub_];
      if (++dac_read_sub_ == 3) {
        dac_read_sub_ = 0;
        ++dac_read_index_;
      }
      return v;
    }
    case port::input_status:
      return in_retrace() ? port::in_retrace_bit : 0x00;
    default:
      return 0xFF;
  }
}

namespace {
// The bit during period k: set from its start until the retrace's end,
// which a wait for the end lands on exactly (and must read clear there).
bool retrace_in_period(int64_t k, double t) { return t < retrace_period_start(k) + kRetraceLength; }
}  // namespace

bool Pc::in_retrace() {
  double t = host_.now();
  return retrace_in_period(retrace_period_of(t), t);
}

// Returns at once when the bit already reads as asked: a wait for set made inside a retrace
// neither counts it again nor calls the host.
void Pc::wait_retrace_bit(bool set) {
  double t = host_.now();
  int64_t k = retrace_period_of(t);
  if (retrace_in_period(k, t) == set) return;
  if (set) {
    // The bit is clear here, so the retrace of period k is over and the next one opens period k +
    // 1.
    host_.wait_until(retrace_period_start(k + 1));
    ++retraces_;
    host_.retrace_reached(*this);
  } else {
    host_.wait_until(retrace_period_start(k) + kRetraceLength);
  }
}

float Pc::clock() {
  // The small slack keeps a time that lies on a tick boundary from rounding down to the tick
  // before. At 1.0 s, 18.2065 ticks become 18, and the result is about 0.9887 s.
  double ticks = std::floor(host_.now() * kTimerHz + 1e-9);
  return static_cast<float>(ticks / kTimerHz);
}

void Pc::tone(float frequency, float ticks) {
  double t = host_.now();
  // A tone starts when the one before it ends, or now if the speaker is idle. With tone_end_ at
  // 10.5 and the time at 10.0, it starts at 10.5.
  double start = std::max(t, tone_end_);
  tone_end_ = start + static_cast<double>(ticks) / kTimerHz;
  host_.tone_queued(start, frequency, ticks);
}

void Pc::tone_unless_sounding(ToneSlot& slot, float frequency, float ticks) {
  if (host_.now() < slot.end) return;
  tone(frequency, ticks);
  // This end includes the wait behind tones queued from elsewhere, so the slot stays busy until
  // its own tone has finished. A new slot ends at 0 and so doesn't hold back its first tone.
  slot.end = tone_end_;
}

std::string Pc::read_key() {
  // Must come before the empty test, so that a key the host pushes during this call is returned by
  // it.
  host_.keyboard_polled(*this);
  if (keys_.empty()) return {};
  Key k = keys_.front();
  keys_.pop_front();
  return key_text(k);
}

bool Pc::key_waiting() {
  host_.keyboard_polled(*this);
  return !keys_.empty();
}

void Pc::push_key(Key key) {
  if (static_cast<int>(keys_.size()) < kKeyBufferSize) keys_.push_back(key);
}

void Pc::int33(MouseRegs& r) {
  if (!mouse_installed) return;  // no driver: the registers come back as they went in
  switch (r.ax) {
    case mouse_fn::reset:
      r.ax = 0xFFFF;
      r.bx = mouse_button_count;
      // Reset restores the full 640 x 200 range and centres the pointer, but leaves the button
      // state as the host set it.
      mouse_min_x_ = 0, mouse_max_x_ = 639, mouse_min_y_ = 0, mouse_max_y_ = 199;
      mouse_x_ = 320, mouse_y_ = 100;
      break;
    case mouse_fn::read:
      host_.mouse_polled(*this);
      r.bx = mouse_buttons_;
      r.cx = static_cast<uint16_t>(mouse_x_);
      r.dx = static_cast<uint16_t>(mouse_y_);
      break;
    case mouse_fn::set_x_range:
    case mouse_fn::set_y_range: {
      // The registers are read as signed, so FFFFh is a limit of -1. The limits are put in order
      // because std::clamp needs lo <= hi.
      int lo = static_cast<int16_t>(r.cx), hi = static_cast<int16_t>(r.dx);
      if (lo > hi) std::swap(lo, hi);
      if (r.ax == mouse_fn::set_x_range) {
        mouse_min_x_ = lo, mouse_max_x_ = hi;
        // A pointer outside the new range moves to its edge at once: from 320 with a range of
        // 0..200 it goes to 200.
        mouse_x_ = std::clamp(mouse_x_, lo, hi);
      } else {
        mouse_min_y_ = lo, mouse_max_y_ = hi;
        mouse_y_ = std::clamp(mouse_y_, lo, hi);
      }
      break;
    }
    default:
      break;
  }
}

void Pc::mouse_move_to_pixel(int x, int y) {
  mouse_x_ = std::clamp(2 * x, mouse_min_x_, mouse_max_x_);
  mouse_y_ = std::clamp(y, mouse_min_y_, mouse_max_y_);
}

void Pc::text_clear() {
  // Cells return to the default attribute 7, while the colour set for later printing is kept.
  text.fill(TextCell{});
  text_row_ = text_col_ = 0;
}

void Pc::text_print(std::string_view s) {
  for (char c : s) {
    // The wrap waits for the next character, so a line of exactly 80 followed by text_newline()
    // moves down one row, not two. Control characters aren't interpreted; they are stored as
    // cells.
    if (text_col_ >= 80) text_newline();
    text[text_row_ * 80 + text_col_] = TextCell{static_cast<uint8_t>(c), text_attr_};
    ++text_col_;
  }
}

void Pc::text_newline() {
  text_col_ = 0;
  if (++text_row_ >= 25) {
    // Scrolls rows 1..24 up by one. The copy runs forwards to a lower address, so the overlap does
    // no harm.
    std::move(text.begin() + 80, text.end(), text.begin());
    std::fill(text.end() - 80, text.end(), TextCell{});
    text_row_ = 24;
  }
}

std::vector<std::string> Pc::text_lines() const {
  std::vector<std::string> lines;
  for (int r = 0; r < 25; ++r) {
    std::string line;
    for (int c = 0; c < 80; ++c) line.push_back(static_cast<char>(text[r * 80 + c].ch));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::array<uint8_t, 768> default_vga_palette() {
  std::array<uint8_t, 768> p{};
  // The 16 text colours.
  static const uint8_t base16[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                        {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p[i * 3 + c] = base16[i][c];
  // A grey ramp.
  for (int i = 0; i < 16; ++i) {
    uint8_t v = static_cast<uint8_t>(i * 63 / 15);
    p[(16 + i) * 3 + 0] = p[(16 + i) * 3 + 1] = p[(16 + i) * 3 + 2] = v;
  }
  // A colour wheel at three brightnesses and three saturations, 24 hues each.
  int idx = 32;
  const int levels[3][2] = {{63, 0}, {63, 31}, {63, 45}};
  // Nine blocks of 24 hues make 216 entries, which fill 32..247 exactly.
  for (int bright = 0; bright < 3 && idx < 248; ++bright) {
    int scale_num = (bright == 0) ? 63 : (bright == 1 ? 28 : 16);
    for (int sat = 0; sat < 3 && idx < 248; ++sat) {
      int hi = levels[sat][0], lo = levels[sat][1];
      for (int h = 0; h < 24 && idx < 248; ++h) {
        double hue = h / 24.0 * 6.0;
        int sector = static_cast<int>(hue);
        double f = hue - sector;
        double rgb[3];
        // Within a sector one channel rises or falls between lo and hi while the others hold. For
        // h = 5 the hue is 1.25, so sector 1 with f = 0.25 gives 47.25, 63, 0 at full saturation;
        // the middle brightness scales that to 21, 28, 0.
        double up = lo + (hi - lo) * f, down = hi - (hi - lo) * f;
        switch (sector) {
          case 0:
            rgb[0] = hi, rgb[1] = up, rgb[2] = lo;
            break;
          case 1:
            rgb[0] = down, rgb[1] = hi, rgb[2] = lo;
            break;
          case 2:
            rgb[0] = lo, rgb[1] = hi, rgb[2] = up;
            break;
          case 3:
            rgb[0] = lo, rgb[1] = down, rgb[2] = hi;
            break;
          case 4:
            rgb[0] = up, rgb[1] = lo, rgb[2] = hi;
            break;
          default:
            rgb[0] = hi, rgb[1] = lo, rgb[2] = down;
            break;
        }
        for (int c = 0; c < 3; ++c)
          p[idx * 3 + c] = static_cast<uint8_t>(std::lround(rgb[c] * scale_num / 63.0));
        ++idx;
      }
    }
  }
  return p;  // entries 248..255 stay black
}

}  // namespace quobs::pc
