/*
 * Converts drawn characters into one byte per pixel row while the program is being built, and
 * hands out the result by character code. The data goes one way: build_glyphs reads kGlyphArt, its
 * result becomes the constant kGlyphs, and glyph_for picks an entry from that. Nothing is changed
 * at run time, so lookups share no mutable state. The layout constants must agree with the art;
 * checks made during compilation compare the number of rows, their width and their pixel
 * characters.
 */
#include "pc/font.hpp"

#include <iterator>
#include <string_view>

namespace quobs::pc {

namespace {

// The glyphs of codes 32..127 drawn as pixel art, eight glyphs side by
// side per block, one string per pixel row, "X" a set pixel. Letters sit
// in seven columns with the eighth left blank as the gap to the next cell;
// g j p q y (and , ;) reach into the bottom row.
constexpr std::string_view kGlyphArt[] = {
    // blank    !        "        #        $        %        &        '
    "........ ..XX.... .XX.XX.. .XX.XX.. ..XX.... ........ ..XXX... .XX.....",
    "........ .XXXX... .XX.XX.. .XX.XX.. .XXXXX.. XX...XX. .XX.XX.. .XX.....",
    "........ .XXXX... .XX.XX.. XXXXXXX. XX...... XX..XX.. ..XXX... XX......",
    "........ ..XX.... ........ .XX.XX.. .XXXX... ...XX... .XXX.XX. ........",
    "........ ..XX.... ........ XXXXXXX. ....XX.. ..XX.... XX.XXX.. ........",
    "........ ........ ........ .XX.XX.. XXXXX... .XX..XX. XX..XX.. ........",
    "........ ..XX.... ........ .XX.XX.. ..XX.... XX...XX. .XXX.XX. ........",
    "........ ........ ........ ........ ........ ........ ........ ........",
    // (        )        *        +        ,        -        .        /
    "...XX... .XX..... ........ ........ ........ ........ ........ .....XX.",
    "..XX.... ..XX.... .XX..XX. ..XX.... ........ ........ ........ ....XX..",
    ".XX..... ...XX... ..XXXX.. ..XX.... ........ ........ ........ ...XX...",
    ".XX..... ...XX... XXXXXXXX XXXXXX.. ........ XXXXXX.. ........ ..XX....",
    ".XX..... ...XX... ..XXXX.. ..XX.... ........ ........ ........ .XX.....",
    "..XX.... ..XX.... .XX..XX. ..XX.... ..XX.... ........ ..XX.... XX......",
    "...XX... .XX..... ........ ........ ..XX.... ........ ..XX.... X.......",
    "........ ........ ........ ........ .XX..... ........ ........ ........",
    // 0        1        2        3        4        5        6        7
    ".XXXXX.. ..XX.... .XXXX... .XXXX... ...XXX.. XXXXXX.. ..XXX... XXXXXX..",
    "XX...XX. .XXX.... XX..XX.. XX..XX.. ..XXXX.. XX...... .XX..... XX..XX..",
    "XX..XXX. ..XX.... ....XX.. ....XX.. .XX.XX.. XXXXX... XX...... ....XX..",
    "XX.XXXX. ..XX.... ..XXX... ..XXX... XX..XX.. ....XX.. XXXXX... ...XX...",
    "XXXX.XX. ..XX.... .XX..... ....XX.. XXXXXXX. ....XX.. XX..XX.. ..XX....",
    "XXX..XX. ..XX.... XX..XX.. XX..XX.. ....XX.. XX..XX.. XX..XX.. ..XX....",
    ".XXXXX.. XXXXXX.. XXXXXX.. .XXXX... ...XXXX. .XXXX... .XXXX... ..XX....",
    "........ ........ ........ ........ ........ ........ ........ ........",
    // 8        9        :        ;        <        =        >        ?
    ".XXXX... .XXXX... ........ ........ ...XX... ........ .XX..... .XXXX...",
    "XX..XX.. XX..XX.. ..XX.... ..XX.... ..XX.... ........ ..XX.... XX..XX..",
    "XX..XX.. XX..XX.. ..XX.... ..XX.... .XX..... XXXXXX.. ...XX... ....XX..",
    ".XXXX... .XXXXX.. ........ ........ XX...... ........ ....XX.. ...XX...",
    "XX..XX.. ....XX.. ........ ........ .XX..... ........ ...XX... ..XX....",
    "XX..XX.. ...XX... ..XX.... ..XX.... ..XX.... XXXXXX.. ..XX.... ........",
    ".XXXX... .XXX.... ..XX.... ..XX.... ...XX... ........ .XX..... ..XX....",
    "........ ........ ........ .XX..... ........ ........ ........ ........",
    // @        A        B        C        D        E        F        G
    ".XXXXX.. ..XX.... XXXXXX.. ..XXXX.. XXXXX... XXXXXXX. XXXXXXX. ..XXXX..",
    "XX...XX. .XXXX... .XX..XX. .XX..XX. .XX.XX.. .XX...X. .XX...X. .XX..XX.",
    "XX.XXXX. XX..XX.. .XX..XX. XX...... .XX..XX. .XX.X... .XX.X... XX......",
    "XX.XXXX. XX..XX.. .XXXXX.. XX...... .XX..XX. .XXXX... .XXXX... XX......",
    "XX.XXXX. XXXXXX.. .XX..XX. XX...... .XX..XX. .XX.X... .XX.X... XX..XXX.",
    "XX...... XX..XX.. .XX..XX. .XX..XX. .XX.XX.. .XX...X. .XX..... .XX..XX.",
    ".XXXX... XX..XX.. XXXXXX.. ..XXXX.. XXXXX... XXXXXXX. XXXX.... ..XXXXX.",
    "........ ........ ........ ........ ........ ........ ........ ........",
    // H        I        J        K        L        M        N        O
    "XX..XX.. .XXXX... ...XXXX. XXX..XX. XXXX.... XX...XX. XX...XX. ..XXX...",
    "XX..XX.. ..XX.... ....XX.. .XX..XX. .XX..... XXX.XXX. XXX..XX. .XX.XX..",
    "XX..XX.. ..XX.... ....XX.. .XX.XX.. .XX..... XXXXXXX. XXXX.XX. XX...XX.",
    "XXXXXX.. ..XX.... ....XX.. .XXXX... .XX..... XXXXXXX. XX.XXXX. XX...XX.",
    "XX..XX.. ..XX.... XX..XX.. .XX.XX.. .XX...X. XX.X.XX. XX..XXX. XX...XX.",
    "XX..XX.. ..XX.... XX..XX.. .XX..XX. .XX..XX. XX...XX. XX...XX. .XX.XX..",
    "XX..XX.. .XXXX... .XXXX... XXX..XX. XXXXXXX. XX...XX. XX...XX. ..XXX...",
    "........ ........ ........ ........ ........ ........ ........ ........",
    // P        Q        R        S        T        U        V        W
    "XXXXXX.. .XXXX... XXXXXX.. .XXXX... XXXXXX.. XX..XX.. XX..XX.. XX...XX.",
    ".XX..XX. XX..XX.. .XX..XX. XX..XX.. X.XX.X.. XX..XX.. XX..XX.. XX...XX.",
    ".XX..XX. XX..XX.. .XX..XX. XXX..... ..XX.... XX..XX.. XX..XX.. XX...XX.",
    ".XXXXX.. XX..XX.. .XXXXX.. .XXX.... ..XX.... XX..XX.. XX..XX.. XX.X.XX.",
    ".XX..... XX.XXX.. .XX.XX.. ...XXX.. ..XX.... XX..XX.. XX..XX.. XXXXXXX.",
    ".XX..... .XXXX... .XX..XX. XX..XX.. ..XX.... XX..XX.. .XXXX... XXX.XXX.",
    "XXXX.... ...XXX.. XXX..XX. .XXXX... .XXXX... XXXXXX.. ..XX.... XX...XX.",
    "........ ........ ........ ........ ........ ........ ........ ........",
    // X        Y        Z        [        \        ]        ^        _
    "XX...XX. XX..XX.. XXXXXXX. .XXXX... XX...... .XXXX... ...X.... ........",
    "XX...XX. XX..XX.. XX...XX. .XX..... .XX..... ...XX... ..XXX... ........",
    ".XX.XX.. XX..XX.. X...XX.. .XX..... ..XX.... ...XX... .XX.XX.. ........",
    "..XXX... .XXXX... ...XX... .XX..... ...XX... ...XX... XX...XX. ........",
    "..XXX... ..XX.... ..XX..X. .XX..... ....XX.. ...XX... ........ ........",
    ".XX.XX.. ..XX.... .XX..XX. .XX..... .....XX. ...XX... ........ ........",
    "XX...XX. .XXXX... XXXXXXX. .XXXX... ......X. .XXXX... ........ ........",
    "........ ........ ........ ........ ........ ........ ........ XXXXXXXX",
    // `        a        b        c        d        e        f        g
    "..XX.... ........ XXX..... ........ ...XXX.. ........ ..XXX... ........",
    "..XX.... ........ .XX..... ........ ....XX.. ........ .XX.XX.. ........",
    "...XX... .XXXX... .XX..... .XXXX... ....XX.. .XXXX... .XX..... .XXX.XX.",
    "........ ....XX.. .XXXXX.. XX..XX.. .XXXXX.. XX..XX.. XXXX.... XX..XX..",
    "........ .XXXXX.. .XX..XX. XX...... XX..XX.. XXXXXX.. .XX..... XX..XX..",
    "........ XX..XX.. .XX..XX. XX..XX.. XX..XX.. XX...... .XX..... .XXXXX..",
    "........ .XXX.XX. XX.XXX.. .XXXX... .XXX.XX. .XXXX... XXXX.... ....XX..",
    "........ ........ ........ ........ ........ ........ ........ XXXXX...",
    // h        i        j        k        l        m        n        o
    "XXX..... ..XX.... ....XX.. XXX..... .XXX.... ........ ........ ........",
    ".XX..... ........ ........ .XX..... ..XX.... ........ ........ ........",
    ".XX.XX.. .XXX.... ....XX.. .XX..XX. ..XX.... XX..XX.. XXXXX... .XXXX...",
    ".XXX.XX. ..XX.... ....XX.. .XX.XX.. ..XX.... XXXXXXX. XX..XX.. XX..XX..",
    ".XX..XX. ..XX.... ....XX.. .XXXX... ..XX.... XXXXXXX. XX..XX.. XX..XX..",
    ".XX..XX. ..XX.... XX..XX.. .XX.XX.. ..XX.... XX.X.XX. XX..XX.. XX..XX..",
    "XXX..XX. .XXXX... XX..XX.. XXX..XX. .XXXX... XX...XX. XX..XX.. .XXXX...",
    "........ ........ .XXXX... ........ ........ ........ ........ ........",
    // p        q        r        s        t        u        v        w
    "........ ........ ........ ........ ...X.... ........ ........ ........",
    "........ ........ ........ ........ ..XX.... ........ ........ ........",
    "XX.XXX.. .XXX.XX. XX.XXX.. .XXXXX.. .XXXXX.. XX..XX.. XX..XX.. XX...XX.",
    ".XX..XX. XX..XX.. .XXX.XX. XX...... ..XX.... XX..XX.. XX..XX.. XX.X.XX.",
    ".XX..XX. XX..XX.. .XX..XX. .XXXX... ..XX.... XX..XX.. XX..XX.. XXXXXXX.",
    ".XXXXX.. .XXXXX.. .XX..... ....XX.. ..XX.X.. XX..XX.. .XXXX... XXXXXXX.",
    ".XX..... ....XX.. XXXX.... XXXXX... ...XX... .XXX.XX. ..XX.... .XX.XX..",
    "XXXX.... ...XXXX. ........ ........ ........ ........ ........ ........",
    // x        y        z        {        |        }        ~        house
    "........ ........ ........ ...XXX.. ...XX... XXX..... .XXX.XX. ........",
    "........ ........ ........ ..XX.... ...XX... ..XX.... XX.XXX.. ...X....",
    "XX...XX. XX..XX.. XXXXXX.. ..XX.... ...XX... ..XX.... ........ ..XXX...",
    ".XX.XX.. XX..XX.. X..XX... XXX..... ........ ...XXX.. ........ .XX.XX..",
    "..XXX... XX..XX.. ..XX.... ..XX.... ...XX... ..XX.... ........ XX...XX.",
    ".XX.XX.. .XXXXX.. .XX..X.. ..XX.... ...XX... ..XX.... ........ XX...XX.",
    "XX...XX. ....XX.. XXXXXX.. ...XXX.. ...XX... XXX..... ........ XXXXXXX.",
    "........ XXXXX... ........ ........ ........ ........ ........ ........",
};

// Subtracting this turns a character code into an index, so 65 ('A') becomes 33.
constexpr int kFirstCode = 32;
// Reaches up to code 127, since 32 + 96 - 1 = 127. Drawn glyphs have the indexes 0 to 95, which
// leaves 96 for the extra entry.
constexpr int kGlyphCount = 96;
// Dividing an index by this gives the block, and the remainder gives the place within it: 33 / 8 =
// 4 and 33 % 8 = 1, so 'A' is the second glyph of the fifth block.
constexpr int kPerBlock = 8;
// The distance between the starts of neighbouring glyphs, which begin at characters 0, 9, 18 and
// so on up to 63.
constexpr int kCellChars = 9;  // eight pixels and the separating blank

// 96 glyphs, 8 to a block, make 12 blocks, and 12 blocks of 8 pixel rows make 96 strings. This
// catches a missing or extra row, which would shift the glyphs after it. It does not look at the
// width of the rows; build_glyphs does.
static_assert(std::size(kGlyphArt) == kGlyphCount / kPerBlock * 8);

// Turns the art into bytes, bit 7 the leftmost pixel; index kGlyphCount is
// the blank glyph for codes without one. A malformed row fails the build.
constexpr std::array<Glyph, kGlyphCount + 1> build_glyphs() {
  // The braces set all the bytes to zero. The loop below stops before the last entry, so that one
  // stays blank without being drawn.
  std::array<Glyph, kGlyphCount + 1> glyphs{};
  for (int i = 0; i < kGlyphCount; ++i) {
    for (int r = 0; r < 8; ++r) {
      // The rows of a block are consecutive strings: for 'A' they start at 4 * 8 = 32 and end at
      // 39.
      std::string_view line = kGlyphArt[(i / kPerBlock) * 8 + r];
      // The last glyph of a row has no separator after it, hence the minus one: 8 * 9 - 1 = 71
      // characters. The test comes before the indexing, so a short row is reported here and not
      // read past its end.
      if (line.size() != kPerBlock * kCellChars - 1) throw "glyph row of the wrong length";
      uint8_t bits = 0;
      for (int c = 0; c < 8; ++c) {
        // For 'A' the place in the block is 1, so its pixels are characters 9 to 16. For the last
        // glyph of a block they are 63 to 70, the end of the row. `c` stops at 7, so the
        // separators are not read.
        char ch = line[static_cast<size_t>((i % kPerBlock) * kCellChars + c)];
        // Catches, among other slips, a separator that lands in a pixel column because the art is
        // out of line.
        if (ch != 'X' && ch != '.') throw "glyph pixel is neither X nor .";
        // Column 0 is 0x80 and column 7 is 0x01. The top row of 'A', "..XX....", sets 0x20 and
        // 0x10 and so gives 0x30; the bottom row of '_' is all X and gives 0xFF. The shift and the
        // OR work in int, so the result is cast back to a byte.
        if (ch == 'X') bits = static_cast<uint8_t>(bits | (0x80 >> c));
      }
      glyphs[static_cast<size_t>(i)][static_cast<size_t>(r)] = bits;
    }
  }
  return glyphs;
}

// Declaring the table constexpr makes the compiler run build_glyphs. A throw reached there is not
// a constant expression, and that is what turns a bad row into a build error.
constexpr std::array<Glyph, kGlyphCount + 1> kGlyphs = build_glyphs();

}  // namespace

// Accepts all 256 codes, with no failing input. The reference points into the constant table,
// which lasts for the whole program, so a caller may keep it without copying.
const Glyph& glyph_for(uint8_t code) {
  // The upper bound is 32 + 96 = 128: code 127 is still drawn, while 31 and 128 both get the blank
  // entry.
  if (code < kFirstCode || code >= kFirstCode + kGlyphCount) return kGlyphs[kGlyphCount];
  // The test above keeps the difference between 0 and 95, as 32 gives 0 and 127 gives 95. Code 32
  // has a drawn entry of its own, though with no pixel set.
  return kGlyphs[static_cast<size_t>(code - kFirstCode)];
}

}  // namespace quobs::pc
