/*
 * Keeps two pools of marks on damaged objects, rings of single decals and groups of trails, and
 * turns them into instances for the batch renderer. Marks are stored in the owner's space and get
 * the owner's transform at draw time. For each pool, the per-kind maps from owner to pool index,
 * the owner field of the entry and the in-use count describe the same state and must change
 * together. A full pool takes the entry of the owner farthest from the camera. FrameUpdate
 * advances the clock behind every stamp and age, and creates the meshes without which DrawTrails
 * skips a trail. Trail handles belong to their holders, who end them with Destroy.
 */
#include "game/effects/damage_decals_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/material_instance.h"
#include "engine/replication/object_log.h"
#include "src/core/memory/ptr32.h"

namespace damage_decals {

struct V3 {
  float x, y, z;
};
V3 Of(const oVector4& v) { return V3{v.x(), v.y(), v.z()}; }
V3 Sub(V3 a, V3 b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Add(V3 a, V3 b) { return V3{a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Scale(V3 a, float s) { return V3{a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Normalise(V3 a) {
  const float l = std::sqrt(Dot(a, a));
  return l > 0.0f ? Scale(a, 1.0f / l) : V3{0, 0, 0};
}
float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
// Rotation rows only, or with the translation.
V3 Apply(const oMatrix44& m, V3 p, bool translate) {
  const oVector4& r0 = m.Row(0);
  const oVector4& r1 = m.Row(1);
  const oVector4& r2 = m.Row(2);
  // Row-vector product: the point (1, 0, 0) comes out as row 0 of the matrix, so the rows are the
  // owner's axes in world space.
  V3 out{p.x * r0.x() + p.y * r1.x() + p.z * r2.x(), p.x * r0.y() + p.y * r1.y() + p.z * r2.y(),
         p.x * r0.z() + p.y * r1.z() + p.z * r2.z()};
  return translate ? Add(out, Of(m.translation)) : out;
}

// The owner other than `owner` farthest from the camera across the kinds'
// owner maps, and its kind; null when there is none.
template <typename Map, typename Distance>
const DamageDecalOwner* FarthestOtherOwner(const Map* maps, uint32_t kinds, const DamageDecalOwner* owner,
                                           Distance distance, uint32_t* kind) {
  const DamageDecalOwner* farthest = nullptr;
  float best = 0.0f;
  for (uint32_t k = 0; k < kinds; ++k) {
    for (const auto& entry : maps[k]) {
      if (entry.first == owner) continue;
      const float d = distance(entry.first);
      // The comparison is strict: among equally distant owners the first one met wins, and a
      // distance of 0 never beats the starting value. kind is written only together with a result,
      // so callers must check for null before they read it.
      if (d > best) {
        best = d;
        farthest = entry.first;
        *kind = k;
      }
    }
  }
  return farthest;
}

// The indexes of `n` pool entries in the order a smaller pool keeps them:
// entries with an owner first, nearest the camera first, free ones last;
// stable among equals.
template <typename OwnerAt, typename Distance>
std::vector<uint32_t> NearestOwnersFirst(size_t n, OwnerAt ownerAt, Distance distance) {
  std::vector<float> d(n);
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) {
    order[i] = i;
    // Distances are taken once here, since each one asks the owner for its transform and the sort
    // compares entries many times.
    d[i] = ownerAt(i) != nullptr ? distance(ownerAt(i)) : INFINITY;
  }
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const bool freeA = ownerAt(a) == nullptr, freeB = ownerAt(b) == nullptr;
    // Free entries are told apart by their missing owner and not by the infinite distance, so even
    // an owner infinitely far away sorts before a free entry.
    if (freeA != freeB) return freeB;
    return d[a] < d[b];
  });
  return order;
}

}  // namespace damage_decals

bool DamageDecalsService::ReadSettings(const void* data, size_t size, const char* name) {
  const char* reason = nullptr;
  // Values are parsed into a local array first, so refused data leaves settings_ as it was. What a
  // refusal does change is valid_ and the material names.
  DecalKindSettings read[kKinds];
  if (data == nullptr || size < kDataBytes) {
    reason = "the data is shorter than 136 bytes";
  } else {
    // Eight bytes precede the records of 32 bytes each, so the record of kind 1 starts at byte 40
    // of the data. The loop stops at the first bad kind, whose reason is the one logged.
    const uint8_t* bytes = static_cast<const uint8_t*>(data) + 8;
    for (uint32_t k = 0; k < kKinds && reason == nullptr; ++k) {
      const uint8_t* record = bytes + 32 * k;
      std::memcpy(&read[k].sizeMinimum, record, 4);
      std::memcpy(&read[k].sizeMaximum, record + 4, 4);
      std::memcpy(&read[k].mergeThreshold, record + 8, 4);
      std::memcpy(&read[k].atlasCells, record + 20, 2);
      if (!std::isfinite(read[k].sizeMinimum) || !std::isfinite(read[k].sizeMaximum) ||
          !std::isfinite(read[k].mergeThreshold)) {
        // These values feed the size draw and the merge test, where a NaN or an infinity would
        // spread into stored decals.
        reason = "a size or merge threshold is not finite";
      } else if (read[k].atlasCells == 0) {
        // The cell count is a divisor: with 0 cells AddSingleDamageDecal would divide by a grid
        // side of 0.
        reason = "a kind has an atlas of no cells";
      }
    }
  }
  if (reason != nullptr) {
    ObjectLogFormat(1, "Decals '%s': %s", name != nullptr ? name : "", reason);
    valid_ = false;
    for (auto& kind : names_) std::fill(kind, kind + 4, nullptr);
    return false;
  }
  std::copy(read, read + kKinds, settings_);
  // The material name slots (A, B, C, D at 12, 16, 24 and 28 of a kind's
  // record); a slot whose text runs out of the arena names nothing.
  static constexpr size_t kNameOffsets[4] = {12, 16, 24, 28};
  constexpr size_t kLongestName = 256;
  for (uint32_t k = 0; k < kKinds; ++k) {
    const uint8_t* record = static_cast<const uint8_t*>(data) + 8 + 32 * k;
    for (uint32_t slot = 0; slot < 4; ++slot) {
      uint32_t offset = 0;
      std::memcpy(&offset, record + kNameOffsets[slot], 4);
      names_[k][slot] = SlotText(Ptr32<const char>::FromOffset(offset), kLongestName);
    }
  }
  valid_ = true;
  return true;
}

const char* DamageDecalsService::MaterialName(uint32_t kind, uint32_t slot) const {
  return kind < kKinds && slot < 4 ? names_[kind][slot] : nullptr;
}

// Takes over the caller's references: nothing is added here, and the previous four are released.
// Each call must therefore bring references of its own, even when it passes the same instances
// again.
void DamageDecalsService::SetMaterials(uint32_t kind, const DecalKindMaterials& materials) {
  if (kind >= kKinds) return;
  DecalKindMaterials old = materials_[kind];
  materials_[kind] = materials;
  for (MaterialInstance* m : {old.singleA, old.singleB, old.trailC, old.trailD}) {
    if (m != nullptr) m->Release();
  }
}

void DamageDecalsService::ReleaseMaterials() {
  for (uint32_t k = 0; k < kKinds; ++k) SetMaterials(k, DecalKindMaterials{});
}

// Empties the ring only. The map entry and ringsInUse_ are left to the caller, and old decal
// values remain in place behind active = 0.
void DamageDecalsService::Clear(SingleDecalRing& ring) {
  ring.owner = nullptr;
  ring.next = 0;
  for (SingleDamageDecal& d : ring.decals) d.active = 0;
}

const SingleDecalRing* DamageDecalsService::RingOf(const DamageDecalOwner* owner) const {
  for (const auto& map : singles_) {
    auto it = map.find(owner);
    if (it != map.end()) return &rings_[it->second];
  }
  return nullptr;
}

void DamageDecalsService::RemoveOwner(const DamageDecalOwner* owner) {
  // All kinds are visited without stopping at the first match: RingFor looks only under the kind
  // the owner reports at that moment, so an owner whose kind changed can hold a ring under each.
  for (auto& map : singles_) {
    auto it = map.find(owner);
    if (it == map.end()) continue;
    Clear(rings_[it->second]);
    map.erase(it);
    --ringsInUse_;
  }
  // Its trails go too; the handles are not orphaned: their later points
  // find no group and their release finds nothing to remove.
  for (auto& map : m_accumulatedDecals) {
    auto it = map.find(owner);
    if (it == map.end()) continue;
    EmptyGroup(*groups_[it->second]);
    map.erase(it);
    --groupsInUse_;
  }
}

// Squared distance is enough, because results are only compared with each other. It uses camera_
// as it stands at the time of the call.
float DamageDecalsService::DistanceSquared(const DamageDecalOwner* owner) const {
  oMatrix44 m = oMatrix44::Identity();
  owner->GetDecalTransform(&m);
  const damage_decals::V3 d = damage_decals::Sub(damage_decals::Of(m.translation), damage_decals::Of(camera_));
  return damage_decals::Dot(d, d);
}

// Returns the owner's ring under this kind, else a free one, else one taken from another owner,
// and null when none can be had. The pointer goes into rings_, which SetQuality may reallocate, so
// it must not be kept.
SingleDecalRing* DamageDecalsService::RingFor(DamageDecalOwner* owner, uint32_t kind) {
  auto found = singles_[kind].find(owner);
  if (found != singles_[kind].end()) return &rings_[found->second];
  if (rings_.empty()) return nullptr;
  if (ringsInUse_ >= rings_.size()) {
    // Every ring is taken: the owner farthest from the camera gives its up.
    uint32_t farthestKind = 0;
    const DamageDecalOwner* farthest = damage_decals::FarthestOtherOwner(
        singles_, kKinds, owner, [this](const DamageDecalOwner* o) { return DistanceSquared(o); }, &farthestKind);
    if (farthest == nullptr) return nullptr;
    // The index has to be read before the erase. ringsInUse_ stays the same, since one owner
    // leaves and another moves in.
    const uint32_t index = singles_[farthestKind][farthest];
    singles_[farthestKind].erase(farthest);
    Clear(rings_[index]);
    rings_[index].owner = owner;
    singles_[kind][owner] = index;
    return &rings_[index];
  }
  for (uint32_t i = 0; i < rings_.size(); ++i) {
    if (rings_[i].owner != nullptr) continue;
    rings_[i].owner = owner;
    singles_[kind][owner] = i;
    ++ringsInUse_;
    return &rings_[i];
  }
  return nullptr;
}

// Either renews an overlapping decal or writes a new one into the owner's ring. position, first
// and second are in the owner's space, because DrawKind applies the owner's transform to them
// later.
void DamageDecalsService::AddSingleDamageDecal(const oVector4& position, const oVector4& first, const oVector4& second,
                                               DamageDecalOwner* owner) {
  using namespace damage_decals;  // NOLINT: the arithmetic reads as the maths
  if (!enabled_ || !valid_ || owner == nullptr) return;
  const uint32_t kind = owner->DecalKind();
  if (kind >= kKinds) return;
  SingleDecalRing* ring = RingFor(owner, kind);
  if (ring == nullptr) return;
  const DecalKindSettings& s = settings_[kind];
  const float size = s.sizeMaximum > s.sizeMinimum ? random_->Uniform(s.sizeMinimum, s.sizeMaximum) : 1.0f;
  const V3 p = Of(position);
  const V3 dir = Of(first);
  // Overlap is clamped to at most 1 and must exceed the threshold, so a threshold of 1 or more
  // turns merging off and the search is skipped.
  if (s.mergeThreshold < 1.0f) {
    SingleDamageDecal* renewed = nullptr;
    float best = s.mergeThreshold;
    for (SingleDamageDecal& d : ring->decals) {
      if (!d.active) continue;
      const V3 at{d.position[0], d.position[1], d.position[2]};
      const V3 other{d.first[0], d.first[1], d.first[2]};
      const V3 gap = Sub(at, p);
      // Overlap falls linearly from 1 at the same spot to 0 where the distance reaches the sum of
      // the sizes, and is scaled by how far the directions agree. Two decals of size 1 that lie
      // 0.5 apart with the same unit direction give 1 - 0.5 / 2 = 0.75, which merges at a
      // threshold of 0.6.
      const float overlap = Clamp01(1.0f - std::sqrt(Dot(gap, gap)) / (d.size + size)) * Clamp01(Dot(other, dir));
      if (overlap > s.mergeThreshold && overlap > best) {
        best = overlap;
        renewed = &d;
      }
    }
    if (renewed != nullptr) {
      // Renewing restarts the age alone: the old size, angle and atlas cell stay, the ring does
      // not advance and the owner is not told of a new decal.
      renewed->time = clock_;
      return;
    }
  }
  SingleDamageDecal& d = ring->decals[ring->next];
  const V3 sec = Of(second);
  const float values[9] = {p.x, p.y, p.z, dir.x, dir.y, dir.z, sec.x, sec.y, sec.z};
  std::memcpy(d.position, values, sizeof(d.position));
  std::memcpy(d.first, values + 3, sizeof(d.first));
  std::memcpy(d.second, values + 6, sizeof(d.second));
  const uint32_t n = s.atlasCells;
  // The cells lie in the smallest square grid that holds them all. With 6 cells the side is 3, and
  // cell 4 is in row 1, column 1, which gives a scale of 1/3 and an offset of (1/3, 1/3).
  const uint16_t j = static_cast<uint16_t>(std::ceil(std::sqrt(static_cast<float>(n))));
  const uint32_t r = random_->Below(n);
  const float inverse = 1.0f / static_cast<float>(j);
  const float row = std::floor(static_cast<float>(r) * inverse);
  d.atlas[0] = inverse;
  d.atlas[1] = inverse;
  d.atlas[2] = (static_cast<float>(r) - row * static_cast<float>(j)) / static_cast<float>(j);
  d.atlas[3] = row / static_cast<float>(j);
  d.angle = random_->Uniform(-3.14159265f, 3.14159265f);
  d.size = size;
  d.time = clock_;
  d.active = 1;
  // Once the ring is full, the next decal replaces the one written longest ago, even if that one
  // was renewed since.
  ring->next = (ring->next + 1) % SingleDecalRing::kCapacity;
  owner->OnSingleDecalAdded();
}

// Sets the switch and resizes the ring pool. The switch is stored before the size check, so it
// takes effect even when the count stays the same.
void DamageDecalsService::SetQuality(uint32_t count, bool enabled) {
  enabled_ = enabled;
  if (count == rings_.size()) return;
  if (count < rings_.size()) {
    // Nearest owners first, free rings last.
    const std::vector<uint32_t> order = damage_decals::NearestOwnersFirst(
        rings_.size(), [this](uint32_t i) { return rings_[i].owner; },
        [this](const DamageDecalOwner* o) { return DistanceSquared(o); });
    // The first `count` in that order stay, at their new places; the owners
    // of the others lose their entries (in whichever kind they were filed).
    std::vector<SingleDecalRing> kept;
    kept.reserve(count);
    // Maps old index to new, with -1 for a dropped ring. Owners at squared distances 9 and 4 in
    // rings 1 and 2, with ring 0 free and a count of 2, give the order 2, 1, 0 and the places -1,
    // 1, 0.
    std::vector<int64_t> place(rings_.size(), -1);
    for (uint32_t i = 0; i < order.size() && i < count; ++i) {
      place[order[i]] = static_cast<int64_t>(kept.size());
      kept.push_back(rings_[order[i]]);
    }
    for (auto& map : singles_) {
      for (auto it = map.begin(); it != map.end();) {
        if (place[it->second] < 0) {
          it = map.erase(it);
        } else {
          it->second = static_cast<uint32_t>(place[it->second]);
          ++it;
        }
      }
    }
    rings_ = std::move(kept);
    // Rings with owners sort first, so the kept ones hold either all the owners or exactly count
    // of them.
    ringsInUse_ = std::min(ringsInUse_, count);
    return;
  }
  rings_.resize(count);
}

std::vector<SingleDecalInstance> DamageDecalsService::DrawKind(uint32_t kind) const {
  using namespace damage_decals;  // NOLINT: the arithmetic reads as the maths
  std::vector<SingleDecalInstance> out;
  if (!enabled_ || kind >= kKinds || singles_[kind].empty()) return out;
  for (const auto& entry : singles_[kind]) {
    oMatrix44 m = oMatrix44::Identity();
    entry.first->GetDecalTransform(&m);
    const V3 ownerAt = Of(m.translation);
    for (const SingleDamageDecal& d : rings_[entry.second].decals) {
      if (!d.active) continue;
      const V3 p = Apply(m, V3{d.position[0], d.position[1], d.position[2]}, true);
      const V3 a = Apply(m, V3{d.first[0], d.first[1], d.first[2]}, false);
      const V3 b = Apply(m, V3{d.second[0], d.second[1], d.second[2]}, false);
      // Builds an orthonormal frame with y along the decal's first vector. Normalising here drops
      // any scale in the owner's transform from the axes, so the drawn size comes from d.size
      // alone, while the position still follows that scale.
      const V3 y = Normalise(a);
      // If second is parallel to first, the cross product is zero, Normalise returns zero, and the
      // x and z rows of the instance are zero too.
      const V3 z = Normalise(Cross(b, y));
      const V3 x = Cross(y, z);
      const float c = std::cos(d.angle), s = std::sin(d.angle);
      // Turns x and z about y by the decal's random angle. At a quarter turn xr becomes -z and zr
      // becomes x.
      const V3 xr = Sub(Scale(x, c), Scale(z, s));
      const V3 zr = Add(Scale(z, c), Scale(x, s));
      SingleDecalInstance inst{};
      const V3 rows[3] = {Scale(xr, d.size), Scale(y, d.size), Scale(zr, d.size)};
      for (int r = 0; r < 3; ++r) {
        inst.rows[4 * r] = rows[r].x;
        inst.rows[4 * r + 1] = rows[r].y;
        inst.rows[4 * r + 2] = rows[r].z;
      }
      inst.rows[12] = p.x;
      inst.rows[13] = p.y;
      inst.rows[14] = p.z;
      inst.rows[15] = 1.0f;
      std::memcpy(inst.atlas, d.atlas, sizeof(inst.atlas));
      inst.age[0] = clock_ - d.time;
      inst.age[1] = ownerAt.x;
      inst.age[2] = ownerAt.y;
      inst.age[3] = ownerAt.z;
      out.push_back(inst);
    }
  }
  return out;
}

// Reports the first container that still holds something and returns the reporter's answer. Pools
// and materials are let go only when the maps and the orphan list are all empty, because map
// entries index into the pools.
bool DamageDecalsService::ShutdownReady(ReadinessReporter& reporter) {
  for (uint32_t k = 0; k < kKinds; ++k) {
    const int kind = static_cast<int>(k);
    if (!singles_[k].empty()) {
      return reporter.AppendMapWait(singles_[k],
                                    oStringA::FromFormat("m_decals[ %d ].m_singleDamageDecals", kind).Text());
    }
    if (!m_accumulatedDecals[k].empty()) {
      return reporter.AppendMapWait(m_accumulatedDecals[k],
                                    oStringA::FromFormat("m_decals[ %d ].m_accumulatedDecals", kind).Text());
    }
  }
  if (!m_orphanedTrails.empty()) {
    return reporter.AppendArrayWait(
        "m_orphanedTrails. DecalTrailNowUnrefernced() may not be getting called by object holding onto handle.",
        m_orphanedTrails);
  }
  rings_.clear();
  ringsInUse_ = 0;
  groups_.clear();
  groupsInUse_ = 0;
  ReleaseMaterials();
  return true;
}

// ---- decal trails

namespace damage_decal_trails {

constexpr float kCornerDot = 0.7853982f;

void Set3(float* out, damage_decals::V3 v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
damage_decals::V3 Get3(const float* v) { return damage_decals::V3{v[0], v[1], v[2]}; }
damage_decals::V3 UnitOr(damage_decals::V3 v, damage_decals::V3 fallback) {
  const float l = std::sqrt(damage_decals::Dot(v, v));
  // A zero length gives 1 / 0 = infinity, and 0 times infinity is NaN, which the test below turns
  // into the fallback. Normalise differs: it returns a zero vector for such input.
  const damage_decals::V3 u = damage_decals::Scale(v, 1.0f / l);
  return std::isnan(u.x) || std::isnan(u.y) || std::isnan(u.z) ? fallback : u;
}

}  // namespace damage_decal_trails

// Index of the axis within about 26 degrees of a unit normal (cosine above 0.9). A slanted normal
// such as (0, 0.8, 0.6) matches none and gets 0, the same index as straight up +y.
uint32_t DecalTrail::FaceIndex(const float n[3]) {
  const float axes[6][3] = {{0, 1, 0}, {0, 0, -1}, {0, -1, 0}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}};
  for (uint32_t i = 0; i < 6; ++i) {
    if (axes[i][0] * n[0] + axes[i][1] * n[1] + axes[i][2] * n[2] > 0.9f) return i;
  }
  return 0;
}

void DecalTrail::ClearPoints() {
  for (DecalTrailPoint& p : points) p = DecalTrailPoint{};
  writeIndex = 0;
  startIndex = 0;
}

void DecalTrail::Write(const float position[3], const float normal[3], const float tangent[3], float time) {
  DecalTrailPoint& p = points[writeIndex];
  std::memcpy(p.position, position, sizeof(p.position));
  std::memcpy(p.normal, normal, sizeof(p.normal));
  std::memcpy(p.tangent, tangent, sizeof(p.tangent));
  p.time = time;
  p.active = 1;
  p.face = FaceIndex(normal);
  writeIndex = (writeIndex + 1) % capacity;
  // The start moves on as soon as the write position reaches it, so a trail spans at most capacity
  // - 1 points. The slot at writeIndex then still holds an old active point that is no longer part
  // of the trail.
  if (writeIndex == startIndex) startIndex = (startIndex + 1) % capacity;
}

void DecalTrail::AddPoint(const float position[3], const float normal[3], float time) {
  using namespace damage_decals;  // NOLINT: the arithmetic reads as the maths
  using damage_decal_trails::Get3;
  const uint32_t cap = capacity;
  const float w = size[0];
  const DecalTrailPoint& prev = points[(writeIndex + cap - 1) % cap];
  const V3 d = Sub(Get3(position), Get3(prev.position));
  // The squared distance is compared with five times the width: at a width of 0.2, points less
  // than 1 unit from the previous one are dropped. The first point of a cleared trail has no
  // active predecessor and is taken in any case.
  if (prev.active && Dot(d, d) < 5.0f * w) return;
  const DecalTrailPoint& prev2 = points[(writeIndex + cap - 2) % cap];
  if (prev.active && prev2.active &&
      Dot(Sub(Get3(prev.position), Get3(prev2.position)), d) <= damage_decal_trails::kCornerDot) {
    // A sharp corner: the corner point again, keeping its tangent, so that
    // the leaving segment gets its own.
    const DecalTrailPoint copy = prev;
    Write(copy.position, copy.normal, copy.tangent, copy.time);
  }
  const V3 direction = damage_decal_trails::UnitOr(d, V3{0, 0, 1});
  const V3 tangent = damage_decal_trails::UnitOr(Cross(direction, Get3(normal)), V3{0, 0, 1});
  float t[3];
  damage_decal_trails::Set3(t, tangent);
  // The index is worked out again because a corner may have moved writeIndex. The previous point
  // takes the new segment's tangent, which is how the first point of a trail gets a direction once
  // the second arrives.
  if (points[(writeIndex + cap - 1) % cap].active) {
    std::memcpy(points[(writeIndex + cap - 1) % cap].tangent, t, sizeof(t));
  }
  Write(position, normal, t, time);
}

// Rewrites the mesh from the points on each call. The method is const because the mesh sits behind
// a pointer, yet its contents change, so all draws of a trail share one mesh.
void DecalTrail::BuildMesh() const {
  using namespace damage_decals;  // NOLINT: the arithmetic reads as the maths
  using damage_decal_trails::Get3;
  if (mesh == nullptr) return;
  mesh->segments.clear();
  const uint32_t cap = capacity;
  const float w = size[0];
  const uint32_t newest = (writeIndex + cap - 1) % cap;
  // At most capacity - 1 points make capacity - 2 segments. Going further would join the newest
  // point to the stale slot at writeIndex and draw a segment across the whole trail.
  for (uint32_t i = 0; i + 2 < cap; ++i) {
    const uint32_t ia = (startIndex + i) % cap;
    const uint32_t ib = (ia + 1) % cap;
    const DecalTrailPoint& a = points[ia];
    const DecalTrailPoint& b = points[ib];
    if (!a.active || !b.active) continue;
    const V3 ab = Sub(Get3(b.position), Get3(a.position));
    if (Dot(ab, ab) < 0.001f) continue;
    DecalTrailSegment seg{};
    const DecalTrailPoint* ends[2] = {&a, &b};
    // Each end adds four corners around its point, offset by the width along tangent and normal.
    // Corners 0 to 3 lie on the normal's side and 4 to 7 on the opposite side, with end a before
    // end b in both halves.
    for (int e = 0; e < 2; ++e) {
      const V3 p = Get3(ends[e]->position);
      const V3 tw = Scale(Get3(ends[e]->tangent), w);
      const V3 nw = Scale(Get3(ends[e]->normal), w);
      damage_decal_trails::Set3(seg.corners[2 * e], Add(Sub(p, tw), nw));
      damage_decal_trails::Set3(seg.corners[2 * e + 1], Add(Add(p, tw), nw));
      damage_decal_trails::Set3(seg.corners[4 + 2 * e], Sub(Sub(p, tw), nw));
      damage_decal_trails::Set3(seg.corners[4 + 2 * e + 1], Sub(Add(p, tw), nw));
    }
    // The texture is split along its length: the first segment uses 0 to 0.3, the last 0.6 to 1
    // and those between repeat 0.3 to 0.6. A trail of one segment counts as the first.
    float ua = 0.3f, ub = 0.6f;
    if (ia == startIndex) {
      ua = 0.0f;
      ub = 0.3f;
    } else if (ib == newest) {
      ua = 0.6f;
      ub = 1.0f;
    }
    const float uv[4][2] = {{ua, 1.0f / 3.0f}, {ua, 0.0f}, {ub, 1.0f / 3.0f}, {ub, 0.0f}};
    std::memcpy(seg.uv, uv, sizeof(uv));
    seg.age = (clock != nullptr ? *clock : 0.0f) - a.time;
    seg.face = a.face;
    mesh->segments.push_back(seg);
  }
  mesh->segmentCount = static_cast<uint32_t>(mesh->segments.size());
}

DecalTrailHandleImpl::DecalTrailHandleImpl(DamageDecalsService* service, DamageDecalOwner* owner, int32_t* counter)
    : service_(service), owner_(owner), counter_(counter) {
  // The counter goes up here and down in the destructor, so it must outlive the handle. Orphaned
  // handles still count until they are destroyed.
  if (counter_ != nullptr) ++*counter_;
}

DecalTrailHandleImpl::~DecalTrailHandleImpl() {
  if (counter_ != nullptr) --*counter_;
}

// Unregisters the handle before deleting it, so that neither live_ nor a group keeps its address.
// The handle must not be used afterwards.
void DecalTrailHandleImpl::Destroy() {
  if (service_ != nullptr) service_->ReleaseTrail(this);
  delete this;
}

void DecalTrailHandleImpl::AddPoint(const oVector4& position, const oVector4& normal, const oVector4&) {
  if (orphaned_ != 0 || service_ == nullptr) return;
  const float p[3] = {position.x(), position.y(), position.z()};
  const float n[3] = {normal.x(), normal.y(), normal.z()};
  service_->AddTrailPoint(this, owner_, p, n);
}

void DecalTrailHandleImpl::AddPointWorld(const oVector4& position, const oVector4& normal) {
  using namespace damage_decals;  // NOLINT: the arithmetic reads as the maths
  if (orphaned_ != 0 || owner_ == nullptr) return;
  oMatrix44 m = oMatrix44::Identity();
  owner_->GetDecalTransform(&m);
  const V3 rel = Sub(Of(position), Of(m.translation));
  const V3 n = Of(normal);
  const V3 r0 = Of(m.Row(0)), r1 = Of(m.Row(1)), r2 = Of(m.Row(2));
  // Dotting with the rows undoes the rotation that Apply performs. This is the inverse only while
  // the owner's rows are perpendicular and of unit length.
  AddPoint(oVector4(Dot(rel, r0), Dot(rel, r1), Dot(rel, r2), 1.0f), oVector4(Dot(n, r0), Dot(n, r1), Dot(n, r2), 0.0f),
           oVector4::Zero());
}

DamageDecalsService::~DamageDecalsService() {
  // Handles that outlive the service must not reach back into it.
  for (DecalTrailHandleImpl* h : live_) h->Forget();
  ReleaseMaterials();
}

void DamageDecalsService::EmptyGroup(DecalTrailGroup& group) {
  group.owner = nullptr;
  group.nextTrail = 0;
  group.handles.clear();
  for (DecalTrail& t : group.trails) t.ClearPoints();
}

// Marks the group's handles as orphaned, so their later points are ignored, and lists them until
// their holders destroy them. It needs group.owner and group.handles, so it must run before
// EmptyGroup, which clears both.
void DamageDecalsService::OrphanGroup(DecalTrailGroup& group) {
  for (auto& entry : group.handles) {
    entry.first->Orphan();
    m_orphanedTrails.push_back(entry.first);
  }
  group.handles.clear();
  for (auto& map : m_accumulatedDecals) map.erase(group.owner);
}

DecalTrailGroup* DamageDecalsService::FindGroup(const DamageDecalOwner* owner) {
  for (auto& map : m_accumulatedDecals) {
    auto it = map.find(owner);
    if (it != map.end()) return groups_[it->second].get();
  }
  return nullptr;
}

const DecalTrailGroup* DamageDecalsService::TrailGroupOf(const DamageDecalOwner* owner) const {
  return const_cast<DamageDecalsService*>(this)->FindGroup(owner);
}

DecalTrailGroup* DamageDecalsService::GroupFor(DamageDecalOwner* owner, uint32_t kind) {
  auto found = m_accumulatedDecals[kind].find(owner);
  if (found != m_accumulatedDecals[kind].end()) return groups_[found->second].get();
  if (groups_.empty()) return nullptr;
  if (groupsInUse_ >= groups_.size()) {
    // Every group is taken: the owner farthest from the camera gives its up.
    uint32_t farthestKind = 0;
    const DamageDecalOwner* farthest = damage_decals::FarthestOtherOwner(
        m_accumulatedDecals, kKinds, owner, [this](const DamageDecalOwner* o) { return DistanceSquared(o); },
        &farthestKind);
    if (farthest == nullptr) return nullptr;
    const uint32_t index = m_accumulatedDecals[farthestKind][farthest];
    // The group changes hands with groupsInUse_ unchanged. The former owner's handles are orphaned
    // first, so they cannot write into the new owner's trails.
    DecalTrailGroup& group = *groups_[index];
    OrphanGroup(group);
    EmptyGroup(group);
    group.owner = owner;
    m_accumulatedDecals[kind][owner] = index;
    return &group;
  }
  for (uint32_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i]->owner != nullptr) continue;
    groups_[i]->owner = owner;
    m_accumulatedDecals[kind][owner] = i;
    ++groupsInUse_;
    return groups_[i].get();
  }
  return nullptr;
}

