#include "play/pass_order.hpp"

#include "engine/blitter.hpp"
#include "play/effects.hpp"
#include "play/rescue.hpp"

namespace quobs {

namespace {

constexpr int16_t kWaterBottom = 190;
constexpr int16_t kWaterBandUnits = 16;  // 64 pixels

SpriteImage quob_image(const ImageTables& images, int16_t look) {
  return SpriteImage(images.quob_images.at(look));
}

// A swimmer bobs on its rest line; the backdrop is then copied back over
// everything below row y + 8 in a band 64 pixels wide from the swimmer's
// column (made even), so that it floats half under water.
void draw_swimmer(const ImageTables& images, const Frame& background, Frame& back, Swimmer& s) {
  s.phase = to_int16(s.phase + 3);
  if (s.phase >= 360) s.phase = to_int16(s.phase - 360);
  int32_t bob = 5 * static_cast<int32_t>(sine_lookup(s.phase));
  int16_t yd = round_to_int16(static_cast<float>(s.y) + static_cast<float>(bob) / 128.0f);
  put_sprite(quob_image(images, s.look), s.x, yd, back);
  int32_t column = 2 * static_cast<int32_t>(round_to_int16(static_cast<float>(s.x) / 2.0f));
  // Near the right edge the band runs on into the next row: the copy works
  // on contiguous memory.
  for (int32_t j = s.y + 8; j <= kWaterBottom; ++j) {
    int32_t offset = j * kScreenWidth + column;
    copy_span(background, offset, back, offset, kWaterBandUnits);
  }
}

}  // namespace

void step_and_draw_playfield(Playfield& field, int16_t frame_rate, const ImageTables& images,
                             const Frame& background, Frame& back) {
  for (int row = 1; row <= kSwimmerRows; ++row) {
    Swimmer& s = field.swimmers.at(row);
    if (s.look != 0) draw_swimmer(images, background, back, s);
  }
  update_rescue_boat(field, frame_rate);
  // The passengers stand on the deck where the boat is before the drifter
  // pass moves it; the boat is drawn over their feet afterwards.
  const Drifter& boat = field.drifters.at(kBoatSlot);
  int16_t bx = boat.x, by = boat.y;
  for (int i = 1; i <= field.boat.passenger_count; ++i) {
    put_sprite(quob_image(images, field.seats.at(i)), to_int16(bx + 6 * i - 9), to_int16(by - 13),
               back);
  }
  move_and_draw_drifters(field, images, back);
}

void draw_quobs(const Playfield& field, const ImageTables& images, Frame& back) {
  for (int i = 1; i <= kQuobRecords; ++i) {
    const Quob& q = field.quobs.at(i);
    if (q.active == 0 || q.angle < 0 || q.angle > 359) continue;
    images.quob_turns.at(q.look).put(quob_image(images, q.look), round_to_int16(q.x),
                                     round_to_int16(q.y), q.angle, back);
  }
}

}  // namespace quobs
