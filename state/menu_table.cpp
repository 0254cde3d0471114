/*
 * Cuts a menu line's label at its link, then at its option marker; number fields come from the
 * whole text.
 */
#include "state/menu_table.hpp"

#include "engine/line_fields.hpp"
#include "engine/numbers.hpp"

namespace quobs {

LineParts read_line_parts(std::string text, bool plain) {
  using line_fields::find_pos;
  using line_fields::from;
  using line_fields::mid;
  LineParts p;
  p.text = std::move(text);
  p.label = p.text;
  p.plain = plain;
  const std::string_view t = p.text;
  const int colon = find_pos(t, ":");
  const int dash = find_pos(t, "-");
  // Without a colon this reads from place 1, plain lines included.
  p.value = LineNumber::read([&] { return read_int16(from(t, colon + 1)); });
  if (plain) return p;
  p.link = find_pos(p.label, ">");
  if (p.link != 0) p.label.resize(static_cast<size_t>(p.link - 1));
  p.option = find_pos(p.label, kOptionMarker);
  if (p.option == 0) return p;
  p.label.resize(static_cast<size_t>(p.option - 1));
  // In "Rate/\1-14:7" the marker is at 5, dash 8, colon 11: one character from 7, then two from 9.
  p.min = LineNumber::read([&] { return read_int16(mid(t, p.option + 2, dash - p.option - 2)); });
  p.max = LineNumber::read([&] { return read_int16(mid(t, dash + 1, colon - dash - 1)); });
  return p;
}

}  // namespace quobs
