#include "game/ship_modules/cargo_hatch_component.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/object_log.h"
#include "engine/replication/replication_stream.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/scoopable.h"
#include "game/interfaces/weapon_objects.h"
#include "game/ship_modules/module_link_components.h"
#include "game/ship_modules/module_rig_placement.h"

namespace {

const UpdatePass<CargoHatchComponent, &CargoHatchComponent::eventSlot_, const CargoHatchEvent&,
                 &CargoHatchComponent::OnTargetEvent>
    kEventPass;

// The machines that hold the ship: the authority, the owner and every copy.
constexpr uint32_t kRouteHolders = 14;

constexpr const char* kStateNames[] = {"DoorsClosed",  "DoorsSwungOpen",      "DoorsSlidOpen", "CargoScoopLowered",
                                       "DoorsLowered", "DockingTubeExtended", "Malfunction"};

const char* StateName(int32_t state) {
  return state >= 0 && state < static_cast<int32_t>(std::size(kStateNames)) ? kStateNames[state] : nullptr;
}

bool InState(const BoundInterface& machine, const char* name) { return std::strcmp(machine.GetName(), name) == 0; }

float Wrapped(float angle) {
  constexpr float kPi = 3.14159265f;
  while (angle > kPi) angle -= 2.0f * kPi;
  while (angle < -kPi) angle += 2.0f * kPi;
  return angle;
}

}  // namespace

CargoHatchComponent::CargoHatchComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  eventSlot_.BindHub(LookupInterface(InterfaceIdFor<CargoHatchEventHub>()));
  if (owner != nullptr) {
    owner->ResolveInParents(shipRig_.ref);
    owner->ResolveInParents(cargoHold_.ref);
    owner->ResolveInParents(holdEvents_.ref);
    owner->ResolveInParents(targeting_.ref);
    owner->Resolve(ownRig_.ref);
    owner->Resolve(location_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(machines_.ref);
    owner->Resolve(power_.ref);
    owner->Resolve(malfunctions_.ref);
  }
}

CargoHatchComponent::~CargoHatchComponent() { SubscriberSlot::UnsubscribeLocal(eventSlot_, kEventPass); }

void CargoHatchComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICargoHatch>(registry, this, clearing);
}

void CargoHatchComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  setStateMethod_ = dispatcher.AddRemoteHandler<uint32_t>(
      1, kRouteHolders,
      std::function<void(const uint32_t&)>([this](const uint32_t& state) { StoreState(static_cast<int32_t>(state)); }));
  ejectRandomMethod_ = dispatcher.AddRemoteHandler<uint32_t>(
      1, kRouteAuthority, std::function<void(const uint32_t&)>([this](const uint32_t& value) {
        const ReplicationReader* call = CurrentCallReader();
        if (call != nullptr && !SentByTargetingDrone(call->SenderHandle())) return;
        randomEjectValue_ = static_cast<int32_t>(value & 0xFFu);
        if (IMalfunctions* malfunctions = malfunctions_.Get()) malfunctions->Force(kEjectMalfunction);
      }));
}

void CargoHatchComponent::OnAttached() {
  ReadHatchData();
  const IModule* module = module_.Get();
  const ItemHandle item = module != nullptr ? module->GetItem() : ItemHandle();
  const oStringA itemName = item.IsEmpty() ? oStringA() : item.GetName();
  if (IStateMachineHost* machines = machines_.Get()) {
    machines->DefineFromNames(machine_, kMachineName, itemName.Text(), itemName.Text(), nullptr, nullptr);
  }
  ApplyState();
  if (ICargoContainer* hold = cargoHold_.Get()) hold->SetEjectModule(GetOwnerHandle());
}

void CargoHatchComponent::ReadHatchData() {
  const IModule* module = module_.Get();
  const ModuleItemRecord record(module != nullptr ? module->GetItem() : ItemHandle());
  const uint8_t* block = record.Block(ModuleItemLayout::kFurtherModuleRecord, sizeof(CargoHatchData));
  hasData_ = block != nullptr;
  if (block != nullptr) std::memcpy(&data_, block, sizeof(CargoHatchData));
}

