#include "pc/pc.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "support/error_of.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::pc {
namespace {

using quobs::testing::error_of;

using Bytes = std::vector<uint8_t>;

std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Machine : public ::testing::Test {
 protected:
  hosts::HeadlessHost host;
  Pc pc{host, Dos()};
};

TEST_F(Machine, RetraceBitFollowsTheRefresh) {
  struct Case {
    double phase;  // fraction of a period after a period start
    bool set;
  };
  const double retrace_part = kRetraceLength / kRetracePeriod;
  const Case cases[] = {{0.0, true},
                        {retrace_part * 0.5, true},
                        {retrace_part * 1.01, false},
                        {0.5, false},
                        {0.999, false}};
  for (const Case& c : cases) {
    hosts::HeadlessHost h;
    Pc m(h, Dos());
    h.advance((3.0 + c.phase) * kRetracePeriod);
    EXPECT_EQ(m.in_retrace(), c.set) << c.phase;
    EXPECT_EQ((m.inb(port::input_status) & port::in_retrace_bit) != 0, c.set) << c.phase;
  }
}

TEST_F(Machine, RetraceWaitsLandOnTheEdges) {
  host.advance(2.5 * kRetracePeriod);
  pc.wait_retrace_bit(true);  // next start
  EXPECT_NEAR(host.now(), 3 * kRetracePeriod, 1e-12);
  EXPECT_TRUE(pc.in_retrace());
  pc.wait_retrace_bit(true);  // already set: no wait
  EXPECT_NEAR(host.now(), 3 * kRetracePeriod, 1e-12);
  pc.wait_retrace_bit(false);  // its end
  EXPECT_NEAR(host.now(), 3 * kRetracePeriod + kRetraceLength, 1e-12);
  EXPECT_FALSE(pc.in_retrace());
  pc.wait_retrace_bit(false);  // already clear: no wait
  pc.wait_retrace_bit(true);
  EXPECT_NEAR(host.now(), 4 * kRetracePeriod, 1e-12);
  EXPECT_EQ(pc.retraces_reached(), 2u);

  // Alternating waits for the end and the start of a retrace advance one
  // refresh each, however long the run.
  for (int i = 0; i < 5000; ++i) {
    pc.wait_retrace_bit(false);
    pc.wait_retrace_bit(true);
  }
  EXPECT_EQ(pc.retraces_reached(), 5002u);
  EXPECT_NEAR(host.now(), 5004 * kRetracePeriod, 1e-9);
}

// One retrace start a period for as long as the emulated clock can tell
// the periods apart: from switch-on, past 2^18 s (where a slack of a
// billionth of a period is below a double's step), and far beyond.
TEST(LongRun, OneRetraceStartPerPeriodAtAnyRunLength) {
  for (double start : {0.0, 262144.0, 262144.0 * 7 + 0.3, 1073741824.0, 1099511627776.0}) {
    hosts::HeadlessHost h;
    Pc m(h, Dos());
    h.advance(start);
    const int64_t first = retrace_period_of(h.now());
    for (int i = 0; i < 2000; ++i) {
      m.wait_retrace_bit(false);
      m.wait_retrace_bit(true);
      ASSERT_TRUE(m.in_retrace()) << start << " s, wait " << i;
    }
    EXPECT_EQ(m.retraces_reached(), 2000u) << start << " s";
    EXPECT_EQ(retrace_period_of(h.now()), first + 2000) << start << " s";
    EXPECT_EQ(h.now(), retrace_period_start(first + 2000)) << start << " s";
  }
}

// A long run without a tone log holds no record of its tones.
TEST(LongRun, TonesAreKeptOnlyWhenAskedFor) {
  for (bool keep : {false, true}) {
    hosts::HeadlessHost h;
    h.keep_tones = keep;
    Pc m(h, Dos());
    for (int i = 0; i < 3; ++i) m.tone(440.0f + static_cast<float>(i), 1.0f);
    EXPECT_EQ(h.tones.size(), keep ? 3u : 0u);
  }
}

TEST_F(Machine, DacAutoIncrementsOnWriteAndRead) {
  pc.outb(port::dac_write_index, 254);
  for (uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8, 9})
    pc.outb(port::dac_data, v);  // 254, 255, then wraps to 0
  EXPECT_EQ(pc.dac[254 * 3], 1);
  EXPECT_EQ(pc.dac[255 * 3 + 2], 6);
  EXPECT_EQ(pc.dac[0], 7);
  EXPECT_EQ(pc.dac[2], 9);

