/*
 * Moves a star's surface sprites over the unit sphere and writes the vertices they are drawn from.
 * SpawnParticle fills a particle's state and vertex, which share one index in states_ and
 * vertices_. Update spawns all of them on its first frame with a usable flow map, then fades each
 * one and lists those still moving in moving_. That list goes through StepFour in groups of four
 * and through StepParticle for the rest. Both steps apply the same rules, so a change to one
 * belongs in the other too.
 */
#include "galaxy/bodyrender/star_particle_set.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "src/core/serialisation/random.h"

namespace {

// Reinterprets the bits without converting the number: 0x3F800000 becomes 1.0f, not 1065353216.0f.
// The memcpy avoids the undefined behaviour of reading through a cast pointer.
float Word(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof(f));
  return f;
}

// v normalised in place; false (v untouched) when that is not finite.
bool Normalise3(float v[3]) {
  // A zero vector divides 0 by 0, and the resulting NaN is what makes the check below fail; no
  // separate test for zero length is needed.
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float n[3] = {v[0] / length, v[1] / length, v[2] / length};
  if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) return false;
  v[0] = n[0], v[1] = n[1], v[2] = n[2];
  return true;
}

// The fallback matters at the poles, where the cross product with the up axis is zero and has no
// direction of its own.
void NormaliseOrZ(float v[3]) {
  if (!Normalise3(v)) v[0] = 0.0f, v[1] = 0.0f, v[2] = 1.0f;
}

// out must not be the same array as a or b, since out[0] is written while a[0] and b[0] are still
// to be read.
void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// words[0] is taken as an integer, the others as float bits. The fields word7, word11 and word12
// are numbered with the record's name as word 0, so they sit at words[6], words[10] and words[11]
// here.
StarParticleSettings StarParticleSettings::FromWords(const uint32_t words[18]) {
  StarParticleSettings s;
  s.count = words[0];
  for (int i = 0; i < 3; ++i) s.colour[i] = Word(words[1 + i]);
  s.sizeMinimum = Word(words[4]);
  s.sizeMaximum = Word(words[5]);
  s.word7 = Word(words[6]);
  s.speedMinimum = Word(words[7]);
  s.speedMaximum = Word(words[8]);
  s.stallTime = Word(words[9]);
  s.word11 = Word(words[10]);
  s.word12 = Word(words[11]);
  s.alphaScale = Word(words[12]);
  s.directionBlend = Word(words[13]);
  s.speedBlend = Word(words[14]);
  s.stallDistance = Word(words[15]);
  s.fadeInTime = Word(words[16]);
  s.fadeOutTime = Word(words[17]);
  return s;
}

// Serves both the first spawn and later respawns, so every field that carries over from frame to
// frame is reset here. An index past the end is ignored, which also covers calls before the first
// Update has sized the vectors.
void StarParticleSim::SpawnParticle(uint32_t index) {
  if (index >= states_.size()) return;
  StarParticleVertex& v = vertices_[index];
  StarParticleState& s = states_[index];
  v.colour[0] = settings_.colour[0];
  v.colour[1] = settings_.colour[1];
  v.colour[2] = settings_.colour[2];
  // Alpha starts at 0 and only Update raises it, so a new particle appears gradually.
  v.colour[3] = 0.0f;
  // Braced initialisers are evaluated left to right, so the random draws come in a fixed order:
  // rotation, cell, size, position. Reordering them changes which particles a given random state
  // produces.
  float rotation[3] = {RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(-1.0f, 1.0f), 0.0f};
  if (!Normalise3(rotation)) rotation[0] = 0.0f, rotation[1] = 1.0f;
  v.rotation[0] = rotation[0];
  v.rotation[1] = rotation[1];
  v.cell[0] = float(RandomIntRange(0, 7));
  v.cell[1] = float(RandomIntRange(0, 3));
  const float size = RandomFloatRange(settings_.sizeMinimum, settings_.sizeMaximum);
  v.size[0] = v.size[1] = size;
  float p[3] = {RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(-1.0f, 1.0f)};
  NormaliseOrZ(p);
  std::memcpy(v.position, p, sizeof(p));
  s.position[0] = p[0], s.position[1] = p[1], s.position[2] = p[2], s.position[3] = 0.0f;
  // The first step measures its distance from this (0, 0, 1), not from the spawn point.
  s.previous[0] = 0.0f, s.previous[1] = 0.0f, s.previous[2] = 1.0f, s.previous[3] = 0.0f;
  s.direction[0] = s.direction[1] = s.direction[2] = s.direction[3] = 0.0f;
  s.speed = 0.0f;
  s.fade = 0.0f;
  s.respawn = false;
  // Makes the next step copy the flow's direction and speed outright, as blending would start from
  // the zeros set above.
  s.firstStep = true;
  s.stillTime = 0.0f;
  s.age = 0.0f;
}

