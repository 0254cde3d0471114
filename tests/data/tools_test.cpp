// The data tools: the PCX writer against the game's decoder, the archive
// format and its refusals, the art reader's errors, the generator's
// determinism and the archive tool's round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/pictures.hpp"
#include "hosts/headless/headless_host.hpp"
#include "support.hpp"
#include "tools/artwork/archive.hpp"
#include "tools/artwork/art.hpp"
#include "tools/artwork/build.hpp"
#include "tools/artwork/pcx.hpp"

namespace quobs::testing {
namespace {

using tools::Picture;

// Pictures that stress the run coding: values at and above 192, runs at
// and beyond 63, runs that would cross a line end, lone pixels.
TEST(PcxWriter, TheGameDecodesEveryKindOfRunToTheSamePixels) {
  struct Case {
    const char* what;
    std::function<int(int x, int y)> pixel;
  };
  const Case cases[] = {
      {"every value, lone", [](int x, int y) { return (x + 7 * y) % 256; }},
      {"lone 192", [](int x, int) { return x % 2 ? 192 : 5; }},
      {"one colour", [](int, int) { return 200; }},
      {"runs of 62 to 65", [](int x, int y) { return (x / (62 + y % 4)) % 2 ? 191 : 192; }},
      {"lines of one colour", [](int, int y) { return y % 256; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture p;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) p.set(x, y, c.pixel(x, y));
    // The same encoded bytes go to the game's check, the game's decoder and the general reader, so
    // an encoding that only one of them accepts still fails.
    std::vector<uint8_t> pcx = tools::encode_pcx(p, tools::game_palette());
    EXPECT_EQ(tools::game_pcx_problem(pcx), "");
    pc::Frame f{};
    quobs::decode_pcx(pcx, f);
    EXPECT_TRUE(std::equal(f.begin(), f.end(), p.pixels.begin()));
    EXPECT_EQ(tools::decode_pcx(pcx).picture, p);
    // Runs stop at line ends, as standard readers expect: decoding each
    // line's codes on their own gives exactly 320 pixels.
    size_t pos = 128;
    for (int y = 0; y < 200; ++y) {
      // A byte above 192 is a count plus 192 with the colour after it, so FFh then 200 stands for
      // 63 pixels; any other byte is one pixel. A run crossing the line end would overshoot: 315
      // pixels followed by a run of 63 leaves n at 378.
      int n = 0;
      while (n < 320) n += pcx[pos] > 192 ? (pos += 2, pcx[pos - 2] - 192) : (++pos, 1);
      ASSERT_EQ(n, 320) << "line " << y;
    }
    EXPECT_EQ(pcx[pos], 0x0C) << "palette mark right after the pixels";
    // The mark byte and 256 colours of three bytes make 769, and nothing may follow them.
    EXPECT_EQ(pcx.size(), pos + 769);
  }
}

TEST(PcxReader, NamesWhyTheGameCannotShowAPicture) {
  Picture small(200, 100, 3);
  // The altered copies below each spoil one thing in this valid file, so the expected message must
  // come from that change.
  std::vector<uint8_t> good = tools::encode_pcx(Picture(), tools::game_palette());
  std::vector<uint8_t> lone_c0 = good;
  // Pixel codes begin right after the 128-byte header, and C0h there is a count of zero.
  lone_c0[128] = 0xC0;
  // This leaves 272 coded bytes. Even as 136 full runs of 63 they would give 8568 pixels of the
  // 64000 needed.
  std::vector<uint8_t> short_data(good.begin(), good.begin() + 400);
  std::vector<uint8_t> planes = good;
  // Byte 65 of a PCX header holds the number of colour planes.
  planes[65] = 3;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* problem;
  } cases[] = {
      {"wrong size", tools::encode_pcx(small, tools::game_palette()), "not 320 x 200 pixels"},
      {"empty run", lone_c0, "holds an empty run (coded byte C0h)"},
      {"cut short", short_data, "coded pixels end early"},
      {"three planes", planes, "not 8 bits per pixel in one plane"},
      {"not a PCX", std::vector<uint8_t>(200, 1), "not a PCX file (first byte is not 0Ah)"},
  };
  for (const Case& c : cases) EXPECT_EQ(tools::game_pcx_problem(c.file), c.problem) << c.what;
  // The general reader still reads pictures of other sizes.
  EXPECT_EQ(tools::decode_pcx(tools::encode_pcx(small, tools::game_palette())).picture, small);
}

TEST(Archive, PackedEntriesSitWhereTheGameLooksForThem) {
  // The names cover padding and a full 13-character field, and the empty middle entry must not
  // shift the data after it.
  std::vector<tools::ArchiveEntry> entries = {
      {"a.pcx", {1, 2, 3}}, {"quobback.pcx", {}}, {"LONGNAME.PCX1", {9, 9}}};
  std::vector<uint8_t> file = tools::pack_archive(entries);
  // A two-byte count, three directory entries of 17 bytes (13 of name, 4 of size) and 5 bytes of
  // data make 58.
  ASSERT_EQ(file.size(), 2u + 17 * 3 + 5);
  EXPECT_EQ(std::string(file.begin() + 2, file.begin() + 15), "a.pcx        ");
  std::vector<quobs::ArchiveDirectoryEntry> dir = quobs::read_archive_directory(file);
  ASSERT_EQ(dir.size(), 3u);
  EXPECT_EQ(dir[0].offset, 2 + 17 * 3);
  // The directory stores sizes, not offsets, so an offset is the sum of what comes before: data
  // starts at 53, and 3 + 0 bytes later this entry is at 56.
  EXPECT_EQ(dir[2].offset, 2 + 17 * 3 + 3);
  // The search ignores case and returns a pointer into dir, so dir must outlive the result.
  EXPECT_EQ(quobs::find_archive_entry(dir, "longname.pcx1"), &dir[2]);
  auto back = tools::unpack_archive(file);
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].name, entries[i].name);
    EXPECT_EQ(back[i].data, entries[i].data);
  }
}

