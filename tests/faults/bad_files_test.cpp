// What each malformed data file does to the real game: the error screen
// with its number, or the quiet handling the file's reader defines. One
// row a case; docs/faults.md lists the same rows.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/archive_layout.hpp"
#include "hosts/headless/headless_host.hpp"
#include "menus/menus.hpp"
#include "menus/waves.hpp"
#include "pc/keyboard.hpp"
#include "shell/shell.hpp"
#include "soak/game_folder.hpp"
#include "tools/artwork/archive.hpp"

namespace quobs {
namespace {

namespace fs = std::filesystem;
using testing::GameFolder;
using testing::read_file;
using testing::write_file;

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

void append_text(const fs::path& p, const std::string& text) {
  auto bytes = read_file(p);
  bytes.insert(bytes.end(), text.begin(), text.end());
  write_file(p, bytes);
}

void prepend_text(const fs::path& p, const std::string& text) {
  auto bytes = read_file(p);
  bytes.insert(bytes.begin(), text.begin(), text.end());
  write_file(p, bytes);
}

// The game's archive with one picture changed (or dropped when `change`
// empties its data). The changed picture becomes the last entry, so that
// its data end where the file does: a picture is decoded on into whatever
// follows it until its last pixel.
void edit_picture(const GameFolder& f, const std::string& name,
                  const std::function<void(std::vector<uint8_t>&)>& change) {
  auto parts = tools::unpack_archive(read_file(f / "graphics.gfx"));
  std::vector<tools::ArchiveEntry> kept;
  std::optional<tools::ArchiveEntry> changed;
  for (auto& p : parts) {
    if (p.name == name) {
      change(p.data);
      if (!p.data.empty()) changed = p;
    } else {
      kept.push_back(p);
    }
  }
  if (changed) kept.push_back(*changed);
  write_file(f / "graphics.gfx", tools::pack_archive(kept));
}

// Sets the size stated for the archive's last entry.
void state_last_size(const GameFolder& f, int32_t size) {
  auto bytes = read_file(f / "graphics.gfx");
  const auto last = static_cast<size_t>(archive_layout::entry_count(bytes) - 1);
  archive_layout::write_le(bytes, archive_layout::entry_at(last) + archive_layout::kNameBytes,
                           static_cast<uint32_t>(size), archive_layout::kSizeBytes);
  write_file(f / "graphics.gfx", bytes);
}

struct Outcome {
  int error = 0;        // the number on the error screen, 0 when none was shown
  bool ran_on = false;  // the game was still running when the test stopped it
};

// Starts the real game in the folder, presses Enter now and then (for the
// title picture and the error screen), and stops it after a few seconds of
// play. `look` sees the game and its PC at the end.
Outcome run_game(const GameFolder& f, const std::function<void(Game&)>& look = {},
                 std::optional<pc::Dos> dos = std::nullopt, std::ostream* report = nullptr) {
  hosts::HeadlessHost host;
  pc::Pc machine(host, dos ? *dos : pc::Dos(f.dir(), f.dir()));
  Game g(machine);
  g.error_report = report;
  for (int i = 1; i <= 20; ++i) host.add_key(0.5 * i, pc::Key{13, 28});
  host.stop_at(12.0);
  Outcome out;
  try {
    run_program(g);
  } catch (const pc::StopRun&) {
    out.ran_on = machine.video_mode() == pc::VideoMode::vga13;
  }
  for (const std::string& line : machine.text_lines()) {
    if (line.rfind("Error code:", 0) == 0) out.error = std::stoi(line.substr(11));
  }
  if (look) look(g);
  return out;
}

struct BadFile {
  const char* name;
  std::function<void(const GameFolder&)> spoil;
  int error;  // 0: the game goes on
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class StartUpFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(StartUpFiles, ShowTheErrorScreenOrGoOn) {
  GameFolder f;
  ASSERT_FALSE(run_game(f).error) << "the unspoilt folder does not start";
  fs::remove(f / "zavid.hsc");
  GetParam().spoil(f);
  Outcome out = run_game(f);
  EXPECT_EQ(out.error, GetParam().error);
  EXPECT_EQ(out.ran_on, GetParam().error == 0);
}

const std::string kOptions = "MENU 5\r\n";

const BadFile kStartUpFiles[] = {
    // The menu file.
    {"MenuFileMissing", [](const GameFolder& f) { fs::remove(f / "menu.qob"); }, 53},
    {"MenuFileEmpty", [](const GameFolder& f) { write_file(f / "menu.qob", {}); }, 62},
    {"ColorWithoutColon", [](const GameFolder& f) { append_text(f / "menu.qob", "COLOR 15\r\n"); },
     5},
    {"ItemWithoutEquals",
     [](const GameFolder& f) { append_text(f / "menu.qob", "MENU 1\r\nITEM5 Practise\r\n"); }, 5},
    {"OptionWithoutColon",
     [](const GameFolder& f) { append_text(f / "menu.qob", kOptions + "ITEM1=Zavid/\\1-99\r\n"); },
     5},
    {"OptionWithoutDash",
     [](const GameFolder& f) { append_text(f / "menu.qob", kOptions + "ITEM1=Quobs/\\5:5\r\n"); },
     5},
    {"OptionColonBeforeDash",
     [](const GameFolder& f) { append_text(f / "menu.qob", kOptions + "ITEM1=Zavid/\\1:5-9\r\n"); },
     5},
    {"OptionValueWiderThanMaximum",
     [](const GameFolder& f) {
       append_text(f / "menu.qob", kOptions + "ITEM1=Zavid/\\1-9:100\r\n");
     },
     5},
    {"MenuNumberTooLarge",
     [](const GameFolder& f) { append_text(f / "menu.qob", "MENU 40000\r\n"); }, 6},
    {"StartMenuOutsideTable",
     [](const GameFolder& f) { append_text(f / "menu.qob", "STARTMENU 12\r\n"); }, 9},
    {"LinesOutsideTableSkipped",
     [](const GameFolder& f) {
       prepend_text(f / "menu.qob", "TITLE=before any menu\r\nITEM1=before any menu\r\n");
       append_text(f / "menu.qob",
                   "MENU 12\r\nTITLE=x\r\nMENU 0\r\nITEM1=x\r\nMENU 1\r\nITEM11=x\r\nITEM-1=x\r\n");
     },
     0},
    // The picture archive.
    {"ArchiveMissing", [](const GameFolder& f) { fs::remove(f / "graphics.gfx"); }, 53},
    {"ArchiveDirectoryPastEnd",
     [](const GameFolder& f) {
       write_file(f / "graphics.gfx", {200, 0, 'm', 'a', 'p'});
     },
     62},
    {"ArchiveCountZero",
     [](const GameFolder& f) {
       write_file(f / "graphics.gfx", {0, 0});
     },
     53},
    {"SheetNotInArchive",
     [](const GameFolder& f) { edit_picture(f, "mapzirt.pcx", [](auto& d) { d.clear(); }); }, 53},
    {"EntryPastEndOfArchive",
     [](const GameFolder& f) {
       // The second entry claims a megabyte: it and every entry after it
       // lie past the end of the file.
       auto bytes = read_file(f / "graphics.gfx");
       bytes[2 + 17 + 13 + 2] = 0x10;
       write_file(f / "graphics.gfx", bytes);
     },
     62},
    // The sheet, read first at start-up, as the last entry with a wrong size.
    {"LastEntryStatesTooSmallASize",
     [](const GameFolder& f) {
       edit_picture(f, "mapzirt.pcx", [](auto&) {});
       state_last_size(f, 1);
     },
     0},
    {"LastEntryStatesTooLargeASize",
     [](const GameFolder& f) {
       edit_picture(f, "mapzirt.pcx", [](auto&) {});
       state_last_size(f, 1 << 30);
     },
     0},
    {"PictureDataEndsEarly",
     [](const GameFolder& f) {
       edit_picture(f, "mapzirt.pcx", [](auto& d) { d.resize(d.size() / 2); });
     },
     62},
    {"PictureHeaderOnly",
     [](const GameFolder& f) { edit_picture(f, "zavid.pcx", [](auto& d) { d.resize(100); }); }, 62},
    {"RunCrossingLastPixelCut",
     [](const GameFolder& f) {
       edit_picture(f, "quobback.pcx", [](auto& d) {
         d.assign(128, 0);
         while (d.size() < 128 + 2 * 1100) d.insert(d.end(), {255, 7});
       });
     },
     0},
    // The palette file.
    {"PaletteMissing", [](const GameFolder& f) { fs::remove(f / "zavid.RGB"); }, 53},
    {"PaletteShortIgnored",
     [](const GameFolder& f) { write_file(f / "zavid.RGB", std::vector<uint8_t>(767, 63)); }, 0},
    // The high-score file.
    {"HighScoresMissingCreated", [](const GameFolder&) {}, 0},
    {"HighScoresShortReadAsZeros",
     [](const GameFolder& f) { write_file(f / "zavid.hsc", std::vector<uint8_t>(100, 'x')); }, 0},
    {"HighScoresNotAFile", [](const GameFolder& f) { fs::create_directory(f / "zavid.hsc"); }, 75},
};

INSTANTIATE_TEST_SUITE_P(BadFiles, StartUpFiles, ::testing::ValuesIn(kStartUpFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The quiet handlings, looked at more closely.
TEST(QuietHandling, ShortPaletteLeavesTheColoursAsTheyWere) {
  GameFolder f;
  write_file(f / "zavid.RGB", std::vector<uint8_t>(767, 63));
  run_game(f, [](Game& g) {
    // Start-up set every colour to black, and the short file changed none.
    for (uint8_t c : g.pc.dac) ASSERT_EQ(c, 0);
  });
}

TEST(QuietHandling, HighScoreFileCreatedEmptyAndShortOneReadAsZeros) {
  GameFolder f;
  run_game(f);
  EXPECT_EQ(fs::file_size(f / "zavid.hsc"), 0u);

  std::vector<uint8_t> bytes(100, 'x');
  write_file(f / "zavid.hsc", bytes);
  run_game(f, [](Game& g) {
    const std::string xs(12, 'x');
    EXPECT_EQ(g.menu.table.text(menus::high_scores, 6), xs + number_text(0x78787878));
    // The seventh record has 4 name bytes from the file, the rest zeros.
    EXPECT_EQ(g.menu.table.text(menus::high_scores, 7), "xxxx" + std::string(8, '\0') + " 0");
    EXPECT_EQ(g.menu.table.text(menus::high_scores, 9), std::string(12, '\0') + " 0");
  });
  EXPECT_EQ(read_file(f / "zavid.hsc"), bytes) << "reading changed the file";
}

TEST(QuietHandling, LinesOutsideTheMenuTableAreNotStored) {
  GameFolder f;
  append_text(f / "menu.qob", "MENU 12\r\nTITLE=twelve\r\nMENU 2\r\nITEM11=eleven\r\n");
  run_game(f, [](Game& g) {
    for (int menu = 1; menu <= kMenus; ++menu)
      for (int k = 0; k <= kMenuLines; ++k) {
        EXPECT_NE(g.menu.table.text(menu, k), "twelve");
        EXPECT_NE(g.menu.table.text(menu, k), "eleven");
      }
  });
}

TEST(QuietHandling, SaveFolderThatIsAFileStopsAtStartUp) {
  GameFolder f;
  const fs::path plain = f / "plain";
  write_file(plain, bytes_of("x"));
  Outcome out = run_game(f, {}, pc::Dos(f.dir(), plain));
  EXPECT_EQ(out.error, 76);
}

// Besides the error screen, the trap writes one line naming the file (with
// its folder) and, for the text files, the line and what is wrong with it.
struct Report {
  const char* name;
  std::function<void(const GameFolder&)> spoil;
  std::function<std::string(const GameFolder&)> line;
};

size_t line_count(const fs::path& p) {
  auto bytes = read_file(p);
  return pc::split_lines(std::string(bytes.begin(), bytes.end())).size();
}

TEST(ErrorReport, NamesTheFileTheLineAndTheFault) {
  const Report cases[] = {
      {"menu line", [](const GameFolder& f) { append_text(f / "menu.qob", "COLOR 15\r\n"); },
       [](const GameFolder& f) {
         return "zavid: " + (f / "menu.qob").string() + " line " +
                std::to_string(line_count(f / "menu.qob")) + ": COLOR line without ':'";
       }},
      {"option line",
       [](const GameFolder& f) { prepend_text(f / "menu.qob", "MENU 5\r\nITEM1=Quobs/\\5:5\r\n"); },
       [](const GameFolder& f) {
         return "zavid: " + (f / "menu.qob").string() + " line 2: option line without '-'";
       }},
      {"number", [](const GameFolder& f) { prepend_text(f / "menu.qob", "\r\nMENU 40000\r\n"); },
       [](const GameFolder& f) {
         return "zavid: " + (f / "menu.qob").string() + " line 2: number outside -32768..32767";
       }},
      {"missing file", [](const GameFolder& f) { fs::remove(f / "graphics.gfx"); },
       [](const GameFolder& f) {
         return "zavid: cannot open " + (f / "graphics.gfx").string() +
                " (in any letter case): no such file";
       }},
      {"short picture",
       [](const GameFolder& f) {
         edit_picture(f, "mapzirt.pcx", [](auto& d) { d.assign(131, 1); });
       },
       [](const GameFolder& f) {
         return "zavid: " + (f / "graphics.gfx").string() +
                ", picture mapzirt.pcx: the data end before the last pixel";
       }},
      {"high-score file", [](const GameFolder& f) { fs::create_directory(f / "zavid.hsc"); },
       [](const GameFolder& f) {
         return "zavid: cannot use " + (f / "zavid.hsc").string() + ": it is a folder, not a file";
       }},
  };
  for (const Report& c : cases) {
    GameFolder f;
    c.spoil(f);
    std::ostringstream report;
    Outcome out = run_game(f, {}, std::nullopt, &report);
    EXPECT_NE(out.error, 0) << c.name;
    EXPECT_EQ(report.str(), c.line(f) + "\n") << c.name;
  }
}

// The game on the headless PC over a private data folder, for calling the
// wave file's readers directly.
struct WaveReader {
  WaveReader() { g.background_buffer = std::make_unique<Frame>(); }
  GameFolder f;
  hosts::HeadlessHost host;
  pc::Pc machine{host, pc::Dos(f.dir(), f.dir())};
  Game g{machine};
};

// The error that `step` throws, if any.
std::optional<pc::DosError> error_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const pc::DosError& e) {
    return e;
  }
  return std::nullopt;
}

// The wave file is read when the waves are chosen; its errors reach the
// same error trap as the start-up files above.
struct WaveCase {
  const char* name;
  std::string text;
  bool present;      // false: no wave file at all
  int load_error;    // load_wave(1)
  int search_error;  // find_wave_by_code
};

void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.name; }

class WaveFile : public ::testing::TestWithParam<WaveCase> {};

TEST_P(WaveFile, LoadAndCodeSearch) {
  WaveReader r;
  if (GetParam().present) {
    write_file(r.f / "aims.qob", bytes_of(GetParam().text));
  } else {
    fs::remove(r.f / "aims.qob");
  }
  auto number_of = [](const std::function<void()>& step) {
    auto e = error_of(step);
    return e ? static_cast<int>(e->number) : 0;
  };
  EXPECT_EQ(number_of([&] { load_wave(r.g, 1); }), GetParam().load_error);
  EXPECT_EQ(number_of([&] { find_wave_by_code(r.g.pc.dos(), 1, 2, 3, 4); }),
            GetParam().search_error);
}

const WaveCase kWaveCases[] = {
    {"Missing", "", false, 53, 53},
    {"Empty", "", true, 62, 62},
    // The code search does not read briefing texts or settings.
    {"TextCountPastEnd", "WAVE:1\r\nTEXT:3\r\nonly one line\r\n", true, 62, 0},
    {"TextCountPastEndInOtherWave", "WAVE:2\r\nTEXT:9\r\n", true, 62, 0},
    {"SettingTooLarge", "WAVE:1\r\nHOME:99999\r\n", true, 6, 0},
    {"WaveNumberTooLarge", "WAVE:99999\r\n", true, 6, 6},
    {"WaveNotInFile", "WAVE:2\r\nHOME:4\r\n", true, 0, 0},
    {"BackdropOutsideOneToThree", "WAVE:1\r\nBACK:7\r\n", true, 0, 0},
    {"GravityZero", "WAVE:1\r\nGRAVITY:0\r\n", true, 5, 0},
    {"GravityBelowZero", "WAVE:1\r\nGRAVITY:-3\r\n", true, 5, 0},
    {"BriefingLineTooLong", "WAVE:1\r\nTEXT:1\r\n" + std::string(9000, 'x') + "\r\n", true, 6, 0},
    {"TextCountAboveTen",
     "WAVE:1\r\nTEXT:12\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n", true,
     0, 0},
};

INSTANTIATE_TEST_SUITE_P(BadFiles, WaveFile, ::testing::ValuesIn(kWaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorReport, WaveFileErrorsNameTheirLine) {
  WaveReader r;
  GameFolder& f = r.f;
  Game& g = r.g;
  auto message_of = [](const std::function<void()>& step) {
    auto e = error_of(step);
    return e ? e->message() : std::string("no error");
  };
  const std::string file = (f / "aims.qob").string();
  write_file(f / "aims.qob", bytes_of("WAVE:1\r\nHOME:4\r\nTEXT:3\r\nonly one line\r\n"));
  EXPECT_EQ(message_of([&] { load_wave(g, 1); }),
            file + " line 3: TEXT: counts more lines than the file has left");
  write_file(f / "aims.qob", bytes_of("WAVE:2\r\nCODE:1234\r\n\r\nWAVE:99999\r\n"));
  EXPECT_EQ(message_of([&] { find_wave_by_code(g.pc.dos(), 1, 2, 3, 4); }),
            file + " line 4: number outside -32768..32767");
  fs::remove(f / "aims.qob");
  EXPECT_EQ(message_of([&] { load_wave(g, 1); }),
            "cannot open " + file + " (in any letter case): no such file");
}

// A fault met when a line is used, long after the file was read (an
// option stepped, a link followed, the first menu shown, the defaults
// restored), still names the file and line the text came from; so does a
// line too long to store, and a wave whose quobs would never come down.
TEST(ErrorReport, LinesNameTheirPlaceWhenUsedLater) {
  const std::string left = pc::key_text(pc::keys::left);
  struct Case {
    const char* name;
    std::string menu_file;
    std::string wave_file;
    std::function<void(Game&)> act;
    std::string message;  // after the file's path
  };
  // The pointer on line 1 of a menu of one line.
  auto show = [](Game& g, int16_t buttons, const std::string& key) {
    run_menu(g.menu, MenuPointer{.x = 160, .y = 104, .buttons = buttons}, key, menu_screen(g));
  };
  const Case cases[] = {
      {"option minimum past 16 bits", "STARTMENU 5\r\nMENU 5\r\nITEM1=Quobs/\\99999-9:5\r\n", "",
       [&](Game& g) { show(g, 0, left); }, " line 3: number outside -32768..32767"},
      {"link to a menu past 16 bits", "MENU 1\r\nITEM1=Go>MENU40000\r\n", "",
       [&](Game& g) {
         show(g, 0, "");
         show(g, 1, "");
       },
       " line 2: number outside -32768..32767"},
      {"STARTMENU 0", "STARTMENU 0\r\nMENU 1\r\nITEM1=Go\r\n", "", [&](Game& g) { show(g, 0, ""); },
       " line 1: menu number outside 1..11"},
      {"defaults restored into a line that is no option",
       "MENU 5\r\nITEM1=Quobs/\\1-99:5\r\nITEM2=Rate/\\1-14:7\r\nITEM3=Gravity\r\n"
       "ITEM5=Restore defaults\r\n",
       "",
       [](Game& g) {
         g.menu.menu_id = menus::options;
         g.menu.chosen_item = 5;
         menu_actions(g);
       },
       " line 4: option line without ':'"},
      {"menu line too long",
       "MENU 1\r\nITEM1=" + std::string(9000, 'x') + "\r\n",
       "",
       {},
       " line 2: line longer than 255 characters"},
      {"briefing line too long", "MENU 1\r\n",
       "WAVE:1\r\nTEXT:2\r\nshort\r\n" + std::string(9000, 'x') + "\r\n",
       [](Game& g) { load_wave(g, 1); }, " line 4: line longer than 255 characters"},
      {"gravity 0", "MENU 1\r\n", "WAVE:1\r\nGRAVITY: 0\r\n", [](Game& g) { load_wave(g, 1); },
       " line 2: GRAVITY: 0 never brings a quob down (the least is 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaveReader r;
    r.g.back_buffer = std::make_unique<Frame>();
    write_file(r.f / "menu.qob", bytes_of(c.menu_file));
    write_file(r.f / "aims.qob", bytes_of(c.wave_file));
    const std::string file = (r.f / (c.wave_file.empty() ? "menu.qob" : "aims.qob")).string();
    auto e = error_of([&] {
      load_menus(r.g.pc.dos(), r.g.menu, "menu.qob");
      if (c.act) c.act(r.g);
    });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->message(), file + c.message);
  }
}

TEST(QuietHandling, WaveFileOddities) {
  WaveReader r;
  GameFolder& f = r.f;
  Game& g = r.g;

  write_file(f / "aims.qob", bytes_of("WAVE:2\r\nHOME:4\r\n"));
  load_wave(g, 1);
  EXPECT_EQ(g.session.quob_limit, -1) << "a wave that is not in the file ends the series";

  // A backdrop number outside 1..3 loads nothing: the background becomes
  // whatever the screen shows.
  r.machine.vram.fill(77);
  write_file(f / "aims.qob", bytes_of("WAVE:1\r\nBACK:7\r\n"));
  load_wave(g, 1);
  EXPECT_EQ((*g.background_buffer)[0], 77);
  EXPECT_EQ((*g.background_buffer)[63999], 77);

  // Briefing lines past line 10 of the menu are read and dropped.
  std::string text = "WAVE:1\r\nTEXT:12\r\n";
  for (int i = 1; i <= 12; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_file(f / "aims.qob", bytes_of(text + "HOME:3\r\n"));
  load_wave(g, 1);
  EXPECT_EQ(g.menu.table.text(menus::briefing, 10), "line 10");
  EXPECT_EQ(g.session.home_target, 3) << "the lines after the dropped ones are read as usual";
}

}  // namespace
}  // namespace quobs
