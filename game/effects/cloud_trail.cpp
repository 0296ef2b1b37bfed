/*
 * Grows a cloud trail behind a moving emitter and turns it into two vertex streams that
 * cross-fade. CloudTrail keeps the points: its Update ages, drifts and drops them, may add one,
 * and lists them with the live head as segments. CloudTrailGeometry reads those segments and
 * writes camera-facing quads into part 0 and a joined strip into part 1, noting the node behind
 * each vertex. CloudTrailEffect keeps a path in the same node order and uses the noted nodes to
 * fill a second stream, so it must run after Update and Build. CloudTrailKit connects these
 * through the general trail interfaces.
 */
#include "game/effects/cloud_trail.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/replication/object_log.h"
#include "game/effects/trail_vectors.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/serialisation/random.h"

namespace cloud_trail {

using namespace trail_vectors;  // NOLINT: the arithmetic reads as the maths

// Limits v to the range from -bound to bound, so Clamp(-7, 5) gives -5.
float Clamp(float v, float bound) { return std::min(std::max(v, -bound), bound); }
// Pads the random walk's range in AddPoint and serves in Build as the weight below which a quad is
// not worth drawing.
constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23

}  // namespace cloud_trail

// Returns `data` itself as the block, not a copy, so the result lives as long as the caller's
// bytes. `reason` must point to a string slot; it is null after success.
const CloudTrailParams* CheckCloudTrailParams(const void* data, size_t bytes, const char** reason) {
  *reason = nullptr;
  if (data == nullptr || bytes < sizeof(CloudTrailParams)) {
    *reason = "the record is shorter than 92 bytes";
    return nullptr;
  }
  const auto* p = static_cast<const CloudTrailParams*>(data);
  const float* values = reinterpret_cast<const float*>(p);
  // The block is read as 23 four-byte floats (92 / 4), so one NaN or infinity anywhere in it
  // refuses the record.
  for (size_t i = 0; i < sizeof(CloudTrailParams) / 4; ++i) {
    if (!std::isfinite(values[i])) {
      *reason = "a value is not finite";
      return nullptr;
    }
  }
  // The lifetime divides a point's age in Update and, scaled, in BuildPath. Writing the test as a
  // negated comparison would also refuse NaN.
  if (!(p->lifetime > 0.0f)) {
    *reason = "the lifetime is not above 0";
    return nullptr;
  }
  return p;
}

// Null strings become empty text, since a null for %s is undefined.
void LogRefusedCloudTrailParams(const char* name, const char* reason) {
  ObjectLogFormat(1, "CloudTrailParams '%s': %s", name != nullptr ? name : "", reason != nullptr ? reason : "");
}

// ---- the trail

CloudTrail::CloudTrail() : idWords((kInitialIds + 31) / 32, 0u) {}

// One bit per id, 32 to a word: id 37 is bit 5 of word 1. Ids past the set count as free.
bool CloudTrail::IdInUse(uint32_t id) const { return id < idBits && (idWords[id / 32] >> (id % 32) & 1u) != 0; }

// Ids outside the set are ignored, so the set must have grown before such an id can be marked;
// AddPoint sees to that.
void CloudTrail::SetId(uint32_t id, bool on) {
  if (id >= idBits) return;
  if (on) {
    idWords[id / 32] |= 1u << (id % 32);
  } else {
    idWords[id / 32] &= ~(1u << (id % 32));
  }
}

void CloudTrail::BeginFrame(bool forced) {
  // Room for this frame's nodes: the stored points, the one point Update may add, and the live
  // head. Ten points give 12.
  nodeCount = static_cast<uint32_t>(points.size()) + 2;
  frameStarted = 1;
  force = forced ? 1 : 0;
}

void CloudTrail::SetCamera(const float position[4]) { std::memcpy(camera, position, sizeof(camera)); }

void CloudTrail::SetPointColour(const float colour[4]) { std::memcpy(pointColour, colour, sizeof(pointColour)); }

// The head goes into both positions. Drift later moves `position` alone, so `emission` keeps the
// place of birth for BuildPath.
void CloudTrail::SetEmitter(const float head[4], const float velocity[4]) {
  std::memcpy(next.emission, head, sizeof(next.emission));
  std::memcpy(next.position, head, sizeof(next.position));
  std::memcpy(next.velocity, velocity, sizeof(next.velocity));
}

// Copies one of two interval and angle pairs, chosen by `variant`, and switches on the time,
// angle, lifetime, random-walk and motion rules. The distance rule is left as it was. The block
// must have passed CheckCloudTrailParams.
void CloudTrail::ApplyParams(bool variant, const CloudTrailParams& p, float scale) {
  interval = variant ? p.intervalSet : p.intervalClear;
  // WantsPoint takes this fraction from 1 as its cosine limit. An angle of 9 gives 0.1, so a point
  // is wanted once the cosine falls below 0.9, a turn of about 26 degrees.
  angleThreshold = (variant ? p.angleSet : p.angleClear) / 90.0f;
  timeRule = 1;
  angleRule = 1;
  lifetime = p.lifetime;
  lifetimeFlag = 1;
  lifetimeScale = scale;
  minimumA = p.widthAMinimum;
  maximumA = p.widthAMaximum;
  minimumB = p.widthBMinimum;
  maximumB = p.widthBMaximum;
  stepA = p.widthAStep;
  stepB = p.widthBStep;
  randomWalk = 1;
  // The walk starts in the middle of its range: bounds of 2 and 6 give 4.
  widthA = (minimumA + maximumA) / 2.0f;
  widthB = (minimumB + maximumB) / 2.0f;
  drift = p.drift;
  damping = p.damping;
  motion = 1;
}

// Turns `next` into a stored point under the id the live head has been using, then picks the id
// for the following head. The fade state in the geometry is kept by id, so the new point carries
// on the head's blend without a jump.
void CloudTrail::AddPoint() {
  CloudPoint point = next;
  point.widthA = widthA;
  point.widthB = widthB;
  // The point has already taken the current widths; the walk prepares those of the next point.
  // With a width of 4, a step of 1 and a maximum of 4.5, a draw of 4.8 is held at 4.5.
  if (randomWalk != 0) {
    const float a = RandomFloatRange(widthA - stepA - cloud_trail::kEpsilon, widthA + stepA + cloud_trail::kEpsilon);
    const float b = RandomFloatRange(widthB - stepB - cloud_trail::kEpsilon, widthB + stepB + cloud_trail::kEpsilon);
    widthA = std::max(minimumA, std::min(a, maximumA));
    widthB = std::max(minimumB, std::min(b, maximumB));
  }
  point.birth = time;
  // The first point of an empty trail gets a zero colour, so the trail rises from nothing at its
  // tail instead of starting with a hard edge.
  if (points.empty()) {
    std::memset(point.colour, 0, sizeof(point.colour));
  } else {
    std::memcpy(point.colour, pointColour, sizeof(point.colour));
  }
  lastPointTime = time;
  point.id = nextId;
  SetId(nextId, true);
  points.push_back(point);
  // Grows the set while free ids remain, so the search below can find one. With 32 ids it grows at
  // the 30th point, since 30 < 31.
  if (idBits - 2 < static_cast<uint32_t>(points.size()) + 1) {
    idBits += kIdGrowth;
    idWords.resize((idBits + 31) / 32, 0u);
  }
  nextId = (nextId + 1) % idBits;
  // Goes round the set from the last id, so a freed id tends to rest for a while before it is used
  // again. The counter bounds the search to one full turn.
  for (uint32_t k = 0; k < idBits && IdInUse(nextId); ++k) nextId = (nextId + 1) % idBits;
}

