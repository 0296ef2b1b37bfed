/*
 * Places one module of a station on its parent and turns it. A module receives its parent, item
 * and node name before it goes live; attaching then binds the item to the rig, the readiness
 * phases wait for the rigs and find the joining nodes, and activation subscribes two frame passes.
 * One pass moves the rig's root to the parent's node, or to the station's location for the root
 * module, and the other drives the rotation control. The authority advances the angle and replicas
 * follow it. Questions about the station climb the parent links until the root answers.
 */
#include "game/stations/modules/station_module_component.h"

#include <cmath>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/station.h"
#include "game/items/item_handle_variable.h"
#include "game/items/item_load_waits.h"
#include "game/stations/modules/station_module_record.h"
#include "game/stations/modules/station_motion_rules.h"

// A pass ties a slot to its update method, so unsubscribing must name the same slot and pass as
// subscribing did.
const UpdatePass<StationModuleComponent, &StationModuleComponent::attachSlot_, float,
                 &StationModuleComponent::AttachUpdate>
    StationModuleComponent::kAttachPass;
const UpdatePass<StationModuleComponent, &StationModuleComponent::rotationSlot_, float,
                 &StationModuleComponent::RotationUpdate>
    StationModuleComponent::kRotationPass;

namespace {

constexpr uint32_t kMainThread = 0;

oStringA Prefixed(const IKinematicRig& rig, const char* name) {
  return oStringA::FromFormat("%s%s", rig.GetDefaultAttachPrefix(), name);
}

}  // namespace

StationModuleComponent::~StationModuleComponent() {
  // Covers a module destroyed without being deactivated, which would otherwise leave its slots
  // subscribed.
  if (subscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(attachSlot_, kAttachPass);
    SubscriberSlot::UnsubscribeFrameUpdate(rotationSlot_, kRotationPass);
  }
}

void StationModuleComponent::SetModuleData(const GameObjectHandle& parent, const ItemHandle& item,
                                           const oStringA& nodeName) {
  parent_ = parent;
  item_ = item;
  itemData_ = item.GetDataRef();
  nodeName_ = nodeName;
}

void StationModuleComponent::AddChild(const GameObjectHandle& child) {
  for (const GameObjectHandle& known : children_) {
    // A child already listed is ignored, so it can be reported more than once without being
    // counted twice.
    if (known == child) return;
  }
  children_.Append(child);
}

bool StationModuleComponent::AddChildModule(GameObjectHandle* out, const GameObjectHandle& parent,
                                            const ItemHandle& item, const oStringA& nodeName) {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return false;
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  // Without a game flow the child is made local, just as when the game is offline.
  const bool localOnly = flow == nullptr || !flow->IsOnline();
  GameObjectHandle child = spawner->CreateObject("StationModuleBase", localOnly, GetOwnerHandle());
  // The cast relies on the spawned object's IStationModule being a StationModuleComponent; another
  // implementation of the interface would break it.
  auto* module = static_cast<StationModuleComponent*>(child.GetInterfacePlain<IStationModule>());
  GameObject* object = GameObject::FromHandle(child);
  if (module == nullptr || object == nullptr) return false;
  // The data must be set before GoLive, because attaching reads the parent and the item. The
  // caller's handle is written only on success.
  module->SetModuleData(parent, item, nodeName);
  object->GoLive();
  AddChild(child);
  *out = child;
  return true;
}

void StationModuleComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStationModule>(registry, this, clearing);
  RegisterInterface<IParentLink>(registry, this, clearing);
}

// These five values are what a replica needs to place itself. A value added here must also be
// marked in GatherChangesAsAuthority, by the same address, and the child list is left out because
// replicas rebuild it in OnAttached.
void StationModuleComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(&angle_);
  dispatcher.AddVariable(MakeReplicatedVariable(&parent_));
  dispatcher.AddVariable(MakeReplicatedVariable(&item_));
  dispatcher.AddVariable(MakeReplicatedVariable(&nodeName_));
  dispatcher.AddVariable(MakeReplicatedVariable(&root_));
}

void StationModuleComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&angle_);
  dispatcher->MarkChanged(&parent_);
  dispatcher->MarkChanged(&item_);
  dispatcher->MarkChanged(&nodeName_);
  dispatcher->MarkChanged(&root_);
}

