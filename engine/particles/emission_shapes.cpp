/*
 * Gives new particles their start positions and directions, with one kernel per emitter shape
 * picked from a table by EmissionKernelFor. Each kernel builds a Span, draws a point and a
 * direction for each sample while the Span moves t on, and lets Write fill the output entry. In
 * the shapes that read them, positionMode picks interior, boundary or centre, and directionMode
 * picks the rule for the direction. The order of the random draws decides which values each sample
 * gets.
 */
#include "engine/particles/emission_shapes.h"

#include <algorithm>
#include <cmath>

#include "engine/particles/particle_maths.h"
#include "src/core/maths/scalar_functions.h"

using namespace particle_maths;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr Vec3 kZero{0, 0, 0};
constexpr Vec3 kUnitY{0, 1, 0};
constexpr Vec3 kUnitZ{0, 0, 1};

float Uniform() { return SimdRandom::NextUniform(); }
float Between(float a, float b) { return a + Uniform() * (b - a); }
bool Coin() { return Uniform() < 0.5f; }
// Picks an integer from 0 to k. The min covers a draw of exactly 1: for k = 5 a draw of 0.99 gives
// 5.94, cut to 5, while 1.0 would give 6.
uint32_t UpTo(uint32_t k) { return std::min(k, static_cast<uint32_t>(Uniform() * static_cast<float>(k + 1))); }
Vec3 UnitVector3() {
  const oVector4 v = RandomUnitVector3();
  return {v.x(), v.Lane(1), v.Lane(2)};
}
Vec3 UnitVector2() {
  const oVector4 v = RandomUnitVector2();
  return {v.x(), v.Lane(1), 0.0f};
}
float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// The common walk: t, the base position and the interpolated parameters of
// each sample.
struct Span {
  // Keeps pointers to the caller's parameter arrays, so it must not outlive them. Four samples
  // give t values 0, 0.25, 0.5 and 0.75, so t = 1 is not sampled; n = 0 gives step 0 instead of a
  // division by zero.
  Span(const float nowIn[3], const float prevIn[3], const float qIn[4], uint32_t n, const float prevParams[8],
       const float curParams[8], const float scale[3])
      : now{nowIn[0], nowIn[1], nowIn[2]},
        prev{prevIn[0], prevIn[1], prevIn[2]},
        q{qIn[0], qIn[1], qIn[2], qIn[3]},
        step(n != 0 ? 1.0f / static_cast<float>(n) : 0.0f),
        p(prevParams),
        c(curParams),
        s{scale[0], scale[1], scale[2]} {}

  Vec3 Base() const { return prev + (now - prev) * t; }
  // v(t) = cur + t (prev - cur).
  float Param(int i) const { return c[i] + t * (p[i] - c[i]); }
  void Next() { t = std::min(1.0f, std::max(0.0f, t + step)); }

  // The tilted frame q x Ry(p1) x Rx(p2) of a parameter set.
  Quat Tilt(const float* params) const { return Mul(Mul(q, RotY(params[1])), RotX(params[2])); }
  Quat Frame() const { return Nlerp(Tilt(c), Tilt(p), t); }

  Vec3 now, prev;
  Quat q;
  float step;
  const float* p;
  const float* c;
  Vec3 s;
  float t = 0.0f;
};

void Write(SpawnSample* out, Vec3 position, Vec3 direction) {
  out->position[0] = position.x;
  out->position[1] = position.y;
  out->position[2] = position.z;
  out->direction[0] = direction.x;
  out->direction[1] = direction.y;
  out->direction[2] = direction.z;
}

#define KERNEL_ARGS                                                                                                 \
  const float now[3], const float prev[3], const float q[4], SpawnSample *out, uint32_t n, const EmitterDesc &desc, \
      const float prevParams[8], const float curParams[8], const float scale[3]

// Draws a polar angle a from +Z and an azimuth b. Because a itself is uniform, directions are
// denser near +Z and -Z than on an even sphere. Neither the orientation nor the scale affects the
// result.
void PointKernel(KERNEL_ARGS) {
  (void)desc;
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    const float a = Uniform() * kPi;
    const float b = Uniform() * kTwoPi;
    Write(out + i, sp.Base(), {std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)});
  }
}