  pc.outb(port::dac_write_index, 10);
  pc.outb(port::dac_data, 0xFF);  // only six bits are kept
  pc.outb(port::dac_data, 0x40);
  pc.outb(port::dac_write_index, 11);  // a new index starts a new entry at red
  pc.outb(port::dac_data, 33);
  EXPECT_EQ(pc.dac[30], 63);
  EXPECT_EQ(pc.dac[31], 0);
  EXPECT_EQ(pc.dac[33], 33);

  pc.outb(port::dac_read_index, 254);
  std::vector<uint8_t> read;
  for (int i = 0; i < 9; ++i) read.push_back(pc.inb(port::dac_data));
  EXPECT_EQ(read, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  pc.outb(port::dac_pixel_mask, 0x0F);
  EXPECT_EQ(pc.inb(port::dac_pixel_mask), 0x0F);
}

TEST(Dac, WidensSixBitsByRounding) {
  EXPECT_EQ(widen_dac(0), 0);
  EXPECT_EQ(widen_dac(63), 255);
  EXPECT_EQ(widen_dac(32), 130);         // 129.52 rounds up; a shift by 2 would give 128
  EXPECT_EQ(widen_dac(0x40 | 63), 255);  // only the six bits the DAC keeps count
  for (int c = 0; c < 64; ++c)
    EXPECT_EQ(widen_dac(static_cast<uint8_t>(c)), std::lround(c * 255.0 / 63.0)) << c;
}

TEST_F(Machine, KeyboardBufferHoldsFifteenKeys) {
  EXPECT_EQ(pc.read_key(), "");
  for (int i = 0; i < 20; ++i) pc.push_key(Key{static_cast<uint8_t>('a' + i), 0});
  std::string got;
  for (std::string k = pc.read_key(); !k.empty(); k = pc.read_key()) got += k;
  EXPECT_EQ(got, "abcdefghijklmno");

  pc.push_key(Key{0, 75});
  EXPECT_TRUE(pc.key_waiting());
  EXPECT_EQ(pc.read_key(), std::string("\0K", 2));
  EXPECT_FALSE(pc.key_waiting());
}

TEST_F(Machine, ClockMovesInTimerTicks) {
  host.advance(1.0);
  const float t1 = pc.clock();
  EXPECT_FLOAT_EQ(t1, static_cast<float>(18.0 / kTimerHz));
  host.advance(0.01);  // less than a tick
  EXPECT_EQ(pc.clock(), t1);
  host.advance(0.05);
  EXPECT_GT(pc.clock(), t1);
}

class Files : public ::testing::Test {
 protected:
  testing::ScratchDir data, save;
  Dos dos{data.path(), save.path()};
};

TEST_F(Files, LookupIgnoresCaseAndPrefersTheSaveFolder) {
  data.write("GRAPHICS.GFX", {1, 2});
  data.write("menu.qob", {3});
  save.write("Menu.QOB", {4});
  EXPECT_EQ(dos.read_file("graphics.Gfx"), (Bytes{1, 2}));
  EXPECT_EQ(dos.read_file("MENU.qob"), (Bytes{4}));
  EXPECT_TRUE(dos.exists("graphics.gfx"));
  EXPECT_FALSE(dos.exists("graphics.gf"));
  EXPECT_EQ(error_of([&] { dos.read_file("absent.dat"); }), err::file_not_found);
  // A missing file is named as a player would look for it in the data
  // folder, not in the spelling the lookup happened to use.
  try {
    dos.read_file("Absent.DAT");
    ADD_FAILURE() << "no error for a missing file";
  } catch (const DosError& e) {
    EXPECT_EQ(e.message(), "cannot open " + (data.path() / "absent.dat").string() +
                               " (in any letter case): no such file");
  }
  for (const char* bad : {"../menu.qob", "sub/file", "a\\b", "", ".."}) {
    EXPECT_EQ(error_of([&] { dos.read_file(bad); }), err::bad_file_name) << bad;
  }
}

TEST_F(Files, ReplaceFileLeavesTheOldOrTheNewFile) {
  save.write("ZAVID.HSC", {'o', 'l', 'd'});
  dos.replace_file("zavid.hsc", {'n', 'e', 'w'});
  // The existing spelling is kept and no temporary file is left behind.
  EXPECT_EQ(contents(save.path() / "ZAVID.HSC"), "new");
  EXPECT_FALSE(std::filesystem::exists(save.path() / "ZAVID.HSC.new"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(save.path()),
                          std::filesystem::directory_iterator()),
            1);

  // When the new file cannot be written, the old one stays as it was.
  std::filesystem::create_directory(save.path() / "ZAVID.HSC.new");
  EXPECT_GT(error_of([&] { dos.replace_file("zavid.hsc", {'x'}); }), 0);
  EXPECT_EQ(contents(save.path() / "ZAVID.HSC"), "new");
}

// Whatever stands at the temporary name beside the table (a link planted
// there to another file, a dangling link, a pipe, a file a kill left) is
// never written through: the table is written to a file made new and
// renamed over the old one, and the other file is untouched.
TEST_F(Files, ReplaceFileNeverWritesThroughWhatStandsBesideTheTable) {
  testing::ScratchDir other;
  const auto victim = other.path() / "victim";
  const auto temp = save.path() / "zavid.hsc.new";
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"link to a file", [&] { std::filesystem::create_symlink(victim, temp); }},
      {"dangling link", [&] { std::filesystem::create_symlink(other.path() / "nothing", temp); }},
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(temp.c_str(), 0644), 0); }},
      {"left by a kill", [&] { save.write("zavid.hsc.new", "half"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    other.write("victim", "precious");
    save.write("zavid.hsc", "old");
    c.plant();
    dos.replace_file("zavid.hsc", {'n', 'e', 'w'});
    EXPECT_EQ(contents(save.path() / "zavid.hsc"), "new");
    EXPECT_EQ(contents(victim), "precious");
    EXPECT_FALSE(std::filesystem::exists(other.path() / "nothing"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
  }
}

// A table reached through a link is read and written where the link
// points, and the link stays a link.
TEST_F(Files, ALinkedTableIsWrittenThroughToTheFileItNames) {
  testing::ScratchDir other;
  other.write("mine.hsc", "old");
  std::filesystem::create_symlink(other.path() / "mine.hsc", save.path() / "zavid.hsc");
  EXPECT_TRUE(dos.prepare_saved("zavid.hsc").kept);
  EXPECT_EQ(dos.read_saved("zavid.hsc"), (Bytes{'o', 'l', 'd'}));
  dos.write_saved("zavid.hsc", {'n', 'e', 'w'});
  EXPECT_EQ(contents(other.path() / "mine.hsc"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(save.path() / "zavid.hsc"));
  EXPECT_FALSE(std::filesystem::exists(other.path() / "mine.hsc.new"));
}

// Files that cannot be data files are refused, not read: one larger than
// any the game makes, and a device in a file's place.
TEST_F(Files, ReadsAreBounded) {
  {
    std::ofstream big(data.path() / "menu.qob", std::ios::binary);
    big.seekp(static_cast<std::streamoff>(Dos::kFileLimitBytes));
    big.put('x');
  }
  EXPECT_EQ(error_of([&] { dos.read_file("menu.qob"); }), err::out_of_memory);
  save.write("zavid.hsc", "");
  std::filesystem::remove(save.path() / "zavid.hsc");
  std::filesystem::create_symlink("/dev/zero", save.path() / "zavid.hsc");
  EXPECT_EQ(error_of([&] { dos.read_saved("zavid.hsc"); }), err::file_not_found);
}

TEST_F(Files, SavedLengthCreateAndRemove) {
  EXPECT_EQ(dos.saved_length("zavid.hsc"), -1);
  dos.create_if_missing("zavid.hsc");
  EXPECT_EQ(dos.saved_length("ZAVID.HSC"), 0);
  save.write("zavid.hsc", Bytes(144, 1));
  dos.create_if_missing("zavid.hsc");  // an existing file is not emptied
  EXPECT_EQ(dos.saved_length("zavid.hsc"), 144);
  dos.remove_file("Zavid.Hsc");
  EXPECT_EQ(dos.saved_length("zavid.hsc"), -1);
  EXPECT_EQ(error_of([&] { dos.remove_file("zavid.hsc"); }), err::file_not_found);
}

}  // namespace
}  // namespace quobs::pc
