// ProjectileImpact: one projectile of a projectile weapon. It flies in a
// straight line from the muzzle, sweeps a probe along its path every frame
// (queued in hub 13, read in hub 14), and ends at the first object or
// surface it strikes or when its lifetime runs out. A hit shows the impact
// effect, sounds, damages the struck receiver (with range falloff) and may
// ricochet; an explosive projectile instead damages every ship within its
// blast sphere, on static geometry or when the sphere touches another ship.
//
// Without local authority (description flags 0) a projectile flies,
// collides, shows effects and sounds the same, but makes no bodies, deals
// no damage and reports nothing to the statistics.
//
// ProjectileData words read (4 bytes each): 0 range, 1 falloff start, 2
// lifetime, 3 explosive, 4 blast radius, 5 sphere radius, 6-12 multipliers
// of damage words 0-6, 14-17 of words 8-11, 19-31 an extra damage block,
// 32-36 and 37-41 damage-effect multipliers and additions, 42 effect base
// name, 43-46 effect scale, 47 attach description, 50-78 visual record,
// 79-107 alternative visual record (word 21 of a visual record: the time a
// projectile flies on after a ricochet).
//
// Threads: its slots run in the weapon system's hub passes.
#pragma once

#include <cstdint>

#include "engine/physics/batched_ray_cast_probe.h"
#include "engine/physics/scene_query.h"
#include "game/interfaces/scene_effects.h"
#include "game/weapons/impacts/impact_audio.h"
#include "game/weapons/impacts/impact_contact.h"
#include "game/weapons/impacts/impact_description.h"
#include "game/weapons/impacts/impact_helper.h"
#include "game/weapons/impacts/impact_object.h"
#include "game/weapons/impacts/impact_pool.h"

class IAudioService;
struct WeaponViewEntry;

namespace oPhysics {
class BodyKind2;
}

// The drawn projectile (its renderer is the render side's).
struct ImpactProjectileVisual {
  WeaponWords record;
  // The firing weapon's item name (the drawn projectile's type), kept by
  // the projectile.
  const char* weaponItemName = "";
  float lifetime = 0.0f;
  float elapsed = 0.0f;
  oMatrix44 frame = oMatrix44::Identity();
  bool started = false;
  bool stopped = false;
};

class IProjectileRenderer {
 public:
  virtual void Start(ImpactProjectileVisual& visual) = 0;
  virtual void Update(ImpactProjectileVisual& visual) = 0;
  virtual void Stop(ImpactProjectileVisual& visual) = 0;
  virtual void Draw(const ImpactProjectileVisual& visual, const WeaponViewEntry& view) = 0;

 protected:
  ~IProjectileRenderer() = default;
};

class ProjectileImpact final : public ImpactObject {
 public:
  static constexpr uint32_t kContactCapacity = 8;
  static constexpr uint32_t kProbeFlags = 2;
  static constexpr uint32_t kTargetCapsuleFlag = 256;
  static constexpr uint32_t kNoSurface = 0x1FFFFFFF;
  // Hit flags.
  static constexpr uint8_t kStruck = 1;
  static constexpr uint8_t kExplosive = 4;

  // The pool of all projectiles.
  static ImpactPool<ProjectileImpact>& Pool();

  ProjectileImpact(const ImpactDescription& description, const ImpactWeapon& weapon, const WeaponWords& projectileData,
                   IProjectileRenderer* renderer, IAudioService* audio, SceneParticleEffectRef trail);
  ~ProjectileImpact() override;

  // The contact pass over a probe result.
  void ProcessContacts(const ImpactContact* contacts, uint32_t count);
  void ApplyAreaDamage();
  bool HasProximityContact();

  // Replaces the random draws of the ricochet and its chance test (tests).
  using RandomRange = float (*)(float min, float max);
  void SetRandom(RandomRange random) { random_ = random; }

  const oMatrix44& CurrentFrame() const { return currentFrame_; }
  oVector4 Velocity() const { return velocity_; }
  bool Stopped() const { return stopped_; }
  uint8_t HitFlags() const { return hitFlags_; }
  bool Ricocheted() const { return ricocheted_ != 0; }
  bool Armed() const { return armed_; }
  uint32_t ProbeMask() const { return probe_.filterWord1; }
  const ImpactProjectileVisual& Visual() const { return visual_; }
  const ImpactHelper& Helper() const { return helper_; }
  const ImpactAudio& Audio() const { return audio_; }
  oPhysics::BodyKind2* BlastBody() const { return blastBody_; }

 protected:
  void Release() override { Pool().Free(this); }
  void OnVisualStart() override;
  void OnVisualStop() override;
  bool OnWork(uint32_t slot, const void* argument) override;
  void OnOriginShift(const oMatrix44& shift) override;

 private:
  float Range() const { return data_.Float(0); }
  float Lifetime() const { return data_.Float(2); }
  bool IsExplosive() const { return data_.Word(3) != 0; }
  void UpdateBodiesAndTrail();
  void Motion(float dt);
  void QueueProbe();
  void CreateBodies();
  void MoveBodies();
  void DestroyBodies();
  void MoveTrail();
  float EffectScale(oVector4 at) const;
  void SpawnImpactEffect(float scale, const char* name);
  void SpawnPlayerImpactEffect(const char* name);
  void DirectDamage(IImpactReceiver* receiver, const ImpactContact& contact, const PhysicsBodyOwner* struck);
  DamageInfo MakeDamage() const;
  DamageAmounts DamageEffects() const;
  bool RicochetOrEnd(const ImpactContact& contact, uint32_t surface);
  void Ricochet(const ImpactContact& contact);
  void ReportHit();
  ImpactAudio::SoundWeights SoundWeights() const;

  WeaponWords data_;
  ImpactWeapon weapon_;
  GameObjectHandle handles_[4];
  oStringA weaponItemName_;
  uint8_t flags_;
  bool stopped_ = false;
  oMatrix44 currentFrame_;
  oMatrix44 previousFrame_;
  oMatrix44 firingPointFrame_;
  oVector4 origin_;
  oVector4 velocity_;
  oVector4 probeStart_;
  oVector4 inheritedVelocity_;
  // The direction of flight at the contact being processed.
  oVector4 flightAxis_ = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  bool inheritedAdded_ = false;
  uint32_t frameCount_ = 0;
  oPhysics::BodyKind2* sphereBody_ = nullptr;
  oPhysics::BodyKind2* blastBody_ = nullptr;
  bool armed_ = false;
  uint8_t hitFlags_ = 0;
  uint32_t ricocheted_ = 0;
  const KinematicOutput* firingPoint_;
  const oVector4* mainViewPosition_;
  oPhysics::RayHit hits_[kContactCapacity];
  oPhysics::BatchedRayCastProbe probe_;
  SceneParticleEffectRef trail_;
  IProjectileRenderer* renderer_;
  ImpactProjectileVisual visual_;
  ImpactHelper helper_;
  ImpactAudio audio_;
  RandomRange random_;
};