DecalTrailHandle* DamageDecalsService::CreateDecalTrail(DamageDecalOwner* owner, int32_t* counter) {
  if (!enabled_ || !valid_ || owner == nullptr) return nullptr;
  const uint32_t kind = owner->DecalKind();
  if (kind >= kKinds) return nullptr;
  DecalTrailGroup* group = GroupFor(owner, kind);
  if (group == nullptr) return nullptr;
  auto* handle = new DecalTrailHandleImpl(this, owner, counter);
  live_.insert(handle);
  // Trails are handed out in rotation. When the rotation comes round again, the trail's old points
  // are cleared for the new handle.
  DecalTrail& trail = group->trails[group->nextTrail];
  group->handles[handle] = &trail;
  group->nextTrail = (group->nextTrail + 1) % group->trailCount;
  const DecalKindSettings& s = settings_[kind];
  const float width = s.sizeMaximum > s.sizeMinimum ? random_->Uniform(s.sizeMinimum, s.sizeMaximum) : 1.0f;
  for (float& v : trail.size) v = width;
  trail.active = 1;
  trail.ClearPoints();
  // The trail reads the service's clock through this pointer to age its segments. The groups
  // belong to the service, so the pointer stays valid as long as the trail does.
  trail.clock = &clock_;
  return handle;
}

