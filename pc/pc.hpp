// The emulated PC: the handful of devices and services that the game was
// written against (VGA mode 13h with its DAC and retrace bit, the mouse
// driver, the BIOS keyboard buffer, the timer, the speaker, the 80-column
// text screen and DOS files). The game talks only to this class; a Host
// (headless or SDL2) supplies time, input and output.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.hpp"
#include "pc/keyboard.hpp"
#include "pc/vga.hpp"

namespace quobs::pc {

// Mode 13h refresh: 25.175 MHz / (800 x 449).
constexpr double kRetraceHz = 25175000.0 / (800.0 * 449.0);
constexpr double kRetracePeriod = 1.0 / kRetraceHz;
// The vertical retrace (blanking) lasts 45 of the 449 lines.
constexpr double kRetraceLength = kRetracePeriod * 45.0 / 449.0;
// The PIT timer: 1193182 Hz / 65536, about 18.2 ticks per second.
constexpr double kTimerHz = 1193182.0 / 65536.0;

// The emulated time at which refresh period k starts. A wait for the
// retrace lands on exactly this value.
inline double retrace_period_start(int64_t k) { return static_cast<double>(k) * kRetracePeriod; }
// The refresh period that emulated time t lies in. The quotient alone can
// fall a hair short of k at the start of period k, so it is checked
// against the very product a wait lands on: that holds at any run length,
// where a fixed slack stops counting once the quotient is so large that a
// double cannot hold the slack.
inline int64_t retrace_period_of(double t) {
  auto k = static_cast<int64_t>(t / kRetracePeriod);
  if (retrace_period_start(k + 1) <= t) return k + 1;
  if (retrace_period_start(k) > t) return k - 1;
  return k;
}

enum class VideoMode : uint8_t { text80 = 0x03, vga13 = 0x13 };

// Functions of the mouse driver (interrupt 33h), by their number in AX.
namespace mouse_fn {
constexpr uint16_t reset = 0;        // AX FFFFh when installed, BX the buttons
constexpr uint16_t read = 3;         // BX buttons, CX x, DX y
constexpr uint16_t set_x_range = 7;  // CX..DX
constexpr uint16_t set_y_range = 8;  // CX..DX
}  // namespace mouse_fn

// Registers of a mouse driver call (interrupt 33h).
struct MouseRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// A text-mode cell: character and colour attribute.
struct TextCell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
};

class Pc;

// How much emulated time a read of the keyboard passes on the hosts whose
// clock the game's own calls drive (a key wait spins on these reads).
constexpr double kKeyboardReadSeconds = 0.001;

// Thrown by a host to end the run from inside any device call, even in one
// of the game's own wait loops: the headless host when its time limit is
// reached, the window host when the window is closed.
struct StopRun {};

// What a host gives the PC: time, and a chance to pump input and present
// output whenever the game touches a device. All calls come from the
// game's single thread.
class Host {
 public:
  virtual ~Host() = default;
  // Monotonic time of the emulated PC in seconds since it was switched on.
  virtual double now() = 0;
  // Hold the game until now() >= t (a busy wait on the real machine).
  virtual void wait_until(double t) = 0;
  // The game reads the keyboard buffer (a spinning key wait calls this
  // over and over, so a host may use it to pass time).
  virtual void keyboard_polled(Pc& pc) = 0;
  // The game reads the mouse driver.
  virtual void mouse_polled(Pc& pc) = 0;
  // A tone was queued on the speaker.
  virtual void tone_queued(double start_time, float frequency, float ticks) = 0;
  // The start of a vertical retrace was reached by a wait: a monitor shows
  // video memory now.
  virtual void retrace_reached(Pc& pc) = 0;
  // A line for the player about what went wrong ("... is read-only:
  // scores won't be kept", or what stopped the game on the error screen),
  // also written to standard error; a window shows it in its title.
  virtual void notice(std::string_view line) { (void)line; }
};

// When the tone queued last through a slot ends (Pc::tone_unless_sounding).
struct ToneSlot {
  double end = 0.0;
};

class Pc {
 public:
  Pc(Host& host, Dos dos);

  Host& host() { return host_; }
  Dos& dos() { return dos_; }

  // ---- VGA -------------------------------------------------------------
  Frame vram{};
  // The DAC: 256 entries of red, green, blue, 6 bits each.
  std::array<uint8_t, 768> dac{};
  uint8_t pixel_mask = 0xFF;