void StarParticleSim::Update(float dt) {
  // Returning here leaves the particles, the instance count and the drawable flag as they were.
  if (flowMap_ == nullptr || !flowMap_->HasColumns()) return;
  if (!spawned_) {
    states_.resize(settings_.count);
    vertices_.resize(settings_.count);
    for (uint32_t i = 0; i < settings_.count; ++i) SpawnParticle(i);
    spawned_ = true;
    drawable_ = true;
  }
  instanceCount_ = settings_.count;
  moving_.clear();
  for (uint32_t i = 0; i < states_.size(); ++i) {
    StarParticleState& s = states_[i];
    StarParticleVertex& v = vertices_[i];
    // A place that is no longer finite cannot be sampled or drawn.
    if (!std::isfinite(s.position[0]) || !std::isfinite(s.position[1]) || !std::isfinite(s.position[2])) {
      SpawnParticle(i);
    }
    // The exact comparison works because the fade-out clamps fade to 0.0f. Alpha reaches 0 in one
    // frame and the respawn follows in the next, so the jump to a new place is not seen.
    if (s.respawn && v.colour[3] == 0.0f) SpawnParticle(i);
    // Age is tested before the stall, so a young particle finishes its fade-in even if it is not
    // moving. With a fadeInTime of 2 and a dt of 0.5, fade goes 0.25, 0.5, 0.75, 1.
    if (s.age < settings_.fadeInTime) {
      s.fade = std::fmin(1.0f, s.fade + dt / settings_.fadeInTime);
      v.colour[3] = s.fade * settings_.alphaScale;
    } else if (settings_.stallTime <= s.stillTime) {
      // A fadeOutTime of 0 divides to infinity for a positive dt, and the clamp then ends the fade
      // in one frame.
      s.fade = std::fmax(0.0f, s.fade - dt / settings_.fadeOutTime);
      v.colour[3] = s.fade * settings_.alphaScale;
      s.respawn = true;
      // Skipping the step freezes the particle in place. Its stillTime therefore stays at or above
      // stallTime, and the fade-out runs on until the respawn.
      continue;
    } else {
      v.colour[3] = s.fade * settings_.alphaScale;
    }
    moving_.push_back(i);
  }
  // Ten moving particles make two calls of StepFour, at 0 and 4, and two of StepParticle, for
  // entries 8 and 9.
  size_t k = 0;
  for (; k + 4 <= moving_.size(); k += 4) StepFour(&moving_[k], dt);
  for (; k < moving_.size(); ++k) StepParticle(moving_[k], dt);
}

