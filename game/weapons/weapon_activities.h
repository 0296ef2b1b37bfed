// The hardpoint's own activities:
//   AimWeaponAtTarget    keeps a gimballed or turreted weapon on its target
//                        while it runs: once a frame it gathers the aim
//                        node, the target (a module stands for its ship)
//                        with its point, motion and chaff, the ship's
//                        velocity, the frame's rotation and the physics
//                        step, and runs the weapon's aim (WeaponAim). Its
//                        parameter record is AimParameters; word 9 is the
//                        flag it copies onto the weapon's aim block. Each
//                        start sets up its own wobble, so equal weapons
//                        wobble apart.
//   WaitForWeaponFiring  blocks until the weapon fires or was firing.
//   WeaponHeatEffect     named model parts glow with the weapon capacitor's
//                        drain: the glow's input moves towards
//                        1 - 0.8 x the distributor's weapons charge
//                        fraction (up by dt / rise time, down by dt / fall
//                        time), applied to its parts and removed again as
//                        every PartGlowActivity's glow is. Instance data: the part name table and its count,
//                        the glow record (its material name, then
//                        HeatGlowSettings).
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/part_glow_activity.h"
#include "game/weapons/weapon_aim.h"
#include "src/core/app/subscriber_hub.h"

class HeatGlowMaterialParams;
class IAmmoConsumer;
class IHardpoint;
class IKinematicRig;
class IModule;
class IPhysicsSystem;
class IPowerPlant;
class IShipDocking;
class IShipPhysics;
class ReadinessReporter;

class AimWeaponAtTarget final : public Activity {
 public:
  static constexpr const char* kClassName = "AimWeaponAtTarget";
  static constexpr uint32_t kClassKey = 0xAD342382u;
  static constexpr uint32_t kPoolElements = 20;
  // How often the target's chaff launchers are asked whether one deploys.
  static constexpr float kChaffPollSeconds = 0.2f;

  AimWeaponAtTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AimWeaponAtTarget() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  const AimParameters& Parameters() const { return parameters_; }
  const WeaponAim& Aim() const { return aim_; }
  const AimReport& LastReport() const { return report_; }
  // The target's chaff as last polled.
  bool TargetChaff() const { return chaff_; }

  // Whether one of the ship's modules deploys chaff now.
  static bool IsChaffActive(const GameObjectHandle& ship);

 private:
  void Gather(float dt, AimInputs* in);

  IShipPhysics* physics_ = nullptr;
  IPhysicsSystem* world_ = nullptr;
  IShipDocking* docking_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  IHardpoint* hardpoint_ = nullptr;
  IAmmoConsumer* consumer_ = nullptr;
  IModule* module_ = nullptr;
  AimParameters parameters_;
  WeaponAim aim_;
  AimReport report_;
  GameObjectHandle chaffShip_;
  float chaffPoll_ = 0.0f;
  bool chaff_ = false;
  SubscriberSlot slot_;
  bool subscribed_ = false;

 public:
  static const UpdatePass<AimWeaponAtTarget, &AimWeaponAtTarget::slot_, float, &AimWeaponAtTarget::Update> kPass;
};

class WaitForWeaponFiring final : public Activity {
 public:
  static constexpr const char* kClassName = "WaitForWeaponFiring";
  static constexpr uint32_t kClassKey = 0xD16071CAu;
  static constexpr uint32_t kPoolElements = 20;

  WaitForWeaponFiring(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  bool IsBlocking() const override;

 private:
  IHardpoint* hardpoint_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
};

class WeaponHeatEffect final : public PartGlowActivity {
 public:
  static constexpr const char* kClassName = "WeaponHeatEffect";
  static constexpr uint32_t kClassKey = 0x7CB4F51Eu;
  static constexpr uint32_t kPoolElements = 20;

  WeaponHeatEffect(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The glow's input for a weapons charge fraction.
  static float TargetFor(float chargeFraction) { return 1.0f - 0.8f * chargeFraction; }

 protected:
  // The weapons channel's charge through the power plant's distributor;
  // none without a distributor module.
  bool GlowTarget(float* target) const override;

 private:
  IPowerPlant* plant_ = nullptr;
};
