// Writes a state log as one line a second of virtual time, for a reader:
// the first pass of each second with a few of its variables.
//
//   golden_summary STATE_LOG SUMMARY
//
// A line reads
//   12s pass 843 mode 5 menu 9 score 300 saved 2 jumped 4 flying 3 catcher 148
// (mode: game_mode; menu: menu_id; flying: quobs in flight; catcher:
// catcher_x). A pass with an error screen or key wait logs as any other.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

int flying(const nlohmann::json& pass) {
  int n = 0;
  for (const nlohmann::json& q : pass.at("quobs"))
    if (q.at("active").get<int>() != 0) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: golden_summary STATE_LOG SUMMARY\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "golden_summary: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  long shown_second = -1;
  std::string line;
  try {
    while (std::getline(in, line)) {
      const nlohmann::json pass = nlohmann::json::parse(line);
      const long second = static_cast<long>(pass.at("ms").get<double>() / 1000.0);
      if (second == shown_second) continue;
      shown_second = second;
      out << second << "s pass " << pass.at("frame").get<long>() << " mode "
          << pass.at("game_mode").get<int>() << " menu " << pass.at("menu_id").get<int>()
          << " score " << pass.at("score").get<long>() << " saved "
          << pass.at("saved_count").get<int>() << " jumped " << pass.at("jumped_count").get<int>()
          << " flying " << flying(pass) << " catcher " << pass.at("catcher_x").get<int>() << '\n';
    }
  } catch (const nlohmann::json::exception& e) {
    std::fprintf(stderr, "golden_summary: %s: %s\n", argv[1], e.what());
    return 1;
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "golden_summary: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
