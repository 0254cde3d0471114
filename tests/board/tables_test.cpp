// The tables as players and operators see them: one entry per game, a
// table for every mode from the replayed result, entries held for an
// operator, pages, places and names, on SQLite and on PostgreSQL.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "board/board_support.hpp"
#include "board/gzip.hpp"
#include "board/sql.hpp"
#include "board/storage.hpp"
#include "recording/canonical.hpp"
#include "support/autopilot.hpp"

namespace quobs::testing {
namespace {

namespace fs = std::filesystem;

// The parameter names the database kind and db is built from it. GoogleTest constructs the fixture
// anew for each test, so no test shares its Database object with another. db.where() is what the
// server process, the admin command and storage opened in the test itself are all given, so they
// meet in one database.
class Tables : public ::testing::TestWithParam<std::string> {
 protected:
  Database db{GetParam()};
};

// Replaces the first whole line that begins with `start`, not only the matched words. The search
// wants a newline in front, so the very first line of the text can't be matched, and the line must
// end in a newline too. `by` may hold newlines itself, which turns one line into several.
std::string replace_line(const std::string& text, const std::string& start, const std::string& by) {
  size_t at = text.find("\n" + start);
  if (at == std::string::npos) throw std::logic_error("no line " + start);
  // Steps past the newline found, so it stays in the kept front part. The newline that ends the
  // old line stays as well, being where the tail begins.
  ++at;
  return text.substr(0, at) + by + text.substr(text.find('\n', at));
}

// The recording with a copy of its `n`-th mouse line put after it, half
// way to the next line: the pointer moved to where it already was.
std::string with_repeated_mouse_line(const std::string& text, int n) {
  std::istringstream in(text);
  std::string line, out, repeat;
  int seen = 0;
  while (std::getline(in, line)) {
    // The copy needs the time of the line after it, so it waits here past blank lines and
    // comments. If no timed line follows the n-th mouse line, nothing is inserted and the text
    // comes back without a copy.
    if (!repeat.empty() && !line.empty() && line[0] != '#') {
      // std::stod reads the number at the start of each line and stops at the space. Times 1.5 and
      // 1.7 give a copy at 1.6, which keeps the lines in order of time.
      const double at = (std::stod(repeat) + std::stod(line)) / 2;
      out += std::to_string(at) + repeat.substr(repeat.find(' ')) + "\n";
      repeat.clear();
    }
    out += line + "\n";
    // The count goes up on mouse lines alone, since && skips ++seen for others, and equals n once,
    // so a single copy is made.
    if (line.find(" mouse ") != std::string::npos && ++seen == n) repeat = line;
  }
  return out;
}

// A comma follows each name, the last included: two entries of Fa give "Fa,Fa,".
std::string json_names(const json& entries) {
  std::string out;
  for (const json& e : entries) out += e["name"].get<std::string>() + ",";
  return out;
}

// quobs-board admin on `db`; its standard error in `err`.
int admin(const std::string& db, const std::string& args, std::string* out = nullptr,
          std::string* err = nullptr) {
  ScratchDir dir("quobs-board-admin");
  // The shell splits `args` into words, so "rename 7 Bob" arrives as three arguments. Both streams
  // go to files in the scratch directory, which have to be read before `dir` goes out of scope.
  const std::string command = std::string(QUOBS_BOARD) + " admin --db '" + db + "' " + args + " >" +
                              (dir / "out").string() + " 2>" + (dir / "err").string();
  const int status = std::system(command.c_str());
  if (out) *out = read_text(dir / "out");
  if (err) *err = read_text(dir / "err");
  // std::system gives a wait status, not an exit code. A command that didn't exit by itself, such
  // as one ended by a signal, comes back as -1, which no expected status equals.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `query` is appended to a query string already begun, so it must start with "&". Without a table
// in it, the server picks the default one, which these tests expect to be the waves.
json table(int port, const std::string& query = "") {
  return get(port, "/api/table?limit=1000" + query).body;
}

// Posts one game, then four altered texts of it. Each must be answered 200 with the first entry's
// id and name, where a new entry would get 201.
TEST_P(Tables, ARecordingOfAGameStoredBeforeIsAnsweredAsThatGame) {
  const Recorded& game = won_wave();
  std::string padded = replace_line(game.text, "# table", "# table\n# sent from the page");
  // Each pass puts a blank line and a comment of 1001 characters under the "# table" line and
  // leaves that line in place for the next pass to find. With the newlines that is 1003 bytes a
  // pass, 64192 in all.
  for (int i = 0; i < 64; ++i)
    padded = replace_line(padded, "# table", "# table\n\n#" + std::string(1000, ' '));
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"another name typed", with_name(game.text, "Ada", "Me!")},
      {"a do-nothing input", with_repeated_mouse_line(game.text, 40)},
      {"comments, blank lines and padding", padded},
      {"a starting table that still lets the score in",
       replace_line(game.text, "# table",
                    "# table 4c6f77202020202020202020"
                    "0a000000")},
  };
  BoardProcess server(db.where());
  Answer first = post(server.port(), "/api/runs", game.text);
  ASSERT_EQ(first.status, 201) << first.text;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An edit that changed nothing would post the same bytes again and pass without testing its
    // case.
    ASSERT_NE(c.text, game.text);
    Answer a = post(server.port(), "/api/runs", c.text);
    EXPECT_EQ(a.status, 200) << a.text;
    EXPECT_EQ(a.body["duplicate"], true);
    EXPECT_EQ(a.body["id"], first.body["id"]);
    EXPECT_EQ(a.body["name"], "Ada");
  }
  EXPECT_EQ(table(server.port())["total"], 1);
  // Nothing of the copies was kept: the entry's recording is the first's.
  Answer rec = get(server.port(), "/api/runs/" + first.body["id"].dump() + "/recording");
  EXPECT_EQ(rec.text, recording::canonical_recording(game.text));
}