// Decides whether the emitter has earned a new point: first a minimum spacing, then any one of the
// distance, time and angle rules is enough.
bool CloudTrail::WantsPoint() const {
  using namespace cloud_trail;  // NOLINT: the arithmetic reads as the maths
  const V velocity = Of(next.velocity);
  // With no point to measure from, speed alone decides, so an emitter that stands still starts no
  // trail.
  if (points.empty()) return Length(velocity) > 0.25f;
  const CloudPoint& last = points.back();
  const float d = Length(Sub(Of(next.position), Of(last.position)));
  // Points closer than one and a half widths are refused whatever the rules say. With widths of 4
  // and 3 the emitter must be 6 away from the last point, counted from where that point has
  // drifted to.
  if (d < 1.5f * std::max(widthA, widthB)) return false;
  if (distanceRule != 0 && d > distanceThreshold) return true;
  if (timeRule != 0 && time - lastPointTime >= interval) return true;
  if (angleRule != 0) {
    const V lastVelocity = Of(last.velocity);
    const float lv = Length(velocity), ll = Length(lastVelocity);
    // Both speeds must be above zero before they are divided by; a halted emitter has no direction
    // to compare.
    if (lv > 0.0f && ll > 0.0f &&
        Dot(Scale(velocity, 1.0f / lv), Scale(lastVelocity, 1.0f / ll)) < 1.0f - angleThreshold) {
      return true;
    }
  }
  return false;
}

// Advances the trail by one frame. Time, expiry, drift and new points run in every call; level of
// detail holds back only the rebuilding of `segments`, so a skipped frame keeps the last list.
void CloudTrail::Update(float dt, uint32_t jobIndex, const std::vector<TrailLodStep>& lod) {
  using namespace cloud_trail;  // NOLINT: the arithmetic reads as the maths
  // Level of detail.
  if (points.empty() || stopped != 0 || force != 0 || transformed != 0) {
    skip = 0;
  } else {
    V lo = Of(points[0].position), hi = lo;
    for (const CloudPoint& p : points) {
      lo = V{std::min(lo.x, p.position[0]), std::min(lo.y, p.position[1]), std::min(lo.z, p.position[2])};
      hi = V{std::max(hi.x, p.position[0]), std::max(hi.y, p.position[1]), std::max(hi.z, p.position[2])};
    }
    const V c = Of(camera);
    // The point of the trail's bounding box nearest to the camera. A camera inside the box is its
    // own nearest point, which makes the distance 0 and leaves the divisor at 1 unless a step has
    // a negative distance.
    const V nearest{std::min(std::max(c.x, lo.x), hi.x), std::min(std::max(c.y, lo.y), hi.y),
                    std::min(std::max(c.z, lo.z), hi.z)};
    const float x = Length(Sub(nearest, c));
    uint32_t f = 1;
    // The last step whose distance is exceeded wins, which needs the steps sorted by rising
    // distance. With steps of 100 (divisor 2) and 500 (divisor 4), a distance of 300 gives 2.
    for (const TrailLodStep& step : lod) {
      if (!(x > step.distance)) break;
      f = step.divisor;
    }
    // Rebuilds one update in f, and the job index staggers the trails so that they do not all
    // rebuild in the same frame. With f = 4, job 1 rebuilds when the counter is 3, 7, 11. A
    // divisor of 0 means no skipping and keeps the remainder from dividing by zero.
    skip = f != 0 && (jobIndex + updateCounter) % f != 0 ? 1 : 0;
  }
  ++updateCounter;
  secondSkip = 0;
  frameTime = dt;
  // Time, expiry and drift.
  time += dt;
  if (lifetimeFlag != 0) {
    const float span = lifetime * lifetimeScale;
    // A position past the end counts as expired, so the newest point goes as soon as its own time
    // is up.
    auto expired = [&](size_t i) { return i >= points.size() || span <= time - points[i].birth; };
    std::vector<CloudPoint> kept;
    kept.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      // A point goes only when its successor has expired too, because the piece between them still
      // has a living end. With a span of 3 and ages 4.5, 3.5 and 2.5, the first goes and the
      // second stays. The survivors are gathered in a separate list so that i + 1 still refers to
      // the untouched points.
      if (expired(i) && expired(i + 1)) {
        SetId(points[i].id, false);
      } else {
        kept.push_back(points[i]);
      }
    }
    points.swap(kept);
  }
  if (motion != 0) {
    for (CloudPoint& p : points) {
      for (int k = 0; k < 3; ++k) {
        // The position takes the velocity from before this frame's damping. With dt 0.1 and
        // damping 2 the velocity then keeps 0.8 of itself. `emission` is left alone.
        p.position[k] += drift * dt * p.velocity[k];
        p.velocity[k] *= 1.0f - dt * damping;
      }
    }
  }
  // After the drift, so that a new point starts exactly at the emitter and is not moved in its
  // first frame.
  if (stopped == 0 && WantsPoint()) AddPoint();
  if (!Skipped()) {
    segments.clear();
    for (const CloudPoint& p : points) {
      TrailSegment s;
      s.id = p.id;
      std::memcpy(s.position, p.position, sizeof(float) * 3);
      s.position[3] = 0.0f;
      std::memcpy(s.colour, p.colour, sizeof(s.colour));
      // The width runs from widthA at birth to widthB at the age of `lifetime`: from 2 to 6 over
      // 10 seconds it is 4 at age 5.
      s.width = lifetimeFlag == 0 ? p.widthA : p.widthA + (time - p.birth) / lifetime * (p.widthB - p.widthA);
      segments.push_back(s);
    }
    if (stopped == 0) {
      TrailSegment head;
      head.id = nextId;
      // Nudged a little ahead along the velocity, since a point added just now lies exactly at
      // next.position and the last piece would have no length. An emitter at rest is nudged along
      // y.
      const V at = Add(Of(next.position), Scale(UnitOr(Of(next.velocity), V{0, 1, 0}), 0.001f));
      Put(head.position, at);
      head.position[3] = 0.0f;
      std::memcpy(head.colour, pointColour, sizeof(head.colour));
      head.width = widthA;
      segments.push_back(head);
    }
  }
  // Cleared last, so that a transform forces one rebuild, in the first Update after it.
  transformed = 0;
  frameStarted = 0;
}

// Moves the stored points and the pending one by a matrix for row vectors, with the translation in
// r[12] to r[14]. Velocities are not turned. Setting `transformed` makes the next Update rebuild
// the segments whatever the level of detail.
void CloudTrail::ApplyTransform(const float r[16]) {
  auto move = [r](float* p) {
    // All three coordinates are read before any is written, since each result needs them all.
    const float x = p[0], y = p[1], z = p[2];
    for (int k = 0; k < 3; ++k) p[k] = x * r[k] + y * r[4 + k] + z * r[8 + k] + r[12 + k];
  };
  for (CloudPoint& p : points) {
    move(p.emission);
    move(p.position);
  }
  move(next.emission);
  move(next.position);
  transformed = 1;
}

// Ends the trail with a last point at the emitter's latest place. The colour must be cleared
// before AddPoint copies it, so that the trail fades out towards its end. From here Update adds
// neither points nor a head, and the rest ages away.
void CloudTrail::Stop() {
  stopped = 1;
  std::memset(pointColour, 0, sizeof(pointColour));
  AddPoint();
}