bool CargoHatchComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  return AttachModuleRig(reporter, *this, shipRig_, ownRig_, module_.Get());
}

void CargoHatchComponent::OnActivated() {
  uint32_t count = hasData_ ? data_.ejectBoneCount : 0;
  if (count > kMaxEjectBones) {
    ObjectLogFormat(1, "CargoHatch: %s names %u eject bones, %u used", GetOwnerHandle().GetDebugName().Text(), count,
                    kMaxEjectBones);
    count = kMaxEjectBones;
  }
  ejectBones_.assign(count, nullptr);
  const IKinematicRig* rig = ownRig_.Get();
  for (uint32_t i = 0; i < count && rig != nullptr; ++i) {
    char name[24];
    std::snprintf(name, sizeof(name), "EjectBone%u", i);
    ejectBones_[i] = rig->FindOutput(name);
  }
  SubscriberSlot::SubscribeLocal(eventSlot_, kEventPass);
}

void CargoHatchComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(eventSlot_, kEventPass); }

// --- The hatch state ----------------------------------------------------------------------------

void CargoHatchComponent::StoreState(int32_t state) {
  hatchState_ = state;
  ApplyState();
}

void CargoHatchComponent::ApplyState() {
  if (!machine_.IsBound()) return;
  if (const char* name = StateName(hatchState_)) machine_.Invoke(name);
}

void CargoHatchComponent::SetHatchState(int32_t state) {
  const bool here = setStateMethod_ == nullptr || setStateMethod_->Call(static_cast<uint32_t>(state));
  if (here) StoreState(state);
}

void CargoHatchComponent::RequestState(int32_t state) {
  SetHatchState(state);
  requestedState_ = state;
  hold_ = true;
}

bool CargoHatchComponent::AreDoorsOpen() const {
  return (InState(machine_, "DoorsSlidOpen") || InState(machine_, "DoorsSwungOpen")) &&
         (hatchState_ == kDoorsSwungOpen || hatchState_ == kDoorsSlidOpen);
}

bool CargoHatchComponent::IsOpenOrMalfunctioning() const {
  return InState(machine_, "DoorsSlidOpen") || InState(machine_, "DoorsSwungOpen") || IsMalfunctioning();
}

bool CargoHatchComponent::IsMalfunctioning() const { return InState(machine_, "Malfunction"); }

bool CargoHatchComponent::IsOperational() const { return power_.Get() != nullptr && power_.Get()->IsOn(); }

bool CargoHatchComponent::IsScoopDeployed() const { return IsOperational() && hatchState_ == kCargoScoopLowered; }

// --- Ejection requests --------------------------------------------------------------------------

void CargoHatchComponent::QueueEject(float cone, uint32_t launchA, uint32_t launchB, const CargoEntry& unit,
                                     uint8_t flag, uint32_t launchC) {
  Ejection request;
  request.entry = unit;
  request.count = flag;
  request.angle = cone;
  request.speedA = launchA;
  request.speedB = launchB;
  request.parameterD = launchC;
  queue_.push_back(request);
}

void CargoHatchComponent::EjectUnit(const CargoEntry& unit, uint8_t flag) {
  QueueEject(data_.ejectAngle * kDegreesToRadians, data_.ejectSpeedA, data_.ejectSpeedB, unit, flag,
             data_.ejectParameterD);
}

void CargoHatchComponent::EjectRandomCargo(int32_t value) {
  const uint32_t word = static_cast<uint32_t>(value);
  const bool here = ejectRandomMethod_ == nullptr || ejectRandomMethod_->Call(word);
  if (!here) return;
  randomEjectValue_ = static_cast<int32_t>(word & 0xFFu);
  if (IMalfunctions* malfunctions = malfunctions_.Get()) malfunctions->Force(kEjectMalfunction);
}