// Follows two flagged entries from being held to being cleared, hidden, shown and renamed. The
// server stays up while the admin command changes the same database from another process, so every
// step also checks that the server's next answer reflects the change.
TEST_P(Tables, EntriesWithFlagsWaitForAnOperator) {
  // The test player's game (its events between the game's reads), and
  // one with the pointer thrown across the screen at every pass of the
  // outcome page.
  const Recorded& autopilot = won_wave();
  // The pointer goes to 0 on even passes and 319 on odd ones, forty times, and this is what the
  // pointer_jumps flag is expected to catch.
  const std::string impossible = record_game(2, [](Driver& d) {
    play_won_wave(d, "Imp", [](Driver& d) {
      for (int i = 0; i < 40; ++i) {
        d.point(i % 2 ? 319 : 0, 100, 0);
        d.pass();
      }
    });
  });
  // With this option a flagged entry is still stored, hence the 201 answers below, but is kept out
  // of the tables.
  BoardProcess server(db.where(), {"--hold-flags", "all"});
  const int port = server.port();
  auto flag_names = [](const json& body) {
    std::set<std::string> names;
    for (const json& f : body["flags"]) names.insert(f["name"].get<std::string>());
    return names;
  };
  Answer a = post(port, "/api/runs", autopilot.text);
  ASSERT_EQ(a.status, 201) << a.text;
  EXPECT_EQ(a.body["flagged"], true);
  EXPECT_TRUE(flag_names(a.body).count("scripted_timing")) << a.text;
  Answer b = post(port, "/api/runs", impossible);
  ASSERT_EQ(b.status, 201) << b.text;
  EXPECT_EQ(b.body["flagged"], true);
  EXPECT_TRUE(flag_names(b.body).count("pointer_jumps")) << b.text;
  const std::string id = a.body["id"].dump(), other = b.body["id"].dump();

  // Asks the server afresh at each call, so it can be used before and after every admin action.
  auto shown = [&] { return table(port)["total"].get<int64_t>(); };
  EXPECT_EQ(shown(), 0);
  EXPECT_TRUE(table(port)["entries"].empty());
  EXPECT_TRUE(get(port, "/api/tables").body["tables"].empty());
  // A held entry has no place, so there is nothing to show around it, yet its own page further
  // down still answers 200 and says it is flagged.
  EXPECT_EQ(get(port, "/api/table?around=" + id).status, 404);
  EXPECT_TRUE(get(port, "/api/players/Ada").body["entries"].empty());
  Answer detail = get(port, "/api/runs/" + id);
  EXPECT_EQ(detail.status, 200);
  EXPECT_EQ(detail.body["flagged"], true);

  std::string out, err;
  ASSERT_EQ(admin(db.where(), "list-flagged", &out, &err), 0) << err;
  EXPECT_NE(out.find(id + "\twaves\t"), std::string::npos) << out;
  EXPECT_NE(out.find(other + "\twaves\t"), std::string::npos) << out;

  // Only the first entry is cleared. The other stays held to the end of the test, which is why the
  // total becomes 1 and not 2.
  ASSERT_EQ(admin(db.where(), "clear " + id, nullptr, &err), 0) << err;
  EXPECT_NE(err.find("admin clear entry " + id), std::string::npos) << err;
  EXPECT_EQ(shown(), 1);
  EXPECT_EQ(table(port)["entries"][0]["id"].dump(), id);
  EXPECT_EQ(table(port)["entries"][0]["rank"], 1);
  EXPECT_EQ(get(port, "/api/tables").body["tables"][0]["total"], 1);
  // Hiding goes further than holding: the entry's own page is gone too, with a 404 where the held
  // entry had 200.
  ASSERT_EQ(admin(db.where(), "hide " + id), 0);
  EXPECT_EQ(shown(), 0);
  EXPECT_EQ(get(port, "/api/runs/" + id).status, 404);
  ASSERT_EQ(admin(db.where(), "show " + id), 0);
  EXPECT_EQ(shown(), 1);
  ASSERT_EQ(admin(db.where(), "rename " + id + " Bob"), 0);
  EXPECT_EQ(table(port)["entries"][0]["name"], "Bob");
  // Found under the new name, with neither the case nor the trailing space making a difference.
  EXPECT_EQ(get(port, "/api/players/BOB ").body["entries"].size(), 1u);
  // Hiding, showing and renaming have not put the cleared entry back on the list.
  ASSERT_EQ(admin(db.where(), "list-flagged", &out), 0);
  EXPECT_EQ(out.find(id + "\t"), std::string::npos) << out;

  // Status 1 is for a well-formed command whose entry doesn't exist. Status 2 is for one that is
  // refused as written: an id that is no number, a missing name, an unknown action, a name with
  // characters not allowed.
  const struct {
    const char* args;
    int status;
  } refused[] = {{"clear 999999", 1},
                 {"clear x", 2},
                 {"rename 1", 2},
                 {"erase 1", 2},
                 {"rename 1 {curly}", 2}};
  for (const auto& r : refused) EXPECT_EQ(admin(db.where(), r.args), r.status) << r.args;

  // Each action is a row of the admin log.
  auto c = GetParam() == "sqlite" ? board::open_sqlite(db.where(), false)
                                  : board::open_postgres(db.where());
  const board::Statement log{"log",
                             "SELECT action, entry_id, old_value, new_value FROM admin_log "
                             "ORDER BY id"};
  std::string rows;
  for (const auto& row : c->run(log, {}))
    rows += row.at(0) + " " + row.at(1) + " " + row.at(2) + ">" + row.at(3) + ";";
  // The comparison is with the whole log, so it also shows that the five refused commands left no
  // row. Old and new values are in the words of each action.
  EXPECT_EQ(rows, "clear " + id + " flagged>not flagged;hide " + id + " shown>hidden;show " + id +
                      " hidden>shown;rename " + id + " Ada>Bob;");
}

