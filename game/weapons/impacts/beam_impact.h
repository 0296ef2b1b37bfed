// BeamImpact: a pulse (one shot of a pulse or burst weapon) or a
// continuous beam that lasts while the trigger is held. It casts its ray at
// once when made and, while continuous, queues a probe every frame (hub 13)
// whose contacts it processes after the fence (hub 14); it shows and sounds
// the hit, damages the struck receiver and follows the muzzle.
//
// Damage: the weapon's parameters scaled by the beam record, full up to the
// falloff start, falling to none at the range; a continuous beam's amounts
// are per second (times the frame time), a pulse deals one dose; a
// hardpoint's damage scale below 1 scales them and draws the reduced
// visual.
//
// BeamParams words read: 0 range, 1 falloff start, 65-71 multipliers of
// damage words 0-6, 73-76 of words 8-11, 78-90 an extra damage block, 91-95
// and 96-100 damage-effect multipliers and additions, 101 effect base name,
// 102-105 effect scale, 106 attach description.
//
// A mining weapon (weapon type bit 8) also marks what it mines with a decal
// and hands each hit on a target that is not depleted to the firing ship's
// chunk spawner.
//
// A gimballed or turreted weapon's aim turns the firing point's frame onto
// the weapon's world aim direction once it has one.
//
// The emitter holds the beam through IBeamObject and stops it there.
// Threads: its slots run in the weapon system's hub passes.
#pragma once

#include <cstdint>

#include "engine/physics/batched_ray_cast_probe.h"
#include "engine/physics/scene_query.h"
#include "game/interfaces/hit_feedback.h"
#include "game/interfaces/munition_emitter.h"
#include "game/weapons/impacts/impact_audio.h"
#include "game/weapons/impacts/impact_contact.h"
#include "game/weapons/impacts/impact_description.h"
#include "game/weapons/impacts/impact_helper.h"
#include "game/weapons/impacts/impact_object.h"
#include "game/weapons/impacts/impact_pool.h"
#include "game/weapons/impacts/weapon_system_hubs.h"

// The drawn beam, handed to the render side's beam renderer
// (IBeamRenderer): the beam record (its visual block 8 bytes in), the item
// whose data holds it, the beam's frame at the muzzle and its end (the hit,
// or the range along the beam while nothing is hit).
struct ImpactBeamVisual {
  WeaponWords record;
  ItemHandle item;
  const char* itemName = "";
  float duration = 0.0f;
  float elapsed = 0.0f;
  oMatrix44 beamFrame = oMatrix44::Identity();
  oMatrix44 endFrame = oMatrix44::Identity();
  bool hitting = false;
  bool reduced = false;
  bool started = false;
  bool stopped = false;
};

class BeamImpact final : public ImpactObject, public IBeamObject {
 public:
  static constexpr uint32_t kContactCapacity = 8;
  static constexpr uint32_t kProbeFlags = 2;

  static ImpactPool<BeamImpact>& Pool();

  // `visualFrame`: the beam visual's rotation relative to the muzzle frame.
  BeamImpact(const ImpactDescription& description, const ImpactWeapon& weapon, const WeaponWords& beamParams,
             float duration, const oMatrix33& visualFrame, float dt, bool oneShot, IAudioService* audio);
  ~BeamImpact() override;

  // IBeamObject: the emitter's hold on the beam.
  float RemainingTime() const override { return visual_.duration - visual_.elapsed; }
  void SetRemainingTime(float seconds) override { visual_.elapsed = visual_.duration - seconds; }
  oMatrix44 SourceTransform() const override { return beamFrame_; }
  // Releases the hit holders and stops the sound; the beam casts no more.
  void Stop() override;
  bool IsStopped() const override { return done_; }

  void ProcessContacts(const ImpactContact* contacts, uint32_t count, float dt, bool damageEnabled, bool oneShot);
  void UpdateMuzzleFrame();

  bool Continuous() const { return continuous_; }
  const ImpactBeamVisual& Visual() const { return visual_; }
  const ImpactHelper& Helper() const { return helper_; }
  const oMatrix44& BeamFrame() const { return beamFrame_; }
  const ContinuousHitFeedbackRef& FeedbackHolder() const { return feedbackHolder_; }

 protected:
  void Release() override { Pool().Free(this); }
  void OnStartStep() override;
  void OnVisualStart() override;
  void OnVisualStop() override;
  void OnEndStep() override;
  bool OnWork(uint32_t slot, const void* argument) override;
  void OnOriginShift(const oMatrix44& shift) override;

 private:
  float Range() const { return params_.Float(0); }
  void ApplyDamage(IImpactReceiver* receiver, oVector4 position, oVector4 normal, float dt);
  void SpawnEffect(bool self);
  void Mine(const ImpactContact& contact, const PhysicsBodyOwner* struck, float dt, bool damageEnabled, bool oneShot);
  // Turns the firing point's frame onto the weapon's world aim (the
  // hardpoint's aim record) when it holds one.
  void AimAlong(oMatrix44* frame) const;
  void UpdateReduced();
  oVector4 BeamEnd() const;
  // While nothing is hit the drawn beam ends at its range.
  void EndAtRange();

  WeaponWords params_;
  ImpactWeapon weapon_;
  GameObjectHandle handles_[3];
  // What takes the mining hits: the firing ship for a mining weapon, else
  // the hardpoint.
  GameObjectHandle collector_;
  ItemHandle weaponItem_;
  oStringA weaponItemName_;
  uint32_t flags_;
  // The muzzle relative to the firing ship's body (the world muzzle when
  // the ship has none).
  oMatrix44 localMuzzleFrame_;
  bool muzzleOnShip_ = false;
  const KinematicOutput* firingPoint_;
  const oVector4* mainViewPosition_;
  bool continuous_;
  bool done_;
  bool miningWeapon_;
  bool spawnedEffect_ = false;
  oMatrix33 visualFrame_;
  oMatrix44 beamFrame_;
  oPhysics::RayHit hits_[kContactCapacity];
  oPhysics::BatchedRayCastProbe probe_;
  ImpactBeamVisual visual_;
  // The renderer the visual was started on (null until then and after it
  // stopped).
  IBeamRenderer* renderer_ = nullptr;
  // The struck object's continuous feedback while the beam rests on it.
  ContinuousHitFeedbackRef feedbackHolder_;
  ImpactHelper helper_;
  ImpactAudio audio_;
};