  void set_video_mode(VideoMode mode);
  VideoMode video_mode() const { return mode_; }
  // Port I/O for the VGA's ports (pc/vga.hpp); other ports read FFh and
  // ignore writes.
  void outb(uint16_t port, uint8_t value);
  uint8_t inb(uint16_t port);
  // Input status bit 3 at the current time.
  bool in_retrace();
  // Hold until the retrace bit reads `set` (poll loops on port 3DAh).
  void wait_retrace_bit(bool set);
  // Counts retrace starts reached by waits (for hosts and logs).
  uint64_t retraces_reached() const { return retraces_; }
  // Bumped on every DAC write, so a host can rebuild colours only on change.
  uint64_t dac_generation() const { return dac_generation_; }
  // All 256 entries at once, as reading each entry from index 0 through
  // 3C7h/3C9h and writing each back through 3C8h/3C9h would leave the DAC:
  // the new colours (6 bits each) and both index registers back at 0.
  void replace_dac(const std::array<uint8_t, 768>& colours) {
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = colours[i] & 0x3F;
    dac_read_index_ = dac_read_sub_ = dac_write_index_ = dac_write_sub_ = 0;
    ++dac_generation_;
  }

  // ---- Timer -----------------------------------------------------------
  // Seconds since the PC was switched on, in steps of one timer tick.
  float clock();
  // Exact host time (for hosts and logs, never for game rules).
  double now() { return host_.now(); }

  // ---- Speaker ---------------------------------------------------------
  // Queues a tone; tones queued together sound one after another and the
  // game never waits for them.
  void tone(float frequency, float ticks);
  // Queues a tone unless the tone queued last through `slot` is still to
  // sound out. A sound asked for on every pass while a button is held thus
  // sounds on while it is held and stops within one tone of the release,
  // instead of piling up a queue that sounds long after.
  void tone_unless_sounding(ToneSlot& slot, float frequency, float ticks);

  // ---- Keyboard --------------------------------------------------------
  // Takes one key without waiting: "" when none, one character, or a zero
  // byte and the scan code of an extended key.
  std::string read_key();
  bool key_waiting();
  // Hosts put keys here; the buffer holds 15 keys like the BIOS one and
  // drops further keys while it is full.
  void push_key(Key key);
  static constexpr int kKeyBufferSize = 15;

  // ---- Mouse driver (interrupt 33h, functions 0, 3, 7, 8) --------------
  void int33(MouseRegs& regs);
  bool mouse_installed = true;
  uint16_t mouse_button_count = 2;
  // Hosts move the mouse in screen pixels; the driver keeps half-pixel
  // horizontal units (640 across) and clamps to its range.
  void mouse_move_to_pixel(int x, int y);
  void set_mouse_buttons(uint16_t buttons) { mouse_buttons_ = buttons; }
  // The pointer is a finger on a touch screen: its presses are taps, and
  // nothing is ever held down by it. The driver's registers do not carry
  // this; the game asks for it beside them.
  void set_mouse_touch(bool touch) { mouse_touch_ = touch; }
  bool mouse_touch() const { return mouse_touch_; }
  int mouse_driver_x() const { return mouse_x_; }
  int mouse_driver_y() const { return mouse_y_; }
  uint16_t mouse_buttons() const { return mouse_buttons_; }

  // ---- 80-column text screen --------------------------------------------
  std::array<TextCell, 80 * 25> text{};
  void text_set_colour(uint8_t attr) { text_attr_ = attr; }
  void text_print(std::string_view s);
  void text_newline();
  void text_clear();
  // The screen's lines with trailing blanks removed, empty lines dropped.
  std::vector<std::string> text_lines() const;

 private:
  Host& host_;
  Dos dos_;
  VideoMode mode_ = VideoMode::text80;
  uint8_t dac_write_index_ = 0, dac_write_sub_ = 0;
  uint8_t dac_read_index_ = 0, dac_read_sub_ = 0;
  uint64_t dac_generation_ = 0;
  uint64_t retraces_ = 0;
  std::deque<Key> keys_;
  double tone_end_ = 0.0;
  int mouse_x_ = 0, mouse_y_ = 0;
  uint16_t mouse_buttons_ = 0;
  bool mouse_touch_ = false;
  int mouse_min_x_ = 0, mouse_max_x_ = 639, mouse_min_y_ = 0, mouse_max_y_ = 199;
  int text_row_ = 0, text_col_ = 0;
  uint8_t text_attr_ = 7;
};

// The default palette of mode 13h (the first 16 CGA colours, a grey ramp
// and the colour wheel), as the BIOS sets it on a mode switch.
std::array<uint8_t, 768> default_vga_palette();

}  // namespace quobs::pc
