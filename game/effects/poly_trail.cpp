/*
 * Samples a moving emitter into a history of points, then ages, drifts and drops them, and manages
 * the lifetime of the trails that hold them. PolyTrailCreateParams::Read checks a record,
 * CreateTrail builds a live trail from the result, and the trail's Update does the per-frame work.
 * DestroyTrail either deletes a trail or moves it to the fading list, which UpdateFading drains
 * until no segment is left. The per-point arrays are indexed together, so adding, removing and
 * clearing must touch all of them.
 */
#include "game/effects/poly_trail.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "game/effects/poly_trail_fragment_renderer.h"

namespace poly_trail {

Vec Transform(const Rows& r, const Vec& p) {
  return Vec{p.x * r.axis[0].x + p.y * r.axis[1].x + p.z * r.axis[2].x + r.translation.x,
             p.x * r.axis[0].y + p.y * r.axis[1].y + p.z * r.axis[2].y + r.translation.y,
             p.x * r.axis[0].z + p.y * r.axis[1].z + p.z * r.axis[2].z + r.translation.z, 1.0f};
}

// Dotting with the axes undoes Transform only while they are unit length and at right angles. With
// an x axis of length 2, a point at 1 would go to 2 and come back as 4.
Vec InverseTransform(const Rows& r, const Vec& p) {
  const Vec d{p.x - r.translation.x, p.y - r.translation.y, p.z - r.translation.z, 0.0f};
  auto dot = [&d](const Vec& a) { return d.x * a.x + d.y * a.y + d.z * a.z; };
  return Vec{dot(r.axis[0]), dot(r.axis[1]), dot(r.axis[2]), 1.0f};
}

}  // namespace poly_trail

