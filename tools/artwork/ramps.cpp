#include "tools/artwork/ramps.hpp"

#include <string>

namespace quobs::tools {
namespace {

// A key colour at a palette index; entries between two keys are blended
// linearly in integers (rounded half up), so every build gives the same file.
struct Key {
  int index;
  Rgb6 colour;
};

constexpr Key kKeys[] = {
    {0, {0, 0, 0}},                                                // black
    {1, {46, 46, 48}},   {7, {36, 36, 38}},                        // greyed-out text
    {8, {34, 34, 34}},   {15, {63, 63, 63}},                       // grey
    {16, {63, 63, 56}},  {19, {63, 56, 28}},  {23, {60, 42, 8}},   // gold text
    {24, {63, 52, 42}},  {27, {56, 40, 30}},  {31, {34, 20, 12}},  // skin
    {32, {58, 18, 54}},  {40, {63, 24, 24}},  {48, {63, 44, 14}},  // rainbow
    {56, {63, 60, 12}},  {64, {22, 58, 16}},  {72, {12, 56, 60}},  {79, {24, 30, 63}},
    {80, {1, 3, 18}},    {88, {3, 8, 30}},    {95, {5, 13, 38}},    // sky
    {96, {30, 50, 60}},  {99, {10, 30, 48}},  {111, {1, 4, 16}},    // sea
    {112, {34, 54, 18}}, {119, {4, 18, 4}},                         // grass
    {120, {22, 42, 20}}, {127, {2, 10, 6}},                         // forest
    {128, {54, 40, 24}}, {135, {14, 8, 4}},                         // wood
    {136, {60, 56, 46}}, {143, {18, 16, 14}},                       // stone
    {144, {52, 63, 42}}, {151, {20, 50, 16}},                       // lime text
    {152, {62, 32, 22}}, {159, {22, 6, 4}},                         // brick
    {160, {10, 4, 22}},  {165, {30, 8, 30}},  {170, {56, 26, 14}},  // sunset
    {175, {63, 58, 30}}, {176, {38, 24, 46}}, {183, {8, 4, 14}},    // dusk
    {184, {1, 2, 8}},    {191, {12, 16, 32}},                       // night
    {192, {63, 63, 63}}, {199, {28, 34, 50}},                       // snow
    {200, {26, 40, 46}}, {207, {8, 18, 26}},                        // haze
    {208, {56, 63, 63}}, {211, {34, 58, 63}}, {215, {20, 40, 63}},  // ice text
    {216, {63, 46, 54}}, {223, {36, 8, 26}},                        // pink
    {224, {54, 58, 62}}, {231, {10, 12, 18}},                       // steel
    {232, {63, 63, 42}}, {239, {58, 22, 0}},                        // flame
    {240, {63, 63, 24}}, {247, {63, 36, 0}},                        // sun text
    {248, {63, 54, 54}}, {255, {63, 34, 36}},                       // rose text
};

int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int blend(int a, int b, int num, int den) {
  return a + floor_div((b - a) * num * 2 + den, 2 * den);
}

Palette build() {
  Palette p{};
  constexpr int n = sizeof kKeys / sizeof kKeys[0];
  for (int k = 0; k < n; ++k) {
    const Key& a = kKeys[k];
    p[a.index] = a.colour;
    // Every ramp has a key at its first and its last entry, so only the
    // entries between two keys of one ramp are blended.
    if (k + 1 < n) {
      const Key& b = kKeys[k + 1];
      int den = b.index - a.index;
      for (int i = a.index + 1; i < b.index; ++i) {
        int num = i - a.index;
        p[i] = {static_cast<uint8_t>(blend(a.colour.r, b.colour.r, num, den)),
                static_cast<uint8_t>(blend(a.colour.g, b.colour.g, num, den)),
                static_cast<uint8_t>(blend(a.colour.b, b.colour.b, num, den))};
      }
    }
  }
  return p;
}

}  // namespace

const Palette& game_palette() {
  static const Palette palette = build();
  return palette;
}

std::vector<uint8_t> palette_file_bytes(const Palette& palette) {
  std::vector<uint8_t> out;
  out.reserve(768);
  for (const Rgb6& c : palette) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  return out;
}

std::optional<int> ramp_by_name(std::string_view name) {
  static const struct {
    const char* name;
    int first;
  } kNames[] = {
      {"grey", ramp::grey},       {"gold", ramp::gold},   {"skin", ramp::skin},
      {"magenta", ramp::magenta}, {"red", ramp::red},     {"orange", ramp::orange},
      {"yellow", ramp::yellow},   {"green", ramp::green}, {"cyan", ramp::cyan},
      {"sky", ramp::sky},         {"sea", ramp::sea},     {"grass", ramp::grass},
      {"forest", ramp::forest},   {"wood", ramp::wood},   {"stone", ramp::stone},
      {"lime", ramp::lime},       {"brick", ramp::brick}, {"sunset", ramp::sunset},
      {"dusk", ramp::dusk},       {"night", ramp::night}, {"snow", ramp::snow},
      {"haze", ramp::haze},       {"ice", ramp::ice},     {"pink", ramp::pink},
      {"steel", ramp::steel},     {"flame", ramp::flame}, {"sun", ramp::sun},
      {"rose", ramp::rose},
  };
  for (const auto& n : kNames)
    if (name == n.name) return n.first;
  return std::nullopt;
}

}  // namespace quobs::tools
