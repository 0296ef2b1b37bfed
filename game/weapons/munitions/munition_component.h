// MunitionComponent: the central component of every missile, torpedo, mine
// and released submunition. It holds the munition's state (item, target,
// launcher ship, shooter pilot, hardpoint, fuse clock, steering record,
// guided mode, hit points, accumulated damage, end transform) and offers
// it through IMunition, IMunitionSteering, IMunitionFuse, IMunitionEffects,
// IImpactReceiver, IHullIntegrity, ICollisionHandler (its contacts),
// IMunitionLaunch (what the launching hardpoint sets right after creating
// it) and IMissile (what the sensors read of it: target and launcher; a
// countermeasure's BreakLock raises the one-shot disrupted flag, which the
// seekers take). The flight itself is the submunition activities' (SMMovement and the
// others), which the item's "Submunition" state machine starts and stops.
//
// Once a frame, after the physics step, Update ages the munition, gives
// the launcher its collisions with the munition's body back after a second,
// runs the proximity fuse, follows the guided flag with a state request,
// hands the body's motion to the location (or, off the authority, the
// location's to the body), keeps the spatial item and the visual
// orientation with it and flushes the accumulated damage every 0.2 s.
//
// The end is staged: a contact, a lethal dose or a fuse sends the
// explode-or-self-destruct call to every machine that shares the
// munition; the event asks the state machine for "Explode" or
// "SelfDestruct", whose activities show the end, call Blast ("Explode"
// only) and remove the object. Only the authority deals or takes damage.
//
// Replicated: item, target, launcher, shooter, age, wobble phase, the
// steering values, the fuse clock and the end transform ("fTransform").
// Remote methods: explode-or-self-destruct (every sharing machine), make
// unguided and damage (the authority).
//
// Bad input: replicated values that are not finite are refused (the member
// keeps its value); calls from a machine that does not share the munition
// are refused; only the first end event changes anything; damage follows
// the peer dose rule (PeerDoseMethod).
//
// Game thread, except OnContact, which the physics step calls and which
// only records the first contact for the next update.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/munition_records.h"
#include "game/interfaces/peer_dose.h"
#include "game/interfaces/scene_effects.h"
#include "game/interfaces/self_impact_handler.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/collision_handler.h"
#include "game/physics/physics_body_owner.h"
#include "game/weapons/impacts/impact_helper.h"
#include "game/weapons/munitions/munition_transform_value.h"
#include "src/core/app/subscriber_hub.h"

class ILocation;
class IWorldTransform;
class IPhysicsSystem;
class OctreeSceneItem;
class IComponentAudio;
class IComponentSoundEvent;
struct PhysicsStepArgument;

namespace oPhysics {
class BodyKind2;
class RigidBody;
class World;
}  // namespace oPhysics