void StarParticleSim::StepParticle(uint32_t i, float dt) {
  static const float kUp[3] = {0.0f, 1.0f, 0.0f};
  const float speedRange = settings_.speedMaximum - settings_.speedMinimum;
  StarParticleState& s = states_[i];
  StarParticleVertex& v = vertices_[i];
  const float* p = s.position;
  const FlowMap::Entry& f = flowMap_->Sample(p[0], p[1], p[2]);
  float east[3], north[3];
  // p x up is (-z, 0, x). At p = (1, 0, 0) this gives east = (0, 0, 1) and north = (0, 1, 0). At a
  // pole it is zero, and NormaliseOrZ supplies (0, 0, 1).
  Cross(p, kUp, east);
  NormaliseOrZ(east);
  // Needs no normalising: east and p are perpendicular unit vectors.
  Cross(east, p, north);
  float d[3];
  for (int k = 0; k < 3; ++k) d[k] = f.x * east[k] + f.y * north[k] + f.z * p[k];
  NormaliseOrZ(d);
  // Weight 0 gives the minimum and 1 the maximum: with 0.1, 0.5 and a weight of 0.25 the target is
  // 0.2.
  const float target = settings_.speedMinimum + speedRange * f.weight;
  if (s.firstStep) {
    for (int k = 0; k < 3; ++k) s.direction[k] = d[k];
    s.speed = target;
    s.firstStep = false;
  } else {
    // The blended direction is not normalised again, so a turn also shortens the step. Going from
    // (1, 0, 0) towards (0, 1, 0) with a blend of 0.5 gives (0.5, 0.5, 0), about 0.71 long.
    for (int k = 0; k < 3; ++k) s.direction[k] += settings_.directionBlend * (d[k] - s.direction[k]);
    s.speed += settings_.speedBlend * (target - s.speed);
  }
  // Copied now because the loop below overwrites previous.
  const float before[3] = {s.previous[0], s.previous[1], s.previous[2]};
  float moved[3];
  for (int k = 0; k < 3; ++k) moved[k] = p[k] + s.direction[k] * s.speed * dt;
  // The straight step leaves the sphere slightly; normalising puts the particle back on it, as the
  // flow map lookup expects a unit vector.
  NormaliseOrZ(moved);
  for (int k = 0; k < 3; ++k) {
    s.previous[k] = moved[k];
    s.position[k] = moved[k];
    v.position[k] = moved[k];
  }
  s.age += dt;
  const float dx = moved[0] - before[0], dy = moved[1] - before[1], dz = moved[2] - before[2];
  // The distance is per step, not per second, so the same speed counts as stalled more readily at
  // a short dt. One longer step clears the whole stillTime.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) <= settings_.stallDistance) {
    s.stillTime += dt;
  } else {
    s.stillTime = 0.0f;
  }
}

namespace {

// Lanes whose three values are all finite.
__m128 AllFinite(__m128 x, __m128 y, __m128 z) {
  // Clearing the sign bit gives the absolute value. Infinity exceeds FLT_MAX and a comparison with
  // NaN is false, so both fail.
  const __m128 sign = _mm_set1_ps(-0.0f), largest = _mm_set1_ps(FLT_MAX);
  const __m128 fx = _mm_cmple_ps(_mm_andnot_ps(sign, x), largest);
  const __m128 fy = _mm_cmple_ps(_mm_andnot_ps(sign, y), largest);
  const __m128 fz = _mm_cmple_ps(_mm_andnot_ps(sign, z), largest);
  return _mm_and_ps(fx, _mm_and_ps(fy, fz));
}

// Works bit by bit, so each mask lane must be all ones (takes a) or all zeros (takes b), as the
// SSE comparisons produce.
__m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// NormaliseOrZ in four lanes.
void NormaliseOrZ4(__m128* x, __m128* y, __m128* z) {
  const __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(*x, *x), _mm_mul_ps(*y, *y)), _mm_mul_ps(*z, *z)));
  const __m128 nx = _mm_div_ps(*x, length), ny = _mm_div_ps(*y, length), nz = _mm_div_ps(*z, length);
  const __m128 ok = AllFinite(nx, ny, nz);
  *x = Select(ok, nx, _mm_setzero_ps());
  *y = Select(ok, ny, _mm_setzero_ps());
  *z = Select(ok, nz, _mm_set1_ps(1.0f));
}

