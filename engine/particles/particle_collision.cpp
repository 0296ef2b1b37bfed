#include "engine/particles/particle_collision.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_maths.h"
#include "engine/particles/particle_system.h"

using namespace particle_maths;

namespace {

constexpr float kLargest = 3.4028235e38f;

Vec3 Load3(const float v[3]) { return {v[0], v[1], v[2]}; }
void Store3(Vec3 v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
Quat Load4(const float q[4]) { return {q[0], q[1], q[2], q[3]}; }

bool Closer(float t, const ParticleHit* best) { return t >= 0.0f && t < best->distance; }

void Take(ParticleHit* best, float t, Vec3 point, Vec3 normal) {
  best->distance = t;
  Store3(point, best->point);
  Store3(normal, best->normal);
}

// The first t in [0, length] where start + t dir is within radius of c;
// negative when none.
float RaySphere(Vec3 start, Vec3 dir, float length, Vec3 c, float radius) {
  const Vec3 m = start - c;
  const float b = Dot(m, dir);
  const float cc = Dot(m, m) - radius * radius;
  if (cc > 0.0f && b > 0.0f) return -1.0f;
  const float disc = b * b - cc;
  if (disc < 0.0f) return -1.0f;
  const float t = std::max(0.0f, -b - std::sqrt(disc));
  return t <= length ? t : -1.0f;
}

// Slab test of the ray in the box's own space; the entering axis in axis.
float RayBox(Vec3 start, Vec3 dir, float length, Vec3 half, int* axis, float* sign) {
  float enter = 0.0f, leave = length;
  const float s[3] = {start.x, start.y, start.z};
  const float d[3] = {dir.x, dir.y, dir.z};
  const float h[3] = {half.x, half.y, half.z};
  *axis = -1;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(d[k]) < 1e-12f) {
      if (s[k] < -h[k] || s[k] > h[k]) return -1.0f;
      continue;
    }
    float t0 = (-h[k] - s[k]) / d[k];
    float t1 = (h[k] - s[k]) / d[k];
    float side = -1.0f;
    if (t0 > t1) {
      std::swap(t0, t1);
      side = 1.0f;
    }
    if (t0 > enter) {
      enter = t0;
      *axis = k;
      *sign = side;
    }
    leave = std::min(leave, t1);
    if (enter > leave) return -1.0f;
  }
  return *axis >= 0 ? enter : -1.0f;
}

// The first t in [0, length] where the ray meets the capsule a-b of radius.
float RayCapsule(Vec3 start, Vec3 dir, float length, Vec3 a, Vec3 b, float radius, Vec3* normal) {
  float best = -1.0f;
  const Vec3 axis = b - a;
  const float axisLength2 = Dot(axis, axis);
  if (axisLength2 > 0.0f) {
    // The body: the ray against the infinite cylinder, kept between the caps.
    const Vec3 m = start - a;
    const float md = Dot(m, axis), nd = Dot(dir, axis);
    const float qa = axisLength2 - nd * nd;
    const float qb = axisLength2 * Dot(m, dir) - md * nd;
    const float qc = axisLength2 * (Dot(m, m) - radius * radius) - md * md;
    if (qa > 1e-12f) {
      const float disc = qb * qb - qa * qc;
      if (disc >= 0.0f) {
        const float t = (-qb - std::sqrt(disc)) / qa;
        const float along = md + t * nd;
        if (t >= 0.0f && t <= length && along >= 0.0f && along <= axisLength2) {
          best = t;
          const Vec3 p = start + dir * t;
          *normal = Normalise(p - (a + axis * (along / axisLength2)));
        }
      }
    }
  }
  for (Vec3 cap : {a, b}) {
    const float t = RaySphere(start, dir, length, cap, radius);
    if (t >= 0.0f && (best < 0.0f || t < best)) {
      best = t;
      *normal = Normalise(start + dir * t - cap);
    }
  }
  return best;
}