class MunitionComponent final : public ComponentBase,
                                public IMunition,
                                public IMissile,
                                public IMunitionSteering,
                                public IMunitionFuse,
                                public IMunitionEffects,
                                public IImpactReceiver,
                                public IHullIntegrity,
                                public ICollisionHandler,
                                public ISelfImpactHandler,
                                public IMunitionLaunch,
                                public PhysicsBodyOwner {
 public:
  static constexpr const char* kClassName = "Submunition";
  // HashStringNoCase("Submunition").
  static constexpr uint32_t kClassKey = 0x13311E02u;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr float kDamageFlushPeriod = 0.2f;
  static constexpr float kDamageFlushThreshold = 0.001f;
  static constexpr float kLauncherCollisionSeconds = 1.0f;
  static constexpr float kTargetCapsuleRadius = 10.0f;
  static constexpr float kFiringPointLead = 2.0f;
  // The spatial index kind the sensors list as a missile.
  static constexpr uint32_t kSpatialItemKind = 1;
  static constexpr float kSpatialItemSize = 5000.0f;
  // The impact record's surface kind before any impact.
  static constexpr uint32_t kInitialSurfaceKind = 4;
  // The instance data word that gives the update list's id.
  static constexpr uint32_t kListIdWord = 2;

  MunitionComponent(GameObject* owner, const void* data);
  ~MunitionComponent() override;

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;

  // The per-frame update (the list after the physics step; never reports
  // that it is finished).
  void Update(float dt);
  bool StepUpdate(const PhysicsStepArgument& step);
  bool FrameShift(const oMatrix44& shift);

  // IMunition; GetTarget and GetLauncher answer IMissile too.
  uint8_t GetFlag() const override { return 1; }
  ItemHandle GetItem() const override { return item_; }
  void SetItem(const ItemHandle& item);
  float GetAge() const override { return age_; }
  GameObjectHandle GetTarget() const override { return target_; }
  void SetTarget(const GameObjectHandle& target) override { target_ = target; }
  GameObjectHandle GetLauncher() const override { return launcher_; }
  void SetLauncherShip(const GameObjectHandle& ship) { launcher_ = ship; }
  GameObjectHandle GetShooter() const override { return shooter_; }
  void SetShooterPilot(const GameObjectHandle& pilot) { shooter_ = pilot; }
  GameObjectHandle GetHardpoint() const { return hardpoint_; }
  void SetHardpoint(const GameObjectHandle& hardpoint) { hardpoint_ = hardpoint; }
  oMatrix44 GetVisualOrientation() const override { return visual_; }
  bool IsOwnBody(const oPhysics::Body* body) const;
  void ExcludeFromBlast(oPhysics::Body* body);
  oPhysics::RigidBody* OwnBody() const override { return ownBody_; }
  void IgnoreSubmunition(IMunition* munition) override;
  void RequestState(const char* state) override;
  void MakeUnguided();
  bool TakeDisrupted() override;
  void SetDisrupted() { disrupted_ = true; }
  // IMissile: a countermeasure confuses the munition.
  void BreakLock() override { SetDisrupted(); }
  void SetEndTransform(const oMatrix44& transform) override { endTransform_ = transform; }
  void SetImpact(oVector4 point, oVector4 normal, uint32_t surface) override;
  oMatrix44 GetEndTransform() const override { return endTransform_; }
  void SpawnImpactEffect(float scale, const char* name, bool surface) override;
  void SetFiringPoint(const KinematicOutput* node) { firingPoint_ = node; }
  const KinematicOutput* GetFiringPoint() const { return firingPoint_; }

  // IMunitionSteering and IMunitionFuse.
  MunitionSteeringRecord& Steering() override { return steering_; }
  MunitionFuseRecord& Fuse() override { return fuse_; }
  void Blast() override;
  void Explode(const oMatrix44& transform, const GameObjectHandle& relativeTo) override;
  void SelfDestruct(const oMatrix44& transform, const GameObjectHandle& relativeTo) override;
  void EngineOff() override;

  // IMunitionEffects.
  void PlaceEffect(const oMatrix44& transform) override;
  float& TrailClock() override { return trailClock_; }
  const SceneParticleEffectRef& Exhaust() const override { return exhaust_; }
  void SetExhaust(SceneParticleEffectRef emitter) override { exhaust_ = std::move(emitter); }

  // IImpactReceiver.
  void ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition, oVector4* localDirection) const override;
  void ApplyDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                   const DamageAmounts& effects, const oStringA& item, uint32_t part) override;
  void ApplyContinuousDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                             const DamageAmounts& effects) override;
  bool IsLocalPlayers() const override { return false; }

  // IHullIntegrity.
  float GetIntegrity() const override;
  float GetDamageTaken() const override { return maxHitPoints_ - hitPoints_; }

  // ICollisionHandler.
  int32_t GetInterfaceId() const override { return static_cast<int32_t>(InterfaceIdFor<ICollisionHandler>()); }
  void AddContactListener(IContactListener*, bool) override {}
  void RemoveContactListener(IContactListener*) override {}
  bool OnContact(oPhysics::Body* other, oPhysics::Contact* contacts, uint32_t n, uint8_t* ignore) override;

  // IMunitionLaunch (the launching hardpoint, before the munition goes
  // live): the ammunition is the munition's item, the shooter's ship its
  // launcher and the pilot its shooter, the emitting hardpoint object its
  // hardpoint, the launch node its firing point; the orientation's forward
  // row is the heading and the launch drift, the velocity the launch
  // velocity.
  void SetAmmunition(const ItemHandle& ammunition) override { SetItem(ammunition); }
  void SetOrientation(const oMatrix44& orientation) override;
  void SetLaunchNode(const KinematicOutput* node) override { SetFiringPoint(node); }
  void SetShooter(const GameObjectHandle& ship, const GameObjectHandle& pilot) override;
  void SetVelocity(oVector4 velocity) override { steering_.launchVelocity = velocity; }
  void SetLauncher(const GameObjectHandle& launcher) override { SetHardpoint(launcher); }
  void SetTransform(const oMatrix44& transform, oVector4 velocity) override;

  // PhysicsBodyOwner (the owner of the blast sphere and the own body).
  void* LookupBodyInterface(InterfaceId id) const override { return LookupInterface(id); }
  oStringA OwnerName() const override { return oStringA(kClassName); }

  // The explode-or-self-destruct event (every machine that shares the
  // munition runs it).
  void EndEvent(bool explode, const oMatrix44& transform, oVector4 offset, const GameObjectHandle& relativeTo);
  // Takes the dose's total off the hit points; at 0 or less the munition
  // self-destructs where it is.
  void ReduceHitPoints(const DamageInfo& dose);

  float HitPoints() const { return hitPoints_; }
  float MaxHitPoints() const { return maxHitPoints_; }
  bool Exploded() const { return exploded_; }
  bool HasAuthorityFlag() const { return authority_; }
  const DamageInfo& AccumulatedDamage() const { return accumulated_; }
  float LauncherCollisionTimer() const { return launcherTimer_; }
  oVector4 WobblePhase() const { return wobblePhase_; }
  oPhysics::BodyKind2* BlastBody() const { return blastBody_; }
  const BoundInterface& StateMachine() const { return machine_; }
  size_t IgnoredSubmunitions() const { return ignored_.size(); }

  UpdateSlot updateSlot_;
  UpdateSlot shiftSlot_;

 private:
  class Signatures final : public ISignatureSource {
   public:
    explicit Signatures(const MunitionComponent& munition) : munition_(munition) {}
    float GetChannel0() const override;
    float GetChannel1() const override;
    float GetChannel2() const override;
    float GetChannel3() const override { return 0.0f; }
    float GetChannel4() const override { return 0.0f; }
    float GetChannel5() const override { return 0.0f; }

   private:
    const MunitionComponent& munition_;
  };

  // A contact seen by the physics step, handled in the next update.
  struct PendingContact {
    oVector4 point;
    uint32_t surface = 0;
    GameObjectHandle other;
  };

  oMatrix44 LocationTransform() const;
  oVector4 LocationVelocity() const;
  void ProximityFuse();
  void FollowGuidedFlag();
  void HandOffPhysics(float dt);
  void TurnVisualOrientation(float dt);
  void FlushDamage(float dt);
  void FollowWithBodies();
  void HandlePendingContact();
  void Contact(const PendingContact& contact);
  void EndFlight(bool explode, const oMatrix44& transform, const GameObjectHandle& relativeTo);
  bool BuildBodies();
  void DestroyBlastBody();
  void PlaceBodyAtLaunch();
  void StartAudio();
  void StopAudio();
  void Subscribe(bool on);
  void BindServices();
  bool SentBySharingMachine() const;
  void NoteAuthority();

  // The bound services.
  ILocation* location_ = nullptr;
  IWorldTransform* placement_ = nullptr;
  IPhysicsSystem* physics_ = nullptr;
  oPhysics::World* world_ = nullptr;
  ISignature* signature_ = nullptr;
  Signatures signatureProvider_{*this};
  bool providerAdded_ = false;

  ItemHandle item_;
  ItemDataRef itemData_;
  GameObjectHandle target_;
  GameObjectHandle launcher_;
  GameObjectHandle shooter_;
  GameObjectHandle hardpoint_;
  // The launcher as the proximity fuse sees it (copied at go-live).
  GameObjectHandle launcherReference_;
  const KinematicOutput* firingPoint_ = nullptr;

  MunitionSteeringRecord steering_;
  MunitionFuseRecord fuse_;
  float age_ = 0.0f;
  oVector4 wobblePhase_ = oVector4(-1.0f, -1.0f, -1.0f, 0.0f);
  float launcherTimer_ = kLauncherCollisionSeconds;
  bool disrupted_ = false;
  bool authority_ = false;
  bool exploded_ = false;
  bool endTaken_ = false;
  bool subscribed_ = false;
  oMatrix44 visual_ = oMatrix44::Identity();
  MunitionEndTransform endTransform_;
  uint32_t surfaceKind_ = kInitialSurfaceKind;
  std::optional<ImpactHelper> helper_;
  SceneParticleEffectRef exhaust_;
  float trailClock_ = 0.0f;

  float maxHitPoints_ = 1.0f;
  float hitPoints_ = 1.0f;
  DamageInfo accumulated_;
  float flushTimer_ = 0.0f;
  oVector4 lastHit_ = oVector4::Zero();

  BoundInterface machine_;
  OctreeSceneItem* spatialItem_ = nullptr;
  oPhysics::BodyKind2* blastBody_ = nullptr;
  oPhysics::RigidBody* ownBody_ = nullptr;
  std::vector<IMunition*> ignored_;

  std::unique_ptr<IComponentAudio> audio_;
  std::unique_ptr<IComponentSoundEvent> exhaustSound_;

  std::mutex contactLock_;
  std::optional<PendingContact> pendingContact_;

  // The remote methods.
  TypedRemoteMethod<bool, MunitionEndTransform, WirePosition, GameObjectHandle>* endMethod_ = nullptr;
  TypedRemoteMethod<>* unguidedMethod_ = nullptr;
  PeerDoseMethod<WirePosition>* damageMethod_ = nullptr;
  PeerDoseReceiver doseReceiver_{oNet2::MachineHandle(), kClassName};
  std::vector<const void*> replicated_;
};
