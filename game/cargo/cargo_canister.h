// CargoCanister: the main component of a "CargoCanister" object, a small
// shared object holding exactly one cargo unit (replicated as "CargoUnit").
// It can be collected (Destroy on every machine), shot and destroyed, and
// it leaks: the authority applies its leak rate every frame and the
// collision damage it gathered every 0.2 s. When damage with a known source
// destroys it while a claimant (the pirate it was dropped for) is live, the
// claimant hears "Pirate_OnPiratedCargoTheft" with the source; destruction
// plays the content's explosion effect. A canister of "usscargoblackbox" is
// a black box.
//
// While active it is a radar signature provider of the nearest object
// (itself or an ancestor) offering ISignature: channels 0, 1 and 2 are the
// third, fourth and second words of the content item's sensor record
// (definition word 16), the others and a missing item 0. It is also an
// item of kind 3 in the scene's loose octree, moved to its location every
// frame.
//
// It shows the "CargoContainer" model, runs the state machine
// "CargoContainerCSM" from its state name, and keeps its rig's root body
// on its location (or, while physics drives it, its location on the
// body). Its audio part plays "cargo" while it is active, "leaking" in
// every state but "Idle" and, for a black box, "targeted" while the local
// player targets it.
//
// Its component record: word 3 the sound item name, word 4 the default
// content name, word 5 the maximum health, word 7 the replication period.
//
// CanisterContentsSetup (set-up type key 1986869091) gives an object's
// canister its content from {item name, second item name or null, state
// name or null}.
//
// Game thread. Names in the records are read only when they end inside
// the resource arena.
#pragma once

#include <cstdint>

#include <memory>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_base.h"
#include "engine/objects/replication_fate.h"
#include "engine/replication/remote_method.h"
#include "game/cargo/remote_arguments.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/component_audio.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/signature.h"
#include "src/core/app/subscriber_hub.h"

constexpr uint32_t kCanisterContentsSetupKey = 1986869091u;

class IKinematicRig;
class OctreeSceneItem;
namespace oPhysics {
class RigidBody;
}

