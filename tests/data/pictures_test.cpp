// The shipped pictures: where they are in the archive, that the game's
// decoder reads exactly what was drawn, and that netpbm and ImageMagick
// decode every picture to the same pixels.
#include "engine/pictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "support.hpp"
#include "tools/artwork/build.hpp"
#include "tools/artwork/pcx.hpp"
#include "tools/artwork/scenes.hpp"

namespace quobs::testing {
namespace {

using tools::game_palette;

const std::array<std::string, 5> kPictureNames = {"mapzirt.pcx", "zavid.pcx", "quobback.pcx",
                                                  "quobbck2.pcx", "quobbck3.pcx"};

struct ShippedPicture {
  std::string name;
  std::vector<uint8_t> pcx;
  pc::Frame decoded{};  // as the game decodes it
};

// Every shipped picture, found and decoded by the game's own reader.
std::vector<ShippedPicture> shipped_pictures() {
  std::vector<uint8_t> file = tools::read_file(shipped("graphics.gfx"));
  std::vector<quobs::ArchiveDirectoryEntry> dir = quobs::read_archive_directory(file);
  std::vector<ShippedPicture> out;
  for (const std::string& name : kPictureNames) {
    const quobs::ArchiveDirectoryEntry* e = quobs::find_archive_entry(dir, name);
    if (!e) {
      ADD_FAILURE() << name << " is not in graphics.gfx";
      continue;
    }
    ShippedPicture p{
        name, std::vector<uint8_t>(file.begin() + e->offset, file.begin() + e->offset + e->size)};
    quobs::decode_pcx(p.pcx, p.decoded);
    out.push_back(std::move(p));
  }
  return out;
}

TEST(ShippedArchive, ListsThePicturesInOrderAndTheGameReadsWhatWasDrawn) {
  std::vector<uint8_t> file = tools::read_file(shipped("graphics.gfx"));
  std::vector<quobs::ArchiveDirectoryEntry> dir = quobs::read_archive_directory(file);
  ASSERT_EQ(dir.size(), kPictureNames.size());
  for (size_t i = 0; i < dir.size(); ++i) {
    EXPECT_EQ(dir[i].name.size(), 13u);
    EXPECT_EQ(dir[i].name.substr(0, kPictureNames[i].size()), kPictureNames[i]);
  }
  auto drawn = tools::all_pictures(tools::load_art(art_folder()));
  std::vector<ShippedPicture> pictures = shipped_pictures();
  ASSERT_EQ(pictures.size(), drawn.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(pictures[i].name);
    EXPECT_EQ(tools::game_pcx_problem(pictures[i].pcx), "");
    EXPECT_TRUE(std::equal(pictures[i].decoded.begin(), pictures[i].decoded.end(),
                           drawn[i].second.pixels.begin()));
    // Our own reader, which reads PCX the way paint programs do, agrees.
    tools::PcxFile standard = tools::decode_pcx(pictures[i].pcx);
    EXPECT_TRUE(std::equal(pictures[i].decoded.begin(), pictures[i].decoded.end(),
                           standard.picture.pixels.begin()));
    ASSERT_TRUE(standard.has_palette);
    EXPECT_EQ(standard.palette, game_palette());
  }
}

// Decodes each picture with an outside program writing PPM and compares
// every pixel with the palette colour of the game's pixel.
void expect_tool_agrees(const std::string& program, const std::string& args_before_out) {
  ScratchDir dir;
  for (const ShippedPicture& p : shipped_pictures()) {
    SCOPED_TRACE(program + " on " + p.name);
    std::string in = dir / p.name, out = dir / (p.name + ".ppm");
    tools::write_file(in, p.pcx);
    ASSERT_EQ(run(program + " '" + in + "' " + args_before_out + "'" + out + "'"), 0);
    Rgb8Picture ppm = read_ppm(tools::read_file(out));
    ASSERT_EQ(ppm.width, 320);
    ASSERT_EQ(ppm.height, 200);
    int wrong = 0;
    for (int i = 0; i < 64000; ++i) {
      const tools::Rgb6& c = game_palette()[p.decoded[i]];
      if (ppm.rgb[3 * i] != widened(c.r) || ppm.rgb[3 * i + 1] != widened(c.g) ||
          ppm.rgb[3 * i + 2] != widened(c.b))
        ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ";
  }
}

TEST(ShippedArchive, NetpbmDecodesTheSamePixels) {
  if (!have_program("pcxtoppm")) GTEST_FAIL() << "pcxtoppm (netpbm) is not installed";
  expect_tool_agrees("pcxtoppm", "> ");
}

TEST(ShippedArchive, ImageMagickDecodesTheSamePixels) {
  if (!have_program("/usr/bin/convert")) GTEST_FAIL() << "ImageMagick is not installed";
  expect_tool_agrees("/usr/bin/convert", "-depth 8 ppm:");
}

// The image tables the game cuts from the sheet are the art's images.
TEST(ShippedArchive, TheGameCutsEveryImageFromItsCell) {
  ScratchDir dir;
  std::filesystem::copy_file(shipped("graphics.gfx"), dir / "graphics.gfx");
  hosts::HeadlessHost host;
  pc::Pc machine(host, pc::Dos(dir.str(), dir.str()));
  ImageTables images;
  load_image_tables(machine, images);
  tools::Art art = tools::load_art(art_folder());
  auto expect_image = [&](std::span<const uint8_t> slot, const char* set, int l, int w, int h) {
    SCOPED_TRACE(std::string(set) + " " + std::to_string(l));
    ASSERT_EQ(slot[0] | slot[1] << 8, w * 8);
    ASSERT_EQ(slot[2] | slot[3] << 8, h);
    const tools::Picture& want = art.get(set, l, w, h);
    EXPECT_TRUE(std::equal(want.pixels.begin(), want.pixels.end(), slot.begin() + 4));
  };
  for (int l = 1; l <= 9; ++l) expect_image(images.quob_images.at(l), "quob", l, 16, 16);
  for (int l = 1; l <= 4; ++l) expect_image(images.catcher_images.at(l), "catcher", l, 36, 6);
  for (int l = 1; l <= 8; ++l) expect_image(images.drifter_images.at(l), "drifter", l, 28, 10);
}

TEST(ShippedArt, ImagesHaveTheLooksThePlayfieldNeeds) {
  tools::Art art = tools::load_art(art_folder());
  // The pointer's hot spot is its top-left pixel.
  EXPECT_NE(art.get("quob", 9, 16, 16).at(0, 0), 0);
  // The eight looks must differ in their colours, not only in shape.
  for (int a = 1; a <= 8; ++a)
    for (int b = a + 1; b <= 8; ++b) {
      const tools::Picture &pa = art.get("quob", a), &pb = art.get("quob", b);
      int differ = 0;
      for (size_t i = 0; i < pa.pixels.size(); ++i) differ += pa.pixels[i] != pb.pixels[i];
      EXPECT_GE(differ, 40) << "looks " << a << " and " << b << " are too alike";
    }
  // Consecutive catcher images differ: stepping through them shows motion.
  for (int l = 1; l <= 4; ++l)
    EXPECT_NE(art.get("catcher", l).pixels, art.get("catcher", l % 4 + 1).pixels) << l;
}

TEST(ShippedPalette, IsSixBitWithBlackFirstAndReadableTextRamps) {
  std::vector<uint8_t> file = tools::read_file(shipped("zavid.RGB"));
  ASSERT_EQ(file.size(), 768u);
  EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](uint8_t c) { return c <= 63; }));
  EXPECT_EQ(file[0] + file[1] + file[2], 0) << "colour 0 is black";
  EXPECT_EQ(file, tools::palette_file_bytes(game_palette()));
  // Text is drawn as eight rows from its base colour up; every row must be
  // bright enough to read over the dark skies. The intro prompt cycles its
  // base over 33..63.
  std::vector<int> bases = {15, 16, 40, 43, 48, 144, 208, 240};
  for (int b = 33; b <= 63; ++b) bases.push_back(b);
  for (int base : bases)
    for (int row = 0; row < 8; ++row) {
      const tools::Rgb6& c = game_palette()[base + row];
      int luma = (30 * c.r + 59 * c.g + 11 * c.b) / 100;
      EXPECT_GE(luma, 24) << "text colour " << base + row << " of base " << base;
    }
}

}  // namespace
}  // namespace quobs::testing
