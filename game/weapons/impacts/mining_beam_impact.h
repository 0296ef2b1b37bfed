// MiningBeamImpact: a beam that deals no damage. It is drawn for a fixed
// duration, shows the impact effect and plays the surface sounds where it
// strikes (never damage-kind sounds), and turns the time it rests on a
// mineable object into units of that object's commodity in the firing
// ship's cargo (MiningAccumulator). It casts its ray once when made and
// again every frame while it runs; the result of the first cast is
// processed once, by the contact slot.
//
// Parameter words read: 0 range, 1 time (s) on one target per unit, 65
// effect base name, 66-69 effect scale, 70 attach description. A time per
// unit that is not positive mines nothing.
//
// Threads: its slots run in the weapon system's hub passes.
#pragma once

#include <cstdint>

#include "engine/physics/scene_query.h"
#include "game/weapons/impacts/beam_impact.h"

class IMineable;

// The caller's record of one beam's progress on its target.
class MiningAccumulator {
 public:
  // Adds progress on the target (restarting on another one); a full unit is
  // yielded by the target and added to the ship's cargo.
  void Add(IMineable* target, float amount, const GameObjectHandle& ship);
  IMineable* Target() const { return target_; }
  float Progress() const { return progress_; }

 private:
  IMineable* target_ = nullptr;
  float progress_ = 0.0f;
};

class MiningBeamImpact final : public ImpactObject {
 public:
  static constexpr uint32_t kContactCapacity = 8;

  static ImpactPool<MiningBeamImpact>& Pool();

  MiningBeamImpact(const ImpactDescription& description, const WeaponWords& miningParams,
                   MiningAccumulator* accumulator, float duration, float dt, IAudioService* audio);
  ~MiningBeamImpact() override;

  void ProcessContacts(const ImpactContact* contacts, uint32_t count, float dt);

  const ImpactBeamVisual& Visual() const { return visual_; }
  const oMatrix44& BeamSegment() const { return beamSegment_; }

 protected:
  void Release() override { Pool().Free(this); }
  void OnVisualStart() override;
  void OnVisualStop() override { visual_.stopped = true; }
  bool OnWork(uint32_t slot, const void* argument) override;
  void OnOriginShift(const oMatrix44& shift) override;

 private:
  float Range() const { return params_.Float(0); }
  void UpdateBeamFrame();
  void CopyFrames();
  void Cast(float dt);
  void SpawnEffect();

  WeaponWords params_;
  float duration_;
  GameObjectHandle handles_[2];
  uint32_t flags_;
  oMatrix44 beamFrame_;
  oMatrix44 beamSegment_;
  oMatrix44 localMuzzleFrame_;
  bool muzzleOnShip_ = false;
  const KinematicOutput* firingPoint_;
  MiningAccumulator* accumulator_;
  oMatrix44 localContactFrame_ = oMatrix44::Identity();
  const oVector4* mainViewPosition_;
  oPhysics::RayHit hits_[kContactCapacity];
  uint32_t firstHitCount_ = 0;
  float firstHitLength_ = 0.0f;
  float firstDt_ = 0.0f;
  bool firstProcessed_ = false;
  ImpactBeamVisual visual_;
  ImpactHelper helper_;
  ImpactAudio audio_;
};