// atan(a) for a >= 0 (the single-precision minimax of the usual three
// ranges), within 2e-7 rad.
__m128 ArcTangent4(__m128 a) {
  const __m128 one = _mm_set1_ps(1.0f);
  // The limits are tan(3 pi / 8) and tan(pi / 8). Above the first, atan(a) = pi/2 + atan(-1/a);
  // between them, pi/4 + atan((a - 1)/(a + 1)). Either way |x| stays within about 0.414, where the
  // polynomial is accurate. For a = 1, x is 0 and the result is pi/4.
  const __m128 high = _mm_cmpgt_ps(a, _mm_set1_ps(2.414213562373095f));
  const __m128 middle = _mm_andnot_ps(high, _mm_cmpgt_ps(a, _mm_set1_ps(0.4142135623730950f)));
  // All branches are computed in every lane, so a = 0 does divide by zero here; Select drops that
  // result.
  __m128 x = Select(high, _mm_div_ps(_mm_set1_ps(-1.0f), a), a);
  x = Select(middle, _mm_div_ps(_mm_sub_ps(a, one), _mm_add_ps(a, one)), x);
  const __m128 base = Select(high, _mm_set1_ps(1.5707963267948966f),
                             Select(middle, _mm_set1_ps(0.7853981633974483f), _mm_setzero_ps()));
  const __m128 z = _mm_mul_ps(x, x);
  __m128 poly = _mm_set1_ps(8.05374449538e-2f);
  poly = _mm_sub_ps(_mm_mul_ps(poly, z), _mm_set1_ps(1.38776856032e-1f));
  poly = _mm_add_ps(_mm_mul_ps(poly, z), _mm_set1_ps(1.99777106478e-1f));
  poly = _mm_sub_ps(_mm_mul_ps(poly, z), _mm_set1_ps(3.33329491539e-1f));
  poly = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(poly, z), x), x);
  return _mm_add_ps(base, poly);
}

// atan2(y, x) in [-pi, pi]; 0 where both are 0.
__m128 ArcTangent2_4(__m128 y, __m128 x) {
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 ax = _mm_andnot_ps(sign, x), ay = _mm_andnot_ps(sign, y);
  // With x = 0 and y not 0 the ratio is infinite, which ArcTangent4 turns into pi/2. Only 0 / 0
  // gives NaN, and the next line catches it.
  const __m128 ratio = _mm_div_ps(ay, ax);
  const __m128 defined = _mm_cmpord_ps(ratio, ratio);
  __m128 a = Select(defined, ArcTangent4(ratio), _mm_setzero_ps());
  // Mirrors the angle into the left half, then y's sign bit is put on the result. For y = -1, x =
  // -1: pi/4 becomes 3 pi/4, then -3 pi/4.
  a = Select(_mm_cmplt_ps(x, _mm_setzero_ps()), _mm_sub_ps(_mm_set1_ps(3.14159265358979f), a), a);
  return _mm_or_ps(a, _mm_and_ps(y, sign));
}

// acos(c) for c in [-1, 1]: sqrt(1 - |c|) times a polynomial in |c|, within
// 2e-8 rad before rounding.
__m128 ArcCosine4(__m128 c) {
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 a = _mm_andnot_ps(sign, c);
  __m128 poly = _mm_set1_ps(-0.0012624911f);
  const float k[7] = {0.0066700901f, -0.0170881256f, 0.0308918810f, -0.0501743046f,
                      0.0889789874f, -0.2145988016f, 1.5707963050f};
  for (float coefficient : k) poly = _mm_add_ps(_mm_mul_ps(poly, a), _mm_set1_ps(coefficient));
  // The max keeps the square root's input from going negative if |c| is above 1.
  const __m128 r = _mm_mul_ps(_mm_sqrt_ps(_mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(_mm_set1_ps(1.0f), a))), poly);
  // Uses acos(-c) = pi - acos(c), as the polynomial covers only non-negative c.
  return Select(_mm_cmplt_ps(c, _mm_setzero_ps()), _mm_sub_ps(_mm_set1_ps(3.14159265358979f), r), r);
}

}  // namespace