// Drops the points and frees their ids together; freeing one without the other would leak ids or
// hand out ids in use. Time, widths, the next id and the stopped flag stay.
void CloudTrail::Reset() {
  points.clear();
  std::fill(idWords.begin(), idWords.end(), 0u);
}

// Lays out a whole trail at once. The points all take the current time as their birth, so they age
// together, and on an empty trail the first one loses its colour as in AddPoint. `next` and
// `pointColour` are left at the last item's values, and the trail ends up stopped.
void CloudTrail::AddPoints(const std::vector<CloudPointItem>& items) {
  for (const CloudPointItem& item : items) {
    std::memcpy(next.emission, item.position, sizeof(next.emission));
    std::memcpy(next.position, item.position, sizeof(next.position));
    std::memcpy(next.velocity, item.velocity, sizeof(next.velocity));
    std::memcpy(pointColour, item.colour, sizeof(pointColour));
    AddPoint();
  }
  stopped = 1;
}

// ---- the effect

void CloudTrailEffect::ApplyParams(const CloudTrailParams& p, int32_t steps) {
  densityBegin = p.densityBegin;
  densityEnd = p.densityEnd;
  brokenDensityScale = p.brokenDensityScale;
  nonBrokenDensityScale = p.nonBrokenDensityScale;
  for (int k = 0; k < 3; ++k) {
    // Three components are scaled; the fourth is set to 0 and is not sent by BindParameters.
    colourBegin[k] = p.colourBegin[k] * kColourScale;
    colourEnd[k] = p.colourEnd[k] * kColourScale;
  }
  colourBegin[3] = 0.0f;
  colourEnd[3] = 0.0f;
  rayMarchSteps = steps;
}

// Rewrites the path with one entry per node, in the order of the trail's segments: the points,
// then the head while the trail runs. Five points and a head give six entries, the head at index
// 5. A skipped trail keeps its path, which then still matches the segments it kept.
void CloudTrailEffect::BuildPath(RegisteredTrail& registered, float) {
  const auto* trail = dynamic_cast<const CloudTrail*>(registered.trail);
  if (trail == nullptr || registered.path == nullptr || trail->Skipped()) return;
  std::vector<TrailPathPoint>& path = registered.path->points;
  const size_t count = trail->points.size() + (trail->stopped == 0 ? 1 : 0);
  path.resize(count);
  const float span = trail->lifetime * trail->lifetimeScale;
  for (size_t i = 0; i < trail->points.size(); ++i) {
    const CloudPoint& p = trail->points[i];
    // The age runs from 0 at birth to 1 at the end of the scaled lifetime: 3 seconds of 12 give
    // 0.25. It passes 1 for an expired point that Update keeps for its younger neighbour.
    const CloudPathPoint point{p.id,
                               span > 0.0f ? (trail->time - p.birth) / span : 0.0f,
                               p.colour[3],
                               {p.emission[0], p.emission[1], p.emission[2]}};
    // The path stores plain bytes; BuildEffectStream copies them back into the same struct, so the
    // two must agree on its layout.
    std::memcpy(&path[i], &point, sizeof(point));
  }
  if (trail->stopped == 0) {
    // The head has no stored point yet, so it takes age 0, the current colour's fourth value and
    // the emitter's position without the nudge Update adds.
    const CloudPathPoint head{trail->nextId,
                              0.0f,
                              trail->pointColour[3],
                              {trail->next.position[0], trail->next.position[1], trail->next.position[2]}};
    std::memcpy(&path.back(), &head, sizeof(head));
  }
}

// Writes five floats, 20 bytes, for each vertex that Build wrote, finding its node through
// VertexNodes. It must therefore run after Build of the same frame, with Build's `written` counts
// and a path of the same node order.
void CloudTrailEffect::BuildEffectStream(RegisteredTrail& registered, const TrailScene&, uint8_t* const* effect,
                                         const uint32_t* written) {
  const auto* trail = dynamic_cast<const CloudTrail*>(registered.trail);
  const auto* geometry = dynamic_cast<const CloudTrailGeometry*>(registered.geometry);
  // With secondSkip set Build writes no vertices either, so there is nothing to match.
  if (trail == nullptr || geometry == nullptr || registered.path == nullptr || trail->secondSkip != 0) return;
  const std::vector<TrailPathPoint>& path = registered.path->points;
  for (uint32_t part = 0; part < 2; ++part) {
    if (effect[part] == nullptr) continue;
    const std::vector<uint32_t>& nodes = geometry->VertexNodes(part);
    const uint32_t n = std::min<uint32_t>(written[part], static_cast<uint32_t>(nodes.size()));
    for (uint32_t v = 0; v < n; ++v) {
      CloudPathPoint p{};
      // A node outside the path gets zeros instead of a read past its end.
      if (nodes[v] < path.size()) std::memcpy(&p, &path[nodes[v]], sizeof(p));
      const float out[5] = {p.ageFraction, p.value, p.position[0], p.position[1], p.position[2]};
      std::memcpy(effect[part] + v * kStride, out, sizeof(out));
    }
  }
}

// Looks the parameters up by name in each call and leaves out those the effect does not have. The
// colours are sent as 12 bytes, three floats.
void CloudTrailEffect::BindParameters(o3dxEffect* effect) {
  if (effect == nullptr) return;
  const o3dxEffectParam* colourBeginParam = effect->FindParameter("gCloudTrailColourBegin");
  const o3dxEffectParam* colourEndParam = effect->FindParameter("gCloudTrailColourEnd");
  const o3dxEffectParam* broken = effect->FindParameter("gCloudTrailBrokenDensityScale");
  const o3dxEffectParam* nonBroken = effect->FindParameter("gCloudTrailNonBrokenDensityScale");
  const o3dxEffectParam* begin = effect->FindParameter("gCloudTrailDensityBegin");
  const o3dxEffectParam* end = effect->FindParameter("gCloudTrailDensityEnd");
  const o3dxEffectParam* steps = effect->FindParameter("gCloudRayMarchSteps");
  if (colourBeginParam != nullptr) effect->SetBytes(colourBeginParam, colourBegin, 12);
  if (colourEndParam != nullptr) effect->SetBytes(colourEndParam, colourEnd, 12);
  if (broken != nullptr) effect->SetFloat(broken, brokenDensityScale);
  if (nonBroken != nullptr) effect->SetFloat(nonBroken, nonBrokenDensityScale);
  if (begin != nullptr) effect->SetFloat(begin, densityBegin);
  if (end != nullptr) effect->SetFloat(end, densityEnd);
  if (steps != nullptr) effect->SetInt(steps, rayMarchSteps);
}

// ---- the geometry

CloudTrailGeometry::CloudTrailGeometry(const CloudTrail* trail) : trail_(trail), fade_(kInitialFade) {}

// Eight vertices per piece hold either part. Quads take 4 per piece; the strip takes at most 5 at
// the first node, 5 at each inner one and 3 at the last. For three nodes that is 8 and 13 against
// 16. Nothing is indexed.
void CloudTrailGeometry::VertexCounts(uint32_t, uint32_t* vertices, uint32_t* indices) const {
  const uint32_t n = trail_ != nullptr ? trail_->NodeCount() : 0;
  *vertices = n > 1 ? 8 * n - 8 : 0;
  *indices = 0;
}