void DamageDecalsService::AddTrailPoint(DecalTrailHandleImpl* handle, DamageDecalOwner* owner, const float position[3],
                                        const float normal[3]) {
  DecalTrailGroup* group = FindGroup(owner);
  if (group == nullptr) return;
  auto it = group->handles.find(handle);
  if (it == group->handles.end()) return;
  it->second->AddPoint(position, normal, clock_);
}

// An orphaned handle is only in the orphan list, as its group may already serve another owner.
// Otherwise just the link to the trail goes: the trail stays active and is drawn until it is
// reused or its group emptied.
void DamageDecalsService::ReleaseTrail(DecalTrailHandleImpl* handle) {
  live_.erase(handle);
  if (handle->IsOrphaned()) {
    m_orphanedTrails.erase(std::remove(m_orphanedTrails.begin(), m_orphanedTrails.end(), handle),
                           m_orphanedTrails.end());
    return;
  }
  if (DecalTrailGroup* group = FindGroup(handle->GetOwner())) group->handles.erase(handle);
}

void DamageDecalsService::FrameUpdate(float dt) {
  // The clock runs even while decals are disabled, so marks go on ageing and have their true age
  // when drawing resumes.
  clock_ += dt;
  if (!enabled_) return;
  for (auto& map : m_accumulatedDecals) {
    for (const auto& entry : map) {
      for (DecalTrail& t : groups_[entry.second]->trails) {
        if (t.active && t.mesh == nullptr) t.mesh = std::make_unique<DecalTrailMesh>();
      }
    }
  }
}

