/*
 * Turns registered trails into camera-facing vertices and indices, with one view entry per trail
 * and scene. A frame runs in order: BeginFrame empties the draw lists, Register queues visible
 * trails by material, RunViewJobs sizes the buffers and runs each entry's job, and Draw lists what
 * has indices. Each build writes two overlapping strips, a ribbon with shared joints and separate
 * segment quads, and per-point blend values weigh one against the other. Entries and their buffers
 * outlive the frame, so an unchanged trail seen from the same camera position can reuse its
 * vertices.
 */
#include "game/effects/poly_trail_fragment_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace poly_trail_geometry {

using poly_trail::Vec;

constexpr float kEps = PolyTrail::kEpsilon;

Vec Add(const Vec& a, const Vec& b) { return Vec{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vec Sub(const Vec& a, const Vec& b) { return Vec{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
Vec Scale(const Vec& a, float s) { return Vec{a.x * s, a.y * s, a.z * s, a.w * s}; }
Vec Neg(const Vec& a) { return Scale(a, -1.0f); }
float Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vec& a) { return std::sqrt(Dot(a, a)); }
Vec Cross(const Vec& a, const Vec& b) {
  return Vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// The unit vector of the x, y, z part; a NaN lane takes that lane of
// (0, 1, 0, 0).
Vec Unit(const Vec& a) {
  // Coincident points give a zero vector, whose 0 / 0 lanes are NaN; the replacements below keep
  // such a direction finite, so NaN does not spread into the vertices that use it.
  const float l = Length(a);
  Vec u{a.x / l, a.y / l, a.z / l, 0.0f / l};
  if (std::isnan(u.x)) u.x = 0.0f;
  if (std::isnan(u.y)) u.y = 1.0f;
  if (std::isnan(u.z)) u.z = 0.0f;
  if (std::isnan(u.w)) u.w = 0.0f;
  return u;
}
float Clamp(float v, float limit) { return std::min(std::max(v, -limit), limit); }
void Put3(float* out, const Vec& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

struct Side {
  bool failed;
  Vec plus, minus;
  float offset;
};

// Finds the two edge points, at p, of a round section of radius r running from p to q, as seen
// from the camera. It also reports whether the section is unsuitable for a ribbon, because the
// camera is too close to it or looks too far along it.
Side Silhouette(const Vec& camera, const Vec& p, const Vec& q, const Vec& v, const Vec& unitV, float r,
                float threshold) {
  const Vec a = Sub(camera, q);
  const Vec c = Dot(a, a) >= Dot(v, v) ? a : v;
  const Vec d = Sub(q, p);
  const Vec uc = Unit(c);
  const Vec ud = Unit(d);
  const Vec cp = Sub(c, Scale(ud, Dot(uc, ud)));
  const float dist = Length(cp);
  // Written as a negated comparison so that a NaN distance fails as well.
  bool failed = !(dist > r);
  // Past the threshold the view runs largely along the section, so its extent across the view must
  // exceed its thickness. A section of length 10 with 8 of it along the view spans sqrt(100 - 64)
  // = 6, which fails for r = 3 because 6 is not above 2 * 3.
  if (!failed && std::fabs(Dot(unitV, ud)) > threshold) {
    const float along = Dot(uc, d);
    failed = !(std::sqrt(Dot(d, d) - along * along) > 2.0f * r);
  }
  const float t = std::sqrt(dist * dist - r * r);
  // This equals r * r / dist, the depth of the tangent points in front of the axis: dist 5 and r 3
  // give t = 4 and o = 5 - 16 / 5 = 1.8. The centre moves by o towards the camera, and the offset
  // is returned as -1.8.
  const float o = dist - t * t / dist;
  const Vec ucp = Unit(cp);
  const Vec centre = Add(p, Scale(ucp, o));
  const Vec side = Scale(Unit(Cross(ucp, ud)), r);
  return Side{failed, Add(centre, side), Sub(centre, side), -o};
}

}  // namespace poly_trail_geometry

// Positions 0 to n - 1 are recorded points and position n is the head. The output is 2(n + 1)
// ribbon vertices plus 4n segment vertices, and n + (n - 1) quads of six indices: n = 3 writes 20
// vertices and 30 indices. Both arrays must have that room, as nothing here checks it.
void PolyTrailViewEntry::BuildGeometry(const PolyTrailScene& view, PolyTrailVertex* vertices, uint32_t* indices) {
  using namespace poly_trail_geometry;  // NOLINT: the build reads as the maths
  PolyTrail& t = *trail;
  vertexCount = 0;
  indexCount = 0;
  drawVertexCount = 0;
  drawIndexCount = 0;
  const std::vector<Vec>& P = t.DrawPositions();
  const Vec H = t.HeadPosition();
  if (P.size() < 2) return;
  uint32_t n = static_cast<uint32_t>(P.size());
  // A head lying on the newest point would make a section of no length, so that point is dropped
  // and the head takes its place. Four points with the head on the last give n = 3; with the head
  // apart, n = 4.
  if (Length(Sub(H, P[n - 1])) <= kEps) --n;
  const Vec camera = view.camera;
  auto at = [&](uint32_t i) -> const Vec& { return i < n ? P[i] : H; };
  // The head has no stored blend, and neither does an index before the first point. Callers turn
  // the empty result into 0 or into no vote for a rebuild.
  auto blendOf = [&](int64_t i) -> std::optional<float> {
    if (i < 0 || i >= static_cast<int64_t>(n)) return std::nullopt;
    return t.blend[static_cast<size_t>(i)];
  };

  // The scratch arrays keep their contents between builds of one length.
  const size_t count = n + 1;
  // The size of points stands for all of these arrays, so they must be resized together. Keeping
  // them matters because the joint and quad passes below skip some points and rely on the records
  // of an earlier build.
  if (points.size() != count) {
    fade.assign(count, 0.0f);
    width.assign(count, Vec{});
    spawn.assign(count, Vec{});
    colour.assign(count, Vec{});
    sizeEntry.assign(count, Vec{});
    points.assign(count, PolyTrailPointRecord{});
    joints.assign(count, PolyTrailJointRecord{});
    quads.assign(count, PolyTrailSegmentQuadRecord{});
    ribbonStart.assign(count, 0);
    segmentStart.assign(count, 0);
    pointVertices.assign(count, 0);
  }

  // Per-point values.
  for (uint32_t i = 0; i <= n; ++i) {
    if (i < n) {
      // f falls from 1 at birth to 0 at the end of the lifetime, and is not clamped: the oldest
      // point can outlive its lifetime while its segment is needed. Born at 0 with lifetime 2, it
      // has f = -0.25 at age 2.5.
      const float f = 1.0f - (t.age - t.birth[i]) / t.lifetime;
      fade[i] = f;
      const Vec& o = t.owner[i];
      // The scale goes from startScale to endScale as f drops: 2 and 4 with f = 0.25 give 4 + 0.25
      // * (2 - 4) = 3.5, times the x of the owner value.
      width[i] = Vec{o.x * (t.endScale + f * (t.startScale - t.endScale)), o.y, o.z, o.w};
      spawn[i] = t.spawnPosition[i];
      colour[i] = Add(t.endColour, Scale(Sub(t.newColour, t.endColour), f));
      const Vec& first = t.size[2 * i];
      const Vec& second = t.size[2 * i + 1];
      sizeEntry[i] = Vec{second.x + f * (first.x - second.x), second.y, second.z, second.w};
    } else {
      fade[i] = 1.0f;
      width[i] = Vec{t.ownerValue.x * t.startScale, t.ownerValue.y, t.ownerValue.z, t.ownerValue.w};
      spawn[i] = H;
      colour[i] = t.newColour;
      sizeEntry[i] = t.size[2 * (n - 1)];
    }
  }

  // Point records: the forward and backward silhouettes of each section.
  for (uint32_t i = 0; i <= n; ++i) {
    PolyTrailPointRecord& rec = points[i];
    const Vec& p = at(i);
    // The first point has no predecessor, so its neighbour is mirrored: points at 0 and 3 give a
    // previous point at -3. The head gets its next point in the same way, so both ends have a
    // section on either side.
    rec.previous = i == 0 ? Sub(Scale(P[0], 2.0f), at(1)) : at(i - 1);
    if (i + 1 < n) {
      rec.next = P[i + 1];
    } else if (i + 1 == n) {
      rec.next = H;
    } else {
      rec.next = Sub(Scale(H, 2.0f), P[n - 1]);
    }
    rec.point = p;
    rec.camera = camera;
    rec.v = Sub(camera, p);
    rec.unitV = Unit(rec.v);
    const float r = sizeEntry[i].x;
    const Side forward = Silhouette(camera, p, rec.next, rec.v, rec.unitV, r, t.foreshortening);
    const Side backward = Silhouette(camera, p, rec.previous, rec.v, rec.unitV, r, t.foreshortening);
    rec.forwardPair[0] = forward.plus;
    rec.forwardPair[1] = forward.minus;
    // The backward section runs the opposite way, which flips the cross product in Silhouette.
    // Swapping plus and minus keeps index 0 on the same side of the trail in both pairs, as the
    // averaging in the joints requires.
    rec.backwardPair[0] = backward.minus;
    rec.backwardPair[1] = backward.plus;
    rec.forwardOffset = Vec{forward.offset, 0, 0, 0};
    rec.backwardOffset = Vec{backward.offset, 0, 0, 0};
    rec.forwardValid = forward.failed ? 0 : 1;
    rec.degenerate = (forward.failed || backward.failed) ? 1 : 0;
  }

  // Blend values move a step towards the segment quads while a point is
  // degenerate and back towards the ribbon once it is not.
  for (uint32_t i = 0; i < n; ++i) {
    float& b = t.blend[i];
    // With the default step of 0.1 a change of strip takes about ten builds, which avoids a sudden
    // switch. The values live in the trail, so building it for two views steps them twice.
    b = points[i].degenerate ? std::min(1.0f, b + t.blendStep) : std::max(0.0f, b - t.blendStep);
  }

  auto below = [&](int64_t i, float limit) {
    const std::optional<float> b = blendOf(i);
    return b.has_value() && *b < limit;
  };
  auto above = [&](int64_t i, float limit) {
    const std::optional<float> b = blendOf(i);
    return b.has_value() && *b > limit;
  };

  // Joint records.
  for (uint32_t i = 0; i <= n; ++i) {
    const int64_t k = i;
    // A recorded point with its own and its neighbours' blends at 1 has a ribbon weight of 0, so
    // its old joint can stay.
    const bool rebuild =
        i <= 1 || i + 1 == n || below(k, 1.0f - kEps) || below(k + 1, 1.0f - kEps) || below(k - 1, 1.0f - kEps);
    if (!rebuild) continue;
    const PolyTrailPointRecord& rec = points[i];
    PolyTrailJointRecord& j = joints[i];
    // Averaging the two pairs gives one left and one right point that both adjoining sections
    // share, so the ribbon has no gap at a bend.
    j.left = Scale(Add(rec.forwardPair[0], rec.backwardPair[0]), 0.5f);
    j.right = Scale(Add(rec.forwardPair[1], rec.backwardPair[1]), 0.5f);
    j.offset = (rec.forwardOffset.x + rec.backwardOffset.x) * 0.5f;
    j.distance = Length(Sub(rec.point, camera));
    auto toward = [&](const Vec& q) {
      const Vec d = Sub(q, rec.point);
      // kk is one over the cosine between the section and the view direction, so the square root
      // below is the size of the tangent: at 45 degrees it adds 1 to the distance.
      const float kk = Length(d) / Dot(d, Neg(rec.unitV));
      return Length(Sub(q, camera)) + std::sqrt(kk * kk - 1.0f);
    };
    j.toPrevious = toward(rec.previous);
    j.toNext = toward(rec.next);
  }

  // Segment-quad records of the recorded points.
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t k = i;
    // The reverse of the joint test: quads are needed once the point or a neighbour has some blend
    // above 0.
    const bool rebuild = above(k, kEps) || above(k + 1, kEps) || above(k - 1, kEps) || i <= 1 || i + 1 == n;
    if (!rebuild) continue;
    const PolyTrailPointRecord& rec = points[i];
    PolyTrailSegmentQuadRecord& q = quads[i];
    const float r = sizeEntry[i].x;
    for (int half = 0; half < 2; ++half) {
      const bool back = half == 0;
      // The first point has no section behind it, and the vertex pass likewise emits no back pair
      // for it.
      if (back && i == 0) continue;
      const Vec& other = back ? rec.previous : rec.next;
      const Vec d = Sub(other, rec.point);
      const Vec m = Sub(camera, Scale(Add(other, rec.point), 0.5f));
      const Vec um = Unit(m);
      const Vec ud = Unit(d);
      const float s = Dot(um, ud);
      // The direction d is reversed for the back half, so the operands swap to keep side, and the
      // normal derived from it, the same for both ends of a section.
      const Vec side = back ? Cross(um, ud) : Cross(ud, um);
      const Vec normal = Unit(back ? Cross(side, ud) : Cross(side, Neg(ud)));
      // The normal points away from the camera. A negative s means the other end lies farther off,
      // so this nearer end shifts r away from the camera, while the far end shifts r towards it.
      // That tilts the quad to face the viewer more.
      const Vec base = s < 0.0f ? Add(rec.point, Scale(normal, r)) : Sub(rec.point, Scale(normal, r));
      const Vec us = Unit(side);
      Vec* pair = back ? q.back : q.front;
      pair[0] = Sub(base, Scale(us, 0.75f * r));
      pair[1] = Add(base, Scale(us, 0.75f * r));
      const float offset = s < 0.0f ? sizeEntry[i].x : -sizeEntry[i].x;
      const float a = Length(Sub(base, camera));
      const float b = Length(Sub(other, camera)) + Dot(Neg(um), normal) * (r + Length(d) / -s);
      // The sign of s tells which end is nearer, so the two distances trade places with it.
      const float nearD = s < 0.0f ? a : b;
      const float farD = s < 0.0f ? b : a;
      if (back) {
        q.backOffset = offset;
        q.backNear = nearD;
        q.backFar = farD;
      } else {
        q.frontOffset = offset;
        q.frontNear = nearD;
        q.frontFar = farD;
      }
    }
  }

  auto templateOf = [&](uint32_t i, float blendWeight, float kind) {
    PolyTrailVertex v{};
    Put3(v.spawn, spawn[i]);
    v.width = width[i].x;
    Put3(v.colour, colour[i]);
    v.blendWeight = blendWeight;
    Put3(v.camera, camera);
    v.size = sizeEntry[i].x;
    Put3(v.point, at(i));
    v.kind = kind;
    Put3(v.next, i < n ? at(i + 1) : H);
    return v;
  };
  // The vertex is taken by value, so one filled vertex can be emitted for both sides with only the
  // position changed.
  auto emit = [&](PolyTrailVertex v, const Vec& position) {
    v.position[0] = position.x;
    v.position[1] = position.y;
    v.position[2] = position.z;
    v.position[3] = 1.0f;
    vertices[vertexCount++] = v;
  };

  // Ribbon vertices.
  for (uint32_t i = 0; i <= n; ++i) {
    ribbonStart[i] = vertexCount;
    const PolyTrailPointRecord& rec = points[i];
    const PolyTrailJointRecord& j = joints[i];
    // The cap keeps viewSine from reaching 0 on a trail running straight away from the camera:
    // sqrt(1 - 0.98 * 0.98) is about 0.199.
    const float c = std::min(Dot(Unit(Sub(rec.next, rec.previous)), Neg(rec.unitV)), 0.98f);
    const float r = sizeEntry[i].x;
    PolyTrailVertex v = templateOf(i, 1.0f - blendOf(i).value_or(0.0f), 0.0f);
    v.fade = fade[i];
    v.viewSine = std::sqrt(1.0f - c * c);
    // The range covers the point and both neighbours, widened by the radius: distances 9, 10 and
    // 12 with r = 1 give 8 to 13.
    v.nearDistance = std::min({j.toPrevious, j.distance, j.toNext}) - r;
    v.farDistance = std::max({j.toPrevious, j.distance, j.toNext}) + r;
    v.offset = Clamp(j.offset, t.offsetLimit);
    emit(v, j.left);
    emit(v, j.right);
  }

  // Segment-quad vertices.
  for (uint32_t i = 0; i <= n; ++i) {
    segmentStart[i] = vertexCount;
    const PolyTrailPointRecord& rec = points[i];
    const PolyTrailSegmentQuadRecord& q = quads[i];
    const float cf = std::min(Dot(Unit(Sub(rec.next, rec.point)), Neg(rec.unitV)), 0.98f);
    const float cb = std::min(Dot(Unit(Sub(rec.point, rec.previous)), Neg(rec.unitV)), 0.98f);
    // The weight averages the point's blend with those of its recorded neighbours, so the quads
    // fade in around a degenerate point too. Blends of 0, 1 and 0.5 give 1.5 / 3 = 0.5.
    float sum = blendOf(i).value_or(0.0f);
    float terms = 1.0f;
    if (i > 0) {
      sum += blendOf(static_cast<int64_t>(i) - 1).value_or(0.0f);
      terms += 1.0f;
    }
    if (i + 1 < n) {
      sum += blendOf(i + 1).value_or(0.0f);
      terms += 1.0f;
    }
    const PolyTrailVertex base = templateOf(i, sum / terms, 1.0f);
    if (i > 0) {
      PolyTrailVertex v = base;
      v.fade = fade[i];
      v.viewSine = std::sqrt(1.0f - cb * cb);
      v.nearDistance = q.backNear;
      v.farDistance = q.backFar;
      v.offset = Clamp(q.backOffset, t.offsetLimit);
      emit(v, q.back[0]);
      emit(v, q.back[1]);
    }
    if (i < n) {
      PolyTrailVertex v = base;
      v.fade = fade[i];
      v.viewSine = std::sqrt(1.0f - cf * cf);
      v.nearDistance = q.frontNear;
      v.farDistance = q.frontFar;
      v.offset = Clamp(q.frontOffset, t.offsetLimit);
      emit(v, q.front[0]);
      emit(v, q.front[1]);
    }
    // The first point and the head have two vertices and the points between have four, back pair
    // first. The index pass depends on this order.
    pointVertices[i] = vertexCount - segmentStart[i];
  }

  // Distance along the trail, across and local length, for both strips.
  for (int strip = 0; strip < 2; ++strip) {
    float along = 0.0f;
    for (uint32_t i = 0; i <= n; ++i) {
      if (i > 0 && i < n) along += Length(Sub(P[i], P[i - 1]));
      float local = 0.0f;
      // Middle points measure from neighbour to neighbour. Points on a line at 0, 3 and 7 with the
      // head at 9 get 3, 7, 6 and 2. With a single recorded point before the head it stays 0.
      if (n > 1) {
        if (i == 0) {
          local = Length(Sub(P[1], P[0]));
        } else if (i + 1 < n) {
          local = Length(Sub(P[i + 1], P[i - 1]));
        } else {
          local = Length(Sub(H, P[i - 1]));
        }
      }
      const uint32_t first = strip == 0 ? ribbonStart[i] : segmentStart[i];
      const uint32_t pointCount = strip == 0 ? 2 : pointVertices[i];
      for (uint32_t k = 0; k < pointCount; ++k) {
        PolyTrailVertex& v = vertices[first + k];
        v.distance = along;
        v.across = (k % 2 == 0) ? 1.0f : 0.0f;
        v.localLength = local;
      }
    }
  }

  // Indices, from the highest point down.
  auto quad = [&](uint32_t b) {
    // The two triangles share the edge b + 1 to b + 2, and the far pair must directly follow the
    // near pair: b = 4 gives 4, 6, 5 and 6, 7, 5.
    const uint32_t list[6] = {b, b + 2, b + 1, b + 2, b + 3, b + 1};
    for (uint32_t value : list) indices[indexCount++] = value;
  };
  for (uint32_t i = n; i-- > 0;) quad(ribbonStart[i]);
  // The last two vertices of a point are its front pair, and the next point's back pair follows
  // them. The loop starts at n - 2 because the head has no quad record, so the ribbon alone draws
  // the section up to the head.
  for (uint32_t i = n - 1; i-- > 0;) quad(segmentStart[i] + pointVertices[i] - 2);

  drawVertexCount = vertexCount;
  drawIndexCount = indexCount;
}

void PolyTrailViewEntry::CopyVertices() {
  if (vertexBuffer.empty() || cpuVertices.empty() || drawVertexCount == 0 || destination == nullptr) return;
  std::memcpy(destination, cpuVertices.data(), static_cast<size_t>(drawVertexCount) * sizeof(PolyTrailVertex));
  if (!trail->localSpace) return;
  // The stored vertices of a local-space trail are in its own space, so the current localToWorld
  // is applied on each copy. Only the destination is changed, which leaves the source fit for the
  // next reuse.
  for (uint32_t i = 0; i < drawVertexCount; ++i) {
    float* p = destination[i].position;
    const poly_trail::Vec world = poly_trail::Transform(trail->localToWorld, poly_trail::Vec{p[0], p[1], p[2], 1.0f});
    p[0] = world.x;
    p[1] = world.y;
    p[2] = world.z;
    p[3] = 1.0f;
  }
}

void PolyTrailViewEntry::Rebuild(const PolyTrailScene& view) {
  vertexCount = 0;
  indexCount = 0;
  if (destination == nullptr || cpuIndices.empty()) {
    drawVertexCount = 0;
    drawIndexCount = 0;
    return;
  }
  BuildGeometry(view, cpuVertices.data(), cpuIndices.data());
  // The build is in world space, so this copy must come before the loop below turns the stored
  // positions into local ones for CopyVertices.
  std::memcpy(destination, cpuVertices.data(), static_cast<size_t>(vertexCount) * sizeof(PolyTrailVertex));
  std::memcpy(indexBuffer.data(), cpuIndices.data(), static_cast<size_t>(indexCount) * sizeof(uint32_t));
  if (!trail->localSpace) return;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    float* p = cpuVertices[i].position;
    const poly_trail::Vec local =
        poly_trail::InverseTransform(trail->localToWorld, poly_trail::Vec{p[0], p[1], p[2], 1.0f});
    p[0] = local.x;
    p[1] = local.y;
    p[2] = local.z;
    p[3] = 1.0f;
  }
}

PolyTrailViewEntry* PolyTrailSceneData::Find(const PolyTrail* trail) const {
  for (const auto& pair : pairs) {
    if (pair.first == trail) return pair.second.get();
  }
  return nullptr;
}

void PolyTrailSceneData::Register(PolyTrail* trail) {
  if (!trail->visible) return;
  PolyTrailViewEntry* entry = Find(trail);
  if (entry == nullptr) {
    pairs.emplace_back(trail, std::make_unique<PolyTrailViewEntry>(trail));
    entry = pairs.back().second.get();
    entry->material = renderer->Material();
  }
  if (entry->material == nullptr) return;
  auto it = std::find(materials.begin(), materials.end(), entry->material);
  // For a new material this is the old size of the list, which becomes its slot after the push.
  // The two lists must grow together because Draw pairs them by index.
  size_t index = static_cast<size_t>(it - materials.begin());
  if (it == materials.end()) {
    materials.push_back(entry->material);
    perMaterial.emplace_back();
  }
  std::vector<PolyTrailViewEntry*>& list = perMaterial[index];
  // A trail registered twice in one frame is drawn once.
  if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
}

void PolyTrailSceneData::Unregister(PolyTrail* trail) {
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i].first != trail) continue;
    PolyTrailViewEntry* entry = pairs[i].second.get();
    // The lists hold raw pointers to the entry, so they are cleaned before erasing the pair
    // destroys it.
    for (std::vector<PolyTrailViewEntry*>& list : perMaterial)
      list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void PolyTrailFragmentRenderer::BeginFrame() {
  for (auto& data : scenes_) {
    // Only the queues are emptied; a trail has to register again each frame to be drawn.
    for (std::vector<PolyTrailViewEntry*>& list : data->perMaterial) list.clear();
  }
}

PolyTrailSceneData* PolyTrailFragmentRenderer::SceneData(const PolyTrailScene* scene) const {
  for (const auto& data : scenes_) {
    if (data->scene == scene) return data.get();
  }
  return nullptr;
}

PolyTrailSceneData* PolyTrailFragmentRenderer::CreateSceneData(PolyTrailScene* scene) {
  scenes_.push_back(std::make_unique<PolyTrailSceneData>(this, scene));
  return scenes_.back().get();
}

void PolyTrailFragmentRenderer::DestroySceneData(const PolyTrailScene* scene) {
  scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(),
                               [scene](const std::unique_ptr<PolyTrailSceneData>& d) { return d->scene == scene; }),
                scenes_.end());
}

