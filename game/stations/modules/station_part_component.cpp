/*
 * Runs a small station part from its setup to its turning. Setup or replication supplies the item,
 * parent and speed, attaching passes the item on to the rig and the state machines, and the second
 * readiness phase fetches the rig control that the frame update writes. Until that control is
 * found the update leaves the angle alone. Local authority decides whether the update integrates
 * the angle or follows the replicated one.
 */
#include "game/stations/modules/station_part_component.h"

#include <cmath>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/replicated_values.h"
#include "game/items/item_handle_variable.h"
#include "game/items/item_load_waits.h"
#include "game/stations/modules/station_module_record.h"
#include "game/stations/modules/station_motion_rules.h"

const UpdatePass<StationPartComponent, &StationPartComponent::rotationSlot_, float,
                 &StationPartComponent::RotationUpdate>
    StationPartComponent::kRotationPass;

// The frame update refers to a slot inside this object, so it must be unsubscribed before the
// memory goes, even when no deactivation came first.
StationPartComponent::~StationPartComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(rotationSlot_, kRotationPass);
}

// Has to come before OnAttached, which reads the item for the rig and the machines. A speed of 3
// revolutions per minute is kept as 0.05 per second, and one that is not finite becomes 0.
void StationPartComponent::Setup(const GameObjectHandle& owner, const ItemHandle& item, bool stopped,
                                 float revolutionsPerMinute) {
  item_ = item;
  parent_ = owner;
  stopped_ = stopped;
  speed_ = std::isfinite(revolutionsPerMinute) ? station_motion::PartSpeed(revolutionsPerMinute) : 0.0f;
}

void StationPartComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IParentLink>(registry, this, clearing);
  RegisterInterface<IStationPart>(registry, this, clearing);
}

void StationPartComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&item_));
  dispatcher.AddVariable(MakeReplicatedVariable(&parent_));
  dispatcher.AddVariable(&angle_);
  dispatcher.AddVariable(MakeReplicatedVariable(&stopped_));
  dispatcher.AddVariable(&speed_);
}

// The addresses must be the ones given to RegisterVariables; a field added there needs its line
// here too.
void StationPartComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&item_);
  dispatcher->MarkChanged(&parent_);
  dispatcher->MarkChanged(&angle_);
  dispatcher->MarkChanged(&stopped_);
  dispatcher->MarkChanged(&speed_);
}

void StationPartComponent::OnAuthorityChecked() { localAuthority_ = GetOwnerHandle().HasLocalAuthority(); }

void StationPartComponent::OnAttached() {
  localAuthority_ = GetOwnerHandle().HasLocalAuthority();
  StationModuleMotion record;
  // The result can be ignored: without a record the rig name stays empty and the rig is still
  // given the item.
  ReadStationModuleMotion(item_, &record);
  if (auto* setup = LookupInterface<IRigItemBinding>()) setup->SetItem(item_, record.rigName);
  // The machines are defined by the item's name, so an empty item sets up none.
  if (auto* host = LookupInterface<IStateMachineHost>(); host != nullptr && !item_.IsEmpty()) {
    const char* itemName = item_.GetName().Text();
    host->DefineFromNames(lights_, "Lights", itemName, itemName, nullptr, nullptr);
    host->DefineFromNames(audio_, "Audio", itemName, itemName, nullptr, nullptr);
  }
  itemData_ = item_.GetDataRef();
}

void StationPartComponent::OnActivated() {
  // The flag keeps subscribing and unsubscribing paired, so a repeated activation does not
  // subscribe the slot twice.
  if (subscribed_) return;
  SubscriberSlot::SubscribeFrameUpdate(rotationSlot_, kRotationPass);
  subscribed_ = true;
}

void StationPartComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(rotationSlot_, kRotationPass);
  subscribed_ = false;
}

bool StationPartComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!MainThreadSynced()) return ReportText::Append(reporter, 0);
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  return true;
}

bool StationPartComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  // The pointer leads into the rig, so it is looked up once the rig is ready. It stays null for a
  // stopped part, and RotationUpdate tests for that before writing.
  if (!stopped_) rotationControl_ = rig->FindControl("Rotation", 0);
  rig->UpdateBodyMasses(false);
  rig->SetHasAttachedChildren(true);
  return true;
}

bool StationPartComponent::RotationUpdate(float dt) {
  if (!std::isfinite(dt)) return false;
  if (!stopped_ && rotationControl_ != nullptr) {
    // At 0.05 revolutions per second and a dt of 0.02 the step is about 0.0063 radians.
    const float step = station_motion::PartStep(speed_, dt);
    if (localAuthority_) {
      angle_ = station_motion::AdvanceAngle(angle_, step);
      *rotationControl_ = angle_;
    } else {
      // The follower starts from the rig's present value, not from the replicated angle, so a new
      // angle from the owner is approached rather than jumped to.
      const station_motion::FollowResult follow = station_motion::FollowAngle(*rotationControl_, angle_, step);
      *rotationControl_ = follow.control;
      // Storing the advanced target keeps the goal turning in frames where no new angle arrives
      // from the owner.
      angle_ = follow.target;
    }
  }
  if (localAuthority_) {
    if (GameObject* owner = GetOwner()) owner->AddReplicationUrgency(2.0f * dt, 1.0f);
  }
  return false;
}
