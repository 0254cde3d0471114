/*
 * Turns the text of art sources into pictures of palette entries and hands them out by set and
 * number. The parser walks the lines once, keeping a legend and at most one open image; rows
 * gather until a blank line, remark, keyword or the end of the text closes the image and stores
 * it. Images pile up over several parse calls, while the legend starts empty in each. An error
 * throws at once, and images stored before it stay.
 */
#include "tools/artwork/art.hpp"

#include <array>
#include <optional>
#include <sstream>
#include <vector>

#include "tools/artwork/ramps.hpp"

namespace quobs::tools {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Takes digits only, so a sign or an empty word gives nullopt. The limit of four digits keeps the
// result at 9999 or less, which cannot overflow.
std::optional<int> to_int(const std::string& s) {
  if (s.empty() || s.size() > 4) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Flips left to right: at width 4, column 0 lands in column 3.
Picture mirrored(const Picture& p) {
  Picture m(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) m.set(p.width - 1 - x, y, p.at(x, y));
  return m;
}

}  // namespace

void Art::parse(std::string_view text, const std::string& file) {
  std::array<int, 256> legend;
  legend.fill(-1);
  std::vector<std::string> lines;
  {
    std::string cur;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else if (c != '\r') {
        cur += c;
      }
    }
    if (!cur.empty()) lines.push_back(cur);
  }
  auto fail = [&](size_t line, const std::string& what) {
    throw ArtError(file + ":" + std::to_string(line + 1) + ": " + what);
  };

  std::optional<ImageKey> open;  // image whose rows are being read
  size_t open_line = 0;
  std::vector<std::string> rows;
  // Stores the open image, if there is one. Characters become palette entries only here, so this
  // must run before a legend line changes the mapping, or rows already read would take the new
  // colours.
  auto close = [&]() {
    if (!open) return;
    if (rows.empty()) fail(open_line, "image has no rows");
    Picture p(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < rows[y].size(); ++x)
        p.set(int(x), int(y), legend[static_cast<uint8_t>(rows[y][x])]);
    images_[*open] = std::move(p);
    open.reset();
    rows.clear();
  };

  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::vector<std::string> w = words(line);
    // A line with at least one word is not empty, so line[0] is valid. A row cannot begin with
    // ';', since it would count as a remark and end the image.
    if (w.empty() || line[0] == ';') {
      close();
      continue;
    }
    if (w[0] == "colour") {
      close();
      if (w.size() < 3 || w[1].size() != 1)
        fail(i, "expected: colour CHAR ENTRY or colour CHAR RAMP [SHADE]");
      int entry = 0;  // every other path has thrown
      if (auto n = to_int(w[2])) {
        entry = *n;
      } else if (auto r = ramp_by_name(w[2])) {
        int shade = 0;
        if (w.size() > 3) {
          auto s = to_int(w[3]);
          if (!s) fail(i, "shade \"" + w[3] + "\" is not a number");
          shade = *s;
        }
        entry = *r + shade;
      } else {
        fail(i, "unknown ramp \"" + w[2] + "\"");
      }
      if (entry > 255) fail(i, "palette entry above 255");
      legend[static_cast<uint8_t>(w[1][0])] = entry;
      continue;
    }
    if (w[0] == "image") {
      // Closing first puts the image just read into images_, so the duplicate test and the mirror
      // lookup below can see it.
      close();
      if (w.size() != 3 && !(w.size() == 6 && w[3] == "mirror"))
        fail(i, "expected: image SET NUMBER [mirror SET NUMBER]");
      auto n = to_int(w[2]);
      if (!n) fail(i, "image number \"" + w[2] + "\" is not a number");
      ImageKey key{w[1], *n};
      if (images_.count(key)) fail(i, "image " + w[1] + " " + w[2] + " is defined twice");
      if (w.size() == 6) {
        auto m = to_int(w[5]);
        // The source of a mirror must already be stored, from earlier in this text or from an
        // earlier parse call.
        if (!m || !images_.count({w[4], *m}))
          fail(i, "no image " + w[4] + " " + w[5] + " to mirror");
        images_[key] = mirrored(images_.at({w[4], *m}));
      } else {
        open = key;
        open_line = i;
      }
      continue;
    }
    if (!open) fail(i, "row outside an image (or unknown keyword \"" + w[0] + "\")");
    if (!rows.empty() && line.size() != rows[0].size())
      fail(i, "row length differs from the first row");
    // Checked as each row arrives, so that the error names its line and close() never meets a
    // character without an entry. A blank always fails, because words() splits at blanks and no
    // legend line can define one.
    for (char c : line)
      if (legend[static_cast<uint8_t>(c)] < 0)
        fail(i, std::string("character '") + c + "' is not in the legend");
    rows.push_back(line);
  }
  close();
}

bool Art::has(const std::string& set, int number) const { return images_.count({set, number}) > 0; }

const Picture& Art::get(const std::string& set, int number) const {
  auto it = images_.find({set, number});
  if (it == images_.end()) throw ArtError("no image " + set + " " + std::to_string(number));
  return it->second;
}

const Picture& Art::get(const std::string& set, int number, int w, int h) const {
  const Picture& p = get(set, number);
  if (p.width != w || p.height != h)
    throw ArtError("image " + set + " " + std::to_string(number) + " is " +
                   std::to_string(p.width) + " x " + std::to_string(p.height) + ", not " +
                   std::to_string(w) + " x " + std::to_string(h));
  return p;
}

}  // namespace quobs::tools