// Grows the table on demand. Growing moves it, so a returned reference must not be kept across
// another call.
CloudTrailGeometry::Fade& CloudTrailGeometry::FadeOf(uint32_t id) {
  if (id >= fade_.size()) fade_.resize(id + kFadeGrowth);
  return fade_[id];
}

namespace cloud_trail {

// UnitOr of a vector whose length is already known (the same value UnitOr
// would take).
V UnitWith(V a, float length, V fallback) {
  // The negated comparison also catches NaN, so zero, NaN and infinite lengths all yield the
  // fallback.
  if (!(length > 0.0f) || !std::isfinite(length)) return fallback;
  return Scale(a, 1.0f / length);
}

// The inputs of one node's record: its position, its neighbours (made up
// past the ends) and the three camera distances.
struct NodeInput {
  V p, pre, suc;
  float radius, cameraLength, preCamera, sucCamera;
};

// The rebuild's columns: x, y, z and camera distance of the positions with
// the ends' made-up neighbours first and last (node i at i + 1, so that its
// predecessor is at i and its successor at i + 2), then the widths (node i
// at i); padded to whole groups of four with copies of the last.
enum : size_t { kColumnX, kColumnY, kColumnZ, kColumnCamera, kColumnRadius };

// Four nodes side by side, one lane each. Every operation is the one the
// one-node path takes, in the same order (no fused or reordered
// arithmetic), so both write the same bits.
namespace four {

// Four vectors by component: lane k of x, y and z together is the vector of node k.
struct W {
  __m128 x, y, z;
};
inline __m128 All(float v) { return _mm_set1_ps(v); }
inline W Splat(V v) { return W{All(v.x), All(v.y), All(v.z)}; }
inline W Sub(W a, W b) { return W{_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)}; }
inline W Add(W a, W b) { return W{_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)}; }
inline W Scale(W a, __m128 s) { return W{_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)}; }
// Adds x and y first and z last; another order could round differently and break the match with
// the one-node path.
inline __m128 Dot(W a, W b) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
inline __m128 Length(W a) { return _mm_sqrt_ps(Dot(a, a)); }
inline W Cross(W a, W b) {
  return W{_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
           _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
           _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}
// mask ? a : b, per lane.
inline __m128 Pick(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline W Pick(__m128 mask, W a, W b) { return W{Pick(mask, a.x, b.x), Pick(mask, a.y, b.y), Pick(mask, a.z, b.z)}; }
// Flips the sign bit, which turns 0 into -0 just as a scalar minus does; subtracting from zero
// would not.
inline __m128 Negate(__m128 a) { return _mm_xor_ps(a, All(-0.0f)); }
inline __m128 Abs(__m128 a) { return _mm_andnot_ps(All(-0.0f), a); }
// A NaN length fails both comparisons and takes the fallback, as in the scalar version. The
// division runs in all lanes, and the useless results of zero lengths are masked out.
inline W UnitWith(W a, __m128 length, V fallback) {
  const __m128 usable = _mm_and_ps(_mm_cmpgt_ps(length, _mm_setzero_ps()),
                                   _mm_cmplt_ps(length, All(std::numeric_limits<float>::infinity())));
  return Pick(usable, Scale(a, _mm_div_ps(All(1.0f), length)), Splat(fallback));
}
inline W UnitOr(W a, V fallback) { return UnitWith(a, Length(a), fallback); }
// std::max(0.0f, v) and sqrt of it.
inline __m128 RootOfPositive(__m128 v) { return _mm_sqrt_ps(_mm_max_ps(v, _mm_setzero_ps())); }

struct Lanes {
  float v[4];
};
inline Lanes Out(__m128 a) {
  Lanes l;
  _mm_storeu_ps(l.v, a);
  return l;
}
struct LaneVectors {
  Lanes x, y, z;
  // Gathers one lane's vector back into three consecutive floats of a record.
  void Put(int lane, float* out) const {
    out[0] = x.v[lane];
    out[1] = y.v[lane];
    out[2] = z.v[lane];
  }
};
inline LaneVectors Out(W a) { return LaneVectors{Out(a.x), Out(a.y), Out(a.z)}; }

}  // namespace four

}  // namespace cloud_trail