// The four indices must be distinct and in range: all states are loaded first and stored last, so
// a repeated index would lose one of its steps. Update meets this by listing each particle once.
void StarParticleSim::StepFour(const uint32_t* indices, float dt) {
  StarParticleState* s[4] = {&states_[indices[0]], &states_[indices[1]], &states_[indices[2]], &states_[indices[3]]};
  // Each register first holds one particle's four floats; after the transpose px holds the four x
  // values, py the y values, and so on. The loads are unaligned because the state struct only has
  // the alignment of float.
  __m128 px = _mm_loadu_ps(s[0]->position), py = _mm_loadu_ps(s[1]->position), pz = _mm_loadu_ps(s[2]->position),
         pw = _mm_loadu_ps(s[3]->position);
  _MM_TRANSPOSE4_PS(px, py, pz, pw);
  __m128 bx = _mm_loadu_ps(s[0]->previous), by = _mm_loadu_ps(s[1]->previous), bz = _mm_loadu_ps(s[2]->previous),
         bw = _mm_loadu_ps(s[3]->previous);
  _MM_TRANSPOSE4_PS(bx, by, bz, bw);
  __m128 dx = _mm_loadu_ps(s[0]->direction), dy = _mm_loadu_ps(s[1]->direction), dz = _mm_loadu_ps(s[2]->direction),
         dw = _mm_loadu_ps(s[3]->direction);
  _MM_TRANSPOSE4_PS(dx, dy, dz, dw);

  // The flow map's cell: u from the azimuth, t from the polar angle.
  const float pi2 = 2.0f * 3.14159265358979f, pi = 3.14159265358979f;
  // The point (1, 0, 0) has azimuth 0, so u is 0.5; with a map 9 columns wide it reads column 4. t
  // runs from 0 at y = 1 to 1 at y = -1.
  const __m128 u = _mm_add_ps(_mm_div_ps(ArcTangent2_4(pz, px), _mm_set1_ps(pi2)), _mm_set1_ps(0.5f));
  const __m128 t =
      _mm_div_ps(ArcCosine4(_mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), py))), _mm_set1_ps(pi));
  // Update has already turned away a map without columns; an unsigned 0 - 1 would wrap round to a
  // huge limit.
  const __m128 w1 = _mm_set1_ps(float(flowMap_->Width() - 1)), h1 = _mm_set1_ps(float(flowMap_->Height() - 1));
  const __m128 cu = _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(w1, _mm_mul_ps(u, w1)));
  const __m128 ct = _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(h1, _mm_mul_ps(t, h1)));
  alignas(16) int32_t columns[4], rows[4];
  // The conversion truncates towards zero, which equals floor here because the clamp has removed
  // negative values.
  _mm_store_si128(reinterpret_cast<__m128i*>(columns), _mm_cvttps_epi32(cu));
  _mm_store_si128(reinterpret_cast<__m128i*>(rows), _mm_cvttps_epi32(ct));
  alignas(16) float fx[4], fy[4], fz[4], fw[4];
  // SSE2 cannot load from four separate addresses at once, so the entries are fetched lane by
  // lane.
  for (int lane = 0; lane < 4; ++lane) {
    const FlowMap::Entry& e = flowMap_->At(uint32_t(columns[lane]), uint32_t(rows[lane]));
    fx[lane] = e.x, fy[lane] = e.y, fz[lane] = e.z, fw[lane] = e.weight;
  }
  const __m128 flowX = _mm_load_ps(fx), flowY = _mm_load_ps(fy), flowZ = _mm_load_ps(fz), weight = _mm_load_ps(fw);

  // East (p x up) and north (east x p).
  __m128 ex = _mm_sub_ps(_mm_mul_ps(py, _mm_setzero_ps()), pz);
  __m128 ey = _mm_sub_ps(_mm_mul_ps(pz, _mm_setzero_ps()), _mm_mul_ps(px, _mm_setzero_ps()));
  __m128 ez = _mm_sub_ps(px, _mm_mul_ps(py, _mm_setzero_ps()));
  NormaliseOrZ4(&ex, &ey, &ez);
  const __m128 nx = _mm_sub_ps(_mm_mul_ps(ey, pz), _mm_mul_ps(ez, py));
  const __m128 ny = _mm_sub_ps(_mm_mul_ps(ez, px), _mm_mul_ps(ex, pz));
  const __m128 nz = _mm_sub_ps(_mm_mul_ps(ex, py), _mm_mul_ps(ey, px));
  __m128 gx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(flowX, ex), _mm_mul_ps(flowY, nx)), _mm_mul_ps(flowZ, px));
  __m128 gy = _mm_add_ps(_mm_add_ps(_mm_mul_ps(flowX, ey), _mm_mul_ps(flowY, ny)), _mm_mul_ps(flowZ, py));
  __m128 gz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(flowX, ez), _mm_mul_ps(flowY, nz)), _mm_mul_ps(flowZ, pz));
  NormaliseOrZ4(&gx, &gy, &gz);
  const __m128 target = _mm_add_ps(_mm_set1_ps(settings_.speedMinimum),
                                   _mm_mul_ps(_mm_set1_ps(settings_.speedMaximum - settings_.speedMinimum), weight));

  // The blend (the first step takes the flow as it is).
  const __m128 first = _mm_castsi128_ps(_mm_set_epi32(s[3]->firstStep ? -1 : 0, s[2]->firstStep ? -1 : 0,
                                                      s[1]->firstStep ? -1 : 0, s[0]->firstStep ? -1 : 0));
  const __m128 blend = _mm_set1_ps(settings_.directionBlend), speedBlend = _mm_set1_ps(settings_.speedBlend);
  dx = Select(first, gx, _mm_add_ps(dx, _mm_mul_ps(blend, _mm_sub_ps(gx, dx))));
  dy = Select(first, gy, _mm_add_ps(dy, _mm_mul_ps(blend, _mm_sub_ps(gy, dy))));
  dz = Select(first, gz, _mm_add_ps(dz, _mm_mul_ps(blend, _mm_sub_ps(gz, dz))));
  // _mm_set_ps takes the highest lane first, hence the order from 3 down to 0; the first-step mask
  // above is built the same way.
  const __m128 speed0 = _mm_set_ps(s[3]->speed, s[2]->speed, s[1]->speed, s[0]->speed);
  const __m128 speed = Select(first, target, _mm_add_ps(speed0, _mm_mul_ps(speedBlend, _mm_sub_ps(target, speed0))));

  // The step, back on the sphere.
  const __m128 step = _mm_set1_ps(dt);
  __m128 mx = _mm_add_ps(px, _mm_mul_ps(_mm_mul_ps(dx, speed), step));
  __m128 my = _mm_add_ps(py, _mm_mul_ps(_mm_mul_ps(dy, speed), step));
  __m128 mz = _mm_add_ps(pz, _mm_mul_ps(_mm_mul_ps(dz, speed), step));
  NormaliseOrZ4(&mx, &my, &mz);
  const __m128 ox = _mm_sub_ps(mx, bx), oy = _mm_sub_ps(my, by), oz = _mm_sub_ps(mz, bz);
  const __m128 still =
      _mm_cmple_ps(_mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)), _mm_mul_ps(oz, oz))),
                   _mm_set1_ps(settings_.stallDistance));
  // One bit per lane, lane 0 lowest: a value of 5 means particles 0 and 2 of the group stood
  // still.
  const int stillLanes = _mm_movemask_ps(still);

  alignas(16) float speeds[4];
  _mm_store_ps(speeds, speed);
  // pw only fills the fourth row of the transpose, as dw does for the directions; the write-back
  // copies three components and leaves the stored fourth ones alone.
  __m128 qx = mx, qy = my, qz = mz, qw = pw;
  _MM_TRANSPOSE4_PS(qx, qy, qz, qw);
  const __m128 placed[4] = {qx, qy, qz, qw};
  _MM_TRANSPOSE4_PS(dx, dy, dz, dw);
  const __m128 turned[4] = {dx, dy, dz, dw};
  for (int lane = 0; lane < 4; ++lane) {
    StarParticleState& state = *s[lane];
    alignas(16) float q[4], d[4];
    _mm_store_ps(q, placed[lane]);
    _mm_store_ps(d, turned[lane]);
    StarParticleVertex& v = vertices_[indices[lane]];
    for (int k = 0; k < 3; ++k) {
      state.position[k] = state.previous[k] = v.position[k] = q[k];
      state.direction[k] = d[k];
    }
    state.speed = speeds[lane];
    state.firstStep = false;
    state.age += dt;
    state.stillTime = (stillLanes >> lane) & 1 ? state.stillTime + dt : 0.0f;
  }
}
