// MunitionEmitter: the component of a weapon hardpoint that turns the
// firing activities' decision to shoot into shots. Every shot leaves with a
// direction scattered inside the weapon's spread cone, goes to the
// location's impact factory (or, for missiles and mines, becomes a
// spawned munition object) and runs the weapon's bookkeeping: heat, recoil,
// muzzle effect, fire cycle, rounds and the firing flag. Launched munitions
// stay 2 m ahead of their launch node until they go live; continuous beams
// keep heating the module for as long as they burn.
//
// As a launcher it answers its faults (ILauncherFaults). It keeps the count
// of missiles its confused-launcher fault confuses (1 normally), which
// changes nothing it launches. Its round is what it launches, the
// ammunition's munition record, whether or not the clip holds one: the
// record's contact word gives the round's flags and its damage block the
// round's damage; ammunition without a munition record is no round. A dummy
// missile's time and rate are the munition flight record's burn limit and
// burn rate. The detonation setting and the dummy's value a fault hands
// over are kept (nothing here reads them). A reset spends the round that
// went off (IWeaponControl::UseRound; none from an empty clip) and starts
// the fire cycle over from cooling (fire state 0). Game thread.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/launcher_faults.h"
#include "game/interfaces/module_heat.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/app/subscriber_hub.h"

// The rows of a spread direction: turned about the forward axis by theta,
// then tilted off it by phi (radians).
oMatrix33 SpreadRotation(float theta, float phi);
// The tilt of a shot for a uniform u in [0, 1): u^exponent × the spread
// angle in degrees, in radians.
float SpreadTilt(float u, float exponent, float angleDegrees);
// The shot orientation of a weapon that aims at its target: the matrix's
// axes turned so that its forward line meets the aim line (through aimPoint
// along the matrix's forward axis) at the target's distance from the aim
// point; its origin stays.
void ConvergeOnAimLine(oMatrix44* matrix, oVector4 aimPoint, oVector4 target);

class MunitionEmitter final : public ComponentBase, public IMunitionEmitter, public ILauncherFaults {
 public:
  static constexpr const char* kClassName = "MunitionEmitter";
  static constexpr uint32_t kClassKey = 0x6A2A5567u;
  static constexpr uint32_t kPoolSize = 64;
  // How far ahead of its launch node a munition waits to go live.
  static constexpr float kLaunchLead = 2.0f;

  MunitionEmitter(GameObject* owner, const void* data);
  ~MunitionEmitter() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  void Update(float dt);
  void EffectUpdate();
  bool FrameUpdate(float dt);
  bool EffectFrameUpdate(float dt);

  // IMunitionEmitter.
  void FireVolley() override;
  void LaunchMunitions() override;
  void FireSingle(float duration) override;
  int32_t StartBeam(float duration) override;
  void StopBeam(int32_t id) override;
  void ShotOrientation(oMatrix44* matrix) const override;

  // ILauncherFaults.
  void SetConfusedCount(int32_t count) override { confusedCount_ = count; }
  int32_t ConfusedCount() const override { return confusedCount_; }
  bool GetCurrentRound(Round* out) const override;
  void SetDetonation(bool detonates) override { detonation_ = detonates; }
  void ResetLauncher() override;
  bool GetDummyTiming(float* time, float* rate) const override;
  void PassDummyValue(uint32_t value) override { dummyValue_ = value; }
  bool Detonation() const { return detonation_; }
  uint32_t DummyValue() const { return dummyValue_; }

  // The spread rows of the next shot (random unless the aim block gives
  // explicit angles).
  oMatrix33 RandomSpread() const;
  size_t ActiveBeams() const { return beams_.size(); }
  size_t TrackedMunitions() const { return munitions_.size(); }
  GameObjectHandle TrackedMunition(size_t index) const {
    return index < munitions_.size() ? munitions_[index].object : GameObjectHandle();
  }
  const BeamSupport& Beams() const { return beamSupport_; }
  uint32_t CockpitNode() const { return cockpitNode_; }

  SubscriberSlot updateSlot_;
  SubscriberSlot effectSlot_;

 private:
  struct Beam {
    IBeamObject* object = nullptr;
    IEffectInstance* effect = nullptr;
  };
  struct Munition {
    const KinematicOutput* node = nullptr;
    GameObjectHandle object;
    oMatrix44 placed;
    bool hasPlaced = false;
  };

  ShotContext BuildContext() const;
  ItemHandle Ammunition() const;
  ItemHandle Item() const;
  const char* MuzzleEffect() const;
  float WeaponFloat(uint32_t offset) const;
  uint32_t WeaponWord(uint32_t offset) const;
  void AddHeat(float heat);
  void CreateMuzzleEffect(const oMatrix44& at);
  oVector4 ShipVelocity() const;

  InterfaceRef<IModule> module_;
  InterfaceRef<IModuleHeat> heat_;
  InterfaceRef<IWeaponControl> weapon_;
  InterfaceRef<IHardpoint> hardpoint_;
  InterfaceRef<IAmmoConsumer> consumer_;
  InterfaceRef<IMagazine> magazine_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<IShipPhysics> physics_;
  InterfaceRef<IEffectService> effects_;
  InterfaceRef<IImpactFactory> impacts_;
  InterfaceRef<ISpaceShip> ship_;

  std::vector<Munition> munitions_;
  std::unordered_map<int32_t, Beam> beams_;
  int32_t beamCount_ = 0;
  BeamSupport beamSupport_;
  bool beamSetUp_ = false;
  uint32_t cockpitNode_ = 0;
  int32_t confusedCount_ = kNormalConfusedCount;
  bool detonation_ = false;
  uint32_t dummyValue_ = 0;
  bool subscribed_ = false;
};