// Walks a challenge, two time trials, an unranked challenge and a won wave through one server.
// Later totals count on the earlier posts, so a post added or moved changes the numbers further
// down.
TEST_P(Tables, EveryModeHasItsTableFromTheReplayedResult) {
  const ModeGame challenge = mode_game("challenge 15");
  const ModeGame trials[] = {mode_game("time trial 3", 1), mode_game("time trial 3", 3)};
  const ModeGame unranked = mode_game("challenge 3");
  BoardProcess server(db.where());
  const int port = server.port();

  // A challenge asks no name: without one it is answered, not stored.
  Answer nameless = post(port, "/api/runs", challenge.text);
  // 200 and not 201, because nothing was stored. The result still says what the game was worth and
  // that it would rank.
  ASSERT_EQ(nameless.status, 200) << nameless.text;
  EXPECT_EQ(nameless.body["stored"], false);
  ASSERT_EQ(nameless.body["results"].size(), 1u);
  const json& r = nameless.body["results"][0];
  EXPECT_EQ(r["table"], "challenge 15");
  EXPECT_EQ(r["value"], challenge.value);
  EXPECT_EQ(r["ranked"], true);
  EXPECT_EQ(r["stored"], false);
  // Decoded, these are a name in braces, one of thirteen characters, an empty one and one of two
  // spaces. An empty name is an error, unlike leaving the name out, which was answered just above.
  for (const char* bad : {"%7Bx%7D", "Thirteen1234x", "", "%20%20"})
    EXPECT_EQ(post(port, std::string("/api/runs?name=") + bad, challenge.text).status, 400) << bad;

  Answer named = post(port, "/api/runs?name=Cy", challenge.text);
  ASSERT_EQ(named.status, 201) << named.text;
  EXPECT_EQ(named.body["table"], "challenge 15");
  EXPECT_EQ(named.body["value"], challenge.value);
  EXPECT_EQ(named.body["name"], "Cy");
  EXPECT_EQ(named.body["rank"], 1);
  EXPECT_EQ(named.body["results"][0]["entry"]["id"], named.body["id"]);
  // The same game under another name is the first's entry.
  Answer again = post(port, "/api/runs?name=Di", challenge.text + "# again\n");
  EXPECT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["id"], named.body["id"]);

  // A valid game in a mode without a table is no error: it gets 200, is not stored, and `unranked`
  // carries a reason in words.
  Answer other = post(port, "/api/runs?name=Cy", unranked.text);
  ASSERT_EQ(other.status, 200) << other.text;
  EXPECT_EQ(other.body["stored"], false);
  EXPECT_EQ(other.body["results"][0]["ranked"], false);
  EXPECT_FALSE(other.body["results"][0]["unranked"].get<std::string>().empty());

  // Time trials: the fastest first.
  ASSERT_NE(trials[0].value, trials[1].value);
  std::vector<double> times;
  for (const ModeGame& t : trials) {
    Answer a = post(port, "/api/runs?name=Fa", t.text);
    ASSERT_EQ(a.status, 201) << a.text;
    EXPECT_EQ(a.body["value"], t.value);
    times.push_back(t.value);
  }
  // Sorted here, so the test needn't know which of the two games is faster. Lowest first is the
  // order the table must have.
  std::sort(times.begin(), times.end());
  const json tt = table(port, "&table=time%20trial%203");
  EXPECT_EQ(tt["table"], "time trial 3");
  EXPECT_EQ(tt["total"], 2);
  ASSERT_EQ(tt["entries"].size(), 2u);
  EXPECT_EQ(tt["entries"][0]["value"], times[0]);
  EXPECT_EQ(tt["entries"][1]["value"], times[1]);
  EXPECT_EQ(tt["entries"][1]["rank"], 2);

  ASSERT_EQ(post(port, "/api/runs", won_wave().text).status, 201);
  const json tables = get(port, "/api/tables").body["tables"];
  // Compared whole, so the order of the tables counts as well, and the unranked "challenge 3" must
  // not appear.
  EXPECT_EQ(tables, json::parse(R"([{"table": "waves", "total": 1, "better": "higher"},
      {"table": "challenge 15", "total": 1, "better": "higher"},
      {"table": "time trial 3", "total": 2, "better": "lower"}])"));
  EXPECT_EQ(table(port)["entries"].size(), 1u);

  // A page at a time, the next from the cursor the last one gave.
  const json page = get(port, "/api/table?table=time%20trial%203&limit=1").body;
  ASSERT_TRUE(page.contains("next")) << page;
  const json rest = get(port, "/api/table?table=time%20trial%203&limit=1&after=" +
                                  page["next"].get<std::string>())
                        .body;
  EXPECT_EQ(rest["entries"][0]["id"], tt["entries"][1]["id"]);
  EXPECT_EQ(rest["entries"][0]["rank"], 2);
  EXPECT_FALSE(rest.contains("next"));
  EXPECT_EQ(get(port, "/api/table?after=12").status, 400);

  const std::string slower = tt["entries"][1]["id"].dump();
  // No table is named in the request: the server takes it from the entry.
  const json around = get(port, "/api/table?around=" + slower + "&limit=2").body;
  EXPECT_EQ(around["table"], "time trial 3");
  EXPECT_EQ(around["focus"].dump(), slower);
  EXPECT_EQ(around["total"], 2);
  EXPECT_EQ(json_names(around["entries"]), "Fa,Fa,");
  EXPECT_EQ(around["entries"][0]["rank"], 1);
  EXPECT_EQ(get(port, "/api/table?around=999999").status, 404);

  // A player's page has one entry for each table, the best. Fa stored two time trials and only the
  // faster is listed.
  const json fa = get(port, "/api/players/fa").body;
  ASSERT_EQ(fa["entries"].size(), 1u);
  EXPECT_EQ(fa["entries"][0]["value"], times[0]);
  EXPECT_EQ(fa["claimed"], false);
  const json cy = get(port, "/api/players/CY").body;
  ASSERT_EQ(cy["entries"].size(), 1u);
  EXPECT_EQ(cy["entries"][0]["table"], "challenge 15");
}

