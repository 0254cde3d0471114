#include "play/effects.hpp"

#include <cmath>

#include "engine/blitter.hpp"
#include "play/rescue.hpp"

namespace quobs {

namespace {

constexpr int kSplashDroplets = 50;
constexpr int kLastFreeDrifterSlot = 13;

int first_free_particle(const Playfield& field) {
  for (int i = 1; i <= kParticleRecords; ++i)
    if (field.particles.at(i).colour == 0) return i;
  return 0;
}

void add_dust(Playfield& field, Rng& rng, float x, float y) {
  float vx = rng.next();
  int16_t colour = round_to_int16(15.0f + rng.next() * 5.0f);
  add_particle(field, rng, x, y, vx, -0.2f, 0.0f, 0.0f, colour, 10);
}

// Moves one particle and frees it at the side edges, at the end of its
// lifetime or below the screen; plots it if it is still on the screen.
void update_particle(Frame& back, Particle& p) {
  p.vx += p.ax;
  p.vy += p.ay;
  p.x += p.vx;
  p.y += p.vy;
  if (p.x < 0.0f) {
    p.x = 0.0f;
    p.colour = 0;
  }
  if (p.x > 319.0f) {
    p.x = 319.0f;
    p.colour = 0;
  }
  if (p.lifetime != 0) {
    p.age = to_int16(p.age + 1);
    if (p.age >= p.lifetime) p.colour = 0;
  }
  // The row is floor(y), tested as y itself, so that a particle far above
  // or below the screen never has to fit in an integer: floor(y) > 199 is
  // y >= 200, floor(y) >= 0 is y >= 0, and on the screen truncation is the
  // floor.
  if (p.y >= 200.0f) p.colour = 0;
  if (p.colour != 0 && p.y >= 0.0f) {
    plot_pixel(back, floor_to_int16(p.x), static_cast<int16_t>(p.y), p.colour);
  }
}

void fill_drifter(Drifter& d, int16_t y, int16_t x, int16_t dx, DrifterKind kind) {
  d.x = x;
  d.y = y;
  d.dx = dx;
  d.dy = 0;
  d.kind = kind;
}

// The side of entry: 1 from the right, 2 from the left.
bool from_right(Rng& rng) { return floor_to_int16(rng.next() * 2.0f) + 1 == 1; }

bool leaves_screen(DrifterKind kind, const Drifter& d) {
  switch (kind) {
    case DrifterKind::high_leftward:
    case DrifterKind::top_leftward:
    case DrifterKind::low_leftward:
      return d.x < -40;
    case DrifterKind::high_rightward:
      return d.x > 248;
    case DrifterKind::top_rightward:
    case DrifterKind::low_rightward:
      return d.x > 360;
    case DrifterKind::weaver:
      return (d.x < -40 && d.dx < 0) || (d.x > 360 && d.dx > 0);
    default:  // the rescue boat stays for good
      return false;
  }
}

int16_t weave_y(int16_t x) {
  float angle = static_cast<float>(x) * 6.28f / 160.0f;
  return round_to_int16(10.0f + 5.0f * std::sin(angle));
}

}  // namespace

void add_particle(Playfield& field, Rng& rng, float x, float y, float vx, float vy, float ax,
                  float ay, int16_t colour, int16_t lifetime) {
  int i = first_free_particle(field);
  // A full table overwrites a particle chosen at random.
  if (i == 0) i = floor_to_int16(rng.next() * 100.0f) + 1;
  Particle& p = field.particles.at(i);
  p.x = x;
  p.y = y;
  p.vx = vx;
  p.vy = vy;
  p.colour = colour;
  p.ax = ax;
  p.ay = ay;
  p.lifetime = lifetime;
  p.age = 0;
}

void move_and_plot_particles(Playfield& field, Frame& back) {
  for (int i = 1; i <= kParticleRecords; ++i) {
    Particle& p = field.particles.at(i);
    if (p.colour != 0) update_particle(back, p);
  }
}

void emit_catcher_dust(Playfield& field, Rng& rng, const Catcher& catcher) {
  float y = static_cast<float>(catcher.catcher_y + 6);
  add_dust(field, rng, static_cast<float>(catcher.catcher_x + 4), y);
  add_dust(field, rng, static_cast<float>(catcher.catcher_x + 31), y);
}

void emit_splash(Playfield& field, Rng& rng, float x, float y) {
  int16_t base = to_int16(floor_to_int16(rng.next() * 32.0f) * 8);
  for (int i = 0; i < kSplashDroplets; ++i) {
    float vx = rng.next() * 4.0f - 2.0f;
    float vy = -(rng.next() * 3.0f + 1.0f);
    // Base 248 gives colours up to 263, which show as palette entries 0..7.
    int16_t colour = round_to_int16(static_cast<float>(base) + rng.next() * 15.0f);
    add_particle(field, rng, x, y, vx, vy, -0.04f, 0.01f, colour, 0);
  }
}

void drifter_spawn_chance(Playfield& field, Rng& rng, const Session& s) {
  float n = rng.next() * static_cast<float>(s.frame_rate) * 8.0f;
  if (std::floor(n) != 1.0f) return;
  spawn_drifter(field, rng, static_cast<DrifterFamily>(floor_to_int16(rng.next() * 4.0f) + 1));
}

void spawn_drifter(Playfield& field, Rng& rng, DrifterFamily family) {
  int slot = 0;
  for (int i = 1; i <= kLastFreeDrifterSlot && slot == 0; ++i)
    if (field.drifters.at(i).kind == DrifterKind::none) slot = i;
  if (slot == 0) return;
  Drifter& d = field.drifters.at(slot);
  switch (family) {
    case DrifterFamily::seagulls: {
      int16_t y = round_to_int16(66.0f + rng.next() * 14.0f);
      if (from_right(rng))
        fill_drifter(d, y, 248, -4, DrifterKind::high_leftward);
      else
        fill_drifter(d, y, -37, 4, DrifterKind::high_rightward);
      break;
    }
    case DrifterFamily::planes:
      if (from_right(rng))
        fill_drifter(d, 10, 360, -4, DrifterKind::top_leftward);
      else
        fill_drifter(d, 10, -40, 4, DrifterKind::top_rightward);
      break;
    case DrifterFamily::bee:
      if (from_right(rng))
        fill_drifter(d, 10, 360, -4, DrifterKind::weaver);
      else
        fill_drifter(d, 10, -40, 4, DrifterKind::weaver);
      break;
    case DrifterFamily::ducks: {
      int16_t y = round_to_int16(170.0f + rng.next() * 14.0f);
      if (from_right(rng))
        fill_drifter(d, y, 330, -1, DrifterKind::low_leftward);
      else
        fill_drifter(d, y, -37, 1, DrifterKind::low_rightward);
      break;
    }
  }
}

void move_and_draw_drifters(Playfield& field, const ImageTables& images, Frame& back) {
  for (int i = 1; i <= kDrifterSlots; ++i) {
    Drifter& d = field.drifters.at(i);
    // The kind at the start of the turn governs it, so a drifter removed
    // here is still drawn once more at its last position.
    const DrifterKind k = d.kind;
    if (k == DrifterKind::none) continue;
    d.x = to_int16(d.x + d.dx);
    d.y = to_int16(d.y + d.dy);
    if (leaves_screen(k, d)) d.kind = DrifterKind::none;
    if (k == DrifterKind::weaver) d.y = weave_y(d.x);
    if (k == DrifterKind::rescue_boat) bob_rescue_boat(field);
    put_sprite(SpriteImage(images.drifter_images.at(number(k))), d.x, d.y, back);
  }
}

}  // namespace quobs