void DamageDecalsService::SetTrailPool(uint32_t count) {
  if (count < groups_.size()) {
    // Nearest owners first, free groups last; the first `count` stay.
    const std::vector<uint32_t> order = damage_decals::NearestOwnersFirst(
        groups_.size(), [this](uint32_t i) { return groups_[i]->owner; },
        [this](const DamageDecalOwner* o) { return DistanceSquared(o); });
    std::vector<int64_t> place(groups_.size(), -1);
    // Owned groups are first in the order, so they get the places below count. Dropped groups keep
    // -1, and OrphanGroup must erase their map entries before the loop that rewrites indexes, or
    // -1 would become a huge index.
    for (uint32_t i = 0; i < count; ++i) place[order[i]] = i;
    for (uint32_t i = count; i < order.size(); ++i) {
      DecalTrailGroup& dropped = *groups_[order[i]];
      if (dropped.owner != nullptr) OrphanGroup(dropped);
    }
    for (auto& map : m_accumulatedDecals) {
      for (auto& entry : map) entry.second = static_cast<uint32_t>(place[entry.second]);
    }
    std::vector<std::unique_ptr<DecalTrailGroup>> kept;
    kept.reserve(count);
    // Only the owning pointers move. The groups stay at their addresses, so the trail pointers
    // held in their handle maps remain valid.
    for (uint32_t i = 0; i < count; ++i) kept.push_back(std::move(groups_[order[i]]));
    groups_ = std::move(kept);
    groupsInUse_ = std::min(groupsInUse_, count);
    return;
  }
  while (groups_.size() < count) groups_.push_back(std::make_unique<DecalTrailGroup>());
}

