// Effect references: how ship, station, weapon and location code holds a
// composite effect it launches.
//   EffectDescription   what a reference makes instances of: the effect's
//                       container definitions (null: nothing), their count
//                       (the creation parameter), the data block their
//                       relocations point into, and whether a launch hands
//                       the effect its target;
//   EffectRef           keeps one EffectInstance of the description ready
//                       at all times, so a launch costs nothing at the
//                       moment it is needed: Trigger hands the ready
//                       instance to the effect and at once asks the factory
//                       for the next;
//   EffectAnchor        the counted transform a launched effect follows
//                       (its holder moves the effect by assigning it and
//                       lets go by releasing it);
//   ShotEffectLauncher  a projectile weapon's shot: one call makes the
//                       shot's trail as a location particle and launches
//                       the shot's effect;
//   ShotEffectPair      the launched shot, moved each frame and released
//                       when the shot ends.
//
// Threads: not thread-safe; the holder calls from the thread that runs its
// update (the instances' counts are plain integers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "game/effects/effect_transform_driver.h"
#include "game/particles/location_particle.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class EffectInstance;
class IActivityOwner;
class IEffectFactory;
class ILocationParticles;

using EffectAnchor = SharedTransform;
// An anchor reference given back when its holder goes.
struct EffectAnchorRelease {
  void operator()(EffectAnchor* anchor) const { anchor->Release(); }
};
using HeldEffectAnchor = std::unique_ptr<EffectAnchor, EffectAnchorRelease>;

struct EffectDescription {
  bool launchWithTarget = false;
  const Ptr32<const uint32_t>* definitions = nullptr;
  uint32_t count = 0;
  const uint8_t* data = nullptr;
  size_t bytes = 0;
};

class EffectRef {
 public:
  EffectRef() = default;
  // Binds the factory, keeps the description (null: a disabled reference)
  // and makes the first instance.
  EffectRef(IEffectFactory* factory, const EffectDescription* description);
  // The factory found through the owner and its ancestors.
  EffectRef(const IActivityOwner* owner, const EffectDescription* description);
  ~EffectRef() { Release(); }
  EffectRef(const EffectRef&) = delete;
  EffectRef& operator=(const EffectRef&) = delete;

  // Asks the factory for a new ready instance (nothing without a
  // description or its definitions); the held one is dropped when the
  // factory gives a different one, or none.
  void Recreate();
  // Launches the held instance at the transform, handing it the target
  // link when the description asks for one (the link is deleted
  // otherwise), and makes the next instance. The anchor comes with one
  // reference for the caller; null when no instance was ready.
  EffectAnchor* Trigger(const oMatrix44& transform, EffectTargetLink* target);
  // The held instance's container has reached state 2, ready to launch
  // (its readiness updated first); false without one.
  bool IsRunning() const;
  // No re-creation is under way: the holder may be destroyed.
  bool IsIdle() const { return recreating_ == 0; }
  // Drops the held instance.
  void Release();
  // Clears the description (later re-creations do nothing), stops the held
  // instance once and drops it.
  void StopAndRelease();

  EffectInstance* Instance() const { return instance_; }
  const EffectDescription* Description() const { return description_; }

 private:
  IEffectFactory* factory_ = nullptr;
  const EffectDescription* description_ = nullptr;
  EffectInstance* instance_ = nullptr;
  int32_t recreating_ = 0;
};

class ShotEffectPair {
 public:
  ShotEffectPair() = default;
  ShotEffectPair(EffectAnchor* anchor, LocationParticleRef trail) : anchor_(anchor), trail_(std::move(trail)) {}
  ~ShotEffectPair() { Release(); }
  ShotEffectPair(const ShotEffectPair&) = delete;
  ShotEffectPair& operator=(const ShotEffectPair&) = delete;
  ShotEffectPair(ShotEffectPair&& other) noexcept : anchor_(other.anchor_), trail_(std::move(other.trail_)) {
    other.anchor_ = nullptr;
  }
  ShotEffectPair& operator=(ShotEffectPair&& other) noexcept;

  // The trail takes the four rows (position and orientation) and then the
  // velocity; the anchor takes the transform.
  void SetTransform(const oMatrix44& transform, const oVector4& velocity);
  // The trail stops emitting and is let go; the anchor is let go.
  void Release();

  EffectAnchor* Anchor() const { return anchor_; }
  LocationParticle* Trail() const { return trail_.Get(); }

 private:
  EffectAnchor* anchor_ = nullptr;
  LocationParticleRef trail_;
};

class ShotEffectLauncher {
 public:
  static constexpr const char* kTrailTag = "projectile weapon shot";

  ShotEffectLauncher(ILocationParticles* particles, IEffectFactory* factory, const EffectDescription* description,
                     const char* trailEffectName);
  // The services found through the owner and its ancestors.
  ShotEffectLauncher(const IActivityOwner* owner, const EffectDescription* description, const char* trailEffectName);

  // A trail (when the launcher names one) set emitting, and the shot's
  // effect launched at the transform with the trail as its target.
  ShotEffectPair Fire(const oMatrix44& transform);
  bool IsRunning() const { return shot_.IsRunning(); }
  bool IsIdle() const { return shot_.IsIdle(); }
  void StopAndRelease() { shot_.StopAndRelease(); }

  const EffectRef& Shot() const { return shot_; }

 private:
  ILocationParticles* particles_;
  oStringA trailName_;
  EffectRef shot_;
};
