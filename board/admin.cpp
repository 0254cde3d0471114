/*
 * Turns the words after "admin" into one checked command and runs it on the board's storage.
 * Parsing ends before the storage is opened, so a usage error returns 2 without touching the
 * database, while a failure after that returns 1. The list of held entries goes to `out` as
 * tab-separated lines; a change is reported on `err` with its old and new value.
 */
#include "board/admin.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "board/storage.hpp"
#include "board/utc.hpp"
#include "recording/user_input.hpp"

namespace quobs::board {

namespace {

using recording::UsageError;

struct AdminCommand {
  std::string db = "board.sqlite";
  std::string action;
  int64_t id = 0;
  std::string name;
};

AdminCommand parse(const std::vector<std::string>& args) {
  AdminCommand c;
  std::vector<std::string> words;
  // Options and words may come in any order, and the last --db wins.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--db") {
      if (i + 1 >= args.size()) throw UsageError("option --db needs a value WHERE");
      c.db = args[++i];
    } else if (args[i].rfind("--db=", 0) == 0) {
      c.db = args[i].substr(5);
    } else if (args[i].rfind("--", 0) == 0) {
      throw UsageError("unknown option '" + args[i] + "' for admin");
    } else {
      words.push_back(args[i]);
    }
  }
  if (words.empty()) throw UsageError("admin needs an action (see admin --help)");
  c.action = words[0];
  // `want` counts the action word itself. An unknown action gets 2 here as well, so the test of
  // `known` has to come before the count is complained of.
  const size_t want = c.action == "list-flagged" ? 1 : c.action == "rename" ? 3 : 2;
  const bool known = c.action == "list-flagged" || c.action == "clear" || c.action == "hide" ||
                     c.action == "show" || c.action == "rename";
  if (!known) throw UsageError("no admin action '" + c.action + "' (see admin --help)");
  if (words.size() != want)
    throw UsageError("admin " + c.action + " takes " +
                     (want == 1   ? "nothing more"
                      : want == 2 ? "an entry's ID"
                                  : "ID NEWNAME"));
  if (want >= 2) {
    auto id = recording::parse_number<int64_t>(words[1]);
    if (!id || *id < 1) throw UsageError("'" + words[1] + "' is not an entry's ID");
    c.id = *id;
  }
  if (want == 3) {
    auto name = game_name(words[2]);
    if (!name) throw UsageError("a name is 1 to 12 of the game's characters (space to 'z')");
    c.name = *name;
  }
  return c;
}

// Joins the flags' names with commas: [{"name":"a"},{"name":"b"}] gives "a,b". An empty text means
// no flags and returns early, as it would not parse as JSON.
std::string flag_names(const std::string& flags_json) {
  if (flags_json.empty()) return "";
  std::string out;
  for (const auto& f : nlohmann::json::parse(flags_json)) {
    if (!out.empty()) out += ",";
    out += f.value("name", "");
  }
  return out;
}

}  // namespace

std::string admin_help_text() {
  return "usage: quobs-board admin [--db WHERE] ACTION\n"
         "  list-flagged      the entries held for an operator, oldest first\n"
         "  clear ID          the entry is no longer held: it joins its public table\n"
         "  hide ID           takes the entry out of every public table\n"
         "  show ID           puts a hidden entry back\n"
         "  rename ID NAME    gives the entry another name\n"
         "Each action is written to the table's admin_log and to standard error.\n";
}

int run_admin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  AdminCommand c;
  try {
    // Looked for before parsing, so --help anywhere among the words wins over a usage error.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
      out << admin_help_text();
      return 0;
    }
    c = parse(args);
  } catch (const UsageError& e) {
    err << "quobs-board admin: " << e.what() << '\n';
    return 2;
  }
  try {
    auto storage = open_storage(c.db);
    if (c.action == "list-flagged") {
      for (const StoredEntry& e : storage->flagged_entries()) {
        // The flags are read from the entry's detail, one more lookup for each line. If that finds
        // nothing, the flags column stays empty and the line is still written.
        const auto detail = storage->entry(e.id);
        out << e.id << '\t' << e.table << '\t' << e.value << '\t' << e.entry.name << '\t' << e.date
            << '\t' << (detail ? flag_names(detail->flags_json) : "") << '\n';
      }
      return 0;
    }
    // One call serves clear, hide, show and rename. The name is empty except for rename.
    const AdminChange change = storage->admin(c.action, c.id, c.name);
    if (!change.found) {
      err << "quobs-board admin: no entry " << c.id << '\n';
      return 1;
    }
    err << utc_stamp() << " admin " << c.action << " entry " << c.id << ": '" << change.old_value
        << "' -> '" << change.new_value << "'" << (change.changed ? "" : " (no change)") << '\n';
    return 0;
  } catch (const std::exception& e) {
    err << "quobs-board admin: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace quobs::board
