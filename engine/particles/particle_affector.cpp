/*
 * Computes what force fields and volume rules do to one particle at a time. Bind picks a force
 * function by kind, Advance animates the record's position, axis and strength, and Apply calls the
 * chosen function with the record as it then stands. The plain fields only return an acceleration
 * through out; the kill zone, the orbit and the two wraps edit the particle and return zero.
 */
#include "engine/particles/particle_affector.h"

#include <algorithm>
#include <cmath>

#include "engine/particles/particle_maths.h"
#include "src/core/maths/scalar_functions.h"

using namespace particle_maths;

namespace {

Vec3 V(const float v[3]) { return {v[0], v[1], v[2]}; }
void Store(Vec3 v, float out[4]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = 0.0f;
}
Quat Orientation(const AffectorRecord& a) {
  return {a.orientation[0], a.orientation[1], a.orientation[2], a.orientation[3]};
}
// The stored axis is in the affector's own frame and is turned on each use, so a change of
// orientation takes effect at once.
Vec3 Axis(const AffectorRecord& a) { return Rotate(V(a.axis), Orientation(a)); }
// The limit must not be negative, because std::clamp requires its lower bound not to exceed the
// upper.
float Clamped(float value, float limit) { return std::clamp(value, -limit, limit); }
bool InShell(const AffectorRecord& a, float r2) {
  // Compares squares to avoid a root. Both ends are exclusive, so r2 is above zero inside the
  // shell and PointField can divide by it.
  return a.innerRadius * a.innerRadius < r2 && r2 < a.outerRadius * a.outerRadius;
}

void PointField(const AffectorRecord& a, Particle& p, float out[4]) {
  const Vec3 d = V(p.position) - V(a.position);
  const float r2 = Dot(d, d);
  // Positive strength pushes away from the centre and negative pulls in. Strength -2 at distance
  // 0.5 gives -2 / 0.25 = -8 before the limit.
  Store(InShell(a, r2) ? Normalise(d) * Clamped(a.strength / r2, a.limit) : Vec3{0, 0, 0}, out);
}

void AxisField(const AffectorRecord& a, Particle& p, float out[4]) {
  const Vec3 axis = Axis(a);
  const Vec3 c = V(a.position);
  const Vec3 d = V(p.position) - c;
  // Removes the part of d along the axis, leaving the offset from the axis line. The radii
  // therefore bound a tube without ends, and the strength falls with distance rather than its
  // square.
  const Vec3 away = V(p.position) - (c + axis * Dot(d, axis));
  const float e = Length(away);
  const bool inside = a.innerRadius < e && e < a.outerRadius;
  Store(inside ? Normalise(away) * Clamped(a.strength / e, a.limit) : Vec3{0, 0, 0}, out);
}

void SwirlField(const AffectorRecord& a, Particle& p, float out[4]) {
  const Vec3 d = V(p.position) - V(a.position);
  // The push is at right angles to the velocity, so it bends the path instead of driving the
  // particle along it, and it fades as the velocity lines up with the axis.
  Store(InShell(a, Dot(d, d)) ? Cross(Axis(a), Normalise(V(p.velocity))) * Clamped(a.strength, a.limit) : Vec3{0, 0, 0},
        out);
}

void DirectionField(const AffectorRecord& a, Particle& p, float out[4]) {
  const Vec3 d = V(p.position) - V(a.position);
  Store(InShell(a, Dot(d, d)) ? Axis(a) * Clamped(a.strength, a.limit) : Vec3{0, 0, 0}, out);
}

void KillZone(const AffectorRecord& a, Particle& p, float out[4]) {
  const Vec3 d = V(p.position) - V(a.position);
  // Here the radius itself is included, and the outer radius plays no part.
  if (Dot(d, d) <= a.innerRadius * a.innerRadius) p.remainingLife = -1.0f;
  Store({0, 0, 0}, out);
}

void VelocityField(const AffectorRecord& a, Particle& p, float out[4]) {
  const Vec3 d = V(p.position) - V(a.position);
  Store(InShell(a, Dot(d, d)) ? Normalise(V(p.velocity)) * Clamped(a.strength, a.limit) : Vec3{0, 0, 0}, out);
}

void OrbitField(const AffectorRecord& a, Particle& p, float out[4]) {
  Store({0, 0, 0}, out);
  const Vec3 d = V(p.position) - V(a.position);
  const float r2 = Dot(d, d);
  if (!InShell(a, r2)) return;
  const Vec3 velocity = V(p.velocity);
  Vec3 direction = Normalise(Cross(Normalise(d), Axis(a)));
  // A particle on the axis line has no tangent, as the cross product vanishes there; it keeps its
  // own heading.
  if (Dot(direction, direction) == 0.0f) direction = Normalise(velocity);
  const float r = std::sqrt(r2);
  const float floor = r == 0.0f ? 0.0f : a.strength / r;
  // Strength sets a least speed, not a force. With strength 6 at distance 2 the floor is 3: a
  // speed of 1 rises to 3, while 5 stays 5 and only turns.
  const Vec3 v = direction * std::max(Length(velocity), floor);
  p.velocity[0] = v.x;
  p.velocity[1] = v.y;
  p.velocity[2] = v.z;
}

// Wraps each chosen component of the particle's position, in the
// affector's frame, into the cube of half-size outer radius.
void Wrap(const AffectorRecord& a, Particle& p, float out[4], bool wrapY) {
  Store({0, 0, 0}, out);
  const float h = a.outerRadius;
  const float span = 2.0f * h;
  // No cube to wrap into: the particle stays where it is.
  if (!(span > 0.0f) || !std::isfinite(span)) return;
  const Quat q = Orientation(a);
  const Vec3 c = V(a.position);
  Vec3 l = Rotate(V(p.position) - c, Conjugate(q));
  auto wrap = [h, span](float x) {
    // Counts the whole cubes to step back. With h = 10, x = 13 gives n = 1 and lands on -7, and x
    // = -33 gives n = 2 and lands on 7; closer than h, n is 0.
    const float n = std::floor((h + std::fabs(x)) / span);
    return x - n * span * (x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f));
  };
  l.x = wrap(l.x);
  if (wrapY) l.y = wrap(l.y);
  l.z = wrap(l.z);
  const Vec3 w = Rotate(l, q) + c;
  p.position[0] = w.x;
  p.position[1] = w.y;
  p.position[2] = w.z;
}

