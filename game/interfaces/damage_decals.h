// The scene's damage decal service as weapons and ships reach it: single
// decals (marks where shots struck) and decal trails (marks along a path,
// where a beam sweeps across a hull), both kept in their owner's space and
// drawn with the owner's current transform. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

// What an object that can carry single damage decals offers: its world
// transform, its decal kind (0 to 3) and a call after a decal was stored.
// The owner's address is its key.
class DamageDecalOwner {
 public:
  virtual void GetDecalTransform(oMatrix44* out) const = 0;
  virtual uint32_t DecalKind() const = 0;
  virtual void OnSingleDecalAdded() {}

 protected:
  ~DamageDecalOwner() = default;
};

// A decal trail as its holder feeds it: counted (the last release lets it
// go); points in the owner's space or in world space (turned into the
// owner's). An orphaned handle (its owner's trails were taken away) stays
// valid and ignores its points.
class DecalTrailHandle {
 public:
  void AddRef() { ++references_; }
  void Release() {
    if (--references_ == 0) Destroy();
  }
  int32_t References() const { return references_; }

  // The third vector is not read.
  virtual void AddPoint(const oVector4& position, const oVector4& normal, const oVector4& unused) = 0;
  virtual void AddPointWorld(const oVector4& position, const oVector4& normal) = 0;
  virtual bool IsOrphaned() const = 0;
  virtual DamageDecalOwner* GetOwner() const = 0;

 protected:
  virtual ~DecalTrailHandle() = default;
  // The last release.
  virtual void Destroy() = 0;
  int32_t references_ = 1;
};

// The scene's decal service.
class IDamageDecals {
 public:
  static constexpr const char* kInterfaceName = "IDamageDecals";

  // Drops every mark of the owner.
  virtual void RemoveOwner(const DamageDecalOwner* owner) = 0;
  // One decal at the position with the two directions, all in the owner's
  // space.
  virtual void AddSingleDamageDecal(const oVector4& position, const oVector4& first, const oVector4& second,
                                    DamageDecalOwner* owner) = 0;
  // A trail handle with one reference for the owner, or null while decals
  // are off or no trail group can be had. counter (nullable) counts the
  // handle while it lives.
  virtual DecalTrailHandle* CreateDecalTrail(DamageDecalOwner* owner, int32_t* counter) = 0;

 protected:
  ~IDamageDecals() = default;
};

// A hit that leaves a decal: where it struck and from where, and the
// surface normal, in world axes.
struct DecalHit {
  oVector4 position = oVector4::Zero();
  oVector4 direction = oVector4::Zero();
  oVector4 normal = oVector4::Zero();
  float size = 0.0f;
};

// A ship as a carrier of decals: it turns world hits into its own space and
// files them with the scene's IDamageDecals as their owner.
class IDecalTarget {
 public:
  static constexpr const char* kInterfaceName = "IDecalTarget";

  // A decal of the hit on this target.
  virtual void AddDecal(const DecalHit& hit) = 0;
  // A decal of the hit on another owner as well as on this target.
  virtual void AddDecalFor(DamageDecalOwner* other, const DecalHit& hit) = 0;
  virtual void ClearDecals() = 0;
  // A trail on this target (one reference for the caller), or null.
  virtual DecalTrailHandle* CreateTrail(int32_t* counter) = 0;

 protected:
  ~IDecalTarget() = default;
};