bool PolyTrailFragmentRenderer::Register(PolyTrailScene* scene, PolyTrail* trail) {
  if (scene == nullptr || trail == nullptr || !scene->enabled) return false;
  // The range test comes first because shifting a 32-bit value by 32 or more is undefined. A layer
  // bit of 3 needs 0x8 set in the scene's mask.
  if (layerBit_ >= 32 || (scene->layerMask & (1u << layerBit_)) == 0) return false;
  PolyTrailSceneData* data = SceneData(scene);
  if (data == nullptr) data = CreateSceneData(scene);
  if (!trail->visible) return false;
  data->Register(trail);
  if (std::find(trails_.begin(), trails_.end(), trail) == trails_.end()) trails_.push_back(trail);
  // From here on DestroyTrail knows it must unregister the trail before deleting it.
  trail->notRegistered = 0;
  return true;
}

void PolyTrailFragmentRenderer::Unregister(PolyTrail* trail) {
  trails_.erase(std::remove(trails_.begin(), trails_.end(), trail), trails_.end());
  for (auto& data : scenes_) data->Unregister(trail);
}

void PolyTrailFragmentRenderer::SizeBuffers(PolyTrailViewEntry* entry) {
  // The ribbon of a build never has more segments than the trail has
  // points; a single point gives no segment and so no buffers.
  const uint32_t points = entry->trail->PointCount();
  const uint32_t segments = points >= 2 ? points : 0;
  const uint32_t vertices = VerticesFor(segments);
  const uint32_t indices = IndicesFor(segments);
  if (vertices == 0) {
    entry->vertexBuffer.clear();
    entry->indexBuffer.clear();
    entry->cpuVertices.clear();
    entry->cpuIndices.clear();
    entry->destination = nullptr;
    entry->drawVertexCount = 0;
    entry->drawIndexCount = 0;
    entry->builtChanges = ~0u;
    return;
  }
  // Buffers only grow while there are two or more points, so a shrinking trail keeps its storage.
  if (entry->vertexBuffer.size() < vertices || entry->indexBuffer.size() < indices) {
    entry->vertexBuffer.resize(vertices);
    entry->indexBuffer.resize(indices);
    entry->cpuVertices.resize(vertices);
    entry->cpuIndices.resize(indices);
    // New buffers hold nothing to copy.
    entry->builtChanges = ~0u;
  }
  // Set after any resize, since growing a vector can move its storage.
  entry->destination = entry->vertexBuffer.data();
}