// Everything of a record that is the node's own (the blend weight, the
// distance along the trail and the adjacent length follow in order);
// `along` and `adjacent` hold the lengths to the predecessor and the
// successor meanwhile.
void CloudTrailGeometry::RebuildNode(Record& r, size_t node, const float cameraPosition[3]) {
  using namespace cloud_trail;  // NOLINT: the arithmetic reads as the maths
  // Reads the columns that Rebuild fills, so it may run only after them. RebuildFour repeats this
  // arithmetic step by step: a change in one must be made in the other.
  const std::vector<float>* col = columns_;
  auto at = [&](size_t k) { return V{col[kColumnX][k], col[kColumnY][k], col[kColumnZ][k]}; };
  NodeInput in;
  in.pre = at(node);
  in.p = at(node + 1);
  in.suc = at(node + 2);
  in.radius = col[kColumnRadius][node];
  in.preCamera = col[kColumnCamera][node];
  in.cameraLength = col[kColumnCamera][node + 1];
  in.sucCamera = col[kColumnCamera][node + 2];
  const V c = Of(cameraPosition);
  const V p = in.p, pre = in.pre, suc = in.suc;
  const float radius = in.radius;
  Put(r.p, p);
  Put(r.successor, suc);
  r.radius = radius;
  // The node's vectors to its neighbours and the camera with their
  // lengths, each taken once.
  const V toPre = Sub(pre, p), toSuc = Sub(suc, p);
  const float lp = Length(toPre), ls = Length(toSuc);
  // A neighbour at the same place has no direction; the y axis steps in so that nothing divides by
  // zero.
  const V upre = UnitWith(toPre, lp, V{0, 1, 0}), us = UnitWith(toSuc, ls, V{0, 1, 0});
  r.along = lp;
  r.adjacent = ls;
  const V toCamera = Sub(c, p);
  const float cameraLength = in.cameraLength;
  const float preCamera = in.preCamera;
  const float sucCamera = in.sucCamera;
  const V view = UnitWith(Sub(p, c), cameraLength, V{0, 0, 1});
  // Silhouette ends (towards the successor, then the predecessor).
  auto silhouette = [&](V neighbour, V u, V np, float neighbourCamera, End& end, V* centre, V* side, float* value)
      __attribute__((always_inline)) {
    // Measures from whichever of the two nodes is nearer to the camera, reusing its distance from
    // the columns instead of taking another root.
    const bool nearer = neighbourCamera < cameraLength;
    const V b = nearer ? toCamera : Sub(c, neighbour);
    const V e = UnitWith(b, nearer ? cameraLength : neighbourCamera, V{0, 0, 1});
    const V o = Sub(b, Scale(u, Dot(u, e)));
    const float rho = Length(o);
    // The outline is usable only when the camera distance `rho` is greater than the radius. An
    // invalid end makes Rebuild fade the node from the strip towards the quads.
    bool valid = radius < rho;
    if (valid && std::fabs(Dot(u, view)) > kEndOn) {
      const float along2 = Dot(np, e);
      // Seen nearly end on, the neighbour must also stand more than a diameter away across the
      // line of sight. With radius 2 the limit is 16: a neighbour at distance 10, 6 of it along
      // the sight line, gives 100 - 36 = 64 and passes; one 3 away at right angles gives 9 and
      // fails.
      valid = (2.0f * radius) * (2.0f * radius) < Dot(np, np) - along2 * along2;
    }
    end.valid = valid;
    // `h` is the length of the tangent from a point at distance rho to a circle of the radius, and
    // `a` is how far the touching points lie towards the camera. For rho 5 and radius 3, h is 4
    // and a is 5 - 16 / 5 = 1.8. Inside the circle h is 0 and a equals rho.
    const float h = rho > radius ? std::sqrt(rho * rho - radius * radius) : 0.0f;
    const float a = rho > 0.0f ? rho - h * h / rho : 0.0f;
    const V oh = rho > 0.0f ? Scale(o, 1.0f / rho) : V{0, 0, 0};
    *centre = Add(p, Scale(oh, a));
    *side = Scale(UnitOr(Cross(oh, u), V{0, 1, 0}), radius);
    *value = -a;
  };
  V cs, js, cp, jp;
  float as = 0.0f, ap = 0.0f;
  silhouette(suc, us, toSuc, sucCamera, r.quadSuccessor, &cs, &js, &as);
  silhouette(pre, upre, toPre, preCamera, r.quadPredecessor, &cp, &jp, &ap);
  // Quad ends.
  // Inlined so that the two ends' chains of roots and divisions overlap.
  auto quadEnd = [&](V neighbour, V u, float d, float neighbourCamera, bool isPredecessor, End& end)
      __attribute__((always_inline)) {
    // Taken from the middle of the piece, which both of its nodes share, so its two ends are built
    // on the same axes and the quad does not twist.
    const V ch = UnitOr(Sub(c, Scale(Add(p, neighbour), 0.5f)), V{0, 0, 1});
    const float l = Dot(u, ch);
    // `up` points towards the predecessor at either end, which keeps sides 0 and 1 on the same
    // hand along the piece.
    const V up = isPredecessor ? u : Scale(u, -1.0f);
    const V s = Cross(up, Scale(ch, -1.0f));
    const V t = Cross(s, up);
    const V sh = UnitOr(s, V{0, 0, 1}), th = UnitOr(t, V{0, 0, 1});
    // `th` points away from the camera. The end nearer to the camera is shifted back by the radius
    // and the other forward, so the quad cuts through the tube from its far side to its near side.
    // At the other end `u` is reversed, and so is the sign of l.
    const V q = l < 0.0f ? Add(p, Scale(th, radius)) : Sub(p, Scale(th, radius));
    Put(end.a, Sub(q, Scale(sh, radius)));  // side 1
    Put(end.b, Add(q, Scale(sh, radius)));  // side 0
    end.signedValue = l < 0.0f ? radius : -radius;
    const float e1 = Length(Sub(q, c));
    // A piece square to the sight line has l = 0, where the quotient is taken as 0 instead of
    // dividing.
    const float e2 = neighbourCamera + Dot(Scale(ch, -1.0f), th) * (radius - (l != 0.0f ? d / l : 0.0f));
    end.depth[0] = l < 0.0f ? e1 : e2;
    end.depth[1] = l < 0.0f ? e2 : e1;
  };
  quadEnd(suc, us, ls, sucCamera, false, r.quadSuccessor);
  quadEnd(pre, upre, lp, preCamera, true, r.quadPredecessor);
  // The cap keeps the sine at about 0.2 or more when the trail runs straight away from the camera.
  // The predecessor's direction is reversed so that both cosines follow the trail the same way.
  const float ks = std::min(Dot(us, view), 0.98f), kp = std::min(Dot(Scale(upre, -1.0f), view), 0.98f);
  r.quadSuccessor.sine = std::sqrt(std::max(0.0f, 1.0f - ks * ks));
  r.quadPredecessor.sine = std::sqrt(std::max(0.0f, 1.0f - kp * kp));
  const float kstrip =
      std::min(0.98f, Dot(UnitOr(Sub(suc, pre), V{0, 1, 0}), UnitWith(toCamera, cameraLength, V{0, 0, 1})));
  r.stripSine = std::sqrt(std::max(0.0f, 1.0f - kstrip * kstrip));
  // Strip points (computed when the node or a neighbour draws the strip).
  Put(r.stripA, Scale(Add(Add(cs, js), Sub(cp, jp)), 0.5f));
  // The two sides are combined with opposite signs because us and upre point opposite ways and so
  // their cross products do too. On a straight trail they agree, and averaging them gives the same
  // edge; at a bend it gives the joint between both pieces.
  Put(r.stripB, Scale(Add(Sub(cs, js), Add(cp, jp)), 0.5f));
  r.stripValue = (as + ap) / 2.0f;
  // The length over the projection is 1 / cosine, so the root is the tangent of the angle between
  // `delta` and the view: a cosine of 0.6 gives about 1.33. A vector square to the view gives 0.
  auto term = [&](V delta, float len) {
    const float cosine = Dot(delta, view);
    const float ratio = cosine != 0.0f ? len / cosine : 0.0f;
    return std::sqrt(std::max(0.0f, ratio * ratio - 1.0f));
  };
  const float d0 = preCamera + term(toPre, lp), d1 = cameraLength, d2 = sucCamera + term(toSuc, ls);
  // Spans the three distances and widens them by the radius: 10, 12 and 15 with radius 2 give 8 to
  // 17.
  r.stripDepth[0] = std::min({d0, d1, d2}) - radius;
  r.stripDepth[1] = std::max({d0, d1, d2}) + radius;
}