// One address may store so many bytes a day; the post that goes beyond is refused with 429 and
// leaves the table as it was.
TEST_P(Tables, AnAddressPastItsBytesOfTheDayIsToldToComeBackTomorrow) {
  const Recorded& game = won_wave();
  // The limit is the exact size of the first recording in its canonical, compressed form, so the
  // first post just fits and leaves no room for a second.
  const size_t kept = board::gzip(recording::canonical_recording(game.text)).size();
  BoardProcess server(db.where(), {"--daily-bytes-per-address", std::to_string(kept)});
  ASSERT_EQ(post(server.port(), "/api/runs", game.text).status, 201);
  Answer over = post(server.port(), "/api/runs", won_wave("Eve").text);
  EXPECT_EQ(over.status, 429) << over.text;
  EXPECT_EQ(over.body["error"], "quota");
  // The wait is in seconds and must end within a day, so it lies between 1 and 86400.
  const int retry = std::stoi(over.headers["Retry-After"]);
  EXPECT_GT(retry, 0);
  EXPECT_LE(retry, 86400);
  EXPECT_EQ(table(server.port())["total"], 1);
}

// The parameter is used as the test's name suffix, so its value may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Storage, Tables, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// ---- the storage's reads, at the sizes a test can hold ----------------

class TableReads : public ::testing::TestWithParam<std::string> {
 protected:
  Database db{GetParam()};
};

