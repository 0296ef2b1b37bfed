#include "game/effects/star_glow_trail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/effects/trail_vectors.h"

namespace star_trail {

using namespace trail_vectors;  // NOLINT: the arithmetic reads as the maths

// (0, 1, 0) for a direction that cannot be normalised.
V Unit(V a) { return UnitOr(a, V{0, 1, 0}); }
float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

}  // namespace star_trail

void StarGlowTrail::NodeParameter(uint32_t i, float* m, float* overshoot) const {
  const float n = static_cast<float>(lastNode);
  const float h = static_cast<float>(i) / n * (2.0f * margin + 1.0f) - margin;
  if (h >= 0.0f && h <= 1.0f) {
    const float r = 2.0f * h - 1.0f;
    *m = h < 0.5f ? (1.0f - r * r) / 2.0f : (1.0f + r * r) / 2.0f;
    *overshoot = 1.0f;
  } else {
    *m = h;
    *overshoot = 0.9f;
  }
}

void StarGlowTrail::MiddlePoint(float out[4]) const {
  using namespace star_trail;  // NOLINT: the arithmetic reads as the maths
  V m;
  if (phase < 0.5f) {
    m = Add(Of(middle[2]), Scale(Sub(Of(middle[1]), Of(middle[2])), Clamp01(2.0f * phase)));
  } else {
    m = Add(Of(middle[1]), Scale(Sub(Of(middle[0]), Of(middle[1])), Clamp01(2.0f * (phase - 0.5f))));
  }
  Put(out, m);
  out[3] = 1.0f;
}

void StarGlowTrail::Update(float, uint32_t, const std::vector<TrailLodStep>&) {
  using namespace star_trail;  // NOLINT: the arithmetic reads as the maths
  float mid[4];
  MiddlePoint(mid);
  const V s = Of(start), e = Of(end), c = Of(mid);
  segments.resize(lastNode + 1);
  for (uint32_t i = 0; i <= lastNode; ++i) {
    float m, overshoot;
    NodeParameter(i, &m, &overshoot);
    const float w = m < 0.5f ? endWidth + 2.0f * m * (2.0f * middleWidth - endWidth)
                             : 2.0f * middleWidth + 2.0f * (m - 0.5f) * (endWidth - 2.0f * middleWidth);
    TrailSegment& seg = segments[i];
    seg.id = i;
    seg.width = widthScale * w * overshoot;
    Put(seg.position, Lerp(Lerp(s, c, m), Lerp(c, e, m), m));
    seg.position[3] = 1.0f;
    const float colour[4] = {0, 0, 1, 1};
    std::memcpy(seg.colour, colour, sizeof(colour));
  }
  frameStarted = 0;
}

void StarTrailEffect::BuildPath(RegisteredTrail& registered, float) {
  using namespace star_trail;  // NOLINT: the arithmetic reads as the maths
  auto* trail = static_cast<StarGlowTrail*>(registered.trail);
  TrailPath& path = *registered.path;
  const uint32_t count = trail->SegmentCount();
  path.points.resize(count);
  const float a = size;
  const float b = a / widthDivisor;
  const float p = trail->phase;
  const float fade = Clamp01(p * fadeInRate) * Clamp01((1.0f - p - fadeOutStart) / fadeOutLength);
  const float n = static_cast<float>(trail->lastNode);
  const float W = trail->endWidth, Vm = trail->middleWidth;
  float distance = 0.0f;
  V previous{0, 0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    float m, overshoot;
    trail->NodeParameter(i, &m, &overshoot);
    TrailSegment& seg = trail->segments[i];
    seg.width *= b;
    const float u = m < 0.5f ? W + 2.0f * m * (Vm - W) : Vm + 2.0f * (m - 0.5f) * (W - Vm);
    const float pathWidth = trail->pathWidthFactor * u * overshoot * b;
    V h = Scale(Of(seg.position), a);
    if ((m < 0.0f || m > 1.0f) && Length(h) > a) h = Scale(Unit(h), 0.8f * a);
    float o = fade;
    if (p <= windowLimit) {
      const float edge = windowEdge * n / 18.0f;
      const float r = (p - windowLimit) / (windowReference - windowLimit);
      const float sLen = edge * (1.0f - r), tLen = r * edge;
      const float lo = m > 0.5f ? 0.5f - sLen : 0.5f + sLen;
      const float hi = m > 0.5f ? 0.5f + tLen : 0.5f - tLen;
      o = fade * std::min(1.0f, std::max(minimumIntensity,
                                         minimumIntensity + (m - lo) / (hi - lo) * (1.0f - minimumIntensity)));
    }
    if (i == 0 || i + 1 == count) o = 0.0f;
    if (m < 0.0f) o *= 1.0f - std::min(1.0f, std::fabs(m) / trail->margin);
    if (m > 1.0f) o *= 1.0f - std::min(1.0f, (m - 1.0f) / trail->margin);
    const float* t = transform;
    const V world{h.x * t[0] + h.y * t[4] + h.z * t[8] + t[12], h.x * t[1] + h.y * t[5] + h.z * t[9] + t[13],
                  h.x * t[2] + h.y * t[6] + h.z * t[10] + t[14]};
    if (i > 0) distance += Length(Sub(world, previous));
    Put(seg.position, world);
    StarPathPoint point{distance, o, {0, 0, 0}, pathWidth};
    if (i > 0) Put(point.previous, previous);
    std::memcpy(&path.points[i], &point, sizeof(point));
    previous = world;
  }
}

