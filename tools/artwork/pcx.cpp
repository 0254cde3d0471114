/*
 * Codes pictures as PCX, decodes them, and checks whether the game can show a given file. The
 * layout is a 128-byte header, run-length coded lines, then a mark byte and 768 palette bytes.
 * Both readers start from read_header, which tests only the size and the first byte, so each must
 * check the other fields before relying on them.
 */
#include "tools/artwork/pcx.hpp"

#include "pc/vga.hpp"

namespace quobs::tools {
namespace {

constexpr int kHeaderSize = 128;
constexpr uint8_t kPaletteMark = 0x0C;

void put16(std::vector<uint8_t>& out, size_t at, int v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
int get16(std::span<const uint8_t> in, size_t at) { return in[at] | (in[at + 1] << 8); }

// 8-bit to 6-bit, rounded to the nearest value (the way up is pc::widen_dac).
uint8_t narrow(uint8_t c) { return static_cast<uint8_t>((c * 63 + 127) / 255); }

struct Header {
  int version, encoding, bits, planes, bytes_per_line, width, height;
};

Header read_header(std::span<const uint8_t> file) {
  if (file.size() < kHeaderSize) throw PcxError("shorter than a PCX header");
  if (file[0] != 0x0A) throw PcxError("not a PCX file (first byte is not 0Ah)");
  Header h;
  h.version = file[1];
  h.encoding = file[2];
  h.bits = file[3];
  // The header holds the first and last column, both inclusive: 0 and 319 give 320. Reversed edges
  // can give zero or less, which decode_pcx rejects.
  h.width = get16(file, 8) - get16(file, 4) + 1;
  h.height = get16(file, 10) - get16(file, 6) + 1;
  h.planes = file[65];
  h.bytes_per_line = get16(file, 66);
  return h;
}

}  // namespace

std::vector<uint8_t> encode_pcx(const Picture& picture, const Palette& palette) {
  std::vector<uint8_t> out(kHeaderSize, 0);
  int bytes_per_line = picture.width + (picture.width & 1);  // lines are kept even
  out[0] = 0x0A;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  put16(out, 8, picture.width - 1);
  put16(out, 10, picture.height - 1);
  put16(out, 12, 320);  // resolution fields: the screen the picture is for
  put16(out, 14, 200);
  out[65] = 1;
  put16(out, 66, bytes_per_line);
  put16(out, 68, 1);  // colour palette
  put16(out, 70, 320);
  put16(out, 72, 200);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* line = &picture.pixels[size_t(y) * picture.width];
    int x = 0;
    while (x < bytes_per_line) {
      // Padding past the picture's width reads as 0 instead of touching the next row, and may join
      // a run of zeros.
      uint8_t v = x < picture.width ? line[x] : 0;
      int run = 1;
      while (x + run < bytes_per_line && run < 63 &&
             (x + run < picture.width ? line[x + run] : 0) == v)
        ++run;
      // A byte of C0h or more is read as a run count, so a single pixel of 200 becomes C1h C8h.
      // The count has six bits, hence the limit of 63: seventy pixels of 5 become FFh 05h C7h 05h.
      if (run > 1 || v >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 + run));
      out.push_back(v);
      x += run;
    }
  }
  out.push_back(kPaletteMark);
  for (const Rgb6& c : palette) {
    out.push_back(pc::widen_dac(c.r));
    out.push_back(pc::widen_dac(c.g));
    out.push_back(pc::widen_dac(c.b));
  }
  return out;
}

PcxFile decode_pcx(std::span<const uint8_t> file) {
  Header h = read_header(file);
  if (h.encoding != 1) throw PcxError("not run-length coded");
  if (h.bits != 8 || h.planes != 1) throw PcxError("not 8 bits per pixel in one plane");
  if (h.width <= 0 || h.height <= 0) throw PcxError("picture has no pixels");
  // Together with the width check this keeps bytes_per_line above zero, and emit divides by it.
  if (h.bytes_per_line < h.width) throw PcxError("lines shorter than the picture");
  PcxFile result;
  result.picture = Picture(h.width, h.height);
  size_t pos = kHeaderSize;
  size_t total = size_t(h.bytes_per_line) * h.height;
  // Some writers let runs cross line ends; decoding one stream of lines
  // reads both kinds.
  size_t done = 0;
  // Counts padding bytes too but does not store them: with width 5 and 6 bytes a line, byte 5 is
  // dropped and byte 6 starts row 1.
  auto emit = [&](uint8_t v) {
    size_t y = done / h.bytes_per_line, x = done % h.bytes_per_line;
    if (x < size_t(h.width)) result.picture.pixels[y * h.width + x] = v;
    ++done;
  };
  while (done < total) {
    if (pos >= file.size()) throw PcxError("coded pixels end early");
    uint8_t b = file[pos++];
    if (b >= 0xC0) {
      if (pos >= file.size()) throw PcxError("coded pixels end early");
      uint8_t v = file[pos++];
      // C0h is an empty run: its value byte is consumed and nothing is stored. The test on done
      // cuts off a run that passes the last line, which would otherwise write beyond the pixels.
      for (int i = 0; i < b - 0xC0 && done < total; ++i) emit(v);
    } else {
      emit(b);
    }
  }
  // The palette is located from the end of the file, and the size test keeps the subtraction from
  // wrapping. Without the mark, has_palette stays false and the picture is still returned.
  if (file.size() >= 769 && file[file.size() - 769] == kPaletteMark) {
    result.has_palette = true;
    const uint8_t* p = &file[file.size() - 768];
    for (int i = 0; i < 256; ++i)
      result.palette[i] = {narrow(p[3 * i]), narrow(p[3 * i + 1]), narrow(p[3 * i + 2])};
  }
  return result;
}

std::string game_pcx_problem(std::span<const uint8_t> file) {
  Header h;
  try {
    h = read_header(file);
  } catch (const PcxError& e) {
    return e.what();
  }
  if (h.encoding != 1) return "not run-length coded";
  if (h.bits != 8 || h.planes != 1) return "not 8 bits per pixel in one plane";
  if (h.width != 320 || h.height != 200) return "not 320 x 200 pixels";
  // With no padding, coded bytes and pixels match one to one, so the loop below can count to 320 *
  // 200 = 64000.
  if (h.bytes_per_line != 320) return "lines are not 320 bytes long";
  // The game takes a lone coded byte of 192 for a pixel, where paint
  // programs read an empty run; and it needs all 64000 pixels.
  size_t pos = kHeaderSize, done = 0;
  while (done < 64000) {
    if (pos >= file.size()) return "coded pixels end early";
    uint8_t b = file[pos++];
    if (b == 0xC0) return "holds an empty run (coded byte C0h)";
    if (b > 0xC0) {
      if (pos >= file.size()) return "coded pixels end early";
      ++pos;
      done += b - 0xC0;
    } else {
      ++done;
    }
  }
  // The loop stops at 64000 or beyond, so an overshooting last run shows up here: 63990 pixels
  // plus a run of 20 make 64010.
  if (done != 64000) return "a run crosses the end of the picture";
  return "";
}

}  // namespace quobs::tools