// p0 is the full opening angle in radians, so each tilt is drawn from 0 to p0 / 2: p0 = 1 tilts by
// at most 0.5. Both end frames use the same spin b, and t blends between them; at t = 0 only the
// current parameters count.
void ConeKernel(KERNEL_ARGS) {
  (void)desc;
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  const Quat fc = sp.Tilt(curParams);
  const Quat fp = sp.Tilt(prevParams);
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    const float a1 = Uniform() * (curParams[0] / 2);
    const float a2 = Uniform() * (prevParams[0] / 2);
    const float b = Uniform() * kTwoPi;
    const Quat turn = Nlerp(Mul(Mul(fc, RotY(b)), RotX(a1)), Mul(Mul(fp, RotY(b)), RotX(a2)), sp.t);
    Write(out + i, sp.Base(), Rotate(kUnitY, turn));
  }
}

void RectangleKernel(KERNEL_ARGS) {
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    const float w = sp.Param(4) * sp.s.x / 2;
    const float h = sp.Param(5) * sp.s.y / 2;
    const Vec3 p{Between(-w, w), Between(-h, h), 0};
    const bool alongX = Coin();
    Vec3 e = p;
    // The push goes away from the centre and the clamp stops it on the edge: p.x = -0.3 with w = 1
    // gives -1.3, then -1. The fabs keeps the clamp bounds in order when a size or scale is
    // negative.
    if (alongX) {
      e.x = std::clamp(p.x + w * Sign(p.x), -std::fabs(w), std::fabs(w));
    } else {
      e.y = std::clamp(p.y + h * Sign(p.y), -std::fabs(h), std::fabs(h));
    }
    const Vec3 offset = desc.positionMode == 1 ? e : (desc.positionMode == 2 ? kZero : p);
    Vec3 d;
    switch (desc.directionMode) {
      case 0:
        d = kUnitZ;
        break;
      case 1: {
        // Along the chosen edge towards the corner of P's quadrant.
        const Vec3 corner{alongX ? e.x : w * Sign(p.x), alongX ? h * Sign(p.y) : e.y, 0};
        d = NormaliseOr(corner - e, kUnitY);
        break;
      }
      case 2:
        d = NormaliseOr(p, kUnitY);
        break;
      default:
        d = UnitVector3();
        if (!(d.z > 0.0f)) d = -d;
        break;
    }
    const Quat f = sp.Frame();
    Write(out + i, sp.Base() + Rotate(offset, f), Rotate(d, f));
  }
}

void BoxKernel(KERNEL_ARGS) {
  static constexpr Vec3 kNormals[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    const Vec3 h{sp.Param(4) * sp.s.x / 2, sp.Param(5) * sp.s.y / 2, sp.Param(3) * sp.s.z / 2};
    const Vec3 p{Between(-h.x, h.x), Between(-h.y, h.y), Between(-h.z, h.z)};
    const Vec3 nrm = kNormals[UpTo(5)];
    // Twice the half size is the full width, so the push reaches the chosen face from anywhere
    // inside: h.x = 2, p.x = -1.5 and normal +X give 2.5, clamped to 2. The other two coordinates
    // stay as drawn.
    const Vec3 pushed = p + h * nrm * 2;
    const Vec3 face{std::clamp(pushed.x, -std::fabs(h.x), std::fabs(h.x)),
                    std::clamp(pushed.y, -std::fabs(h.y), std::fabs(h.y)),
                    std::clamp(pushed.z, -std::fabs(h.z), std::fabs(h.z))};
    const Vec3 offset = desc.positionMode == 1 ? face : (desc.positionMode == 2 ? kZero : p);
    Vec3 d;
    switch (desc.directionMode) {
      case 0:
        d = nrm;
        break;
      case 1: {
        // Cycling the components of an axis normal gives a perpendicular axis: (1, 0, 0) becomes
        // (0, 0, 1) or (0, 1, 0). The second coin picks the sign, which makes four directions
        // along the face.
        d = Coin() ? Vec3{nrm.y, nrm.z, nrm.x} : Vec3{nrm.z, nrm.x, nrm.y};
        if (Coin()) d = -d;
        break;
      }
      case 2: {
        const Vec3 random = UnitVector3();
        d = NormaliseOr(offset, random);
        break;
      }
      default:
        d = UnitVector3();
        break;
    }
    const Quat f = sp.Frame();
    Write(out + i, sp.Base() + Rotate(offset, f), Rotate(d, f));
  }
}

