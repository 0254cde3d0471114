// quobs-board admin: what an operator does to the stored table, each
// action written to the admin log (a row of `admin_log`, and a line on
// standard error).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quobs::board {

// `args` after the word "admin": --db WHERE, then list-flagged, clear ID,
// hide ID, show ID or rename ID NEWNAME. The exit status: 0 done, 1 the
// database failed or no such entry, 2 a usage error.
int run_admin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string admin_help_text();

}  // namespace quobs::board
