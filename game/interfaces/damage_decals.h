// Damage decals as ships reach them (minimal for the decal service to
// extend): the service (DamageDecals) files decals under a target key and
// draws them with the target's transform provider; a ship's decal target
// (IDecalTarget) forwards its hits and trails to it. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class ComponentBase;

// A hit that leaves a decal: where it struck and from where, in world
// axes, and the decal's size.
struct DecalHit {
  oVector4 position = oVector4::Zero();
  oVector4 direction = oVector4::Zero();
  oVector4 normal = oVector4::Zero();
  float size = 0.0f;
};

// Where a target's decals are drawn.
class IDecalTransformProvider {
 public:
  virtual void GetTransform(oMatrix44* out) const = 0;
  virtual uint32_t GetFlags() const { return 0; }
  virtual const ComponentBase* GetOwnerComponent() const = 0;
  virtual void Release() {}

 protected:
  ~IDecalTransformProvider() = default;
};

class DamageDecals {
 public:
  static constexpr const char* kInterfaceName = "DamageDecals";

  // Files a decal of the hit under the key.
  virtual void AddHit(const void* key, const DecalHit& hit) = 0;
  // Drops every decal filed under the key.
  virtual void ClearTarget(const void* key) = 0;
  // A trail of the description filed under the key and drawn where the
  // provider says; 0 when none is made.
  virtual uint32_t CreateTrail(const void* description, const void* key, IDecalTransformProvider* provider) = 0;

 protected:
  ~DamageDecals() = default;
};

class IDecalTarget {
 public:
  static constexpr const char* kInterfaceName = "IDecalTarget";

  // A decal of the hit on this target.
  virtual void AddDecal(const DecalHit& hit) = 0;
  // A decal of the hit filed under another key as well as on this target.
  virtual void AddDecalFor(const void* key, const DecalHit& hit) = 0;
  virtual void ClearDecals() = 0;
  virtual uint32_t CreateTrail(const void* description) = 0;

 protected:
  ~IDecalTarget() = default;
};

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

// The scene's decal service as weapons and ships reach it.
class IDamageDecals {
 public:
  static constexpr const char* kInterfaceName = "IDamageDecals";

  // Drops every mark of the owner.
  virtual void RemoveOwner(const DamageDecalOwner* owner) = 0;
  // One decal at the position with the two directions, all in the owner's
  // space.
  virtual void AddSingleDamageDecal(const oVector4& position, const oVector4& first, const oVector4& second,
                                    DamageDecalOwner* owner) = 0;

 protected:
  ~IDamageDecals() = default;
};