// Each vector drawn in the loop can serve twice: directionMode 3 takes it as this sample's
// direction, and the next sample takes it as v for its position. That is why one vector is drawn
// ahead of the loop. The radius uses only the x scale, and the orientation is not applied.
void SphereKernel(KERNEL_ARGS) {
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  Vec3 v = UnitVector3();
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    const Vec3 drawn = UnitVector3();
    const float r = sp.Param(3) * sp.s.x;
    const Vec3 offset = desc.positionMode == 0 ? v * (Uniform() * r) : (desc.positionMode == 1 ? v * r : kZero);
    Vec3 d = desc.directionMode == 3 ? drawn : (desc.directionMode == 1 ? NormaliseOr(Cross(v, kUnitY), kUnitZ) : v);
    Write(out + i, sp.Base() + offset, d);
    v = drawn;
  }
}

void EllipsoidKernel(KERNEL_ARGS) {
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  Vec3 v = UnitVector3();
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    const Vec3 drawn = UnitVector3();
    const Vec3 radii{sp.Param(4) * sp.s.x, sp.Param(5) * sp.s.y, sp.Param(3) * sp.s.z};
    const Vec3 e = Rotate(radii * v, sp.q);
    const Vec3 offset = desc.positionMode == 0 ? e * Uniform() : (desc.positionMode == 1 ? e : kZero);
    Vec3 d;
    // Modes 0 and 2 differ when the radii do. With radii (2, 1, 1) and v = (0.6, 0.8, 0), e is
    // (1.2, 0.8, 0) before rotation: mode 0 keeps to v, while mode 2 normalises e to about (0.83,
    // 0.55, 0).
    switch (desc.directionMode) {
      case 0:
        d = Rotate(v, sp.q);
        break;
      case 1:
        d = NormaliseOr(Rotate(Cross(v, kUnitY), sp.q), kUnitZ);
        break;
      case 2:
        d = NormaliseOr(e, kUnitZ);
        break;
      default:
        d = drawn;
        break;
    }
    Write(out + i, sp.Base() + offset, d);
    v = drawn;
  }
}

void GridKernel(KERNEL_ARGS) {
  (void)desc;
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    const float w = sp.Param(4) * sp.s.x / 2;
    const float h = sp.Param(5) * sp.s.y / 2;
    const float cellX = std::max(sp.Param(6), 0.01f) * sp.s.x;
    const float cellY = std::max(sp.Param(7), 0.01f) * sp.s.y;
    // Moves a coordinate to the middle of its cell, counting cells outwards from 0: with cell = 1,
    // 2.3 becomes 2.5 and -0.4 becomes -0.5, while exactly 0 stays 0. The middle may lie past the
    // half size: with w = 1.2, 1.1 becomes 1.5.
    auto snap = [](float k, float cell) { return (std::trunc(k / cell) + 0.5f * Sign(k)) * cell; };
    const Vec3 p{snap(Between(-w, w), cellX), snap(Between(-h, h), cellY), 0};
    const Quat f = sp.Frame();
    Write(out + i, sp.Base() + Rotate(p, f), Rotate(kUnitZ, f));
  }
}

void RingKernel(KERNEL_ARGS) {
  (void)desc;
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    const float a = Uniform() * kTwoPi;
    Write(out + i, sp.Base(), Rotate({std::cos(a), std::sin(a), 0}, sp.q));
  }
}