bool CargoHatchComponent::SentByTargetingDrone(const oNet2::MachineHandle& sender) const {
  const IModule* module = module_.Get();
  const GameObjectHandle ship = module != nullptr ? module->GetShip() : GameObjectHandle();
  const GameObject* self = GameObject::FromHandle(GetOwnerHandle());
  if (!ship.IsSet() || self == nullptr || self->System() == nullptr) return false;
  for (const GameObject* object : self->System()->TopLevelObjects()) {
    const GameObjectHandle& handle = object->Handle();
    const IDrone* drone = handle.GetLiveInterface<IDrone>();
    if (drone != nullptr && drone->GetTarget() == ship && handle.GetAuthorityMachine() == sender) return true;
  }
  return false;
}

bool CargoHatchComponent::GetEjectBoneTransform(uint32_t index, oMatrix44* out) const {
  const KinematicOutput* bone = index < ejectBones_.size() ? ejectBones_[index] : nullptr;
  *out = bone != nullptr ? module_rig::NodeWorld(*bone) : oMatrix44::Identity();
  return bone != nullptr;
}

// --- The scoop ----------------------------------------------------------------------------------

void CargoHatchComponent::SetScoopPhase(int32_t phase) {
  if (phase != scoopPhase_) timeInPhase_ = 0.0f;
  scoopPhase_ = phase;
}

bool CargoHatchComponent::IsScoopBusy(float t) const {
  if (!IsScoopDeployed()) return false;
  GameObjectHandle target;
  const IShipTargeting* targeting = targeting_.Get();
  if (targeting != nullptr && targeting->GetTarget(&target) && target.GetInterface<IScoopable>() != nullptr) {
    return true;
  }
  return (scoopPhase_ == 2 || scoopPhase_ == 3) && timeInPhase_ > t;
}

bool CargoHatchComponent::TestMaw(const GameObjectHandle& target, CargoMawTest* result) const {
  CargoMawTest test;
  const IKinematicRig* rig = ownRig_.Get();
  const KinematicOutput* maw = rig != nullptr ? rig->FindOutput(kMawNode) : nullptr;
  const ILocation* targetLocation = target.GetInterface<ILocation>();
  if (maw == nullptr || targetLocation == nullptr || !hasData_) {
    if (result != nullptr) *result = test;
    return false;
  }
  const oMatrix44 mawWorld = module_rig::NodeWorld(*maw);
  const oVector4 forward = mawWorld.rows[2];
  const oVector4 origin =
      mawWorld.translation + forward * oVector4(data_.mawOffset, data_.mawOffset, data_.mawOffset, 0.0f);
  oMatrix44 place;
  targetLocation->GetTransform(&place);
  const oVector4 difference = place.translation - origin;
  const float x = Dot3(difference, mawWorld.rows[0]).x();
  const float y = Dot3(difference, mawWorld.rows[1]).x();
  const float z = Dot3(difference, forward).x();
  test.distance = std::sqrt(x * x + y * y + z * z);
  test.horizontalAngle = Wrapped(std::atan2(x, z));
  test.verticalAngle = Wrapped(std::atan2(y, z));
  const bool behind = z < 0.0f;
  oVector4 targetVelocity = oVector4::Zero();
  oVector4 ownVelocity = oVector4::Zero();
  targetLocation->GetVelocity(&targetVelocity);
  if (const ILocation* own = location_.Get()) own->GetVelocity(&ownVelocity);
  test.relativeSpeed = Length3f(targetVelocity - ownVelocity);
  test.inCone = std::fabs(test.horizontalAngle) < data_.mawHalfAngleH * kDegreesToRadians &&
                std::fabs(test.verticalAngle) < data_.mawHalfAngleV * kDegreesToRadians;
  test.inMaw = test.distance < data_.mawRange - data_.mawOffset && test.inCone &&
               test.relativeSpeed < data_.mawMaxRelativeSpeed && !behind;
  if (result != nullptr) *result = test;
  return test.inMaw;
}

bool CargoHatchComponent::OnTargetEvent(const CargoHatchEvent& event) {
  GameObjectHandle target;
  const IShipTargeting* targeting = targeting_.Get();
  if (scoopPhase_ == 1 && targeting != nullptr && targeting->GetTarget(&target) && target == event.object) {
    SetScoopPhase(3);
    if (ICargoHoldEvents* events = holdEvents_.Get()) events->NotifyListeners();
  }
  return false;
}