void WrapBox(const AffectorRecord& a, Particle& p, float out[4]) { Wrap(a, p, out, true); }
void WrapSlab(const AffectorRecord& a, Particle& p, float out[4]) { Wrap(a, p, out, false); }

}  // namespace

AffectorForce AffectorForceOf(int32_t kind) {
  // Indexed by kind, so the order has to follow AffectorKind, and the bound of 8 below has to grow
  // with the table.
  static constexpr AffectorForce kForces[] = {PointField,    AxisField,  SwirlField, DirectionField, KillZone,
                                              VelocityField, OrbitField, WrapBox,    WrapSlab};
  return kind >= 0 && kind <= 8 ? kForces[kind] : nullptr;
}

void AffectorRecord::Bind(const AffectorDesc* description) {
  desc = description;
  kind = description->kind;
  force = AffectorForceOf(kind);
  outerRadius = description->outerRadius;
  innerRadius = description->innerRadius;
  limit = description->limit;
  // Drawn once per binding, so the record keeps the same place between the low and high strength
  // through its whole animation.
  randomFactor = SimdRandom::NextUniform();
}

void AffectorRecord::Apply(Particle& particle, float out[4]) const {
  if (force == nullptr) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  force(*this, particle, out);
}

void AffectorRecord::Advance(float dt) {
  if (desc == nullptr) return;
  const float duration = desc->length;
  float d = clock + dt;
  float t = duration != 0.0f ? std::clamp(d / duration, 0.0f, 1.0f) : 0.0f;
  if (!(t == t)) t = 0.0f;
  if (desc->looping != 0 && t == 1.0f) {
    // The overshoot stays in the clock while this step shows the start. With length 2, clock 1.9
    // and dt 0.3, d becomes 0.2 and t is 0; another 0.1 then reads 0.15.
    d -= duration;
    t = 0.0f;
  }
  if (desc->keyCount >= 2 && desc->keys) {
    auto key = [this](uint32_t i) {
      return reinterpret_cast<const AffectorKey*>(desc->keys.Get() + uint64_t{i} * desc->keyStride);
    };
    uint32_t end = 1;
    while (end + 1 < desc->keyCount && key(end)->time < t) ++end;
    const AffectorKey* a = key(end - 1);
    const AffectorKey* b = key(end);
    const float span = b->time - a->time;
    const float s = span != 0.0f ? (t - a->time) / span : 0.0f;
    const Vec3 p = Rotate(Lerp(V(a->position), V(b->position), s), Orientation(*this)) + V(basePosition);
    const Vec3 x = Lerp(V(a->axis), V(b->axis), s);
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
    axis[0] = x.x;
    axis[1] = x.y;
    axis[2] = x.z;
    const float low = a->strength[0] + s * (b->strength[0] - a->strength[0]);
    const float high = a->strength[1] + s * (b->strength[1] - a->strength[1]);
    // With low 2, high 6 and a random factor of 0.25 the strength is 3.
    strength = low + randomFactor * (high - low);
  }
  clock = d;
}