void ArcKernel(KERNEL_ARGS) {
  (void)desc;
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    // p0 is the width of the arc and p2 its middle, in radians: p0 = 1 and p2 = 2 give angles from
    // 1.5 to 2.5.
    const float open = sp.Param(0);
    const float a = sp.Param(2) + Between(-open / 2, open / 2);
    Write(out + i, sp.Base(), Rotate({std::cos(a), std::sin(a), 0}, sp.q));
  }
}

void LineKernel(KERNEL_ARGS) {
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  const Vec3 d = Rotate({1, 0, 0}, RotZ(curParams[1]));
  const float length = curParams[3] * sp.s.x;
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    // The coin picks a half of the line and the later Uniform a place in it, which together cover
    // the full length: length 4 gives e = 2 d or -2 d.
    const Vec3 e = d * (Coin() ? length / 2 : -length / 2);
    const Vec3 o = desc.positionMode == 1 ? e : (desc.positionMode == 2 ? kZero : e * Uniform());
    Vec3 x;
    switch (desc.directionMode) {
      case 0:
        x = {d.y, -d.x, 0};
        break;
      case 1:
      case 2:
        x = d;
        break;
      default:
        x = UnitVector2();
        break;
    }
    Write(out + i, sp.Base() + Rotate(o, sp.q), Rotate(x, sp.q));
  }
}

void DiscKernel(KERNEL_ARGS) {
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  // Holds the rim direction of the sample before, which directionMode 3 uses so that the direction
  // does not depend on the sample's own place. The first sample needs this extra draw.
  Vec3 previous = UnitVector2();
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    const Vec3 c = UnitVector2();
    const Vec3 rim = c * (sp.Param(3) * sp.s.x);
    const Vec3 offset = desc.positionMode == 0 ? rim * Uniform() : (desc.positionMode == 1 ? rim : kZero);
    const Vec3 d = desc.directionMode == 1 ? Vec3{c.y, -c.x, 0} : (desc.directionMode == 3 ? previous : c);
    const Quat f = sp.Frame();
    Write(out + i, sp.Base() + Rotate(offset, f), Rotate(d, f));
    previous = c;
  }
}

void PlanarRectangleKernel(KERNEL_ARGS) {
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    const float w = sp.Param(4) * sp.s.x / 2;
    const float h = sp.Param(5) * sp.s.y / 2;
    const float x = Between(-1, 1);
    const float y = Between(-1, 1);
    const Vec3 p{x * w, y * h, 0};
    Vec3 side, nrm;
    // x and y are fractions of the half sizes, so either can be replaced by its sign: x = -0.3
    // puts the side point at -w with normal -X.
    if (Coin()) {
      side = {w * Sign(x), y * h, 0};
      nrm = {Sign(x), 0, 0};
    } else {
      side = {x * w, h * Sign(y), 0};
      nrm = {0, Sign(y), 0};
    }
    const Vec3 offset = desc.positionMode == 1 ? side : (desc.positionMode == 2 ? kZero : p);
    Vec3 d;
    switch (desc.directionMode) {
      case 0:
        d = nrm;
        break;
      case 1:
        d = {-nrm.y, nrm.x, 0};
        break;
      case 2:
        d = -NormaliseOr(offset, kUnitZ);
        break;
      default:
        d = UnitVector2();
        break;
    }
    const Quat f = sp.Frame();
    Write(out + i, sp.Base() + Rotate(offset, f), Rotate(d, f));
  }
}