// RebuildNode for four nodes from `node` on at once (the first `count`
// records written).
void CloudTrailGeometry::RebuildFour(Record* records, size_t node, const float cameraPosition[3], uint32_t count) {
  using namespace cloud_trail::four;  // NOLINT: the arithmetic reads as the maths
  using cloud_trail::kColumnCamera, cloud_trail::kColumnRadius, cloud_trail::kColumnX, cloud_trail::kColumnY,
      cloud_trail::kColumnZ;
  using trail_vectors::V;
  const std::vector<float>* col = columns_;
  // Unaligned loads, since the predecessor, node and successor windows start one entry apart.
  auto lanes = [&](size_t column, size_t k) { return _mm_loadu_ps(&col[column][k]); };
  auto lanesOf = [&](size_t k) { return W{lanes(kColumnX, k), lanes(kColumnY, k), lanes(kColumnZ, k)}; };
  const __m128 zero = _mm_setzero_ps();
  const W c = Splat(V{cameraPosition[0], cameraPosition[1], cameraPosition[2]});
  // Three overlapping windows: for node 4 they cover entries 4 to 7, 5 to 8 and 6 to 9. The last
  // reaches node + 5, which is why Rebuild pads the columns.
  const W pre = lanesOf(node), p = lanesOf(node + 1), suc = lanesOf(node + 2);
  const __m128 radius = lanes(kColumnRadius, node);
  const W toPre = Sub(pre, p), toSuc = Sub(suc, p);
  const __m128 lp = Length(toPre), ls = Length(toSuc);
  const W upre = UnitWith(toPre, lp, V{0, 1, 0}), us = UnitWith(toSuc, ls, V{0, 1, 0});
  const W toCamera = Sub(c, p);
  const __m128 preCamera = lanes(kColumnCamera, node);
  const __m128 cameraLength = lanes(kColumnCamera, node + 1);
  const __m128 sucCamera = lanes(kColumnCamera, node + 2);
  const W view = UnitWith(Sub(p, c), cameraLength, V{0, 0, 1});
  struct Silhouette {
    W centre, side;
    __m128 value, valid;
  };
  auto silhouette = [&](W neighbour, W u, W np, __m128 neighbourCamera) __attribute__((always_inline)) {
    // The lanes cannot branch, so both choices are computed and the mask picks one for each node.
    const __m128 nearer = _mm_cmplt_ps(neighbourCamera, cameraLength);
    const W b = Pick(nearer, toCamera, Sub(c, neighbour));
    const W e = UnitWith(b, Pick(nearer, cameraLength, neighbourCamera), V{0, 0, 1});
    const W o = Sub(b, Scale(u, Dot(u, e)));
    const __m128 rho = Length(o);
    const __m128 twoRadius = _mm_mul_ps(All(2.0f), radius);
    const __m128 along2 = Dot(np, e);
    const __m128 apart =
        _mm_cmplt_ps(_mm_mul_ps(twoRadius, twoRadius), _mm_sub_ps(Dot(np, np), _mm_mul_ps(along2, along2)));
    const __m128 endOn = _mm_cmpgt_ps(Abs(Dot(u, view)), All(kEndOn));
    Silhouette s;
    // Valid means radius < rho and either not end on or far enough apart. The and-not with all
    // bits set inverts the end-on mask.
    s.valid = _mm_and_ps(_mm_cmplt_ps(radius, rho),
                         _mm_or_ps(_mm_andnot_ps(endOn, _mm_castsi128_ps(_mm_set1_epi32(-1))), apart));
    // Lanes with rho below the radius take the root of a negative number; the mask replaces that
    // NaN with 0, as the scalar branch does.
    const __m128 h = Pick(_mm_cmpgt_ps(rho, radius),
                          _mm_sqrt_ps(_mm_sub_ps(_mm_mul_ps(rho, rho), _mm_mul_ps(radius, radius))), zero);
    const __m128 positive = _mm_cmpgt_ps(rho, zero);
    const __m128 a = Pick(positive, _mm_sub_ps(rho, _mm_div_ps(_mm_mul_ps(h, h), rho)), zero);
    const W oh = Pick(positive, Scale(o, _mm_div_ps(All(1.0f), rho)), Splat(V{0, 0, 0}));
    s.centre = Add(p, Scale(oh, a));
    s.side = Scale(UnitOr(Cross(oh, u), V{0, 1, 0}), radius);
    s.value = Negate(a);
    return s;
  };
  const Silhouette silS = silhouette(suc, us, toSuc, sucCamera);
  const Silhouette silP = silhouette(pre, upre, toPre, preCamera);
  struct QuadEnd {
    W a, b;
    __m128 signedValue, depth0, depth1;
  };
  auto quadEnd = [&](W neighbour, W u, __m128 d, __m128 neighbourCamera, bool isPredecessor)
      __attribute__((always_inline)) {
    const W ch = UnitOr(Sub(c, Scale(Add(p, neighbour), All(0.5f))), V{0, 0, 1});
    const __m128 l = Dot(u, ch);
    const W up = isPredecessor ? u : Scale(u, All(-1.0f));
    const W s = Cross(up, Scale(ch, All(-1.0f)));
    const W t = Cross(s, up);
    const W sh = UnitOr(s, V{0, 0, 1}), th = UnitOr(t, V{0, 0, 1});
    const __m128 behind = _mm_cmplt_ps(l, zero);
    const W q = Pick(behind, Add(p, Scale(th, radius)), Sub(p, Scale(th, radius)));
    QuadEnd end;
    end.a = Sub(q, Scale(sh, radius));
    end.b = Add(q, Scale(sh, radius));
    end.signedValue = Pick(behind, radius, Negate(radius));
    const __m128 e1 = Length(Sub(q, c));
    const __m128 ratio = Pick(_mm_cmpneq_ps(l, zero), _mm_div_ps(d, l), zero);
    const __m128 e2 =
        _mm_add_ps(neighbourCamera, _mm_mul_ps(Dot(Scale(ch, All(-1.0f)), th), _mm_sub_ps(radius, ratio)));
    end.depth0 = Pick(behind, e1, e2);
    end.depth1 = Pick(behind, e2, e1);
    return end;
  };
  const QuadEnd qs = quadEnd(suc, us, ls, sucCamera, false);
  const QuadEnd qp = quadEnd(pre, upre, lp, preCamera, true);
  // The operand order matters: _mm_min_ps returns its second operand when the comparison fails,
  // NaN included. Putting the cosine second repeats std::min(cosine, 0.98f).
  const __m128 ks = _mm_min_ps(All(0.98f), Dot(us, view));
  const __m128 kp = _mm_min_ps(All(0.98f), Dot(Scale(upre, All(-1.0f)), view));
  const __m128 sineS = RootOfPositive(_mm_sub_ps(All(1.0f), _mm_mul_ps(ks, ks)));
  const __m128 sineP = RootOfPositive(_mm_sub_ps(All(1.0f), _mm_mul_ps(kp, kp)));
  // Here the cosine comes first, because RebuildNode names 0.98 first in this one call.
  const __m128 kstrip =
      _mm_min_ps(Dot(UnitOr(Sub(suc, pre), V{0, 1, 0}), UnitWith(toCamera, cameraLength, V{0, 0, 1})), All(0.98f));
  const __m128 stripSine = RootOfPositive(_mm_sub_ps(All(1.0f), _mm_mul_ps(kstrip, kstrip)));
  const W stripA = Scale(Add(Add(silS.centre, silS.side), Sub(silP.centre, silP.side)), All(0.5f));
  const W stripB = Scale(Add(Sub(silS.centre, silS.side), Add(silP.centre, silP.side)), All(0.5f));
  const __m128 stripValue = _mm_div_ps(_mm_add_ps(silS.value, silP.value), All(2.0f));
  auto term = [&](W delta, __m128 len) {
    const __m128 cosine = Dot(delta, view);
    const __m128 ratio = Pick(_mm_cmpneq_ps(cosine, zero), _mm_div_ps(len, cosine), zero);
    return RootOfPositive(_mm_sub_ps(_mm_mul_ps(ratio, ratio), All(1.0f)));
  };
  const __m128 d0 = _mm_add_ps(preCamera, term(toPre, lp)), d1 = cameraLength;
  const __m128 d2 = _mm_add_ps(sucCamera, term(toSuc, ls));
  // The first smallest and the first largest, as std::min and std::max
  // of a list take them.
  const __m128 nearest = _mm_min_ps(d2, _mm_min_ps(d1, d0));
  const __m128 farthest = _mm_max_ps(d2, _mm_max_ps(d1, d0));
  const __m128 depth0 = _mm_sub_ps(nearest, radius), depth1 = _mm_add_ps(farthest, radius);

  const Lanes lpOut = Out(lp), lsOut = Out(ls);
  // Bit k is lane k's answer: a mask of 5 marks the first and third nodes as valid.
  const int validS = _mm_movemask_ps(silS.valid), validP = _mm_movemask_ps(silP.valid);
  const LaneVectors qsA = Out(qs.a), qsB = Out(qs.b), qpA = Out(qp.a), qpB = Out(qp.b);
  const Lanes qsValue = Out(qs.signedValue), qsDepth0 = Out(qs.depth0), qsDepth1 = Out(qs.depth1);
  const Lanes qpValue = Out(qp.signedValue), qpDepth0 = Out(qp.depth0), qpDepth1 = Out(qp.depth1);
  const Lanes sineSOut = Out(sineS), sinePOut = Out(sineP), stripSineOut = Out(stripSine);
  const LaneVectors stripAOut = Out(stripA), stripBOut = Out(stripB);
  const Lanes stripValueOut = Out(stripValue), depth0Out = Out(depth0), depth1Out = Out(depth1);
  // The last group may hold fewer than four nodes; its spare lanes are padding and have no record
  // to go to.
  for (uint32_t k = 0; k < count; ++k) {
    Record& r = records[k];
    for (size_t axis = 0; axis < 3; ++axis) {
      // Stepping by axis relies on the x, y and z columns following one another in the enum.
      r.p[axis] = col[kColumnX + axis][node + k + 1];
      r.successor[axis] = col[kColumnX + axis][node + k + 2];
    }
    r.radius = col[kColumnRadius][node + k];
    r.along = lpOut.v[k];
    r.adjacent = lsOut.v[k];
    End& s = r.quadSuccessor;
    End& e = r.quadPredecessor;
    s.valid = ((validS >> k) & 1) != 0;
    e.valid = ((validP >> k) & 1) != 0;
    qsA.Put(k, s.a);
    qsB.Put(k, s.b);
    qpA.Put(k, e.a);
    qpB.Put(k, e.b);
    s.signedValue = qsValue.v[k];
    s.depth[0] = qsDepth0.v[k];
    s.depth[1] = qsDepth1.v[k];
    e.signedValue = qpValue.v[k];
    e.depth[0] = qpDepth0.v[k];
    e.depth[1] = qpDepth1.v[k];
    s.sine = sineSOut.v[k];
    e.sine = sinePOut.v[k];
    r.stripSine = stripSineOut.v[k];
    stripAOut.Put(k, r.stripA);
    stripBOut.Put(k, r.stripB);
    r.stripValue = stripValueOut.v[k];
    r.stripDepth[0] = depth0Out.v[k];
    r.stripDepth[1] = depth1Out.v[k];
  }
}

