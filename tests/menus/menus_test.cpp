#include "menus/menus.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/error_of.hpp"
#include "support/scratch_dir.hpp"

namespace quobs {
namespace {

using testing::error_of;

// The reader fills the menu state alone.
class MenuFile : public ::testing::Test {
 protected:
  void parse(std::string text) { parse_menus(menu_, text); }
  int filled_lines() {
    int n = 0;
    for (int m = 1; m <= kMenus; ++m)
      for (int k = 0; k <= kMenuLines; ++k) n += !menu_.table.text(m, k).empty();
    return n;
  }

  MenuState menu_;
};

TEST_F(MenuFile, ReadsTheExampleFile) {
  parse(
      "COLOR 15:30\r\nSTARTMENU 1\r\nSTARTITEM 1\r\nMENU 1\r\nTITLE=Main menu\r\n"
      "ITEM1=Practise\r\nITEM2=Challenge>MENU2\r\nITEM4=Options>MENU5\r\nMENU 2\r\n"
      "TITLE=How many quobs?\r\nITEM1=Fifteen\r\nITEM2=Thirty\r\nCOLOR 48:60\r\nMENU 5\r\n"
      "TITLE=Options\r\nITEM1=Zavid/\\1-99:5\r\nITEM2=Gravity/\\1-30:10\r\nITEM6=Done>MENU1\r\n");
  EXPECT_EQ(menu_.table.text(1, 0), "Main menu");
  EXPECT_EQ(menu_.table.text(1, 2), "Challenge>MENU2");
  EXPECT_EQ(menu_.table.text(1, 3), "");
  // The file has no ITEM3, so its colours stay 0 although COLOR 15:30 is in force: a colour goes
  // to a line as it is stored, not to the whole menu.
  EXPECT_EQ(menu_.table.colour(1, 3).text, 0);
  EXPECT_EQ(menu_.table.colour(1, 3).second, 0);
  EXPECT_EQ(menu_.table.colour(1, 4).text, 15);
  EXPECT_EQ(menu_.table.colour(1, 4).second, 30);
  // The maximum 99 takes two characters and the value 5 takes one, so one blank is added; this
  // leaves room to step up to 99 in place. Gravity's 10 is already as wide as 30 and gets none.
  EXPECT_EQ(menu_.table.text(5, 1), "Zavid/\\1-99:5 ");
  EXPECT_EQ(menu_.table.text(5, 2), "Gravity/\\1-30:10");
  EXPECT_EQ(menu_.table.colour(5, 6).text, 48);
  EXPECT_EQ(menu_.table.colour(5, 6).second, 60);
  EXPECT_EQ(menu_.menu_id, 1);
  EXPECT_EQ(menu_.menu_item, 1);
  // Four lines in menu 1, three in menu 2 and four in menu 5, titles included.
  EXPECT_EQ(filled_lines(), 11);
}

// Only the line at `menu`, `line` is checked after `file` is read; `name` labels a failure.
struct LineCase {
  const char* name;
  const char* file;
  int menu, line;
  const char* text;
  // The two numbers of the COLOR line in force, or 15 and 32 when none came before.
  int16_t colour, second;
};

TEST_F(MenuFile, LineGrammar) {
  // In the rounding case halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
  const LineCase cases[] = {
      {"defaults", "MENU 1\nITEM1=A", 1, 1, "A", 15, 32},
      {"colour in lower case", "color 48:60\nMENU 1\nITEM1=A", 1, 1, "A", 48, 60},
      {"COLOR without its blank ignored", "COLOR48:60\nMENU 1\nITEM1=A", 1, 1, "A", 15, 32},
      {"colour blanks and rounding", "COLOR  2.5 : 3.5\nMENU 1\nITEM1=A", 1, 1, "A", 2, 4},
      {"MENU with a leading blank ignored", "MENU 1\n MENU 2\nITEM1=A", 1, 1, "A", 15, 32},
      {"keywords in any case, text keeps its case", "menu 3\nitem2=MiXed\ntitle=Tt", 3, 2, "MiXed",
       15, 32},
      {"title", "MENU 3\nTitle=Big Title", 3, 0, "Big Title", 15, 32},
      {"ITEM0 is the title", "MENU 3\nITEM0=Head", 3, 0, "Head", 15, 32},
      {"blank before the item number", "MENU 2\nITEM 7=Seven", 2, 7, "Seven", 15, 32},
      {"text after the first =", "MENU 2\nITEM3=a=b", 2, 3, "a=b", 15, 32},
      {"later line wins", "MENU 2\nITEM3=a\nITEM3=b", 2, 3, "b", 15, 32},
      {"colour between two items", "MENU 4\nITEM1=a\nCOLOR 9:8\nITEM2=b", 4, 2, "b", 9, 8},
      {"colour before it kept", "MENU 4\nITEM1=a\nCOLOR 9:8\nITEM2=b", 4, 1, "a", 15, 32},
      {"colour carries into the next menu", "MENU 4\nCOLOR 9:8\nMENU 6\nITEM1=c", 6, 1, "c", 9, 8},
      {"option 0..9 at 0 not widened", "MENU 10\nITEM1=D/\\0-9:0", 10, 1, "D/\\0-9:0", 15, 32},
      {"option 0..100 at 7 gets two blanks", "MENU 10\nITEM1=D/\\0-100:7", 10, 1, "D/\\0-100:7  ",
       15, 32},
      {"option already as wide as its maximum", "MENU 5\nITEM1=Z/\\1-99:25", 5, 1, "Z/\\1-99:25",
       15, 32},
      {"remarks and blank lines ignored", "; remark\n\nMENU 1\n\nITEM1=A\nrubbish", 1, 1, "A", 15,
       32},
  };
  for (const LineCase& c : cases) {
    // A new state for each case, so that none can pass on what an earlier one stored.
    MenuState menu;
    parse_menus(menu, c.file);
    EXPECT_EQ(menu.table.text(c.menu, c.line), c.text) << c.name;
    EXPECT_EQ(menu.table.colour(c.menu, c.line).text, c.colour) << c.name;
    EXPECT_EQ(menu.table.colour(c.menu, c.line).second, c.second) << c.name;
  }
}

TEST_F(MenuFile, StartMenuAndStartItem) {
  parse("STARTMENU 4\nSTARTITEM 3\nstartmenu 7\n");
  EXPECT_EQ(menu_.menu_id, 7);
  EXPECT_EQ(menu_.menu_item, 3);
  // Both start at 1 when the file does not name them.
  menu_.menu_id = 9, menu_.menu_item = 9;
  // The 9s set just before show that the reader itself puts both back to 1, rather than leaving
  // what the state held.
  parse("MENU 1\n");
  EXPECT_EQ(menu_.menu_id, 1);
  EXPECT_EQ(menu_.menu_item, 1);
}

TEST_F(MenuFile, LinesOutsideTheTableAreSkipped) {
  const char* files[] = {
      "ITEM1=before any menu", "TITLE=before any menu",   "MENU 0\nITEM1=x",
      "MENU 12\nTITLE=x",      "MENU -1\nITEM1=x",        "MENU 1\nITEM11=x",
      "MENU 1\nITEM-1=x",      "MENU 1\nITEMx=x\nITEM=y",
  };
  for (const char* f : files) {
    MenuState menu;
    // -1 stands for no error raised.
    EXPECT_EQ(error_of([&] { parse_menus(menu, f); }), -1) << f;
    // filled_lines() looks at menu_ alone, so the count is made here on the case's own state.
    int n = 0;
    for (int m = 1; m <= kMenus; ++m)
      for (int k = 0; k <= kMenuLines; ++k) n += !menu.table.text(m, k).empty();
    // "ITEMx=" and "ITEM=" read as line 0, a valid line: the title.
    EXPECT_EQ(n, std::string(f).find("ITEMx") != std::string::npos ? 1 : 0) << f;
  }
}

TEST_F(MenuFile, ReadingFailuresRaiseTheirErrors) {
  // The option cases lack the ':', have it before the '-', or hold a value wider than the maximum:
  // 10 takes two characters where 9 takes one.
  struct Case {
    const char* file;
    int error;
  } cases[] = {
      {"", pc::err::input_past_end},
      {"COLOR 15 30", pc::err::illegal_function_call},
      {"MENU 1\nITEM1 Practise", pc::err::illegal_function_call},
      {"MENU 1\nITEM1=Z/\\1-99", pc::err::illegal_function_call},
      {"MENU 1\nITEM1=Z/\\1:5-99", pc::err::illegal_function_call},
      {"MENU 1\nITEM1=Z/\\1-9:10", pc::err::illegal_function_call},
      // The check runs even for a line that would not be stored.
      {"ITEM1=Z/\\1-9:10", pc::err::illegal_function_call},
  };
  for (const Case& c : cases) {
    MenuState menu;
    EXPECT_EQ(error_of([&] { parse_menus(menu, c.file); }), c.error) << c.file;
  }
}

TEST_F(MenuFile, LoadsByNameWithoutRegardToCase) {
  testing::ScratchDir dir;
  const pc::Dos dos(dir.path(), dir.path());
  // This must come before the write below. It also shows that the file is looked for at each load,
  // since the same `dos` finds it afterwards.
  EXPECT_EQ(error_of([&] { load_menus(dos, menu_, "menu.qob"); }), pc::err::file_not_found);
  dir.write("MENU.QOB", "STARTMENU 2\r\nMENU 2\r\nITEM1=Hello\r\n");
  load_menus(dos, menu_, "menu.qob");
  EXPECT_EQ(menu_.menu_id, 2);
  EXPECT_EQ(menu_.table.text(2, 1), "Hello");
}

}  // namespace
}  // namespace quobs