void StationModuleComponent::OnAuthorityChecked() { localAuthority_ = GetOwnerHandle().HasLocalAuthority(); }

void StationModuleComponent::OnAttached() {
  localAuthority_ = GetOwnerHandle().HasLocalAuthority();
  // Replication fills in the item but not this data reference, so it is taken again from the item
  // here.
  itemData_ = item_.GetDataRef();
  // A replica learns of its children from them; the authority's layout
  // lists them as it makes them.
  if (!root_ && !localAuthority_ && parent_.IsGoingLiveOrLater()) {
    if (auto* parent = static_cast<StationModuleComponent*>(parent_.GetInterfacePlain<IStationModule>())) {
      parent->AddChild(GetOwnerHandle());
    }
  }
  StationModuleMotion motion;
  ReadStationModuleMotion(item_, &motion);
  // A module with an empty item has no name to look up definitions by, so its lights and doors
  // stay undefined.
  if (auto* host = LookupInterface<IStateMachineHost>(); host != nullptr && !item_.IsEmpty()) {
    const char* itemName = item_.GetName().Text();
    host->DefineFromNames(lights_, "Lights", itemName, itemName, nullptr, nullptr);
    host->DefineFromNames(doors_, "Doors", itemName, itemName, nullptr, nullptr);
  }
  if (auto* setup = LookupInterface<IRigItemBinding>()) setup->SetItem(item_, motion.rigName);
}

void StationModuleComponent::OnActivated() {
  // The flag keeps repeated activation from subscribing the slots twice, and it tells the
  // destructor whether anything is left to undo.
  if (subscribed_) return;
  SubscriberSlot::SubscribeFrameUpdate(attachSlot_, kAttachPass);
  SubscriberSlot::SubscribeFrameUpdate(rotationSlot_, kRotationPass);
  subscribed_ = true;
}

void StationModuleComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(attachSlot_, kAttachPass);
  SubscriberSlot::UnsubscribeFrameUpdate(rotationSlot_, kRotationPass);
  subscribed_ = false;
}

// Answers null until the parent is going live, so callers have to test the result each time and
// not keep it.
IKinematicRig* StationModuleComponent::ParentRig() const {
  return parent_.IsGoingLiveOrLater() ? parent_.GetInterface<IKinematicRig>() : nullptr;
}

bool StationModuleComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!MainThreadSynced()) return ReportText::Append(reporter, kMainThread);
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  return true;
}

// Called again until it returns true, so each step either waits or is guarded to run once. The
// item data comes first because the motion is read from it, and both rigs must be ready before
// their nodes are searched.
bool StationModuleComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  IKinematicRig* parentRig = ParentRig();
  if (!root_ && (parentRig == nullptr || !parentRig->IsReady())) {
    return AppendInterfaceWait<IKinematicRig>(reporter, parent_);
  }
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  // Done once only, so that later polls do not move the rig's root again.
  if (rig != nullptr && !rigReset_) {
    rig->SetRootTransform(oMatrix44::Identity());
    rigReset_ = true;
  }
  if (rig == nullptr || !rig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  StationModuleMotion motion;
  ReadStationModuleMotion(item_, &motion);
  // For a module that does not turn, the control stays null and RotationUpdate leaves at once.
  if (motion.rotates) {
    rotationSpeed_ = motion.revolutionsPerMinute;
    rotationControl_ = rig->FindControl("Rotation", 0);
  }
  keepNodeOrientation_ = motion.keepOrientation;
  // The root hangs on no parent and needs no nodes. For any other module the parent's rig was
  // checked above, so it is not null below this line.
  if (root_ || nodesFound_) return true;

  parentAttachNode_ = parentRig->FindOutput(Prefixed(*parentRig, nodeName_.Text()).Text());
  if (parentAttachNode_ == nullptr) ReportMissingNode("its parent's node", nodeName_);
  chained_ = station_motion::IsChainedNode(nodeName_.Text());
  // The module's own node follows from the parent's node name and the item's attach kind, so the
  // two names need not be the same.
  const oStringA joinName(station_motion::JoinNodeName(nodeName_.Text(), motion.attachKind));
  joinNode_ = rig->FindOutput(Prefixed(*rig, joinName.Text()).Text());
  if (joinNode_ == nullptr) {
    ReportMissingNode("its own node", joinName);
    joinOffset_ = oMatrix44::Identity();
  } else {
    joinOffset_ = station_motion::JoinOffset(KinematicOutputFrame(*joinNode_), rig->GetWorldTransform());
  }
  // Means that the search is finished, not that it succeeded: either node may still be null, and
  // AttachUpdate deals with that.
  nodesFound_ = true;
  return true;
}