CloudTrailGeometry::~CloudTrailGeometry() = default;

// Recomputes all records for the current segments and camera, then makes one ordered pass for what
// depends on earlier nodes or on past frames. An empty trail leaves no records.
void CloudTrailGeometry::Rebuild(const float cameraPosition[3], float dt) {
  using namespace cloud_trail;  // NOLINT: the arithmetic reads as the maths
  const std::vector<TrailSegment>& segs = trail_->segments;
  const size_t n = segs.size();
  records_.resize(n);
  lastNodes_ = static_cast<uint32_t>(n);
  if (n == 0) return;
  const V c = Of(cameraPosition);
  // Each node's position and its distance from the camera, shared by the
  // node and its two neighbours.
  const size_t padded = (n + 3) / 4 * 4;
  std::vector<float>* col = columns_;
  // Two entries more than the padded count, for the made-up neighbours at both ends.
  for (size_t k = 0; k < 5; ++k) col[k].resize(padded + 2);
  auto put = [&](size_t k, V v) {
    col[kColumnX][k] = v.x;
    col[kColumnY][k] = v.y;
    col[kColumnZ][k] = v.z;
    col[kColumnCamera][k] = Length(Sub(v, c));
  };
  for (size_t i = 0; i < n; ++i) {
    put(i + 1, Of(segs[i].position));
    col[kColumnRadius][i] = segs[i].width;
  }
  const V first = Of(segs[0].position), last = Of(segs[n - 1].position);
  // The end is mirrored, so the trail runs straight on past it: nodes at 10 and 13 give a
  // neighbour at 7. A lone node is its own neighbour, and its zero lengths take the fallback
  // directions.
  put(0, n > 1 ? Sub(Scale(first, 2.0f), Of(segs[1].position)) : first);
  put(n + 1, n > 1 ? Sub(Scale(last, 2.0f), Of(segs[n - 2].position)) : last);
  // Five nodes are padded to eight, so the second group of four still reads entries that exist.
  for (size_t k = n + 2; k < padded + 2; ++k) {
    for (size_t column = kColumnX; column <= kColumnCamera; ++column) col[column][k] = col[column][n + 1];
  }
  for (size_t i = n; i < padded + 2; ++i) col[kColumnRadius][i] = col[kColumnRadius][n - 1];
  if (fourWide_) {
    for (size_t i = 0; i < n; i += 4) {
      RebuildFour(&records_[i], i, cameraPosition, static_cast<uint32_t>(std::min<size_t>(4, n - i)));
    }
  } else {
    for (size_t i = 0; i < n; ++i) RebuildNode(records_[i], i, cameraPosition);
  }
  // In order: the distance along the trail, the adjacent length (one side
  // at an end) and the blend weights.
  float along = 0.0f;
  for (size_t k = 0; k < n; ++k) {
    Record& r = records_[k];
    r.id = segs[k].id;
    // Both fields still hold the lengths to the neighbours and must be read before they are
    // overwritten.
    const float lp = r.along, ls = r.adjacent;
    // The length to a made-up neighbour is left out. Pieces of 3 and 5 give adjacent lengths of 3,
    // 8 and 5, and distances along the trail of 0, 3 and 8.
    r.adjacent = (k > 0 ? lp : 0.0f) + (k + 1 < n ? ls : 0.0f);
    if (k > 0) along += lp;
    r.along = along;
    Fade& f = FadeOf(r.id);
    const bool anyInvalid = !r.quadSuccessor.valid || !r.quadPredecessor.valid;
    // An id known from the last rebuild moves towards quads (1) or strip (0) by the rate times dt.
    // A new id takes its final weight at once, as there is no earlier look to blend from.
    if (f.present != 0) {
      f.weight = anyInvalid ? std::min(1.0f, f.weight + kBlendRate * dt) : std::max(0.0f, f.weight - kBlendRate * dt);
    } else {
      f.weight = anyInvalid ? 1.0f : 0.0f;
    }
    f.seen = 1;
    r.weight = f.weight;
  }
}

