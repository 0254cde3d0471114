#include "frontend/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/mouse.hpp"
#include "pc/font.hpp"
#include "pc/keyboard.hpp"

namespace quobs {

namespace {

constexpr int16_t kEntryColour = 240;

// A rectangle of the screen kept aside while a name is typed over it;
// the parts that lie off the screen are not kept and not put back.
struct SavedRect {
  Rect rect;
  std::vector<int16_t> pixels;  // -1 where the rectangle leaves the screen

  void save(const Frame& frame, Rect r) {
    rect = r;
    pixels.assign(static_cast<size_t>(r.width * r.height), -1);
    for (int row = 0; row < r.height; ++row) {
      for (int col = 0; col < r.width; ++col) {
        const Point p{r.x + col, r.y + row};
        if (on_frame(p)) pixels[static_cast<size_t>(row * r.width + col)] = frame[frame_offset(p)];
      }
    }
  }
  void restore(Frame& frame) const {
    for (int row = 0; row < rect.height; ++row) {
      for (int col = 0; col < rect.width; ++col) {
        const int16_t v = pixels[static_cast<size_t>(row * rect.width + col)];
        if (v >= 0)
          frame[frame_offset(Point{rect.x + col, rect.y + row})] = static_cast<uint8_t>(v);
      }
    }
  }
};

// The glyph of a text byte; zero bytes (unset name bytes) show as blanks.
const pc::Glyph& text_glyph(char c) {
  uint8_t code = static_cast<uint8_t>(c);
  return pc::glyph_for(code == 0 ? uint8_t{' '} : code);
}

// For each glyph row byte, a word with 0xFF in the bytes of the pixels it
// sets, in memory order (bit 7 is the leftmost pixel, the lowest address).
constexpr std::array<uint64_t, 256> make_row_masks() {
  std::array<uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int b = 0; b < 8; ++b) {
      if (!(bits & (0x80 >> b))) continue;
      int shift = std::endian::native == std::endian::little ? 8 * b : 56 - 8 * b;
      masks[static_cast<size_t>(bits)] |= uint64_t{0xFF} << shift;
    }
  }
  return masks;
}
constexpr std::array<uint64_t, 256> kRowMasks = make_row_masks();

// Text that lies wholly on the frame: each glyph row is one 8-byte blend of
// the row colour into the frame under the row's mask, with no bounds tests.
void draw_text_unclipped(Frame& target, int x, int y, std::string_view text, int16_t colour) {
  uint64_t fill[8];
  for (int r = 0; r < 8; ++r) fill[r] = 0x0101010101010101u * ((colour + r) & 0xFF);
  uint8_t* cell = target.data() + y * kScreenWidth + x;
  for (char c : text) {
    const pc::Glyph& glyph = text_glyph(c);
    uint8_t* row = cell;
    for (int r = 0; r < 8; ++r, row += kScreenWidth) {
      uint64_t mask = kRowMasks[glyph[static_cast<size_t>(r)]];
      uint64_t pixels;
      std::memcpy(&pixels, row, 8);
      pixels = (pixels & ~mask) | (fill[r] & mask);
      std::memcpy(row, &pixels, 8);
    }
    cell += 8;
  }
}

}  // namespace

void draw_text(Frame& target, int16_t x, int16_t y, std::string_view text, int16_t colour) {
  const bool wholly_on_frame = x >= 0 && x <= kScreenWidth && y >= 0 && y + 8 <= kScreenHeight &&
                               static_cast<size_t>(kScreenWidth - x) / 8 >= text.size();
  if (wholly_on_frame) {
    draw_text_unclipped(target, x, y, text, colour);
  } else {
    draw_text_clipped(target, x, y, text, colour);
  }
}

void draw_text_clipped(Frame& target, int16_t x, int16_t y, std::string_view text, int16_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    const pc::Glyph& glyph = text_glyph(text[i]);
    int left = x + 8 * static_cast<int>(i);
    if (left >= kScreenWidth) break;  // every later cell is off the frame too
    if (left + 8 <= 0) continue;
    for (int r = 0; r < 8; ++r) {
      uint8_t bits = glyph[static_cast<size_t>(r)];
      if (bits == 0) continue;
      uint8_t row_colour = static_cast<uint8_t>((colour + r) & 0xFF);
      for (int b = 7; b >= 0; --b) {
        if (bits & (1 << b)) plot_clipped(target, Point{left + (7 - b), y + r}, row_colour);
      }
    }
  }
}

std::string enter_text(pc::Pc& pc, FrameCounter& fc, Session& s, int16_t x, int16_t y,
                       int16_t max_length) {
  // The saved rectangle is sized for at most 13 characters.
  int limit = std::clamp<int>(max_length, 1, 13);
  SavedRect saved;
  saved.save(pc.vram, Rect::corners(Point{x, y}, Point{x + 10 * limit, y + 8}));
  std::string text;
  for (;;) {
    std::string key = pc.read_key();
    if (!key.empty()) {
      uint8_t code = static_cast<uint8_t>(key[0]);
      if (code >= 32 && code <= 122 && static_cast<int>(text.size()) < limit) text += key;
      if (key == pc::key_text(pc::keys::backspace)) {
        saved.restore(pc.vram);
        if (!text.empty()) text.pop_back();
      }
    }
    draw_text(pc.vram, x, y, text, kEntryColour);
    bool done = key == pc::key_text(pc::keys::enter);
    count_frame(pc, fc, s);
    if (done) break;
  }
  return text;
}

bool poll_for_press(pc::Pc& pc, Accept accept) {
  bool pressed = false;
  std::string key = pc.read_key();
  if (!key.empty() && accept.keys) pressed = true;
  if (accept.buttons && mouse_read(pc).buttons != 0) pressed = true;
  return pressed;
}

void wait_for_press(pc::Pc& pc, FrameCounter& fc, Session& s, Accept accept) {
  for (;;) {
    if (accept.buttons && mouse_read(pc).buttons != 0) break;
    // The key is taken from the buffer even when keys are not accepted.
    std::string key = pc.read_key();
    if (!key.empty() && accept.keys) break;
    count_frame(pc, fc, s);
  }
}

int16_t count_frame(pc::Pc& pc, FrameCounter& fc, Session& s) {
  float now = pc.clock();
  if (fc.started == 0) {
    fc.second_start = now;
    fc.started = 1;
  }
  // The count resets every second, so it stays far below 32767.
  if (fc.count < 32767) ++fc.count;
  if (now - fc.second_start >= 1.0f) {
    fc.second_start = now;
    s.frame_rate = fc.count;
    fc.count = 0;
  }
  return s.frame_rate;
}

}  // namespace quobs
