/*
 * Checks picture loading from the byte level up: decoding one PCX picture, reading an archive's
 * directory, then loading pictures, backdrops and image tables on a headless machine. Inputs are
 * built in memory: pcx() or numbered_pcx() codes a picture, and archive() packs entries behind a
 * directory. The tests that load by file name write that archive to the scratch folder given to
 * the machine's DOS layer, so the write has to come before the load. Faults are told apart by the
 * error number that error_of() returns.
 */
#include "engine/pictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/archive_layout.hpp"
#include "hosts/headless/headless_host.hpp"
#include "support/error_of.hpp"
#include "support/scratch_dir.hpp"

namespace quobs {
namespace {

using testing::error_of;

using Bytes = std::vector<uint8_t>;

// A PCX entry: a 128-byte header, `codes`, then runs of `fill` up to the
// 64000th pixel, assuming `codes` yields `pixels` pixels.
Bytes pcx(const Bytes& codes, int pixels, uint8_t fill = 9) {
  Bytes out(128, 0x0A);
  out.insert(out.end(), codes.begin(), codes.end());
  int left = 64000 - pixels;
  while (left > 0) {
    // A run code is 192 plus the run's length, so 63 is the longest run a byte can state (192 + 63
    // = 255). With no codes before it, the fill takes 1015 runs of 63 and a last one of 55.
    int n = std::min(left, 63);
    out.push_back(static_cast<uint8_t>(192 + n));
    out.push_back(fill);
    left -= n;
  }
  return out;
}

// A picture whose pixel i is 1 + i % 191 (no value above 192, so every
// pixel codes as itself), which makes positions checkable.
Bytes numbered_pcx() {
  Bytes codes;
  // Since 191 does not divide the 320-pixel row, a pixel fetched from the wrong row shows up: (0,
  // 0) holds 1, but (0, 1) holds 1 + 320 % 191 = 130.
  for (int i = 0; i < 64000; ++i) codes.push_back(static_cast<uint8_t>(1 + i % 191));
  return pcx(codes, 64000);
}

struct Entry {
  // Leaves `size` unset, so that archive() states the true length of the data; a test that needs a
  // wrong size assigns it afterwards.
  Entry(std::string n, Bytes d, char p = ' ') : name(std::move(n)), data(std::move(d)), pad(p) {}
  std::string name;  // up to 13 bytes, padded with `pad`
  Bytes data;
  char pad;
  std::optional<int32_t> size;  // stored size when not the data's own
};

// Writes a two-byte count, then 17 bytes an entry (13 of name, 4 of size), then the data in the
// same order. `stored_count` changes the count bytes alone: the entries are still written in full,
// so the count can disagree with them.
Bytes archive(const std::vector<Entry>& entries, std::optional<int16_t> stored_count = {}) {
  const int16_t count = stored_count.value_or(static_cast<int16_t>(entries.size()));
  Bytes out{static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>((count >> 8) & 0xFF)};
  for (const Entry& e : entries) {
    std::string name = e.name;
    name.resize(archive_layout::kNameBytes, e.pad);
    out.insert(out.end(), name.begin(), name.end());
    uint32_t size = static_cast<uint32_t>(e.size.value_or(static_cast<int32_t>(e.data.size())));
    // Lowest byte first. A negative size keeps its bit pattern through the unsigned cast: -200 is
    // stored as 38 FF FF FF.
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(size >> (8 * b)));
  }
  for (const Entry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

TEST(DecodePcx, SinglePixelsAndRuns) {
  struct Case {
    Bytes codes;
    int pixels;
    Bytes want;  // the first pixels of the picture
  };
  // The 9 that ends each list is the first fill pixel from pcx(), so it also shows that the codes
  // gave exactly `pixels` pixels. In the third case 200 is a run of 200 - 192 = 8: one 0, eight 3s
  // and one 4 make 10.
  const Case cases[] = {
      {{192, 5}, 2, {192, 5, 9}},  // 192 is a pixel, not a run
      {{193, 7}, 1, {7, 9}},       // a run of one
      {{0, 200, 3, 4}, 10, {0, 3, 3, 3, 3, 3, 3, 3, 3, 4, 9}},
  };
  auto out = std::make_unique<Frame>();
  for (const Case& c : cases) {
    decode_pcx(pcx(c.codes, c.pixels), *out);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ((*out)[i], c.want[i]) << i;
  }
  // 255, 0 is 63 pixels of colour 0.
  out->fill(1);
  // The frame was filled with 1 first, so the zeros checked below must have been written by the
  // decoder.
  decode_pcx(pcx({255, 0, 4}, 64), *out);
  for (size_t i = 0; i < 63; ++i) ASSERT_EQ((*out)[i], 0) << i;
  EXPECT_EQ((*out)[63], 4);
  EXPECT_EQ((*out)[64], 9);
}

TEST(DecodePcx, IgnoresEverythingAfterTheLastPixel) {
  Bytes data = numbered_pcx();
  Bytes trailer(769, 0xC5);  // a palette trailer
  data.insert(data.end(), trailer.begin(), trailer.end());
  auto out = std::make_unique<Frame>();
  decode_pcx(data, *out);
  EXPECT_EQ((*out)[0], 1);
  EXPECT_EQ((*out)[63999], 1 + 63999 % 191);
}

TEST(DecodePcx, RunCrossingTheLastPixelStaysInTheFrame) {
  // The guard bytes lie behind the frame to catch a run written past its end. The run below would
  // overshoot by 62 pixels, which the 64 guard bytes cover.
  struct Guarded {
    Frame frame;
    std::array<uint8_t, 64> guard;
  };
  auto g = std::make_unique<Guarded>();
  g->guard.fill(0xAA);
  Bytes codes;
  for (int i = 0; i < 63999; ++i) codes.push_back(1);
  codes.push_back(255);  // 63 pixels where only one fits
  codes.push_back(77);
  Bytes data(128, 0);
  data.insert(data.end(), codes.begin(), codes.end());
  decode_pcx(data, g->frame);
  EXPECT_EQ(g->frame[63998], 1);
  EXPECT_EQ(g->frame[63999], 77);
  for (uint8_t b : g->guard) ASSERT_EQ(b, 0xAA);
}

TEST(DecodePcx, DataEndingEarlyIsInputPastEnd) {
  Bytes full = numbered_pcx();
  Bytes ends_in_run(128, 0);
  ends_in_run.push_back(200);  // a run marker with no value after it
  // The inputs run out at different points: before the last pixel, between a run code and its
  // value, inside the header, and just after it.
  const Bytes cases[] = {
      Bytes(full.begin(), full.end() - 1), ends_in_run, Bytes(100, 0),  // not even a header
      Bytes(128, 0),                                                    // a header and nothing else
  };
  auto out = std::make_unique<Frame>();
  for (const Bytes& data : cases) {
    EXPECT_EQ(error_of([&] { decode_pcx(data, *out); }), pc::err::input_past_end);
  }
}

TEST(ArchiveDirectory, OffsetsFollowTheDirectory) {
  std::vector<Entry> entries;
  for (int i = 0; i < 5; ++i)
    entries.push_back({"e" + std::to_string(i) + ".pcx", Bytes(10 + i, 0)});
  Bytes file = archive(entries);
  auto dir = read_archive_directory(file);
  ASSERT_EQ(dir.size(), 5u);
  // The data start after the count and five entries: 2 + 5 * 17 = 87.
  EXPECT_EQ(dir[0].offset, 87);
  EXPECT_EQ(dir[1].offset, 87 + 10);
  EXPECT_EQ(dir[4].offset, 87 + 10 + 11 + 12 + 13);
  EXPECT_EQ(dir[4].size, 14);
  // The directory keeps the padding of a name; blanks are disregarded only in find_archive_entry.
  EXPECT_EQ(dir[2].name, "e2.pcx       ");
}

TEST(ArchiveDirectory, DirectoryPastTheEndAndEmptyCounts) {
  Bytes file = archive({{"a.pcx", Bytes(3, 0)}});
  // A directory of one entry takes 2 + 17 = 19 bytes, so 18 bytes cut its size field short.
  EXPECT_EQ(error_of([&] { read_archive_directory(Bytes(file.begin(), file.begin() + 18)); }),
            pc::err::input_past_end);
  EXPECT_EQ(error_of([&] { read_archive_directory(Bytes{1}); }), pc::err::input_past_end);
  // A count of zero or below gives an empty directory, not an error, even though an entry follows.
  EXPECT_TRUE(read_archive_directory(archive({{"a.pcx", {}}}, 0)).empty());
  EXPECT_TRUE(read_archive_directory(archive({{"a.pcx", {}}}, -2)).empty());
}

TEST(ArchiveDirectory, NameMatching) {
  Bytes file = archive({
      {"zavid.pcx", {1}},
      {"  ZAVID.PCX  ", {2}},    // upper case, blanks before and after
      {"other.pcx", {3}, '\0'},  // padded with zero bytes
      {"Other.PCX", {4}},
      {"OTHER.pcx", {5}},
  });
  auto dir = read_archive_directory(file);
  struct Case {
    std::string request;
    int want;  // index of the entry found, -1 none
  };
  const Case cases[] = {
      {"zavid.pcx", 1},                      // the later of two matches
      {"ZaViD.pCx", 1},   {"other.pcx", 4},  // the zero-padded one never matches
      {"zavid.pcx ", -1},                    // the request is not trimmed
      {"zavid", -1},      {"", -1},
  };
  for (const Case& c : cases) {
    const ArchiveDirectoryEntry* e = find_archive_entry(dir, c.request);
    if (c.want < 0) {
      EXPECT_EQ(e, nullptr) << c.request;
    } else {
      // Compares addresses, because several entries match the same request and only the position
      // tells which was chosen. The pointer refers into `dir`, which must outlive it.
      EXPECT_EQ(e, &dir[static_cast<size_t>(c.want)]) << c.request;
    }
  }
}

class PictureFiles : public ::testing::Test {
 protected:
  testing::ScratchDir dir;
  hosts::HeadlessHost host;
  // Declared last because members are initialised in order: it needs the host and the folder's
  // path.
  pc::Pc machine{host, pc::Dos(dir.path(), dir.path())};
};

TEST_F(PictureFiles, LoadPictureDecodesTheNamedEntryIntoVideoMemory) {
  Bytes other = pcx({}, 0, 3);
  dir.write("GRAPHICS.GFX",
            archive({{"one.pcx", other}, {"Two.pcx", numbered_pcx()}, {"three.pcx", other}}));
  load_picture(machine, "graphics.Gfx", "two.pcx");
  EXPECT_EQ(machine.vram[0], 1);
  EXPECT_EQ(machine.vram[191], 1);
  EXPECT_EQ(machine.vram[63999], 1 + 63999 % 191);
}

// Where an entry starts comes from the sizes of the entries before it; its
// own size is not read, so a last entry stating too little or too much
// still decodes when its coded pixels are all there.
TEST_F(PictureFiles, LoadPictureDoesNotStopAtTheEntrysOwnSize) {
  const Bytes first = pcx({}, 0, 3);
  const Bytes last = numbered_pcx();
  for (int32_t stated : {0, 10, static_cast<int32_t>(last.size()) + 5000, -1}) {
    Entry found{"last.pcx", last};
    found.size = stated;
    dir.write("graphics.gfx", archive({{"first.pcx", first}, found}));
    machine.vram.fill(0);
    // Here -1 is what error_of() gives when nothing was thrown.
    ASSERT_EQ(error_of([&] { load_picture(machine, "graphics.gfx", "last.pcx"); }), -1) << stated;
    EXPECT_EQ(machine.vram[0], 1) << stated;
    EXPECT_EQ(machine.vram[63999], 1 + 63999 % 191) << stated;
  }
  // The first entry's too small a size moves the last one's start.
  Entry short_first{"first.pcx", first};
  // The loader now starts on the last byte of the first picture. Skipping 128 bytes from there
  // leaves the final header byte, 0x0A, to be decoded as the first pixel.
  short_first.size = static_cast<int32_t>(first.size()) - 1;
  dir.write("graphics.gfx", archive({short_first, {"last.pcx", last}}));
  load_picture(machine, "graphics.gfx", "last.pcx");
  EXPECT_EQ(machine.vram[0], 0x0A) << "the header starts one byte early";
}

TEST_F(PictureFiles, LoadPictureErrors) {
  Bytes pic = pcx({}, 0, 3);
  struct Case {
    const char* what;
    Bytes file;
    int16_t error;
  };
  // One byte too many makes pic.pcx start a byte late. The header skip then swallows the first run
  // code, its value 3 counts as a single pixel, and the data end 62 pixels short.
  Entry oversized{"big.pcx", pic};
  oversized.size = static_cast<int32_t>(pic.size()) + 1;
  // With two entries the data start at 2 + 2 * 17 = 36, so a size of -200 puts pic.pcx at offset
  // -164.
  Entry negative{"neg.pcx", {}};
  negative.size = -200;
  const Case cases[] = {
      {"name not in the directory", archive({{"one.pcx", pic}}), pc::err::file_not_found},
      {"count of zero", archive({{"pic.pcx", pic}}, 0), pc::err::file_not_found},
      {"size past the end", archive({oversized, {"pic.pcx", pic}}), pc::err::input_past_end},
      {"offset before the data", archive({negative, {"pic.pcx", pic}}), pc::err::input_past_end},
      {"directory past the end", Bytes{9, 0, 'p', 'i'}, pc::err::input_past_end},
      {"coded data too short", archive({{"pic.pcx", Bytes(pic.begin(), pic.end() - 2)}}),
       pc::err::input_past_end},
  };
  for (const Case& c : cases) {
    dir.write("graphics.gfx", c.file);
    EXPECT_EQ(error_of([&] { load_picture(machine, "graphics.gfx", "pic.pcx"); }), c.error)
        << c.what;
  }
  // A missing archive gives the same error number as a name missing from its directory.
  EXPECT_EQ(error_of([&] { load_picture(machine, "missing.gfx", "pic.pcx"); }),
            pc::err::file_not_found);
}

TEST_F(PictureFiles, LoadBackdropGoesThroughVideoMemory) {
  // Each backdrop is filled with its own number, so one pixel tells which was loaded.
  dir.write("graphics.gfx", archive({{"quobback.pcx", pcx({}, 0, 1)},
                                     {"quobbck2.pcx", pcx({}, 0, 2)},
                                     {"quobbck3.pcx", pcx({}, 0, 3)}}));
  auto background = std::make_unique<Frame>();
  for (int16_t n = 1; n <= 3; ++n) {
    load_backdrop(machine, *background, n);
    EXPECT_EQ(machine.vram[500], n);
    EXPECT_TRUE(*background == machine.vram);
  }
  // Any other number loads nothing: the screen as it is becomes the backdrop.
  std::filesystem::remove(dir.path() / "graphics.gfx");
  // With the archive gone, an attempt to load would fail. The fill differs each time (40, 44, 39),
  // so a backdrop left from the previous round is noticed.
  for (int16_t n : {0, 4, -1}) {
    machine.vram.fill(static_cast<uint8_t>(40 + n));
    load_backdrop(machine, *background, n);
    EXPECT_TRUE(*background == machine.vram);
    EXPECT_EQ((*background)[7], 40 + n);
  }
}

TEST_F(PictureFiles, ImageTablesAreCutFromTheSheet) {
  dir.write("graphics.gfx", archive({{"mapzirt.pcx", numbered_pcx()}}));
  ImageTables images;
  load_image_tables(machine, images);
  auto sheet = [](int x, int y) { return static_cast<uint8_t>(1 + (y * 320 + x) % 191); };
  struct Check {
    std::span<const uint8_t> slot;
    int w, h, x1, y1;
  };
  // Positions follow from a one-pixel gap between images: quob 9 is at y = 1 + 8 * 17 = 137,
  // catcher 4 at y = 1 + 3 * 7 = 22, drifter 8 at x = 18 + 7 * 29 = 221.
  const Check checks[] = {
      {images.quob_images.at(1), 16, 16, 1, 1},      {images.quob_images.at(9), 16, 16, 1, 137},
      {images.catcher_images.at(1), 36, 6, 18, 1},   {images.catcher_images.at(4), 36, 6, 18, 22},
      {images.drifter_images.at(1), 28, 10, 18, 29}, {images.drifter_images.at(8), 28, 10, 221, 29},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(::testing::Message() << "image at " << c.x1 << "," << c.y1);
    // A slot opens with two little-endian words, the width in bits and the height in rows; a
    // 16-pixel image states 128 and 16. The pixels follow from byte 4, one byte each.
    EXPECT_EQ(c.slot[0] | c.slot[1] << 8, c.w * 8);
    EXPECT_EQ(c.slot[2] | c.slot[3] << 8, c.h);
    EXPECT_EQ(c.slot[4], sheet(c.x1, c.y1));
    // The last pixel, w * h - 1 bytes after the first, is right only if both the row length and
    // the number of rows are.
    EXPECT_EQ(c.slot[4 + static_cast<size_t>(c.w * c.h - 1)],
              sheet(c.x1 + c.w - 1, c.y1 + c.h - 1));
  }
}

}  // namespace
}  // namespace quobs
