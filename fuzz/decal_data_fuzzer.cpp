// libFuzzer target for the damage decals' construction data and the hits
// that follow it: the data is read (refused when short, not finite or of
// no atlas cells), the ring pool sized, then every hit is added to one of
// four owners of any kind and every kind drawn. Nothing may read or write
// outside the rings, divide by zero into a cell or leave a ring half owned.
//
// Input: the first 136 bytes are the construction data (a shorter input is
// the data as it is, no hits); then one byte of pool size (low three bits)
// and groups of 37 bytes: an owner byte (low two bits the owner, the next
// three its kind, so kinds past 3 are tried) and nine floats (position and
// the two directions). The owner byte's top bit sends the group to the
// owner's decal trail instead (made on its first point; bit 5 adds the
// point in world space): position and the first direction as the normal.
// The trail pool has the ring pool's size; at the end it shrinks to one
// group, every trail is drawn (at most 8 segments each; also through one
// render submission, whose batches must all be ended) and every handle is
// released before the teardown must be ready.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/objects/readiness_reporter.h"
#include "game/effects/damage_decals_component.h"

namespace decal_data_fuzz {

class InputRandom final : public IDecalRandom {
 public:
  float Uniform(float low, float high) override { return low + (high - low) * 0.25f; }
  uint32_t Below(uint32_t bound) override { return bound > 0 ? (next++ % bound) : 0; }
  uint32_t next = 0;
};

class FuzzOwner final : public DamageDecalOwner {
 public:
  void GetDecalTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(x, 0.0f, 0.0f, 1.0f);
  }
  uint32_t DecalKind() const override { return kind; }
  float x = 0.0f;
  uint32_t kind = 0;
};

// The batches of a submission: each begun batch must be ended and no
// trail's mesh may hold more than 8 segments.
class CountingBatches final : public IDecalBatchRenderer, public IDecalBatchRenderer::Writer {
 public:
  IDecalBatchRenderer::Writer* Begin(DecalSet*, uint32_t, MaterialInstance*, MaterialInstance*, uint32_t, int32_t,
                                     const DecalTrailMesh* mesh) override {
    if (mesh != nullptr && mesh->segmentCount > DecalTrail::kCapacity - 2) __builtin_trap();
    ++open;
    return this;
  }
  void Add(const float[16], const float[4], const float[4]) override { ++instances; }
  void End(IDecalBatchRenderer::Writer*) override { --open; }
  int open = 0;
  uint32_t instances = 0;
};

}  // namespace decal_data_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  decal_data_fuzz::InputRandom random;
  DamageDecalsService decals(&random);
  const size_t dataBytes = size < DamageDecalsService::kDataBytes ? size : DamageDecalsService::kDataBytes;
  if (!decals.ReadSettings(data, dataBytes, "Fuzz")) return 0;
  size_t at = dataBytes;
  decals.SetQuality(at < size ? data[at++] & 7u : 2u, true);
  decal_data_fuzz::FuzzOwner owners[4];
  for (int i = 0; i < 4; ++i) owners[i].x = static_cast<float>(10 * i);
  decals.SetTrailPool(at > 0 && at <= size ? (data[at - 1] >> 3) & 3u : 1u);
  DecalTrailHandle* trails[4] = {};
  int32_t handles = 0;
  while (at + 37 <= size) {
    const uint8_t pick = data[at];
    float f[9];
    std::memcpy(f, data + at + 1, sizeof(f));
    at += 37;
    decal_data_fuzz::FuzzOwner& owner = owners[pick & 3u];
    if ((pick & 0x80u) != 0) {
      DecalTrailHandle*& trail = trails[pick & 3u];
      if (trail == nullptr) trail = decals.CreateDecalTrail(&owner, &handles);
      if (trail != nullptr && (pick & 0x20u) != 0) {
        trail->AddPointWorld(oVector4(f[0], f[1], f[2], 1.0f), oVector4(f[3], f[4], f[5], 0.0f));
      } else if (trail != nullptr) {
        trail->AddPoint(oVector4(f[0], f[1], f[2], 1.0f), oVector4(f[3], f[4], f[5], 0.0f), oVector4::Zero());
      }
      decals.FrameUpdate(0.1f);
      continue;
    }
    owner.kind = (pick >> 2) & 7u;
    decals.AddSingleDamageDecal(oVector4(f[0], f[1], f[2], 1.0f), oVector4(f[3], f[4], f[5], 0.0f),
                                oVector4(f[6], f[7], f[8], 0.0f), &owner);
    decals.FrameUpdate(0.1f);
  }
  // Every filed owner's ring is its own.
  auto check = [&]() {
    for (decal_data_fuzz::FuzzOwner& owner : owners) {
      const SingleDecalRing* ring = decals.RingOf(&owner);
      if (ring != nullptr && ring->owner != &owner) __builtin_trap();
    }
  };
  check();
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) (void)decals.DrawKind(k);
  decal_data_fuzz::CountingBatches batches;
  decals.Draw(batches, nullptr, 0);
  if (batches.open != 0) __builtin_trap();
  decals.SetQuality(1, true);
  check();
  decals.SetTrailPool(1);
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
    for (const DecalTrailInstance& t : decals.DrawTrails(k)) {
      if (t.mesh != nullptr && t.mesh->segmentCount > DecalTrail::kCapacity - 2) __builtin_trap();
    }
  }
  for (DecalTrailHandle* t : trails) {
    if (t != nullptr) t->Release();
  }
  if (handles != 0 || !decals.OrphanedTrails().empty()) __builtin_trap();
  for (decal_data_fuzz::FuzzOwner& owner : owners) decals.RemoveOwner(&owner);
  ReadinessReporter reporter;
  if (!decals.ShutdownReady(reporter)) __builtin_trap();
  return 0;
}