void PolygonKernel(KERNEL_ARGS) {
  Span sp(now, prev, q, n, prevParams, curParams, scale);
  const Quat fc = sp.Tilt(curParams);
  const ShapeOutline* outline = desc.outline.Get();
  const int32_t pm = desc.positionMode;
  const int32_t dm = desc.directionMode;
  // Which array the mode pair needs: 1 triangles, 2 edges, 0 none.
  int need = 0;
  // Interior points come from triangles, except that directionMode 1 needs an edge to run along;
  // boundary points come from edges. Other pairs, and an outline that is null or lacks the needed
  // array, leave need at 0, so particles start on the path point and face the frame's +Z.
  if (pm == 0 && (dm == 0 || dm == 2 || dm == 3)) need = 1;
  if ((pm == 0 && dm == 1) || (pm == 1 && dm >= 0 && dm <= 3)) need = 2;
  if (outline == nullptr || (need == 1 && outline->triangleCount == 0) || (need == 2 && outline->edgeCount == 0)) {
    need = 0;
  }
  const float sx = curParams[4] * sp.s.x;
  const float sy = curParams[5] * sp.s.y;
  auto vertex = [outline, sx, sy](uint32_t k) {
    const OutlineVertex& v = outline->vertices.Get()[k];
    return Vec3{v.x * sx, v.y * sy, 0};
  };
  for (uint32_t i = 0; i < n; ++i, sp.Next()) {
    // The polygon's base runs from this step's position back.
    const Vec3 base = sp.now + (sp.prev - sp.now) * sp.t;
    Vec3 offset = kZero;
    Vec3 d = kUnitZ;
    if (need == 1) {
      // need == 1 guarantees a triangle count above 0, so the subtraction cannot wrap. Triangles
      // are picked with equal chance whatever their area.
      const OutlineTriangle& tri = outline->triangles.Get()[UpTo(outline->triangleCount - 1u)];
      const Vec3 v0 = vertex(tri.v[0]), v1 = vertex(tri.v[1]), v2 = vertex(tri.v[2]);
      const float a = Uniform();
      // Limiting b to what a leaves keeps a + b at most 1, and so the point inside the triangle: a
      // = 0.6 allows b up to 0.4.
      const float b = Uniform() * (1.0f - a);
      offset = v0 + (v1 - v0) * a + (v2 - v0) * b;
      if (dm == 0) d = NormaliseOr(Cross(v2 - v0, v1 - v0), kUnitZ);
      if (dm == 2) d = NormaliseOr({offset.x, offset.y, 0}, kUnitZ);
      if (dm == 3) d = NormaliseOr({Between(-1, 1), Between(-1, 1), Between(-1, 1)}, kUnitZ);
    } else if (need == 2) {
      const OutlineEdge& edge = outline->edges.Get()[UpTo(outline->edgeCount - 1u)];
      const Vec3 va = vertex(edge.v[0]), vb = vertex(edge.v[1]);
      const Vec3 e = vb - va;
      offset = va + e * Uniform();
      if (pm == 0) {
        d = NormaliseOr({e.x, e.y, 0}, kUnitZ);
      } else if (dm == 1) {
        d = NormaliseOr({-e.y, e.x, 0}, kUnitZ);
      } else if (dm == 2) {
        const Vec3 axis = NormaliseOr(e, kZero);
        // Turns Z about the edge by a random angle, for a direction in the plane across the edge.
        // A quaternion holds the half angle, hence angle / 2.
        const float angle = Uniform() * kTwoPi;
        const float sh = std::sin(angle / 2);
        d = NormaliseOr(Rotate(kUnitZ, {axis.x * sh, axis.y * sh, axis.z * sh, std::cos(angle / 2)}), kUnitZ);
      } else if (dm == 3) {
        d = NormaliseOr({Between(-1, 1), Between(-1, 1), Between(-1, 1)}, kUnitZ);
      }
    }
    Write(out + i, base + Rotate(offset, fc), Rotate(d, fc));
  }
}

#undef KERNEL_ARGS

}  // namespace

EmissionKernel EmissionKernelFor(int32_t shape) {
  static constexpr EmissionKernel kKernels[] = {
      PointKernel, ConeKernel, RectangleKernel, BoxKernel,  SphereKernel,          EllipsoidKernel, GridKernel,
      RingKernel,  ArcKernel,  LineKernel,      DiscKernel, PlanarRectangleKernel, PolygonKernel};
  // The table order must match the EmitterShape values, since the shape is used directly as the
  // index.
  return shape >= 0 && shape <= 12 ? kKernels[shape] : PointKernel;
}
