// BigShipWarpInWakeComponent: plays a capital ship's hyperspace arrival and
// departure. Every machine runs the timeline of big_ship_wake_rules.h from
// the start time the authority stamps and replicates; a machine that joins
// late jumps straight into the right state.
//
// While the wake is under way the ship's rigs (the ship and all its
// children) are hidden or kept out of the physics world; the ship moves one
// hull length along its forward axis through the portal with eased motion,
// the ship's "BigShipArrivalWake" machine is told "ShipArrival", "ShipExit",
// "ShipDamaged" and "Idle", the portal's effects are switched, a lens flare
// flashes, nearby ships are pushed away by a repeating shockwave, and the
// wake's cues go to the ship's IWakeAudio. A departure starts from the
// ship's rout (IRoutListener) and makes destroyed modules vanish as the
// portal passes them; ten seconds after its exit the ship is deleted. Each
// wake ends with a global arrived or departed event. The shockwave walks
// the location's ship list and never pushes the capital ship itself.
//
// The spawn transform is replicated relative to its body. The frame
// service places it in the scene; without one it is placed through the
// ship's own location when that lies in the same body (its frame there and
// its place in the scene), and a spawn in another body waits.
//
// Passes: the wake pass (GamePhaseHubA), the rebase pass (ObjectFORShiftHub,
// with the frame change) and the flash pass (GamePhaseHubE). Game thread;
// the effects' change words are set with an atomic OR.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/big_ship_wake.h"
#include "game/interfaces/rout_notifier.h"
#include "game/interfaces/scene_effects.h"
#include "game/lighting/lens_flare_records.h"
#include "game/ship/cockpit/big_ship_wake_rules.h"
#include "src/core/memory/ptr32.h"

namespace oPhysics {
class RigidBody;
}  // namespace oPhysics

// The component's settings record.
struct BigShipWarpInWakeData {
  float arrivalTime;
  float pushStrength;
  Ptr32<const Ptr32<const uint8_t>> effects;  // effect descriptions
  uint32_t effectCount;
};
static_assert(sizeof(BigShipWarpInWakeData) == 16, "wake settings layout");

class BigShipWarpInWakeComponent final : public ComponentBase, public IBigShipWarpInWake, public IRoutListener {
 public:
  static constexpr const char* kClassName = "BigShipWarpInWakeComponent";
  static constexpr uint32_t kPoolElements = 1;
  static constexpr const char* kMachineName = "BigShipArrivalWake";
  static constexpr const char* kFlareName = "LensFlare_Hyperspace_Arrived_Departing";
  // More effects than this are taken for a broken record.
  static constexpr uint32_t kMostEffects = 64;

  BigShipWarpInWakeComponent(GameObject* owner, const void* data);
  ~BigShipWarpInWakeComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override { hasAuthority_ = true; }
  void OnAuthorityLost() override { hasAuthority_ = false; }
  // The arrival flare, once placed.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // IBigShipWarpInWake.
  bool IsInLeadIn() override;
  bool IsInTransit() const override;
  float GetProgress() const override;
  const oMatrix44* GetWakeTransform() const override { return &wake_; }
  void BeginDeparture() override;
  void SetEffectEnabled(bool enabled) override;

  // IRoutListener.
  void OnRouted() override { BeginDeparture(); }

  // The passes.
  bool Update(float dt);
  bool UpdateFlash(float dt);
  bool Rebase(const oMatrix44& change);

  // Marks the four replicated variables changed.
  void MarkVariablesChanged();

  // What tests and tools read.
  float Elapsed() const { return elapsed_; }
  bool IsArriving() const { return arriving_; }
  bool IsPlaced() const { return placed_; }
  bool InArrivalAnimation() const { return inArrivalAnimation_; }
  float FlashTimer() const { return flashTimer_; }
  float PushTimer() const { return pushTimer_; }
  // The shockwave's pulses so far, and the strength of the latest and the
  // ships it pushed.
  uint32_t Pulses() const { return pulses_; }
  float LastPushStrength() const { return lastPushStrength_; }
  const std::vector<GameObjectHandle>& LastPushed() const { return lastPushed_; }
  const oTime& StartTime() const { return startTime_; }
  const DoubleTransform& SpawnTransform() const { return spawn_; }
  const oMatrix44& StartPose() const { return startPose_; }
  const oMatrix44& EndPose() const { return endPose_; }
  oVector4 EntryPoint() const { return entry_; }
  oVector4 ExitPoint() const { return exit_; }
  const LensFlareRef& Flare() const { return flare_; }
  const std::vector<EffectLightRef>& Effects() const { return effects_; }
  bool WakePassSubscribed() const { return wakeSlot_.slot.GetState() != SubscriberSlot::kNone; }
  bool FlashPassSubscribed() const { return flashSlot_.slot.GetState() != SubscriberSlot::kNone; }
  float ArrivalTime() const { return arrivalTime_; }
  float PushStrength() const { return pushStrength_; }

  UpdateSlot wakeSlot_;
  UpdateSlot rebaseSlot_;
  UpdateSlot flashSlot_;

 private:
  big_ship_wake::Timeline Timeline() const;
  // The spawn transform in the scene's frame; false while it is not known.
  bool LocalSpawn(oMatrix44* out) const;
  bool FindNavCapsule();
  void PlaceEffects();
  void SwitchEffects(bool on);
  void ApplyWakeMotion(float dt);
  void PushShips(float dt);
  void WarpOutDestroyedModules();
  void SetState(const char* state);
  const char* CurrentState();
  // The rigs of the ship and all its children.
  bool AreRigTreesReady() const;
  void SetRigTreeVisible(bool visible);
  void SetRigTreePhysicsEnabled(bool enabled);
  oPhysics::RigidBody* RootBody() const;
  void PutRootBodyAt(oVector4 position);
  void CreateFlare(oVector4 position, oVector4 direction);
  void DropFlare();
  void ReleaseEffects();
  oTime Now() const;
  void GiveCallout(bool arrival);
  IWakeAudio* Audio() const { return LookupInterface<IWakeAudio>(); }
  void MarkDirty();
  void Settle();

  float arrivalTime_ = 0.0f;
  float pushStrength_ = 0.0f;
  std::vector<const void*> descriptions_;

  float elapsed_ = 0.0f;
  oVector4 capsuleA_ = oVector4::Zero();
  oVector4 capsuleB_ = oVector4::Zero();
  float capsuleRadius_ = 0.0f;
  oVector4 entry_ = oVector4::Zero();
  oVector4 exit_ = oVector4::Zero();
  std::vector<EffectLightRef> effects_;
  oMatrix44 shipRotation_ = oMatrix44::Identity();
  oMatrix44 wake_ = oMatrix44::Identity();
  float pushTimer_ = 0.0f;
  uint32_t pulses_ = 0;
  float lastPushStrength_ = 0.0f;
  std::vector<GameObjectHandle> lastPushed_;
  bool hasAuthority_ = false;
  oTime startTime_;
  bool inArrivalAnimation_ = false;
  LensFlareRef flare_;
  bool placed_ = false;
  float flashTimer_ = 0.0f;
  bool arriving_ = true;
  bool arrivingReplicated_ = true;
  bool arrivalCueGiven_ = false;
  bool departureCalloutGiven_ = false;
  float afterExitTimer_ = 0.0f;
  oMatrix44 startPose_ = oMatrix44::Identity();
  oMatrix44 endPose_ = oMatrix44::Identity();
  DoubleTransform spawn_;
  bool enabled_ = true;
  bool listening_ = false;
  BoundInterface machine_;
};