void PolyTrailFragmentRenderer::RunViewJobs(PolyTrailScene* scene) {
  PolyTrailSceneData* data = SceneData(scene);
  if (data == nullptr) return;
  for (const std::vector<PolyTrailViewEntry*>& list : data->perMaterial) {
    for (PolyTrailViewEntry* entry : list) {
      SizeBuffers(entry);
      const poly_trail::Vec& c = scene->camera;
      const bool sameCamera = entry->builtCamera.x == c.x && entry->builtCamera.y == c.y && entry->builtCamera.z == c.z;
      // An update, frame shift or clear moves the change count, so any of them rules out reuse.
      // The camera is compared by exact position because the vertices are built to face it.
      const bool reuse = entry->builtChanges == entry->trail->changes && sameCamera;
      entry->RunJob(reuse, *scene);
      entry->builtChanges = entry->trail->changes;
      entry->builtCamera = c;
    }
  }
}

std::vector<PolyTrailDraw> PolyTrailFragmentRenderer::Draw(const PolyTrailScene* scene) const {
  std::vector<PolyTrailDraw> draws;
  const PolyTrailSceneData* data = SceneData(scene);
  if (data == nullptr) return draws;
  for (size_t m = 0; m < data->materials.size(); ++m) {
    for (const PolyTrailViewEntry* entry : data->perMaterial[m]) {
      if (entry->drawIndexCount == 0) continue;
      // The draw points into the entry's own buffers, so it must be used before they are resized
      // or the trail is unregistered.
      draws.push_back(PolyTrailDraw{data->materials[m], entry->trail, entry->vertexBuffer.data(),
                                    entry->drawVertexCount, entry->indexBuffer.data(), entry->drawIndexCount});
    }
  }
  return draws;
}
