/*
 * Computes the marker's prisms, colours and outline from its frame and the camera position. A
 * first pass over the prisms places their vertices and stores distance, offset and angle terms;
 * the fade, the colours and the outline are then derived from those stored values, so that pass
 * must come first. Offsets and corners are coefficients of the frame's axes, which FramePoint
 * turns into points.
 */
#include "game/radar/target_marker_shape.h"

#include <algorithm>
#include <cmath>

namespace {

struct V3 {
  float x, y, z;
};

V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Scale(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(V3 a) { return std::sqrt(Dot(a, a)); }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The negated test also catches a NaN length, which a plain comparison with zero would let
// through.
V3 Unit(V3 a) {
  const float length = Length(a);
  if (!(length > 0.0f)) return {0.0f, 0.0f, 1.0f};
  return Scale(a, 1.0f / length);
}
V3 Of(const oVector4& v) { return {v.Lane(0), v.Lane(1), v.Lane(2)}; }
oVector4 Point(V3 a) { return oVector4(a.x, a.y, a.z, 1.0f); }

const V3 kAnchors[3] = {{-1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.5f}};
// The second number of each pair runs along the frame's Z axis; Y comes from the end offset.
const float kTriangles[3][3][2] = {
    {{-7.5f, 0.0f}, {0.0f, -15.0f}, {-15.0f, -15.0f}},
    {{7.5f, 0.0f}, {15.0f, -15.0f}, {0.0f, -15.0f}},
    {{0.0f, 15.0f}, {7.5f, 0.0f}, {-7.5f, 0.0f}},
};

// The frame point of coefficients (x, y, z).
V3 FramePoint(const oMatrix44& frame, V3 c) {
  return Add(Add(Add(Scale(Of(frame.rows[0]), c.x), Scale(Of(frame.rows[1]), c.y)), Scale(Of(frame.rows[2]), c.z)),
             Of(frame.translation));
}

}  // namespace

// Per prism: the two end triangles, wound in opposite directions, then two triangles for each of
// the three sides. With base 6 the ends are 6, 7, 8 and 9, 11, 10.
const uint16_t TargetMarkerShape::kPrismIndices[kIndices] = {
#define TARGET_MARKER_PRISM(d)                                                                                      \
  (d), (d) + 1, (d) + 2, (d) + 3, (d) + 5, (d) + 4, (d), (d) + 4, (d) + 1, (d), (d) + 3, (d) + 4, (d) + 1, (d) + 5, \
      (d) + 2, (d) + 1, (d) + 4, (d) + 5, (d) + 2, (d) + 3, (d), (d) + 2, (d) + 5, (d) + 3
    TARGET_MARKER_PRISM(0), TARGET_MARKER_PRISM(6), TARGET_MARKER_PRISM(12)
#undef TARGET_MARKER_PRISM
};

// The first two values depend on the corner alone; the third marks prism 2, vertices 12 to 17.
void TargetMarkerShape::AttributeA(uint32_t vertex, float out[4]) {
  static const float kCorners[3][2] = {{0.5f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
  const uint32_t corner = vertex % 3;
  out[0] = kCorners[corner][0];
  out[1] = kCorners[corner][1];
  out[2] = vertex >= 12 ? 1.0f : 0.0f;
  out[3] = 1.0f;
}

// One weight per corner, so vertex 4 gives (0, 1, 0). The outline's triangles use it as well.
void TargetMarkerShape::AttributeB(uint32_t vertex, float out[3]) {
  const uint32_t corner = vertex % 3;
  for (uint32_t i = 0; i < 3; ++i) out[i] = i == corner ? 1.0f : 0.0f;
}

void UpdateTargetMarkerShape(TargetMarkerShape* shape, const oMatrix44& frame, float targetSize, const float colour[3],
                             const oVector4& camera, float outlineWidth) {
  const V3 eye = Of(camera);
  const V3 axisY = Of(frame.rows[1]);
  struct Prism {
    V3 offset;
    float t;
    float a, n;
  } prisms[3];
  for (uint32_t k = 0; k < 3; ++k) {
    Prism& p = prisms[k];
    const V3 anchor = FramePoint(frame, kAnchors[k]);
    // Measured to the unscaled anchor, before the offset below is chosen.
    p.t = Length(Sub(anchor, eye));
    // With size 1 and t = 500 the limit is 5, so the anchor is scaled by 5; at t = 50 the limit is
    // 0.5 and the size is used.
    p.offset = targetSize < p.t / 100.0f ? Scale(kAnchors[k], p.t * 0.01f) : Scale(kAnchors[k], targetSize);
    const float unit = TargetMarkerShape::kUnit * p.t;
    for (uint32_t end = 0; end < 2; ++end) {
      const float b = end == 0 ? -TargetMarkerShape::kEndOffset : TargetMarkerShape::kEndOffset;
      for (uint32_t corner = 0; corner < 3; ++corner) {
        // Prism 1, second end, third corner: 6 + 3 + 2 = 11.
        const uint32_t i = 6 * k + 3 * end + corner;
        const V3 c{p.offset.x + unit * kTriangles[k][corner][0], p.offset.y + unit * b,
                   p.offset.z + unit * kTriangles[k][corner][1]};
        shape->positions[i] = Point(FramePoint(frame, c));
        shape->distance[i] = p.t;
      }
    }
    // The view-angle terms over the first end triangle.
    const V3 v0 = Of(shape->positions[6 * k]);
    const V3 v1 = Of(shape->positions[6 * k + 1]);
    const V3 v2 = Of(shape->positions[6 * k + 2]);
    const V3 d = Unit(Sub(anchor, eye));
    const V3 normal = Unit(Cross(Sub(v1, v0), Sub(v2, v0)));
    // Points from the middle of the edge v1-v2 towards v0.
    const V3 middle = Unit(Sub(v0, Scale(Add(v1, v2), 0.5f)));
    p.a = Dot(normal, d);
    p.n = Dot(middle, d);
  }
  shape->angleTerms[0] = prisms[0].a;
  shape->angleTerms[1] = prisms[0].n;
  shape->angleTerms[2] = prisms[1].a;
  shape->angleTerms[3] = prisms[1].n;

  const float a = prisms[0].a;
  const float n = prisms[0].n;
  // Both terms come from unit vectors, so the fade stays within about 1/16. With n = 0.8 and a =
  // 0.1 it is 0.05 - 0.01875 = 0.03125; it reaches 0 once 3|a| is at least |n|.
  const float fade =
      std::clamp(std::min(std::fabs(n) / 16.0f, 1.0f) - std::min(3.0f * std::fabs(a) / 16.0f, 1.0f), 0.0f, 1.0f);
  shape->fade = fade;
  const float lit = std::min(1.0f - std::fabs(n) + std::fabs(a / 2.0f), 1.0f);
  // For the same n and a, lit is 0.25 and flat 0.5, so a channel of 10 becomes 2.5 and 5. The
  // outline turns black under the same condition that makes the fade 0.
  const float flat = 1.0f - std::min(1.0f - std::fabs(n) + std::fabs(3.0f * a), 1.0f);
  for (int i = 0; i < 3; ++i) {
    shape->litColour[i] = colour[i] * lit;
    shape->outlineColour[i] = colour[i] * flat;
  }

  // The outline: prisms 0 and 1, at the second and third corner of the
  // second end triangle, on the plane half-way between the end triangles.
  for (uint32_t k = 0; k < 2; ++k) {
    const Prism& p = prisms[k];
    const float unit = TargetMarkerShape::kUnit * p.t;
    // At width 40 and t = 500, unit is 0.75 and w is 75; a fade of 0.03125 then moves each point
    // about 2.34 along Y.
    const float w = 2.5f * outlineWidth * unit;
    V3 base[2];
    for (uint32_t j = 0; j < 2; ++j) {
      const uint32_t corner = 1 + j;
      base[j] = FramePoint(frame, {p.offset.x + unit * kTriangles[k][corner][0], p.offset.y,
                                   p.offset.z + unit * kTriangles[k][corner][1]});
    }
    // The corner whose e is 0 moves while n is positive: the second of
    // prism 0, the third of prism 1.
    const uint32_t zeroE = k == 0 ? 0 : 1;
    const uint32_t moving = p.n > 0.0f ? zeroE : 1 - zeroE;
    const V3 m = base[moving];
    // The fixed corner comes first, then the moving one split along -Y and +Y. At fade 0 the two
    // split points coincide and the triangle has no area.
    shape->outline[3 * k] = Point(base[1 - moving]);
    shape->outline[3 * k + 1] = Point(Sub(m, Scale(axisY, w * fade)));
    shape->outline[3 * k + 2] = Point(Add(m, Scale(axisY, w * fade)));
  }
}