TEST(Archive, RefusesNamesItCannotStoreAndFilesThatEndEarly) {
  // Fourteen characters are one more than the name field holds, and a space inside a name would
  // clash with the padding.
  EXPECT_THROW(tools::pack_archive({{"fourteen_chars", {}}}), tools::ArchiveError);
  EXPECT_THROW(tools::pack_archive({{"two words", {}}}), tools::ArchiveError);
  EXPECT_THROW(tools::pack_archive({{"", {}}}), tools::ArchiveError);
  std::vector<uint8_t> good = tools::pack_archive({{"a.pcx", {1, 2, 3}}, {"b.pcx", {4}}});
  // Read as a signed 16-bit count, these two bytes are -1.
  std::vector<uint8_t> negative = {0xFF, 0xFF};
  // The count and the first entry take 19 bytes, so the cut falls one byte into the second entry.
  std::vector<uint8_t> cut_directory(good.begin(), good.begin() + 20);
  std::vector<uint8_t> cut_data(good.begin(), good.end() - 1);
  // Index 18 is the top byte of the first entry's little-endian size, which turns 3 into
  // 80000003h.
  std::vector<uint8_t> huge_size = good;
  huge_size[2 + 13 + 3] = 0x80;  // the first entry's size becomes negative
  for (const auto& bad : {negative, cut_directory, cut_data, huge_size, std::vector<uint8_t>{5}})
    EXPECT_THROW(tools::unpack_archive(bad), tools::ArchiveError);
  // A count of zero is a valid, empty archive, not an error.
  EXPECT_EQ(tools::unpack_archive(std::vector<uint8_t>{0, 0}).size(), 0u);
}