void StationModuleComponent::ReportMissingNode(const char* which, const oStringA& name) {
  // One flag serves both nodes, so a module lacking both reports only the parent's. It also keeps
  // the log to one line per module.
  if (missingReported_) return;
  missingReported_ = true;
  ObjectLogFormat(1, "StationModuleComponent: module %s lacks %s '%s'; it stays at its parent's frame",
                  item_.GetName().Text(), which, name.Text());
}

bool StationModuleComponent::AttachUpdate(float /*dt*/) {
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr) return false;
  // The root takes its frame from the station's location on every update, and its children then
  // follow through their parents' nodes.
  if (root_) {
    if (const ILocation* location = LookupInterface<ILocation>()) {
      oMatrix44 frame;
      location->GetTransform(&frame);
      rig->SetRootTransform(frame);
    }
    return false;
  }
  if (!nodesFound_) return false;
  const IKinematicRig* parentRig = ParentRig();
  if (parentRig == nullptr) return false;
  // Without the parent's node the module sits at the frame of the parent's rig, so it still moves
  // with the station.
  if (parentAttachNode_ == nullptr) {
    rig->SetRootTransform(parentRig->GetWorldTransform());
    return false;
  }
  oMatrix44 attach = KinematicOutputFrame(*parentAttachNode_);
  // A chained module takes only its position from the node and its axes from the station, so a
  // turning parent does not turn the rest of the chain. An item that asks to keep the node's
  // orientation opts out.
  if (chained_ && !keepNodeOrientation_) attach = station_motion::WithOrientation(attach, GetStationOrientation());
  rig->SetRootTransform(station_motion::ModuleFrame(joinOffset_, attach));
  return false;
}

bool StationModuleComponent::RotationUpdate(float dt) {
  // A NaN or infinite time step is dropped, since it could spoil the angle, which carries over
  // from one frame to the next.
  if (rotationControl_ == nullptr || !std::isfinite(dt)) return false;
  const float step = station_motion::ModuleStep(rotationSpeed_, dt);
  if (localAuthority_) {
    angle_ = station_motion::AdvanceAngle(angle_, step);
    *rotationControl_ = angle_;
    // Scaling by the time step makes the urgency independent of the frame rate: 20 frames of 0.05
    // seconds add 0.1 each, 2 in all.
    if (GameObject* owner = GetOwner()) owner->AddReplicationUrgency(2.0f * dt, 1.0f);
  } else {
    // A replica moves its control towards the replicated angle instead of jumping to it. The
    // returned target is stored back, so following goes on from there until the next value
    // arrives.
    const station_motion::FollowResult follow = station_motion::FollowAngle(*rotationControl_, angle_, step);
    *rotationControl_ = follow.control;
    angle_ = follow.target;
  }
  return false;
}

IStation* StationModuleComponent::GetStationService() const {
  if (root_) return LookupInterface<IStation>();
  // Each module asks its parent, so the answer is null as long as any link on the way to the root
  // is not yet going live.
  const IStationModule* parent = parent_.IsGoingLiveOrLater() ? parent_.GetInterface<IStationModule>() : nullptr;
  return parent != nullptr ? parent->GetStationService() : nullptr;
}

oMatrix33 StationModuleComponent::GetStationOrientation() const {
  if (root_) {
    if (const ILocation* location = LookupInterface<ILocation>()) {
      oMatrix44 frame;
      location->GetTransform(&frame);
      // Returned by value, so the axes are copied out before the local frame ends.
      return static_cast<const oMatrix33&>(frame);
    }
  }
  const IStationModule* parent = parent_.IsGoingLiveOrLater() ? parent_.GetInterface<IStationModule>() : nullptr;
  // A root without a location also arrives here, and with no parent to ask it answers identity.
  return parent != nullptr ? parent->GetStationOrientation() : oMatrix33::Identity();
}