class CargoCanister final : public ComponentBase,
                            public ICargoCanister,
                            public ICollectable,
                            public IDamageable,
                            public IHealth,
                            public IReplicationFate,
                            public ISignatureSource {
 public:
  static constexpr const char* kClassName = "CargoCanister";
  static constexpr float kNoCollideSeconds = 0.5f;
  static constexpr float kLeakTick = 0.2f;
  static constexpr uint32_t kOctreeKind = 3;
  // The object is killed as destroyed.
  static constexpr int32_t kDestroyedFate = 11;

  CargoCanister(GameObject* owner, const void* data);
  ~CargoCanister() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override { authority_ = false; }
  // The transform-copy hook: the next second update copies the location
  // into the rig root even while physics drives it.
  void RequestTransformCopy() { copyTransformRequest_ = true; }

  // ICargoCanister.
  const CargoEntry& GetCargoUnit() const override { return unit_; }
  void SetCargoUnit(const CargoEntry& unit) override;
  ItemHandle GetCargoItem() const override;
  void SetEjectingShip(const GameObjectHandle& ship, const oMatrix44* launchPoint) override {
    ejectingShip_ = ship;
    launchPoint_ = launchPoint;
  }
  void SetStateName(const oStringA& name) override;
  GameObjectHandle GetEjectingShip() const override { return ejectingShip_; }
  void SetClaimant(const GameObjectHandle& ship) override { claimant_ = ship; }
  GameObjectHandle GetClaimant() const override { return claimant_; }
  void Destroy() override;
  void SetPhysicsDriven(uint8_t driven) override { physicsDriven_ = driven; }
  uint8_t GetMark() const override { return mark_; }
  void SetMark(uint8_t mark) override;
  void SetLeakRate(float rate) override {
    leakRate_ = rate;
    leakRateChanged_ = true;
  }

  // ICollectable.
  void Collect() override;

  // ISignatureSource.
  float GetChannel0() const override { return SensorValue(2); }
  float GetChannel1() const override { return SensorValue(3); }
  float GetChannel2() const override { return SensorValue(1); }
  float GetChannel3() const override { return 0.0f; }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel5() const override { return 0.0f; }

  // IDamageable. A dose applied at once goes with the hit's source to the
  // authority; added doses gather into the collision damage.
  void ToLocal(oVector4* point, oVector4* direction) const override;
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override;
  void AddDose(const DamageInfo& dose, uint16_t partName) override;
  bool IsLocalPlayers() const override { return false; }

  // The dose goes to the authority (run here when this is it).
  void ApplyDamage(const DamageInfo& damage, oNetObject* object);

  // IHealth.
  float GetHealthFraction() const override { return maxHealth_ > 0.0f ? health_ / maxHealth_ : 0.0f; }
  HealthPair GetDamageFraction() const override { return {1.0f, 1.0f - GetHealthFraction()}; }
  HealthPair GetDamageAmount() const override { return {1.0f, maxHealth_ - health_}; }

  // IReplicationFate: killed as destroyed on the authority, the copy here
  // explodes and stays alone (3) until its next frame, when it goes too;
  // any other fate kills it (0).
  int32_t ChooseFate(int32_t reason, SessionList& sessions) override;
  float GetAnnounceWeight() const override { return 0.0f; }

  // The remote method's body: health falls by the six amounts.
  void TakeDamage(const DamageInfo& damage);
  void Explode();
  // The four frame updates (all stay subscribed): leaks, timers, octree
  // and sounds; the location onto the rig root unless physics drives it;
  // the rig root onto the location while physics drives it; the location
  // onto the rig root.
  bool Update(float dt);
  bool UpdateCopyTransform(float dt);
  bool UpdatePhysicsDriven(float dt);
  bool UpdateFollowLocation(float dt);

  float Health() const { return health_; }
  bool Destroyed() const { return destroyed_; }
  bool IsBlackBox() const { return isBlackBox_; }
  const oStringA& StateName() const { return stateName_; }
  // The leaking sound plays in every state but "Idle" (case kept).
  bool LeakingSoundPlays() const { return leaking_; }
  const DamageInfo& CollisionDamage() const { return collisionDamage_; }
  bool NoCollideDone() const { return noCollideDone_; }
  // The black box's targeted sound plays while the local player targets it.
  bool TargetedSoundPlays() const { return blackBoxTargeted_; }

  const OctreeSceneItem* OctreeItem() const { return octreeItem_; }
  const BoundInterface& StateMachine() const { return stateMachine_; }

  SubscriberSlot slot_;
  SubscriberSlot copySlot_;
  SubscriberSlot physicsSlot_;
  SubscriberSlot followSlot_;

 private:
  const char* ConfigText(uint32_t word) const;
  float ConfigFloat(uint32_t word) const;
  // Word `index` of the content item's sensor record as a float; 0 when
  // the item or the word is missing.
  float SensorValue(uint32_t index) const;
  // The location's transform and velocities onto the rig root (a transform
  // rebuilt first when asked), then the rig placed there.
  void LocationOntoRig(bool reorthonormalise);
  // The rig root's frame and velocities to the object's world transform.
  void RigOntoWorldTransform();
  void Subscribe(bool on);
  void DropSounds();

  CargoEntry unit_;
  float leakRate_ = 0.0f;
  bool leakRateChanged_ = false;
  float health_ = 0.0f;
  float maxHealth_ = 0.0f;
  float replicationPeriod_ = 1.0f;
  ItemDataRef contentData_;
  oStringA stateName_{"Idle"};
  bool leaking_ = false;
  bool destroyed_ = false;
  bool authority_ = false;
  bool isBlackBox_ = false;
  bool blackBoxTargeted_ = false;
  GameObjectHandle ejectingShip_;
  float noCollideTimer_ = 0.0f;
  bool noCollideDone_ = false;
  GameObjectHandle claimant_;
  uint8_t mark_ = 0;
  uint8_t physicsDriven_ = 1;
  DamageInfo collisionDamage_;
  float leakTickTimer_ = 0.0f;
  TypedRemoteMethod<>* destroyMethod_ = nullptr;
  TypedRemoteMethod<DamageInfo>* takeDamage_ = nullptr;
  TypedRemoteMethod<uint8_t>* setMark_ = nullptr;
  bool subscribed_ = false;
  ISignature* signature_ = nullptr;
  const oMatrix44* launchPoint_ = nullptr;
  bool copyTransformRequest_ = false;
  bool killAfterExplosion_ = false;
  BoundInterface stateMachine_;
  OctreeSceneItem* octreeItem_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  oPhysics::RigidBody* rigRoot_ = nullptr;
  std::unique_ptr<IComponentAudio> audio_;
  ComponentSoundEvent cargoSound_;
  ComponentSoundEvent leakingSound_;
  ComponentSoundEvent targetedSound_;
};

bool CanisterContentsSetup(const GameObjectHandle& object, const void* record, uint32_t bytes);