TEST(ArtReader, ErrorsNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"colour . 0\nimage quob 1\n..\n.x\n", "a.txt:4: character 'x' is not in the legend"},
      {"colour . 0\nimage quob 1\n..\n...\n", "a.txt:4: row length differs from the first row"},
      {"colour . 0\nimage q 1\n.\nimage q 1\n.\n", "a.txt:4: image q 1 is defined twice"},
      {"colour x purple 1\n", "a.txt:1: unknown ramp \"purple\""},
      {"..\n", "a.txt:1: row outside an image (or unknown keyword \"..\")"},
      {"image d 2 mirror d 1\n", "a.txt:1: no image d 1 to mirror"},
  };
  for (const Case& c : cases) {
    // A new object for each case, since parse() adds to what it holds and an earlier case's legend
    // or images could change the message.
    tools::Art art;
    try {
      art.parse(c.text, "a.txt");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const tools::ArtError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  tools::Art art;
  art.parse("colour . 0\ncolour r red 2\ncolour w 15\nimage x 1\n.rw\nimage x 2 mirror x 1\n",
            "b.txt");
  // The legend gives a colour either as a ramp and step, red 2 being palette index 42, or as a
  // plain index such as 15.
  EXPECT_EQ(art.get("x", 1, 3, 1).pixels, (std::vector<uint8_t>{0, 42, 15}));
  EXPECT_EQ(art.get("x", 2).pixels, (std::vector<uint8_t>{15, 42, 0}));
  // A size passed to get() is a demand: the image is 3 by 1, so asking for 16 by 16 throws.
  EXPECT_THROW(art.get("x", 1, 16, 16), tools::ArtError);
}

TEST(Generator, SameSourcesGiveTheSameFilesAsTheBuild) {
  ScratchDir a, b;
  ASSERT_EQ(run(shell_word(tool("art-draw")) + " " + shell_word(art_folder()) + " " +
                shell_word(a.path())),
            0);
  ASSERT_EQ(run(shell_word(tool("art-draw")) + " " + shell_word(art_folder()) + " " +
                shell_word(b.path())),
            0);
  for (const char* name : {"graphics.gfx", "zavid.RGB"}) {
    // Comparing the two runs catches output that varies from run to run; comparing with the
    // build's file catches data made from other sources.
    EXPECT_EQ(tools::read_file(a / name), tools::read_file(b / name)) << name;
    EXPECT_EQ(tools::read_file(a / name), tools::read_file(shipped(name))) << name;
  }
}

// What a player does: take a picture out, change it, put it back; the
// game then shows the changed picture.
TEST(ArchiveTool, ExtractPackAndReplaceKeepWhatThePlayerMeant) {
  ScratchDir dir;
  std::string z = shell_word(tool("art-archive"));
  std::string gfx = shipped("graphics.gfx");
  ASSERT_EQ(run(z + " extract " + shell_word(gfx) + " " + shell_word(dir.path())), 0);
  std::string files;
  // The order must be that of the shipped archive, because the repacked file is compared with it
  // byte for byte.
  for (const char* n : {"mapzirt.pcx", "zavid.pcx", "quobback.pcx", "quobbck2.pcx", "quobbck3.pcx"})
    files += " " + shell_word(dir / n);
  ASSERT_EQ(run(z + " pack " + shell_word(dir / "again.gfx") + files), 0);
  EXPECT_EQ(tools::read_file(dir / "again.gfx"), tools::read_file(gfx));

  tools::PcxFile edited = tools::decode_pcx(tools::read_file(dir / "quobbck2.pcx"));
  edited.picture.fill_rect(100, 50, 139, 69, 250);
  tools::write_file(dir / "quobbck2.pcx", tools::encode_pcx(edited.picture, tools::game_palette()));
  // The replace command changes the archive it is given, so it works on a copy and the build's
  // file stays as the other tests expect it.
  std::filesystem::copy_file(gfx, dir / "graphics.gfx");
  ASSERT_EQ(run(z + " replace " + shell_word(dir / "graphics.gfx") + " " +
                shell_word(dir / "quobbck2.pcx")),
            0);
  hosts::HeadlessHost host;
  // Both folders of the machine are the scratch folder, so load_picture() opens the edited archive
  // there.
  pc::Pc machine(host, pc::Dos(dir.str(), dir.str()));
  load_picture(machine, "graphics.gfx", "quobbck2.pcx");
  EXPECT_TRUE(std::equal(machine.vram.begin(), machine.vram.end(), edited.picture.pixels.begin()));
  load_picture(machine, "graphics.gfx", "quobback.pcx");  // the others are unchanged
  EXPECT_TRUE(
      std::equal(machine.vram.begin(), machine.vram.end(),
                 tools::decode_pcx(tools::read_file(dir / "quobback.pcx")).picture.pixels.begin()));

  // A picture the game would show wrongly is refused unless forced.
  tools::write_file(dir / "zavid.pcx", tools::encode_pcx(Picture(160, 100), tools::game_palette()));
  EXPECT_NE(
      run(z + " replace " + shell_word(dir / "graphics.gfx") + " " + shell_word(dir / "zavid.pcx")),
      0);
  EXPECT_NE(run(z + " replace " + shell_word(dir / "graphics.gfx") + " " +
                shell_word(dir / "nothere.pcx")),
            0);
  // The same undersized picture that was refused above is now accepted, so only the option makes
  // the difference.
  EXPECT_EQ(run(z + " --force replace " + shell_word(dir / "graphics.gfx") + " " +
                shell_word(dir / "zavid.pcx")),
            0);
}

}  // namespace
}  // namespace quobs::testing
