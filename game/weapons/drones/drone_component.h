// DroneComponent: the controlling component of a limpet drone, the small
// replicated object a ship's drone controller launches at a target ship.
//
// The controller configures the drone through IDrone (owner, limits,
// target, debris, tasks); the machine with authority runs the ordered task
// list (pursue, approach, hold, siphon, detach, or one drift), enforcing the
// lifetime and the largest distance from the owner. Every other machine
// follows the replicated pose: clamped to the target's attach point while
// attached, else extrapolated from the location's velocity. Each run ends
// in the same destruction: the authority sends the destruction call (every
// machine explodes once: debris, the "exploding" effects state, a sound),
// tells the owner's controller, tells the owner's pilot why an aborted run
// ended, and kills the object once the effects state is "exploding".
//
// Replicated: owner, target, current task, elapsed (in steps of 5 s), the
// debris item and name, run state, attach index, attached, released and the
// effects mode. Remote methods: the abort request (to the authority) and
// the destruction (every sharing machine, LimpetDroneDebris).
//
// Bad input: the destruction is taken only from the drone's authority;
// a replicated attach index that is neither -1 nor below the target's
// count of attach points reads as -1; effects modes above 4 request
// nothing; the abort is taken from machines that share the drone.
//
// Game thread: the update runs in the drone update list's pass
// (DroneUpdateList), the rest in component hooks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/limpet_drone.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/weapon_objects.h"
#include "game/weapons/limpet_drone_debris.h"
#include "src/core/app/subscriber_hub.h"

class ILocation;
class IWorldTransform;
class IKinematicRig;
class OctreeSceneItem;
struct KinematicOutput;

// The pass every drone of the machine is updated in, once a frame, with
// the frame time: a list of its own in the frame-update hub, which the
// client's frame runs (RunDroneUpdates runs that hub, for tools and tests).
SubscriberHub& DroneUpdateList();
void RunDroneUpdates(float dt);

// The target's attach point of that index: its rig node's record (local
// transform and the world matrix of its part); null when the target is not
// a live ship with a rig, or the index is not below its count.
const KinematicOutput* FindDroneAttachPoint(const GameObjectHandle& target, int32_t index);
// The attach point's world transform (its local frame carried by its part).
oMatrix44 DroneAttachWorld(const KinematicOutput& point);

class DroneComponent final : public ComponentBase, public IDrone, public IImpactReceiver, public ILimpetDrone {
 public:
  static constexpr const char* kClassName = "DroneComponent";
  static constexpr uint32_t kClassKey = 0xF9E4AC90u;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr float kCollisionSeconds = 0.5f;
  static constexpr float kUrgencyRate = 5.0f;
  static constexpr float kElapsedSendStep = 5.0f;
  static constexpr uint32_t kSpatialItemKind = 2;
  static constexpr float kDebrisOffset = 2.0f;
  // The creation data's byte that holds the target capsule's radius.
  static constexpr uint32_t kCapsuleRadiusByte = 8;
  static constexpr int32_t kKillEvent = 11;

  enum RunState : uint8_t { kNotStarted = 0, kRunning = 1, kFinished = 2, kAborted = 3, kEnded = 4 };

  // The "DroneEffects" states by effects mode.
  static const char* EffectsStateName(uint8_t mode);

  DroneComponent(GameObject* owner, const void* data);
  ~DroneComponent() override;

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAuthorityChecked() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;

  // The per-frame update (never leaves the list).
  bool Update(float dt);
  // The object layer's event: the kill request (11) waits (3) until the
  // effects state is "exploding"; everything else answers 1.
  int32_t OnObjectEvent(int32_t kind);
  // The destruction on this machine (at most once).
  void Explode();

  // IDrone.
  GameObjectHandle GetTarget() const override { return target_; }
  GameObjectHandle GetOwner() const override { return owner_; }
  void Launch(const GameObjectHandle& owner, float maximumRange, float lifetime) override;
  void AddTask(DroneTask* task) override;
  void SetTarget(const GameObjectHandle& target) override { target_ = target; }
  void SetDebris(const ItemHandle& item, const oStringA& name) override;
  void SetReleased(bool released) override { released_ = released; }
  void SetProgramLinks(const oStringA& first, const oStringA& second) override {
    programLinks_[0] = first;
    programLinks_[1] = second;
  }
  void SetAttachIndex(int32_t index) override { attachIndex_ = index; }
  int32_t GetAttachIndex() const override { return attachIndex_; }
  void SetAttached(bool attached) override { attached_ = attached; }
  void SetEffectsMode(uint8_t mode) override;
  void SetEndReason(int32_t reason) override { endReason_ = reason; }
  bool DescribeDebris(DebrisChunkSpawn* request) override;
  void Abort(bool release) override;