// The smallest run the storage accepts here. The digest is what tells one run from another, so
// each caller passes a different one.
board::NewRun run_of(const std::string& digest, bool flagged) {
  board::NewRun r;
  r.game_digest = digest;
  r.recording = "# " + digest + "\n";
  r.stored_as = "sent";
  r.version = "test";
  r.data_digest = "data";
  r.flagged = flagged;
  return r;
}

// `order` is what the storage sorts by, highest first in every table. Tables where lower is better
// therefore need negated values.
board::NewEntry entry(const std::string& table, const std::string& name, int64_t order,
                      const std::string& key) {
  board::NewEntry e;
  e.table = table;
  e.entry.name = name;
  e.entry.key = key;
  e.order = order;
  e.value = static_cast<double>(order);
  return e;
}

// Pages by cursor and the entries around each one agree with the whole
// table read at once, ties, held entries and a table sorted lowest first
// included.
TEST_P(TableReads, PagesAndPlacesAgreeWithTheWholeTable) {
  auto s = board::open_storage(db.where());
  int key = 0;
  std::vector<int64_t> held;
  for (int run = 0; run < 4; ++run) {
    // The third run is the flagged one, so its twelve waves entries and one time trial make the 13
    // held, and 36 of the 48 waves entries are left to show.
    board::NewRun r = run_of("run-" + std::to_string(run), run == 2);
    for (int k = 0; k < 12; ++k) {
      // Half of the scores are 500 to force ties. The three shown runs hold six entries of 9000,
      // eighteen of 500, six of 120 and six of 0, so the ties fill ranks 7 to 24 and cross several
      // pages of five.
      const int64_t scores[] = {500, 500, 120, 9000, 500, 0};
      r.entries.push_back(entry("waves", "P" + std::to_string(k % 3), scores[(k + run) % 6],
                                std::to_string(key++)));
    }
    // Negated, the shorter time sorts higher: the runs give -5000, -6000, -7000 and -8000, the
    // third of them held. The small "p" checks that this is the same player as P1.
    r.entries.push_back(entry("time trial 3", "p1", -1000 * (run + 5), std::to_string(key++)));
    for (const board::StoredEntry& e : s->add_run(r).entries)
      if (e.flagged) held.push_back(e.id);
  }
  ASSERT_EQ(held.size(), 13u);
  const auto all = s->best("waves", 1000).entries;
  ASSERT_EQ(all.size(), 36u);
  // Three time trials are shown as well, so this count is of the waves alone.
  EXPECT_EQ(s->entry_count(), 36);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].rank, static_cast<int64_t>(i + 1));
    EXPECT_FALSE(all[i].flagged);
    if (i > 0) {
      // Among equal scores the lower id comes first. Without that second key the order of ties
      // would be open, and pages could not be compared with the whole.
      EXPECT_TRUE(all[i - 1].order > all[i].order ||
                  (all[i - 1].order == all[i].order && all[i - 1].id < all[i].id));
    }
  }
  std::vector<board::StoredEntry> paged;
  std::optional<std::pair<int64_t, int64_t>> after;
  for (;;) {
    const board::TablePage page = s->best("waves", 5, after);
    paged.insert(paged.end(), page.entries.begin(), page.entries.end());
    if (!page.more) break;
    // The cursor is the last entry's score and id together. After a page that ends among the 500s,
    // the score alone could not tell which of the ties were already given.
    after = std::pair{page.entries.back().order, page.entries.back().id};
  }
  ASSERT_EQ(paged.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(paged[i].id, all[i].id);
    EXPECT_EQ(paged[i].rank, all[i].rank);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    const auto near = s->around(all[i].id, 3, 3);
    ASSERT_TRUE(near);
    // Three on either side, cut off at the ends of the table: place 0 gives four entries, place 20
    // gives seven, and place 35, the last, four again.
    const size_t from = i < 3 ? 0 : i - 3, to = std::min(all.size(), i + 4);
    ASSERT_EQ(near->size(), to - from) << i;
    for (size_t k = from; k < to; ++k) {
      EXPECT_EQ((*near)[k - from].id, all[k].id);
      EXPECT_EQ((*near)[k - from].rank, all[k].rank);
    }
  }
  // No list at all for a held entry, as it has no place.
  EXPECT_FALSE(s->around(held[0], 3, 3));

  const auto trials = s->best("time trial 3", 10).entries;
  ASSERT_EQ(trials.size(), 3u);
  EXPECT_EQ(trials[0].value, -5000);  // the fastest: 5 s
  EXPECT_EQ(trials[2].value, -8000);
  const auto p1 = s->player("P1  ");
  ASSERT_EQ(p1.size(), 2u);
  EXPECT_EQ(p1[0].table, "time trial 3");
  EXPECT_EQ(p1[0].rank, 1);
  EXPECT_EQ(p1[1].table, "waves");
  // `all` is in rank order, so the first P1 found is the player's best.
  const auto best_p1 = std::find_if(
      all.begin(), all.end(), [](const board::StoredEntry& e) { return e.entry.name == "P1"; });
  EXPECT_EQ(p1[1].id, best_p1->id);
  EXPECT_EQ(p1[1].rank, best_p1->rank);

  // Cleared, a held entry takes its place among the others.
  const auto change = s->admin("clear", held[0], "");
  EXPECT_TRUE(change.found && change.changed);
  EXPECT_EQ(s->entry_count(), 37);
  const auto now = s->best("waves", 1000).entries;
  const auto it = std::find_if(now.begin(), now.end(),
                               [&](const board::StoredEntry& e) { return e.id == held[0]; });
  ASSERT_NE(it, now.end());
  // Three separate reads must give the cleared entry the same rank: the whole table, the entry by
  // its id, and `around` with no neighbours, which returns the entry alone.
  EXPECT_EQ(s->entry(held[0])->stored.rank, it->rank);
  EXPECT_EQ(s->around(held[0], 0, 0)->at(0).rank, it->rank);
}

INSTANTIATE_TEST_SUITE_P(Storage, TableReads, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quobs::testing