// Writes the vertices of both parts, each up to its `room`, and reports the counts in `written`.
// On a skipped frame it writes them again from the records of the last rebuild and leaves the
// fades alone. A null trail or fewer than two nodes write nothing.
void CloudTrailGeometry::Build(const TrailScene& scene, uint8_t* const* geometry, const uint32_t* room,
                               uint32_t* written) {
  written[0] = written[1] = 0;
  nodes_[0].clear();
  nodes_[1].clear();
  if (trail_ == nullptr) return;
  const bool skipped = trail_->Skipped();
  if (!skipped) {
    // Cleared before Rebuild marks the ids it meets; the end of Build turns the marks into
    // `present`.
    for (Fade& f : fade_) f.seen = 0;
    Rebuild(scene.camera, trail_->frameTime);
  }
  const size_t n = records_.size();
  if (n >= 2 && trail_->secondSkip == 0) {
    auto vertex = [&](uint32_t part, uint32_t node, const float* position, const float shape[4], const float along[4],
                      const float depth[2]) {
      // A missing stream or a full one drops the vertex without counting it, so nodes_ and
      // `written` stay in step and entry v is the node of vertex v.
      if (geometry[part] == nullptr || written[part] >= room[part]) return;
      const Record& r = records_[node];
      // Written field by field straight into the part (a whole vertex built
      // on the stack first and copied cost more than its maths).
      uint8_t* out = geometry[part] + written[part] * sizeof(CloudTrailVertex);
      const float one = 1.0f, zero = 0.0f;
      std::memcpy(out + offsetof(CloudTrailVertex, position), position, sizeof(float) * 3);
      std::memcpy(out + offsetof(CloudTrailVertex, position) + sizeof(float) * 3, &one, sizeof(float));
      std::memcpy(out + offsetof(CloudTrailVertex, node), r.p, sizeof(float) * 3);
      std::memcpy(out + offsetof(CloudTrailVertex, successor), r.successor, sizeof(float) * 3);
      std::memcpy(out + offsetof(CloudTrailVertex, shape), shape, sizeof(float) * 4);
      std::memcpy(out + offsetof(CloudTrailVertex, along), along, sizeof(float) * 4);
      std::memcpy(out + offsetof(CloudTrailVertex, camera), scene.camera, sizeof(float) * 3);
      std::memcpy(out + offsetof(CloudTrailVertex, camera) + sizeof(float) * 3, &zero, sizeof(float));
      std::memcpy(out + offsetof(CloudTrailVertex, depth), depth, sizeof(float) * 2);
      nodes_[part].push_back(node);
      ++written[part];
    };
    auto quad = [&](uint32_t node, const End& end, bool sideOne) {
      const Record& r = records_[node];
      // The last value is the quad's share of the blend; the strip takes the rest. A weight of 0.3
      // draws the quads at 0.3 and the strip at 0.7.
      const float shape[4] = {r.radius, end.sine, 1.0f, r.weight};
      const float along[4] = {r.along, sideOne ? 1.0f : 0.0f, cloud_trail::Clamp(end.signedValue, kClamp), r.adjacent};
      vertex(0, node, sideOne ? end.a : end.b, shape, along, end.depth);
    };
    for (size_t i = 1; i < n; ++i) {
      // A piece is drawn when either end has some weight, so that it can fade to nothing towards
      // the other end.
      if (!(records_[i - 1].weight > cloud_trail::kEpsilon) && !(records_[i].weight > cloud_trail::kEpsilon)) continue;
      const uint32_t a = static_cast<uint32_t>(i - 1), b = static_cast<uint32_t>(i);
      // The corners go round the outline: side 0 and 1 at one end, then 1 and 0 at the other.
      // Swapping the last two would cross the quad.
      quad(a, records_[a].quadSuccessor, false);
      quad(a, records_[a].quadSuccessor, true);
      quad(b, records_[b].quadPredecessor, true);
      quad(b, records_[b].quadPredecessor, false);
    }
    // The bound on i lets callers ask about a neighbour past the end. A node counts while the
    // strip still has a share there.
    auto qualifies = [&](size_t i) { return i < n && records_[i].weight < 0.9999999f; };
    auto strip = [&](size_t i, bool pointA) {
      const Record& r = records_[i];
      const float shape[4] = {r.radius, r.stripSine, 0.0f, 1.0f - r.weight};
      const float along[4] = {r.along, pointA ? 1.0f : 0.0f, cloud_trail::Clamp(r.stripValue, kClamp), r.adjacent};
      vertex(1, static_cast<uint32_t>(i), pointA ? r.stripA : r.stripB, shape, along, r.stripDepth);
    };
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
      const bool self = qualifies(i);
      if (i == 0) {
        if (self || qualifies(1)) {
          // Repeated points make triangles without area, which separate this run of the strip from
          // whatever came before it.
          for (bool a : {true, true, false, true, false}) strip(i, a);
          any = true;
        }
        continue;
      }
      const bool before = qualifies(i - 1);
      if (i + 1 == n) {
        if (self || before) {
          // The doubled last point closes the run the same way.
          for (bool a : {true, false, false}) strip(i, a);
          any = true;
        }
        continue;
      }
      const bool after = qualifies(i + 1);
      if (!(self || before || after)) continue;
      // Starts a new run one node before the first that qualifies. With weights 1, 1, 0, 1, 1 node
      // 0 writes nothing, node 1 opens with five vertices, node 2 adds two, node 3 closes with
      // three and node 4 writes nothing: ten in all.
      if (!any || (!before && !self && after)) {
        for (bool a : {true, true, false}) strip(i, a);
      }
      strip(i, true);
      strip(i, false);
      // The run ends one node after the last that qualifies, where the strip's share is 0 or
      // nearly so, and its last point is doubled.
      if (before && !self && !after) strip(i, false);
      any = true;
    }
  }
  if (!skipped) {
    // Ids not met in this rebuild lose their history, so a later point that reuses one starts with
    // a fresh weight.
    for (Fade& f : fade_) f.present = f.seen;
  }
}

// ---- the kit

void CloudTrailKit::ApplyEffectParams(ITrailEffect* effect, const void* params, int32_t rayMarchSteps) {
  auto* cloud = dynamic_cast<CloudTrailEffect*>(effect);
  const char* reason = nullptr;
  // The size passed is the block's own, so the caller must supply 92 readable bytes; what is
  // checked here is null and the values.
  const CloudTrailParams* p = CheckCloudTrailParams(params, sizeof(CloudTrailParams), &reason);
  if (cloud == nullptr) return;
  if (p == nullptr) {
    // A refused block still takes the step count and leaves the colours and densities as they
    // were.
    cloud->rayMarchSteps = rayMarchSteps;
    return;
  }
  cloud->ApplyParams(*p, rayMarchSteps);
}

void CloudTrailKit::SetRayMarchSteps(ITrailEffect* effect, int32_t steps) {
  if (auto* cloud = dynamic_cast<CloudTrailEffect*>(effect)) cloud->rayMarchSteps = steps;
}

void CloudTrailKit::ObtainMaterial(ITrailEffect* effect) {
  // Sets all pass bits when none is set; flags already chosen are kept.
  if (auto* cloud = dynamic_cast<CloudTrailEffect*>(effect); cloud != nullptr && cloud->passFlags == 0) {
    cloud->passFlags = ~0u;
  }
}

ITrailGeometry* CloudTrailKit::CreateGeometry(ITrailObject* trail) {
  // A trail of another type gives a geometry over null, which asks for no vertices and builds
  // none. The geometry only refers to the trail; the caller holds it until DestroyTrail.
  return new CloudTrailGeometry(dynamic_cast<const CloudTrail*>(trail));
}

void CloudTrailKit::ApplyTrailParams(ITrailObject* trail, bool variant, const void* params, float lifetimeScale) {
  auto* cloud = dynamic_cast<CloudTrail*>(trail);
  if (cloud == nullptr) return;
  const char* reason = nullptr;
  const CloudTrailParams* p = CheckCloudTrailParams(params, sizeof(CloudTrailParams), &reason);
  if (p == nullptr) {
    // Refused: the trail never emits.
    LogRefusedCloudTrailParams("", reason);
    // A stopped trail gets neither points nor a head from Update.
    cloud->stopped = 1;
    return;
  }
  cloud->ApplyParams(variant, *p, lifetimeScale);
}

// Deletes all three, so none may be used or deleted elsewhere afterwards. The geometry goes first
// because it points to the trail. Null pointers are allowed.
void CloudTrailKit::DestroyTrail(ITrailObject* trail, ITrailGeometry* geometry, TrailPath* path) {
  delete geometry;
  delete trail;
  delete path;
}