void Widen(ParticleContactBox* box, const float p[3]) {
  for (int k = 0; k < 3; ++k) {
    box->min[k] = std::min(box->min[k], p[k]);
    box->max[k] = std::max(box->max[k], p[k]);
  }
}

}  // namespace

bool PlaneRecord::TestRectangle(const float start[3], const float direction[3], float length, float r,
                                ParticleHit* best) const {
  const Quat R = Load4(keyRotation);
  const Quat inverse = Conjugate(R);
  const Vec3 local = Rotate(Load3(start) - Load3(worldPoint), inverse);
  const Vec3 dir = Rotate(Load3(direction), inverse);
  const float z = local.z;
  float dz = dir.z;
  if (std::fabs(dz) < 0.001f) dz = -0.001f;
  const float d = -z / dz;
  if (!(z >= 0.0f) || !(d >= 0.0f) || !(d <= length + r)) return false;
  const Vec3 crossing = local + dir * d;
  if (std::fabs(crossing.x) > vector[0] || std::fabs(crossing.y) > vector[1]) return false;
  if (!Closer(d, best)) return false;
  Take(best, d, Load3(worldPoint) + Rotate(crossing, R), Load3(normal));
  return true;
}

namespace {

// The shapes of a plane record against a segment; radius grows the shape
// (a swept sphere), r is the rectangle's tolerance.
bool TestShape(const PlaneRecord& plane, Vec3 start, Vec3 dir, float length, float radius, float r, ParticleHit* best) {
  const int32_t kind = plane.desc != nullptr ? static_cast<int32_t>(plane.desc->kind) : plane.kind;
  const Vec3 centre = Load3(plane.worldPoint);
  const Vec3 extent = Load3(plane.vector);
  float s[3], d[3];
  Store3(start, s);
  Store3(dir, d);
  switch (kind) {
    case 0:
      return plane.TestRectangle(s, d, length, r, best);
    case 1: {
      if (Length(start - centre) <= extent.x) return false;
      const float t = RaySphere(start, dir, length, centre, extent.x + radius);
      if (t < 0.0f || !Closer(t, best)) return false;
      const Vec3 p = start + dir * t;
      Take(best, t, p, Normalise(p - centre));
      return true;
    }
    case 2: {
      const Quat R = Load4(plane.keyRotation);
      const Quat inverse = Conjugate(R);
      const Vec3 half = extent + Vec3{radius, radius, radius};
      int axis;
      float sign = 1.0f;
      const float t = RayBox(Rotate(start - centre, inverse), Rotate(dir, inverse), length, half, &axis, &sign);
      if (t < 0.0f || !Closer(t, best)) return false;
      Vec3 n{0, 0, 0};
      (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
      Take(best, t, start + dir * t, Rotate(n, R));
      return true;
    }
    case 3: {
      Vec3 n{0, 1, 0};
      const float t =
          RayCapsule(start, dir, length, centre, centre + Load3(plane.normal) * extent.x, extent.y + radius, &n);
      if (t < 0.0f || !Closer(t, best)) return false;
      Take(best, t, start + dir * t, n);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool PlaneRecord::TestSegment(const float start[3], const float direction[3], float length, ParticleHit* best,
                              uint32_t batchBit) const {
  if ((batchMask & batchBit) == 0) return false;
  return TestShape(*this, Load3(start), Load3(direction), length, 0.0f, 0.01f, best);
}

bool PlaneRecord::TestSweep(const float start[3], const float end[3], float radius, ParticleHit* best,
                            uint32_t batchBit) const {
  if ((batchMask & batchBit) == 0) return false;
  const Vec3 step = Load3(end) - Load3(start);
  const float length = Length(step);
  Vec3 dir = Normalise(step);
  if (Dot(dir, dir) == 0.0f) dir = {0, 1, 0};
  return TestShape(*this, Load3(start), dir, length, radius, radius, best);
}

void ParticleCollisionPayload::Run() const {
  const ParticleMaterialDesc& m = materials[batch->materialIndex];
  const int32_t mode = m.collisionMode;
  ParticleBlock* block = firstBlock;
  for (int32_t b = 0; b < blockCount && block != nullptr; ++b, block = block->next) {
    for (uint32_t k = 0; k < block->liveCount && k < ParticleBlock::kParticles; ++k) {
      Particle& p = block->particles[k];
      if ((p.flags & (ParticleFlags::kNoCollision | ParticleFlags::kAtRest)) != 0) continue;
      const Vec3 end = Load3(p.position);
      const Vec3 step = Load3(p.velocity) * dt;
      const Vec3 start = end - step;
      const float length = Length(step);
      Vec3 dir = Normalise(step);
      if (Dot(dir, dir) == 0.0f) dir = {0, 1, 0};
      float s[3], e[3], d[3];
      Store3(start, s);
      Store3(end, e);
      Store3(dir, d);
      ParticleHit best{kLargest, {}, {}};
      const float radius = p.size * batch->modelExtent;
      if (world != nullptr) {
        for (int32_t h = 0; h < hitCount; ++h) {
          ParticleHit hit{kLargest, {}, {}};
          bool found = false;
          if (mode == 1) {
            found = world->RayTest(hits[h], s, d, length, &hit);
          } else if (mode == 2) {
            found = world->SweepSphere(hits[h], s, e, radius, &hit);
          } else if (mode == 3) {
            float lo[3], hi[3];
            if (world->Bounds(hits[h], lo, hi)) {
              const Vec3 c{(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
              const Vec3 half{(hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f};
              int axis;
              float sign = 1.0f;
              const float t = RayBox(start - c, dir, length, half, &axis, &sign);
              if (t >= 0.0f) {
                found = true;
                hit.distance = t;
                Store3(start + dir * t, hit.point);
                hit.normal[0] = hit.normal[1] = hit.normal[2] = 0.0f;
                hit.normal[axis] = sign;
              }
            }
          }
          if (found && Closer(hit.distance, &best)) best = hit;
        }
      }
      for (int32_t i = 0; i < planeCount; ++i) {
        if (mode == 2) {
          planes[i].TestSweep(s, e, radius, &best, batchBit);
        } else {
          planes[i].TestSegment(s, d, length, &best, batchBit);
        }
      }
      if (best.distance < kLargest) {
        const Vec3 n = Load3(best.normal);
        const Vec3 v = Load3(p.velocity);
        const Vec3 vn = n * Dot(n, v);
        const Vec3 bounced = (v - vn) * m.friction - vn * m.restitution;
        Vec3 away = Normalise(bounced);
        if (Dot(away, away) == 0.0f) away = {0, 1, 0};
        const Vec3 moved = Load3(best.point) + n * 0.01f + away * std::max(0.0f, length - best.distance);
        Store3(moved, p.position);
        Store3(bounced, p.velocity);
        const uint32_t bounces = p.flags & ParticleFlags::kFlagByte;
        if (bounces == 1) p.flags |= ParticleFlags::kNoCollision;
        p.flags = (p.flags & ~ParticleFlags::kFlagByte) | ((bounces - 1) & ParticleFlags::kFlagByte);
        if (Length(bounced) < m.restSpeed) p.flags |= ParticleFlags::kAtRest;
        if (m.impact != 0) {
          p.flags |= ParticleFlags::kDead;
        } else {
          p.flags &= ~ParticleFlags::kDead;
        }
        if (impacts != nullptr) {
          const uint32_t slot = std::atomic_ref<uint32_t>(batch->impactCount).fetch_add(1, std::memory_order_relaxed);
          if (slot < impactCapacity) {
            std::memcpy(impacts[slot].point, best.point, 12);
            std::memcpy(impacts[slot].normal, best.normal, 12);
          }
        }
      }
      if (box != nullptr) Widen(box, p.position);
    }
  }
}

void ParticleManager::QueueCollision(ParticleEffectInstance* instance, float dt, ParticleJobBlock* reservation) {
  if ((instance->flags & ParticleInstanceFlags::kCollision) == 0) return;
  // 1. The world objects around the particles.
  if (instance->collisionHits && instance->collisionWorld != nullptr && instance->collisionFilter != 0) {
    const float lo[3] = {instance->particleMin[0] - 1.0f, instance->particleMin[1] - 1.0f,
                         instance->particleMin[2] - 1.0f};
    const float hi[3] = {instance->particleMax[0] + 1.0f, instance->particleMax[1] + 1.0f,
                         instance->particleMax[2] + 1.0f};
    const int32_t found = instance->collisionWorld->QueryBox(
        lo, hi, instance->collisionFilter, instance->collisionHits.get(), ParticleCollision::kMaxHits);
    instance->hitCount = std::clamp(found, 0, ParticleCollision::kMaxHits);
  }
  std::atomic<int32_t>& counter = Particles::CollisionWork();
  if (instance->hitCount > 0 || instance->planeCount > 0) {
    for (uint32_t i = 0; i < instance->batchCount; ++i) {
      ParticleBatch& batch = instance->batches[i];
      const ParticleMaterialDesc& m = instance->materials[batch.materialIndex];
      if (m.collisionMode == 0 || batch.liveCount == 0) continue;
      const float chance = m.collisionChance * 100.0f;
      const int64_t work = chance >= 1.0f ? static_cast<int64_t>(std::min(chance, 1e9f)) : 0;
      const bool withWorld = m.collidesWithWorld != 0;
      const bool perBlock = withWorld && instance->hitCount > 0;
      batch.contacts.clear();
      uint32_t blocks = 0;
      for (ParticleBlock* block = batch.blocks; block != nullptr; block = block->next) ++blocks;
      // Room for every box first: the jobs hold pointers into the array.
      if (perBlock) batch.contacts.reserve(blocks);
      ParticleCollisionPayload payload{dt,
                                       &batch,
                                       batch.blocks,
                                       static_cast<int32_t>(batch.blockCount),
                                       instance->collisionHits.get(),
                                       withWorld ? instance->hitCount : 0,
                                       instance->planes.get(),
                                       static_cast<int32_t>(instance->planeCount),
                                       batch.impacts,
                                       batch.impactCapacity,
                                       instance->materials,
                                       instance->collisionFilter,
                                       nullptr,
                                       instance->collisionWorld,
                                       i < 32 ? 1u << i : 0u};
      auto post = [&](ParticleBlock* first, int32_t walk, uint32_t particles, ParticleContactBox* box) {
        const int64_t cost = withWorld ? int64_t{instance->hitCount} * particles * work / 100 : 0;
        const int32_t now = counter.load(std::memory_order_relaxed);
        if (particles == 0 || now + cost >= ParticleCollision::kBudget) return;
        if (!withWorld && instance->planeCount == 0) return;
        counter.store(static_cast<int32_t>(now + cost), std::memory_order_relaxed);
        payload.firstBlock = first;
        payload.blockCount = walk;
        payload.box = box;
        void* record =
            reservation != nullptr ? reservation->Reserve(ParticleJobs::Collision(), sizeof payload) : nullptr;
        if (record != nullptr) {
          std::memcpy(record, &payload, sizeof payload);
        } else {
          payload.Run();
        }
      };
      if (perBlock) {
        for (ParticleBlock* block = batch.blocks; block != nullptr; block = block->next) {
          ParticleContactBox empty;
          for (int k = 0; k < 4; ++k) {
            empty.min[k] = kLargest;
            empty.max[k] = -kLargest;
          }
          batch.contacts.push_back(empty);
          post(block, 1, block->liveCount, &batch.contacts.back());
        }
      } else {
        post(batch.blocks, static_cast<int32_t>(blocks), batch.liveCount,
             reinterpret_cast<ParticleContactBox*>(batch.bounds[0]));
      }
    }
  }
  for (ParticleEffectInstance* c = instance->firstChild; c != nullptr; c = c->next) QueueCollision(c, dt, reservation);
}
