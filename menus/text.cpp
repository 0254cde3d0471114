#include "menus/text.hpp"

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

// The eight row masks of the glyph of every text byte, made once.
struct GlyphMasks {
  std::array<uint64_t, 8> rows;
  bool blank;
};
const std::array<GlyphMasks, 256>& glyph_masks() {
  static const std::array<GlyphMasks, 256> table = [] {
    std::array<GlyphMasks, 256> t{};
    for (size_t code = 0; code < t.size(); ++code) {
      const pc::Glyph& glyph = text_glyph(static_cast<char>(code));
      t[code].blank = true;
      for (size_t r = 0; r < 8; ++r) {
        t[code].rows[r] = kRowMasks[glyph[r]];
        if (glyph[r] != 0) t[code].blank = false;
      }
    }
    return t;
  }();
  return table;
}

// Text that lies wholly on the frame, two cells at a time: each pixel row
// of a pair of cells is one 16-byte blend of the row colour into the frame
// under the two glyph rows' masks, with no bounds tests. A pair of blank
// cells is skipped, and a last odd cell is blended 8 bytes a row.
using Words16 = uint64_t __attribute__((vector_size(16)));

void draw_text_unclipped(Frame& target, int x, int y, std::string_view text, int16_t colour) {
  const std::array<GlyphMasks, 256>& masks = glyph_masks();
  Words16 fill[8];
  for (int r = 0; r < 8; ++r) {
    const uint64_t ink = 0x0101010101010101u * static_cast<uint64_t>((colour + r) & 0xFF);
    fill[r] = Words16{ink, ink};
  }
  uint8_t* cell = target.data() + y * kScreenWidth + x;
  size_t i = 0;
  for (; i + 2 <= text.size(); i += 2, cell += 16) {
    const GlyphMasks& a = masks[static_cast<uint8_t>(text[i])];
    const GlyphMasks& b = masks[static_cast<uint8_t>(text[i + 1])];
    if (a.blank && b.blank) continue;
    uint8_t* row = cell;
    for (size_t r = 0; r < 8; ++r, row += kScreenWidth) {
      const Words16 mask = {a.rows[r], b.rows[r]};
      Words16 pixels;
      std::memcpy(&pixels, row, 16);
      pixels = (pixels & ~mask) | (fill[r] & mask);
      std::memcpy(row, &pixels, 16);
    }
  }
  if (i < text.size()) {
    const GlyphMasks& a = masks[static_cast<uint8_t>(text[i])];
    uint8_t* row = cell;
    for (size_t r = 0; r < 8; ++r, row += kScreenWidth) {
      const uint64_t mask = a.rows[r];
      uint64_t pixels;
      std::memcpy(&pixels, row, 8);
      pixels = (pixels & ~mask) | (fill[r][0] & mask);
      std::memcpy(row, &pixels, 8);
    }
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
  ClickWatch click(pc);
  for (;;) {
    if (accept.buttons && mouse_read(pc).buttons != 0) break;
    if (accept.clicks && click.clicked(pc)) break;
    // The key is taken from the buffer even when keys are not accepted.
    std::string key = pc.read_key();
    if (!key.empty() && accept.keys) break;
    count_frame(pc, fc, s);
  }
}

}  // namespace quobs