void StarTrailGeometry::VertexCounts(uint32_t, uint32_t* vertices, uint32_t* indices) const {
  const uint32_t n = trail_->NodeCount();
  *vertices = *indices = n < 2 ? 0 : 4 * n - 4;
}

void StarTrailGeometry::Build(const TrailScene& scene, uint8_t* const* geometry, const uint32_t* room,
                              uint32_t* written) {
  using namespace star_trail;  // NOLINT: the arithmetic reads as the maths
  written[0] = 0;
  const std::vector<TrailSegment>& segs = trail_->segments;
  if (segs.size() < 2 || room[0] < 4 * (segs.size() - 1)) return;
  const V camera = Of(scene.camera);
  float* out = reinterpret_cast<float*>(geometry[0]);
  for (size_t j = 1; j < segs.size(); ++j) {
    const V early = Of(segs[j - 1].position), late = Of(segs[j].position);
    const V side = Cross(Unit(Sub(camera, late)), Unit(Sub(early, late)));
    const V mid = Add(Scale(Add(early, late), 0.5f), Scale(side, 0.01f * segs[j].width));
    const V corners[4] = {Add(early, Scale(side, segs[j - 1].width)), Sub(early, Scale(side, segs[j - 1].width)),
                          Add(late, Scale(side, segs[j].width)), Sub(late, Scale(side, segs[j].width))};
    for (const V& corner : corners) {
      float vertex[8] = {corner.x, corner.y, corner.z, 1.0f, mid.x, mid.y, mid.z, 0.0f};
      std::memcpy(out, vertex, sizeof(vertex));
      out += 8;
    }
  }
  written[0] = static_cast<uint32_t>(4 * (segs.size() - 1));
}

void StarTrailEffect::BuildEffectStream(RegisteredTrail& registered, const TrailScene& scene, uint8_t* const* effect,
                                        const uint32_t* written) {
  using namespace star_trail;  // NOLINT: the arithmetic reads as the maths
  const auto* trail = static_cast<const StarGlowTrail*>(registered.trail);
  const std::vector<TrailSegment>& segs = trail->segments;
  const std::vector<TrailPathPoint>& points = registered.path->points;
  if (segs.size() < 3 || points.size() < segs.size() || written[0] < 4 * (segs.size() - 1)) return;
  StarPathPoint last;
  std::memcpy(&last, &points.back(), sizeof(last));
  const float total = last.distance;
  const V camera = Of(scene.camera);
  float* out = reinterpret_cast<float*>(effect[0]);
  float previousFactor = 1.0f;
  for (size_t j = 1; j < segs.size(); ++j) {
    const V early = Of(segs[j - 1].position), late = Of(segs[j].position);
    const float cosine = Dot(Unit(Sub(late, early)), Unit(Sub(camera, late)));
    const float factor = 0.2f + 0.8f * Clamp01((0.85f - std::fabs(cosine)) / 0.1f);
    const float sides[4] = {1, 0, 0, 1};
    for (int k = 0; k < 4; ++k) {
      const size_t node = k < 2 ? j - 1 : j;
      StarPathPoint entry;
      std::memcpy(&entry, &points[node], sizeof(entry));
      const float vertex[14] = {entry.distance + trail->randomOffset,
                                sides[k],
                                entry.intensity,
                                segs[node].width,
                                early.x,
                                early.y,
                                early.z,
                                entry.width,
                                late.x,
                                late.y,
                                late.z,
                                k < 2 ? previousFactor : factor,
                                trail->randomScale,
                                total > 0.0f ? entry.distance / total : 0.0f};
      std::memcpy(out, vertex, sizeof(vertex));
      out += 14;
    }
    previousFactor = factor;
  }
}