void DamageDecalsService::Draw(IDecalBatchRenderer& batches, DecalSet* view, uint32_t layer) const {
  if (!enabled_) return;
  for (uint32_t k = 0; k < kKinds; ++k) {
    const DecalKindMaterials& materials = materials_[k];
    if (!singles_[k].empty()) {
      IDecalBatchRenderer::Writer* writer =
          batches.Begin(view, 0, materials.singleA, materials.singleB, layer, -1, nullptr);
      if (writer == nullptr) continue;
      // The single decals of a kind share one batch, while each trail below needs a batch of its
      // own because its mesh differs.
      for (const SingleDecalInstance& d : DrawKind(k)) writer->Add(d.rows, d.atlas, d.age);
      batches.End(writer);
    }
    for (const DecalTrailInstance& t : DrawTrails(k)) {
      IDecalBatchRenderer::Writer* writer =
          batches.Begin(view, 0, materials.trailC, materials.trailD, layer, -1, t.mesh);
      if (writer == nullptr) continue;
      writer->Add(t.rows, t.rect, t.extra);
      batches.End(writer);
    }
  }
}

std::vector<DecalTrailInstance> DamageDecalsService::DrawTrails(uint32_t kind) const {
  std::vector<DecalTrailInstance> out;
  if (!enabled_ || kind >= kKinds) return out;
  for (const auto& entry : m_accumulatedDecals[kind]) {
    oMatrix44 m = oMatrix44::Identity();
    entry.first->GetDecalTransform(&m);
    for (const DecalTrail& t : groups_[entry.second]->trails) {
      // A trail created after the last FrameUpdate has no mesh yet, so it first appears after the
      // next one.
      if (!t.active || t.mesh == nullptr) continue;
      t.BuildMesh();
      DecalTrailInstance inst{};
      for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) inst.rows[4 * r + k] = m.Row(r).Lane(k);
        inst.rows[4 * r + 3] = 0.0f;
      }
      for (int k = 0; k < 3; ++k) inst.rows[12 + k] = m.translation.Lane(k);
      inst.rows[15] = 1.0f;
      const float rect[4] = {333.0f, 555.0f, 555.0f, 333.0f};
      std::memcpy(inst.rect, rect, sizeof(rect));
      inst.extra[0] = 0.0f;
      for (int k = 0; k < 3; ++k) inst.extra[1 + k] = m.translation.Lane(k);
      // The instance borrows the mesh, which the trail still owns, so instances are for immediate
      // use and must not outlive the trail.
      inst.mesh = t.mesh.get();
      out.push_back(inst);
    }
  }
  return out;
}
