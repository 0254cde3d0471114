// The daily game: which game a day names, which day a recording counts
// for, the secret it is named from, and what /api/daily answers, on a
// board whose clock the test sets.
#include "board/daily.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>

#include "board/board_support.hpp"
#include "board/utc.hpp"
#include "recording/user_input.hpp"

namespace quobs::testing {
namespace {

namespace chr = std::chrono;
using board::DailyGames;
using board::SystemTime;

const char kSecret[] = "the tests' own secret, 32 bytes.";

const std::vector<board::DailyMode> kModes = {
    {"waves", "waves"}, {"challenge", "challenge 25"}, {"time trial", "time trial 10"}};

chr::sys_days day(const char* text) { return *board::parse_day(text); }
SystemTime at(const char* date, int hours, int minutes = 0) {
  return day(date) + chr::hours(hours) + chr::minutes(minutes);
}

TEST(DailyGames, EachDayNamesItsOwnGameFromTheSecret) {
  const DailyGames games(kSecret, kModes);
  const auto first = games.of_day(day("2027-01-03"));
  EXPECT_EQ(first.date, "2027-01-03");
  EXPECT_EQ(first.table, "daily 2027-01-03");
  EXPECT_EQ(board::utc_stamp(first.ends), "2027-01-04T00:00:00Z");
  // The same every time, and in every process on the same secret.
  EXPECT_EQ(DailyGames(kSecret, kModes).of_day(day("2027-01-03")).seed, first.seed);
  EXPECT_EQ(games.today(at("2027-01-03", 23, 59)).seed, first.seed);
  // Another secret, another game: nobody without it can tell a day's seed.
  EXPECT_NE(DailyGames("another secret of enough bytes", kModes).of_day(day("2027-01-03")).seed,
            first.seed);
  // Over two months every mode comes up, and the seeds differ.
  std::set<uint32_t> seeds;
  std::map<std::string, int> modes;
  for (chr::sys_days d = day("2027-01-01"); d < day("2027-03-01"); d += chr::days(1)) {
    const auto g = games.of_day(d);
    seeds.insert(g.seed);
    ++modes[g.mode.target];
  }
  EXPECT_EQ(seeds.size(), 59u);
  EXPECT_EQ(modes.size(), kModes.size());
}

TEST(DailyGames, ARecordingCountsForItsDayUntilTheGraceHasPassed) {
  const DailyGames games(kSecret, kModes);
  const auto jan3 = games.of_day(day("2027-01-03"));
  const auto jan4 = games.of_day(day("2027-01-04"));
  const chr::minutes grace(60);
  struct Case {
    const char* what;
    uint32_t seed;
    std::string target;
    SystemTime received;
    chr::minutes grace;
    const char* day;  // nullptr: no day
  };
  const std::vector<Case> cases = {
      {"today's game today", jan3.seed, jan3.mode.target, at("2027-01-03", 12), grace,
       "2027-01-03"},
      {"at the day's first second", jan3.seed, jan3.mode.target, at("2027-01-03", 0), grace,
       "2027-01-03"},
      {"yesterday's game within the grace", jan3.seed, jan3.mode.target, at("2027-01-04", 0, 59),
       grace, "2027-01-03"},
      {"yesterday's game at the grace's end", jan3.seed, jan3.mode.target, at("2027-01-04", 1),
       grace, nullptr},
      {"with no grace, not after midnight", jan3.seed, jan3.mode.target, at("2027-01-04", 0),
       chr::minutes(0), nullptr},
      {"a day's grace", jan3.seed, jan3.mode.target, at("2027-01-04", 23), chr::minutes(24 * 60),
       "2027-01-03"},
      {"a day late", jan3.seed, jan3.mode.target, at("2027-01-05", 0, 30), grace, nullptr},
      {"tomorrow's game today", jan4.seed, jan4.mode.target, at("2027-01-03", 23), grace, nullptr},
      {"the day's seed in another mode", jan3.seed,
       jan3.mode.target == "waves" ? "challenge 25" : "waves", at("2027-01-03", 12), grace,
       nullptr},
      {"another seed", jan3.seed + 1, jan3.mode.target, at("2027-01-03", 12), grace, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto counted = games.counted_day(c.seed, c.target, c.received, c.grace);
    ASSERT_EQ(counted.has_value(), c.day != nullptr);
    if (c.day) {
      EXPECT_EQ(counted->date, c.day);
    }
  }
}

TEST(DailyGames, DatesAreDaysOfTheCalendarOnly) {
  EXPECT_EQ(board::day_text(day("2028-02-29")), "2028-02-29");
  for (const char* bad : {"2027-02-29", "2027-13-01", "2027-1-03", "2027/01/03", "27-01-03x",
                          "2027-01-3 ", "", "+027-01-03", "2027-00-10"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(board::parse_day(bad));
  }
}

TEST(DailyGames, TheSecretComesFromItsFileElseTheEnvironment) {
  ScratchDir dir("quobs-daily-secret");
  dir.write("secret", std::string(kSecret) + "\n");
  dir.write("short", "tiny\n");
  const std::string file = (dir.path() / "secret").string();
  EXPECT_EQ(board::daily_secret(file, "from the environment, long enough"), kSecret);
  EXPECT_EQ(board::daily_secret("", "from the environment, long enough"),
            "from the environment, long enough");
  EXPECT_EQ(board::daily_secret("", ""), "");
  EXPECT_EQ(board::daily_secret("", nullptr), "");
  EXPECT_THROW(board::daily_secret((dir.path() / "short").string(), nullptr),
               recording::UsageError);
  EXPECT_THROW(board::daily_secret((dir.path() / "none").string(), nullptr), recording::UsageError);
  EXPECT_THROW(board::daily_secret("", "short"), recording::UsageError);
  const auto c =
      board::parse_board_command({"--daily-secret-file", file, "--daily-grace-minutes", "90"});
  EXPECT_EQ(c.daily_secret_file, file);
  EXPECT_EQ(c.board.daily_grace, chr::minutes(90));
  EXPECT_EQ(board::parse_board_command({}).board.daily_grace, chr::minutes(60));
  EXPECT_THROW(board::parse_board_command({"--daily-grace-minutes", "1441"}),
               recording::UsageError);
  EXPECT_NE(board::board_help_text().find("--daily-secret-file FILE"), std::string::npos);
  // The messages never hold the secret.
  try {
    board::daily_secret("", "abcdefgh");
  } catch (const recording::UsageError& e) {
    EXPECT_EQ(std::string(e.what()).find("abcdefgh"), std::string::npos);
  }
}

// A board whose clock reads `now`.
struct DailyBoard {
  explicit DailyBoard(const std::string& secret, const std::string& db = "")
      : local(
            [&](board::BoardOptions& o) {
              o.daily_secret = secret;
              o.clock = [this] { return now; };
            },
            db) {}
  SystemTime now = at("2027-01-03", 8, 30);
  LocalBoard local;
};

TEST(DailyGames, TheBoardNamesTodaysGameAndThePastDays) {
  DailyBoard b(kSecret);
  const auto expected = DailyGames(kSecret, board::daily_modes(b.local.data)).today(b.now);
  std::string a = b.local.get("/api/daily");
  ASSERT_EQ(status_of(a), 200) << a;
  json today = body_of(a);
  EXPECT_EQ(today["date"], "2027-01-03");
  EXPECT_EQ(today["table"], "daily 2027-01-03");
  EXPECT_EQ(today["seed"], expected.seed);
  EXPECT_EQ(today["mode"], expected.mode.mode);
  EXPECT_EQ(today["target"], expected.mode.target);
  EXPECT_EQ(today["ends"], "2027-01-04T00:00:00Z");
  EXPECT_EQ(today["grace_minutes"], 60);
  EXPECT_EQ(b.local.log.str().find(kSecret), std::string::npos);

  b.now = at("2027-01-04", 0, 10);
  EXPECT_EQ(body_of(b.local.get("/api/daily"))["date"], "2027-01-04");
  a = b.local.get("/api/daily/2027-01-03");
  ASSERT_EQ(status_of(a), 200) << a;
  EXPECT_EQ(body_of(a)["seed"], expected.seed);
  EXPECT_EQ(status_of(b.local.get("/api/daily/2027-01-04")), 200);
  for (const char* not_yet :
       {"/api/daily/2027-01-05", "/api/daily/2027-02-30", "/api/daily/today", "/api/daily/"}) {
    SCOPED_TRACE(not_yet);
    EXPECT_EQ(status_of(b.local.get(not_yet)), 404);
  }

  DailyBoard none("");
  for (const char* target : {"/api/daily", "/api/daily/2027-01-03"}) {
    a = none.local.get(target);
    EXPECT_EQ(status_of(a), 404);
    EXPECT_EQ(body_of(a)["error"], "no_daily");
  }
}

class DailyOn : public ::testing::TestWithParam<std::string> {};

// Which tables an answer's results put the game in.
std::set<std::string> tables_of(const json& answer) {
  std::set<std::string> out;
  for (const json& r : answer["results"])
    if (r["stored"] == true) out.insert(r["table"].get<std::string>());
  return out;
}

TEST_P(DailyOn, ADailyGameCountsInItsDaysTableWhenItCameBeforeTheGraceEnded) {
  const DailyGames games(kSecret, board::daily_modes(data_dir()));
  chr::sys_days d = day("2027-01-01");
  while (games.of_day(d).mode.mode != "waves") d += chr::days(1);
  const auto g = games.of_day(d);
  const std::string& game = won_wave("Eve", g.seed).text;
  struct Case {
    const char* what;
    SystemTime received;
    bool in_day;
  };
  const std::vector<Case> cases = {
      {"on the day", d + chr::hours(12), true},
      {"within the grace", d + chr::hours(24) + chr::minutes(59), true},
      {"after the grace", d + chr::hours(25), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Database db(GetParam());
    DailyBoard b(kSecret, db.where());
    b.now = c.received;
    const std::string a = b.local.post(game);
    ASSERT_EQ(status_of(a), 201) << a;
    std::set<std::string> expected = {"waves"};
    if (c.in_day) expected.insert(g.table);
    EXPECT_EQ(tables_of(body_of(a)), expected) << a;
    EXPECT_EQ(body_of(b.local.get("/api/table?table=waves"))["total"], 1);
    const json daily = body_of(b.local.get("/api/daily/" + g.date));
    EXPECT_EQ(daily["seed"], g.seed);
    EXPECT_EQ(daily["total"], c.in_day ? 1 : 0);
    if (c.in_day) {
      EXPECT_EQ(daily["entries"][0]["name"], "Eve");
    }
  }
  // Another seed on the day counts only in its mode's table.
  Database db(GetParam());
  DailyBoard b(kSecret, db.where());
  b.now = d + chr::hours(12);
  const std::string a = b.local.post(won_wave("Eve", g.seed + 1).text);
  ASSERT_EQ(status_of(a), 201) << a;
  EXPECT_EQ(tables_of(body_of(a)), std::set<std::string>{"waves"});
  EXPECT_EQ(body_of(b.local.get("/api/daily/" + g.date))["total"], 0);
}

INSTANTIATE_TEST_SUITE_P(Storage, DailyOn, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quobs::testing
