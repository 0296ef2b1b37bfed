// The scene's single damage decals: one ring of 35 decals per owner that
// carries marks, from a pool of rings sized by the graphics quality. Each
// decal lives in its owner's space and is drawn every frame with the
// owner's current transform as one instance of its kind's batch.
//   DecalKindSettings   the four kinds' sizes, merge threshold and atlas
//                       cell count, read from the construction data (an
//                       eight-byte header, then four 32-byte records);
//   SingleDecalRing     an owner's ring: the oldest decal of a full ring is
//                       overwritten;
//   DamageDecalsService the rings, their owners by kind, eviction of the
//                       owner farthest from the camera, and the instances.
//
// A hit close enough to an active decal of the same direction renews that
// decal's time instead of adding one (the merge threshold; 1.0 or more
// turns merging off).
//
// Threads: game thread, within the frame phases; no locks.
// Bad input: construction data that is short, holds a value that is not
// finite or an atlas of no cells is refused: the log says
// "Decals '<name>': <reason>" and the service draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "game/interfaces/damage_decals.h"

class ReadinessReporter;

struct DecalKindSettings {
  float sizeMinimum = 1.0f;
  float sizeMaximum = 1.0f;
  float mergeThreshold = 1.0f;
  uint16_t atlasCells = 1;
};

// The random values of the decal service.
class IDecalRandom {
 public:
  virtual float Uniform(float low, float high) = 0;
  // Uniform in [0, bound).
  virtual uint32_t Below(uint32_t bound) = 0;

 protected:
  ~IDecalRandom() = default;
};

struct SingleDamageDecal {
  float position[3];
  float first[3];
  float second[3];
  float atlas[4];
  float angle;
  float size;
  float time;
  uint8_t active;
};

struct SingleDecalRing {
  static constexpr uint32_t kCapacity = 35;
  SingleDamageDecal decals[kCapacity] = {};
  uint32_t next = 0;
  DamageDecalOwner* owner = nullptr;
};

// One drawn decal: three scaled axis rows and the position (w 1), the
// atlas rectangle, then (age, owner position x, y, z).
struct DecalInstance {
  float rows[16];
  float atlas[4];
  float age[4];
};

class DamageDecalsService final : public IDamageDecals {
 public:
  static constexpr uint32_t kKinds = 4;
  static constexpr size_t kDataBytes = 8 + kKinds * 32;

  explicit DamageDecalsService(IDecalRandom* random) : random_(random) {}

  // Reads the construction data; false (logged under the name, nothing
  // drawn) when it is refused.
  bool ReadSettings(const void* data, size_t size, const char* name);
  const DecalKindSettings& Settings(uint32_t kind) const { return settings_[kind]; }

  void RemoveOwner(const DamageDecalOwner* owner) override;
  void AddSingleDamageDecal(const oVector4& position, const oVector4& first, const oVector4& second,
                            DamageDecalOwner* owner) override;

  // The quality level: the ring pool's size and the enabled flag. A
  // smaller pool keeps the owners nearest the camera.
  void SetQuality(uint32_t rings, bool enabled);
  void SetCameraPosition(const oVector4& position) { camera_ = position; }
  void FrameUpdate(float dt) { clock_ += dt; }
  float Clock() const { return clock_; }

  // The instances of one kind's batch; empty when the kind has no owner or
  // decals are off.
  std::vector<DecalInstance> DrawKind(uint32_t kind) const;

  // Teardown: not ready while any kind still has owners with decals.
  bool ShutdownReady(ReadinessReporter& reporter);

  const std::vector<SingleDecalRing>& Rings() const { return rings_; }
  uint32_t RingsInUse() const { return ringsInUse_; }
  size_t OwnerCount(uint32_t kind) const { return singles_[kind].size(); }
  const SingleDecalRing* RingOf(const DamageDecalOwner* owner) const;

 private:
  SingleDecalRing* RingFor(DamageDecalOwner* owner, uint32_t kind);
  float DistanceSquared(const DamageDecalOwner* owner) const;
  static void Clear(SingleDecalRing& ring);

  IDecalRandom* random_;
  bool valid_ = false;
  bool enabled_ = true;
  DecalKindSettings settings_[kKinds];
  std::unordered_map<const DamageDecalOwner*, uint32_t> singles_[kKinds];
  std::vector<SingleDecalRing> rings_;
  uint32_t ringsInUse_ = 0;
  float clock_ = 0.0f;
  oVector4 camera_ = oVector4::Zero();
};
