/*
 * Derives each UTC day's game from a secret and the date, so nothing about it is stored: the same
 * secret and mode list give the same seed and mode again. `daily_secret` and `daily_modes` produce
 * what the `DailyGames` constructor takes, and both `today` and `counted_day` go through `of_day`,
 * so the game announced and the game checked agree.
 */
#include "board/daily.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "board/utc.hpp"
#include "engine/data_files.hpp"
#include "menus/menus.hpp"
#include "pc/dos.hpp"
#include "recording/sha256.hpp"
#include "recording/user_input.hpp"
#include "state/menu_roles.hpp"

namespace quobs::board {

namespace chr = std::chrono;

DailyGames::DailyGames(std::string secret, std::vector<DailyMode> modes)
    : secret_(std::move(secret)), modes_(std::move(modes)) {
  if (secret_.empty()) throw std::invalid_argument("a daily game needs a secret");
  if (modes_.empty()) throw std::invalid_argument("a daily game needs a mode");
}

DailyGame DailyGames::of_day(chr::sys_days day) const {
  DailyGame g;
  g.date = day_text(day);
  g.table = "daily " + g.date;
  // The date names the day's game; the words before it keep these values
  // apart from any other the secret might be used for.
  const auto mac = recording::hmac_sha256(secret_, "quobs daily game " + g.date);
  // Reads four bytes of the digest, high byte first, so the value doesn't depend on the machine's
  // byte order.
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(mac[at]) << 24 | static_cast<uint32_t>(mac[at + 1]) << 16 |
           static_cast<uint32_t>(mac[at + 2]) << 8 | static_cast<uint32_t>(mac[at + 3]);
  };
  g.seed = word(0);
  // Bytes 4 to 7, apart from the seed's 0 to 3. The order and number of modes matter: changing
  // either can give a day another mode, past days included.
  g.mode = modes_[word(4) % modes_.size()];
  g.begins = day;
  g.ends = day + chr::days(1);
  return g;
}

DailyGame DailyGames::today(SystemTime now) const { return of_day(chr::floor<chr::days>(now)); }

std::optional<DailyGame> DailyGames::counted_day(uint32_t seed, const std::string& target,
                                                 SystemTime received, chr::minutes grace) const {
  // Only today's game, or a day whose grace runs on into today, can be
  // counted: the days from the one `grace` ago to today.
  const chr::sys_days last = chr::floor<chr::days>(received);
  // With a grace of 10 minutes, a recording received at 00:05 on the 2nd starts the search at
  // 23:55 on the 1st, so both days are tried; at 00:10 only the 2nd is.
  for (chr::sys_days day = chr::floor<chr::days>(received - grace); day <= last;
       day += chr::days(1)) {
    DailyGame g = of_day(day);
    if (g.seed == seed && g.mode.target == target && received >= g.begins &&
        received < g.ends + grace)
      return g;
  }
  return std::nullopt;
}

std::vector<DailyMode> daily_modes(const std::filesystem::path& data_dir) {
  MenuState menu;
  load_menus(pc::Dos(data_dir, data_dir), menu, data_files::menus);
  // The number comes from the menus' loaded option values, so the targets follow the data files.
  auto option = [&](MenuRole role) {
    const MenuLine& l = menu_line(role);
    return std::to_string(get_option_value(menu.table, l.menu, l.line));
  };
  return {{"waves", "waves"},
          {"challenge", "challenge " + option(MenuRole::custom_quob_count)},
          {"time trial", "time trial " + option(MenuRole::trial_home_target)}};
}

std::optional<chr::sys_days> parse_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto y = recording::parse_number<int>(text.substr(0, 4));
  auto m = recording::parse_number<unsigned>(text.substr(5, 2));
  auto d = recording::parse_number<unsigned>(text.substr(8, 2));
  if (!y || !m || !d) return std::nullopt;
  const chr::year_month_day ymd{chr::year(*y), chr::month(*m), chr::day(*d)};
  // Well-shaped text can still name no day: 2023-02-30 parses as numbers and is refused here.
  if (!ymd.ok()) return std::nullopt;
  return chr::sys_days(ymd);
}

std::string day_text(chr::sys_days day) { return utc_stamp(day).substr(0, 10); }

std::string daily_secret(const std::string& file, const char* env_value) {
  std::string secret;
  std::string from;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.is_open() || in.bad())
      throw recording::UsageError("cannot read the daily secret file '" + file + "'");
    secret = bytes.str();
    from = "the daily secret file '" + file + "'";
  } else if (env_value && *env_value) {
    secret = env_value;
    from = "QUOBS_BOARD_SECRET";
  } else {
    // Neither source is set: an empty result, not an error. The `DailyGames` constructor throws on
    // it, so check before building one.
    return "";
  }
  // A newline left at the end of the file would otherwise become part of the key and change every
  // day's game.
  while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r' ||
                             secret.back() == ' ' || secret.back() == '\t'))
    secret.pop_back();
  if (secret.size() < 16)
    throw recording::UsageError(from +
                                " holds less than 16 bytes; a secret of 32 random bytes will "
                                "do (head -c 32 /dev/urandom | base64)");
  return secret;
}

}  // namespace quobs::board