namespace poly_trail_update {

using poly_trail::Vec;

float Length(const Vec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The unit direction; a lane that comes out NaN takes that lane of
// (0, 1, 0, 0).
Vec Direction(const Vec& v) {
  const float l = Length(v);
  Vec u{v.x / l, v.y / l, v.z / l, v.w / l};
  if (std::isnan(u.x)) u.x = 0.0f;
  if (std::isnan(u.y)) u.y = 1.0f;
  if (std::isnan(u.z)) u.z = 0.0f;
  if (std::isnan(u.w)) u.w = 0.0f;
  return u;
}

}  // namespace poly_trail_update

bool PolyTrailCreateParams::Read(const void* bytes, size_t size, const char* name, PolyTrailCreateParams* out) {
  const char* reason = nullptr;
  float f[kBytes / 4] = {};
  if (bytes == nullptr || size < kBytes) {
    reason = "the record is shorter than 92 bytes";
  } else {
    std::memcpy(f, bytes, kBytes);
    // The first two floats are neither checked nor copied. The others must be finite, even the two
    // at 13 and 14 that no field takes. The first reason found is the one logged, and out is
    // written only after every check has passed.
    for (uint32_t i = 2; i < kBytes / 4 && reason == nullptr; ++i) {
      if (!std::isfinite(f[i])) reason = "a value is not finite";
    }
    if (reason == nullptr && !(f[2] > 0.0f)) reason = "the spawn interval is not above 0";
    if (reason == nullptr && !(f[4] > 0.0f)) reason = "the point lifetime is not above 0";
  }
  if (reason != nullptr) {
    ObjectLogFormat(1, "PolyTrailCreateParams '%s': %s", name != nullptr ? name : "", reason);
    return false;
  }
  PolyTrailCreateParams& p = *out;
  p.interval = f[2];
  p.turnAngle = f[3];
  p.lifetime = f[4];
  p.sizeA[0] = f[5];
  p.sizeA[1] = f[6];
  p.sizeB[0] = f[7];
  p.sizeB[1] = f[8];
  p.jitterA = f[9];
  p.jitterB = f[10];
  p.startScale = f[11];
  p.endScale = f[12];
  for (int i = 0; i < 3; ++i) {
    p.newColour[i] = f[15 + i];
    p.endColour[i] = f[18 + i];
  }
  p.driftScale = f[21];
  p.driftDamping = f[22];
  return true;
}

// The bounds start inverted, at +FLT_MAX and -FLT_MAX, so the first point added sets both corners.
// The jittered sizes start at the base sizes, which is what they stay at when there is no random
// source.
PolyTrail::PolyTrail(PolyTrailFragmentRenderer* fragmentRenderer, IPolyTrailRandom* randomValues, uint32_t creatorValue,
                     const oStringA& trailName, const PolyTrailCreateParams& p)
    : renderer(fragmentRenderer),
      random(randomValues),
      creator(creatorValue),
      name(trailName),
      interval(p.interval),
      turnThreshold(p.turnAngle / 90.0f),
      lifetime(p.lifetime),
      sizeA{p.sizeA[0], p.sizeA[1]},
      sizeB{p.sizeB[0], p.sizeB[1]},
      jitterRangeA(p.jitterA),
      jitterRangeB(p.jitterB),
      startScale(p.startScale),
      endScale(p.endScale),
      newColour{p.newColour[0], p.newColour[1], p.newColour[2], 0.0f},
      endColour{p.endColour[0], p.endColour[1], p.endColour[2], 0.0f},
      driftScale(p.driftScale),
      driftDamping(p.driftDamping),
      largestSize(std::max({p.sizeA[0], p.sizeA[1], p.sizeB[0], p.sizeB[1]})),
      jitteredA{p.sizeA[0], p.sizeA[1]},
      jitteredB{p.sizeB[0], p.sizeB[1]},
      boundsMin{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX},
      boundsMax{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX} {}

// The order matters: age advances first, so a new point is born at the current time, then old
// points expire, the rest drift, and segment lengths are measured last from the moved positions.
void PolyTrail::Update(float dt, bool force) {
  using poly_trail_update::Direction;
  using poly_trail_update::Length;
  ++changes;
  age += dt;
  spawnTimer += dt;
  if (spawnTimer > interval) {
    // Every spawn interval passed asks the same question, so it is asked
    // once and the timer drops by the whole number of intervals.
    const float steps = std::ceil((spawnTimer - interval) / interval);
    // With an interval of 1 and a timer at 3.5, steps is ceil(2.5) = 3 and the timer ends at 0.5.
    // The loop below takes off whatever rounding leaves; both it and the division need an interval
    // above 0, which Read enforces.
    spawnTimer -= steps * interval;
    while (spawnTimer > interval) spawnTimer -= interval;
    // A passed interval forces a point only if the emitter is no longer exactly at the last one,
    // so a resting emitter does not stack points on one spot.
    if (!force) {
      force = position.empty() || emitterPosition.x != position.back().x || emitterPosition.y != position.back().y ||
              emitterPosition.z != position.back().z;
    }
  }
  if (!position.empty()) {
    const Vec& last = velocity.back();
    // Direction turns a zero vector into (0, 1, 0, 0), so a stopped emitter would seem to turn;
    // both speeds must be above 0 before the comparison counts.
    if (Length(emitterVelocity) > 0.0f && Length(last) > 0.0f) {
      const Vec a = Direction(emitterVelocity);
      const Vec b = Direction(last);
      // The threshold is linear in the angle and is not its cosine: a turnAngle of 45 gives 0.5,
      // so a point is forced once the dot product falls below 0.5, a turn of more than 60 degrees.
      if (a.x * b.x + a.y * b.y + a.z * b.z < 1.0f - turnThreshold) force = true;
    }
  }
  if (emitting && (force || position.empty())) {
    if (jitter) JitterSizes();
    Vec record[2];
    if (jitter) {
      record[0] = Vec{jitteredA[0], jitteredA[1], sizeA[0], sizeA[1]};
      record[1] = Vec{jitteredB[0], jitteredB[1], sizeB[0], sizeB[1]};
    } else {
      // Without jitter the record comes from defaultSize, not from sizeA and sizeB.
      record[0] = defaultSize[0];
      record[1] = defaultSize[1];
    }
    AddPoint(emitterPosition, age, ownerValue, record, emitterVelocity, emitterPosition, force);
  }
  // The oldest point stays until the second one expires, because the segment between them is still
  // needed. With lifetime 2 and births at 0 and 1, both remain at age 2.5; at age 3 the first
  // goes, and the lone survivor, now 2 old, goes in the same update.
  if (ageing) {
    while (position.size() >= 2 && age - birth[1] >= lifetime) RemoveFirstPoint();
    if (position.size() == 1 && age - birth[0] >= lifetime) RemoveFirstPoint();
  }
  if (drifting) {
    // Positions move with the velocity from before this step's damping. A dt of 0.1 with
    // driftDamping 2 keeps 0.8 of the velocity.
    const float damping = 1.0f - dt * driftDamping;
    for (size_t i = 0; i < position.size(); ++i) {
      position[i].x += velocity[i].x * dt * driftScale;
      position[i].y += velocity[i].y * dt * driftScale;
      position[i].z += velocity[i].z * dt * driftScale;
      velocity[i].x *= damping;
      velocity[i].y *= damping;
      velocity[i].z *= damping;
      velocity[i].w *= damping;
    }
  }
  // Writing i + 1 < size() avoids the unsigned wrap that size() - 1 would give on an empty trail.
  for (size_t i = 0; i + 1 < position.size(); ++i) {
    const Vec d{position[i + 1].x - position[i].x, position[i + 1].y - position[i].y, position[i + 1].z - position[i].z,
                0.0f};
    segmentLength[i] = Length(d);
  }
}

void PolyTrail::AddPoint(const Vec& at, float birthTime, const Vec& ownerAt, const Vec record[2], const Vec& velocityAt,
                         const Vec& spawn, bool force) {
  float d = 0.0f;
  if (!position.empty()) {
    const Vec& last = position.back();
    d = poly_trail_update::Length(Vec{at.x - last.x, at.y - last.y, at.z - last.z, 0.0f});
    float reference = largestSize;
    if (!jitter) {
      // Each point owns two size elements, so the last point's pair starts two from the end.
      const Vec* lastSize = &size[size.size() - 2];
      reference = std::max({record[0].x, record[1].x, lastSize[0].x, lastSize[1].x});
    }
    // With a reference size of 2 and the default factor 1.5, a point must be more than 3 away.
    // Update calls in with force set or with no points yet, so this test only turns away points
    // from other callers.
    if (!(d > reference * spawnDistanceFactor) && !force) return;
  }
  const float length = position.empty() ? d : segmentLength.back() + d;
  position.push_back(at);
  scratch.push_back(at);
  birth.push_back(birthTime);
  segmentLength.push_back(length);
  owner.push_back(ownerAt);
  size.push_back(record[0]);
  size.push_back(record[1]);
  blend.push_back(0.0f);
  velocity.push_back(velocityAt);
  spawnPosition.push_back(spawn);
  // The bounds only widen here; removing or clearing points does not shrink them.
  boundsMin = Vec{std::min(boundsMin.x, at.x), std::min(boundsMin.y, at.y), std::min(boundsMin.z, at.z), 0.0f};
  boundsMax = Vec{std::max(boundsMax.x, at.x), std::max(boundsMax.y, at.y), std::max(boundsMax.z, at.z), 0.0f};
}

void PolyTrail::JitterSizes() {
  if (random == nullptr) return;
  // Only the first lane of each size varies. The epsilon keeps low below high when the jitter
  // range is 0.
  jitteredA[0] = sizeA[0] + random->Uniform(-jitterRangeA - kEpsilon, jitterRangeA + kEpsilon);
  jitteredB[0] = sizeB[0] + random->Uniform(-jitterRangeB - kEpsilon, jitterRangeB + kEpsilon);
}

// The caller must make sure that there is a point, as Update does by testing the size. Two size
// elements go with the one point.
void PolyTrail::RemoveFirstPoint() {
  position.erase(position.begin());
  scratch.erase(scratch.begin());
  birth.erase(birth.begin());
  segmentLength.erase(segmentLength.begin());
  owner.erase(owner.begin());
  size.erase(size.begin(), size.begin() + 2);
  blend.erase(blend.begin());
  velocity.erase(velocity.begin());
  spawnPosition.erase(spawnPosition.begin());
}

void PolyTrail::ClearPoints() {
  ++changes;
  position.clear();
  scratch.clear();
  birth.clear();
  segmentLength.clear();
  owner.clear();
  size.clear();
  blend.clear();
  velocity.clear();
  spawnPosition.clear();
}

void PolyTrail::ShiftFrame(const poly_trail::Rows& rows) {
  ++changes;
  for (Vec& p : position) p = poly_trail::Transform(rows, p);
  for (Vec& p : spawnPosition) p = poly_trail::Transform(rows, p);
  emitterPosition = poly_trail::Transform(rows, emitterPosition);
}

// For a local-space trail the result is the scratch array, overwritten by the next call; use the
// reference before the points change.
const std::vector<PolyTrail::Vec>& PolyTrail::DrawPositions() {
  if (!localSpace) return position;
  scratch.resize(position.size());
  for (size_t i = 0; i < position.size(); ++i) scratch[i] = poly_trail::Transform(localToWorld, position[i]);
  return scratch;
}

PolyTrail::Vec PolyTrail::HeadPosition() const {
  const Vec& h = (head || position.empty()) ? emitterPosition : position.back();
  return localSpace ? poly_trail::Transform(localToWorld, h) : h;
}

PolyTrailRenderer::PolyTrailRenderer(PolyTrailFragmentRenderer* renderer, IPolyTrailRandom* random)
    : renderer_(renderer), random_(random) {}

PolyTrailRenderer::~PolyTrailRenderer() { DestroyAll(); }

PolyTrail* PolyTrailRenderer::CreateTrail(uint32_t creator, const oStringA& name, const PolyTrailCreateParams& params) {
  PolyTrail* trail = new PolyTrail(renderer_, random_, creator, name, params);
  polyTrails_.push_back(trail);
  return trail;
}

// The search compares addresses only, so a trail that is unknown or already fading is ignored. An
// unregistered trail is deleted at once even when fade is asked for. A registered one must leave
// the fragment renderer before deletion, since that keeps raw pointers to it.
void PolyTrailRenderer::DestroyTrail(PolyTrail* trail, bool fade) {
  auto it = std::find(polyTrails_.begin(), polyTrails_.end(), trail);
  if (it == polyTrails_.end()) return;
  polyTrails_.erase(it);
  if (trail->notRegistered || !fade) {
    if (!trail->notRegistered) UnregisterTrail(trail);
    delete trail;
    return;
  }
  // With emitting off, Update adds no more points, so ageing empties the trail.
  trail->emitting = 0;
  fading_.push_back(trail);
}

void PolyTrailRenderer::DestroyAll() {
  for (std::vector<PolyTrail*>* list : {&polyTrails_, &fading_}) {
    for (PolyTrail* trail : *list) {
      UnregisterTrail(trail);
      trail->notRegistered = 1;
      delete trail;
    }
    list->clear();
  }
}

void PolyTrailRenderer::ClearAllPoints() {
  for (PolyTrail* trail : polyTrails_) trail->ClearPoints();
  for (PolyTrail* trail : fading_) trail->ClearPoints();
}

void PolyTrailRenderer::UnregisterTrail(PolyTrail* trail) {
  if (trail->renderer != nullptr) trail->renderer->Unregister(trail);
}

void PolyTrailRenderer::SetFragments(PolyTrailFragmentRenderer* renderer) {
  renderer_ = renderer;
  for (std::vector<PolyTrail*>* list : {&polyTrails_, &fading_}) {
    for (PolyTrail* trail : *list) {
      // The former renderer may already be gone, so it is not called. Setting notRegistered also
      // keeps DestroyTrail from unregistering a trail that the new renderer has not seen yet.
      trail->renderer = renderer;
      trail->notRegistered = 1;
    }
  }
}

void PolyTrailRenderer::UpdateFading(float dt) {
  for (PolyTrail* trail : fading_) trail->Update(dt, false);
  for (size_t i = 0; i < fading_.size();) {
    PolyTrail* trail = fading_[i];
    // This is the second update in the pass, so a dt of 0.1 ages a fading trail by 0.2.
    trail->Update(dt, false);
    if (trail->PointCount() <= 1) {
      if (!trail->notRegistered) UnregisterTrail(trail);
      delete trail;
      // The next trail slides into slot i, so the index moves on only when nothing was erased.
      fading_.erase(fading_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void PolyTrailRenderer::RegisterFading(PolyTrailScene* scene) {
  if (scene == nullptr || !scene->enabled) return;
  if (scene->parent != nullptr && !scene->parent->enabled) return;
  for (PolyTrail* trail : fading_) {
    if (trail->renderer != nullptr) trail->renderer->Register(scene, trail);
  }
}

void PolyTrailRenderer::ShiftFrame(const poly_trail::Rows& rows) {
  for (PolyTrail* trail : polyTrails_) trail->ShiftFrame(rows);
  for (PolyTrail* trail : fading_) trail->ShiftFrame(rows);
}

bool PolyTrailRenderer::ShutdownReady(ReadinessReporter& reporter) {
  // Live trails still have owners that hold their pointers, so they block shutdown; fading trails
  // have none and are simply destroyed.
  if (!polyTrails_.empty()) return reporter.AppendListWait("m_polyTrails", polyTrails_);
  DestroyAll();
  return true;
}