  // IImpactReceiver: any dose ends the run; continuous damage does nothing.
  void ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition, oVector4* localDirection) const override;
  void ApplyDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                   const DamageAmounts& effects, const oStringA& item, uint32_t part) override;
  void ApplyContinuousDamage(oVector4, oVector4, oVector4, const DamageInfo&, const DamageAmounts&) override {}
  bool IsLocalPlayers() const override { return false; }

  // ILimpetDrone: jamming aborts the run on the authority; contacts change
  // nothing.
  void OnContactMade(uint32_t code) override { (void)code; }
  void OnEcm(bool on) override;

  uint8_t RunStateValue() const { return runState_; }
  uint32_t CurrentTask() const { return currentTask_; }
  size_t TaskCount() const { return tasks_.size(); }
  float Elapsed() const { return elapsed_; }
  // Elapsed as it was last marked for sending.
  float LastSentElapsed() const { return lastSentElapsed_; }
  float CollisionTimer() const { return collisionTimer_; }
  bool IsAttached() const { return attached_; }
  bool HasAuthorityFlag() const { return authority_; }
  bool Exploded() const { return exploded_; }
  bool Dying() const { return dying_; }
  int32_t EndReason() const { return endReason_; }
  uint8_t EffectsMode() const { return effectsMode_; }
  bool Released() const { return released_; }
  const oMatrix44& KinematicTarget() const { return kinematicTarget_; }
  // The launcher's link pair (empty until a launcher gives one).
  const oStringA& ProgramLink(int index) const { return programLinks_[index]; }

  UpdateSlot updateSlot_;

 private:
  class Signatures final : public ISignatureSource {
   public:
    float GetChannel0() const override { return 1.0f; }
    float GetChannel1() const override { return 1.0f; }
    float GetChannel2() const override { return 1.0f; }
    float GetChannel3() const override { return 0.0f; }
    float GetChannel4() const override { return 0.0f; }
    float GetChannel5() const override { return 0.0f; }
  };

  oMatrix44 LocationTransform() const;
  oVector4 LocationVelocity() const;
  void Place(const oMatrix44& transform, oVector4 velocity, bool teleport);
  void PlaceRig(const oMatrix44& transform);
  void FollowRemotely(float dt);
  void RunTasks(float dt);
  void EndRun();
  void DyingUpdate();
  void RequestEffectsState();
  bool EffectsStateIs(const char* name) const;
  void AbortHere(bool release);
  void PostToOwnerPilot(int32_t channel, const char* text) const;
  void SetOwnerShipCollisions(bool collide);
  void DeleteTasks();
  void NoteAuthority();
  bool SentBySharingMachine() const;
  bool SentByAuthority() const;
  float CapsuleRadius() const;

  ILocation* location_ = nullptr;
  IWorldTransform* placement_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  ISignature* signature_ = nullptr;
  Signatures signatureProvider_;
  bool providerAdded_ = false;
  BoundInterface effects_;
  OctreeSceneItem* spatialItem_ = nullptr;
  bool subscribed_ = false;

  uint8_t runState_ = kNotStarted;
  std::vector<DroneTask*> tasks_;
  uint32_t currentTask_ = 0;
  float elapsed_ = 0.0f;
  float lastSentElapsed_ = 0.0f;
  float lifetime_ = -1.0f;
  float maximumRange_ = -1.0f;
  GameObjectHandle owner_;
  oStringA programLinks_[2];
  int32_t attachIndex_ = -1;
  bool attached_ = false;
  ItemHandle debrisItem_;
  oStringA debrisName_;
  GameObjectHandle target_;
  float collisionTimer_ = -1.0f;
  bool authority_ = false;
  oMatrix44 lastLocation_ = oMatrix44::Identity();
  oMatrix44 kinematicTarget_ = oMatrix44::Identity();
  bool released_ = false;
  uint8_t effectsMode_ = 0;
  bool exploded_ = false;
  bool dying_ = false;
  int32_t endReason_ = 0;

  LimpetDroneDebris destruction_;
  TypedRemoteMethod<bool>* abortMethod_ = nullptr;
  std::vector<const void*> replicated_;
  const void* elapsedAddress_ = nullptr;
};
