/*
 * Works a ship's cargo doors both ways: units leave the hold as canisters, and targeted objects
 * come in through a maw. On the machine with authority ScoopPass drives it in a fixed order:
 * server replies, the agreed batch, the scoop, the eject queue, pickup. An ejection goes from
 * queue_ through StartEjection to ThrowOut, waiting in batch_ for a reply when AsksServer holds.
 * hatchState_ is the state last set and machine_ plays it, so the doors can lag behind.
 * ejectTimer_ and ejectBoneIndex_ are shared by both ejection routes.
 */
#include "game/ship_modules/cargo_hatch_component.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/replication/replication_stream.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/weapon_objects.h"
#include "game/ship_modules/module_definition.h"
#include "game/ship_modules/module_link_components.h"
#include "game/ship_modules/module_rig_placement.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<CargoHatchComponent, &CargoHatchComponent::eventSlot_, const CargoHatchEvent&,
                 &CargoHatchComponent::OnTargetEvent>
    kEventPass;
const UpdatePass<CargoHatchComponent, &CargoHatchComponent::scoopSlot_, float, &CargoHatchComponent::ScoopPass>
    kScoopPass;

// The machines that hold the ship: the authority, the owner and every copy.
constexpr uint32_t kRouteHolders = 14;

// A name's position is the state number used by StateName and sent by SetHatchState, so the order
// is fixed: 0 is "DoorsClosed" and 6 is "Malfunction".
constexpr const char* kStateNames[] = {"DoorsClosed",  "DoorsSwungOpen",      "DoorsSlidOpen", "CargoScoopLowered",
                                       "DoorsLowered", "DockingTubeExtended", "Malfunction"};

// A number outside the table gives null, and ApplyState then leaves the machine as it is; states
// also arrive from remote calls.
const char* StateName(int32_t state) {
  return state >= 0 && state < static_cast<int32_t>(std::size(kStateNames)) ? kStateNames[state] : nullptr;
}

bool InState(const BoundInterface& machine, const char* name) { return std::strcmp(machine.GetName(), name) == 0; }

// Reinterprets the bits and does not convert the number: 0x3F800000 becomes 1.0. The launch values
// travel as such words until SpawnCanister reads them.
float AsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// The held units of one commodity, and of one owner too when asked.
class HatchCommodityPredicate final : public CargoPredicate {
 public:
  // Keeps a reference to the entry, so the entry must outlive the predicate; the uses below build
  // it for a single call.
  HatchCommodityPredicate(const CargoEntry& entry, bool sameOwner) : entry_(entry), sameOwner_(sameOwner) {}
  bool Accept(const CargoEntry& held) const override {
    if (held.line.commodityName != entry_.line.commodityName) return false;
    return !sameOwner_ || held.line.ownerId == entry_.line.ownerId;
  }

 private:
  const CargoEntry& entry_;
  bool sameOwner_;
};

uint32_t CountOf(const ICargoContainer& hold, const CargoEntry& entry) {
  // Counts the commodity whoever owns it. The clamp keeps a negative answer from turning into a
  // huge unsigned count.
  return static_cast<uint32_t>(std::max(0, hold.CountMatching(HatchCommodityPredicate(entry, false))));
}

// Requests merged into one eject request: the same commodity, owner
// object and owner id.
bool SameBatch(const CargoEntry& a, const CargoEntry& b) {
  // Unit ids are left out on purpose of the comparison's use: a batch is many units of one kind,
  // each with its own id.
  return a.line.commodityName == b.line.commodityName && a.ownerObject == b.ownerObject &&
         a.line.ownerId == b.line.ownerId;
}

// Brings an angle into the range from -pi to pi by whole turns: 4.0 becomes about -2.283.
float Wrapped(float angle) {
  constexpr float kPi = 3.14159265f;
  while (angle > kPi) angle -= 2.0f * kPi;
  while (angle < -kPi) angle += 2.0f * kPi;
  return angle;
}

}  // namespace

CargoHatchComponent::CargoHatchComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), requests_(std::make_unique<CargoHatchRequests>(this)) {
  eventSlot_.BindHub(LookupInterface(InterfaceIdFor<CargoHatchEventHub>()));
  scoopSlot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  if (owner != nullptr) {
    // The ship's services are looked up in the parents, the hatch's own parts on this object. Any
    // of them may be missing, so the methods test each reference before use.
    owner->ResolveInParents(shipRig_.ref);
    owner->ResolveInParents(cargoHold_.ref);
    owner->ResolveInParents(holdEvents_.ref);
    owner->ResolveInParents(targeting_.ref);
    owner->ResolveInParents(control_.ref);
    owner->ResolveInParents(messages_.ref);
    owner->ResolveInParents(physics_.ref);
    owner->ResolveInParents(docking_.ref);
    owner->ResolveInParents(audio_.ref);
    owner->ResolveInParents(supercruise_.ref);
    owner->ResolveInParents(crime_.ref);
    owner->ResolveInParents(mining_.ref);
    owner->Resolve(ownRig_.ref);
    owner->Resolve(location_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(machines_.ref);
    owner->Resolve(power_.ref);
    owner->Resolve(malfunctions_.ref);
  }
}

CargoHatchComponent::~CargoHatchComponent() {
  // Repeats what OnDeactivated does, so a component destroyed without that call still leaves both
  // hubs.
  SubscriberSlot::UnsubscribeLocal(eventSlot_, kEventPass);
  SubscriberSlot::UnsubscribeLocal(scoopSlot_, kScoopPass);
}

void CargoHatchComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICargoHatch>(registry, this, clearing);
  RegisterInterface<ICargoScoop>(registry, this, clearing);
}

void CargoHatchComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // A received state is stored and played without being sent on, unlike SetHatchState, so a call
  // does not echo between machines.
  setStateMethod_ = dispatcher.AddRemoteHandler<uint32_t>(
      1, kRouteHolders,
      std::function<void(const uint32_t&)>([this](const uint32_t& state) { StoreState(static_cast<int32_t>(state)); }));
  ejectRandomMethod_ = dispatcher.AddRemoteHandler<uint32_t>(
      1, kRouteAuthority, std::function<void(const uint32_t&)>([this](const uint32_t& value) {
        const ReplicationReader* call = CurrentCallReader();
        // A call that carries a sender counts when that machine has authority over a drone
        // targeting this ship; otherwise it is dropped before anything changes.
        if (call != nullptr && !SentByTargetingDrone(call->SenderHandle())) return;
        // Keeps the low byte, as EjectRandomCargo does on its local path: 0x1FF is stored as 255
        // by either route.
        randomEjectValue_ = static_cast<int32_t>(value & 0xFFu);
        if (IMalfunctions* malfunctions = malfunctions_.Get()) malfunctions->Force(kEjectMalfunction);
      }));
}

void CargoHatchComponent::OnAttached() {
  ReadHatchData();
  const ModuleDefinition definition(Data(), DataBytes());
  canisterLimit_ = definition.Word(kCanisterLimitWord);
  canisterTime_ = definition.Float(kCanisterTimeWord);
  canisters_.clear();
  // The reservation is capped so that a large limit does not claim its memory at once: a limit of
  // 10 reserves 11 places, a limit of 5000 reserves 257.
  canisters_.reserve(std::min<uint32_t>(canisterLimit_, 256) + 1);
  const IModule* module = module_.Get();
  const ItemHandle item = module != nullptr ? module->GetItem() : ItemHandle();
  const oStringA itemName = item.IsEmpty() ? oStringA() : item.GetName();
  if (IStateMachineHost* machines = machines_.Get()) {
    machines->DefineFromNames(machine_, kMachineName, itemName.Text(), itemName.Text(), nullptr, nullptr);
  }
  // Plays the current state on the machine just bound; a state stored before this point was kept
  // but could not be played.
  ApplyState();
  if (const auto* players = LookupInterface<IPlayerService>()) localPilot_ = players->GetLocalCharacter();
}

void CargoHatchComponent::ReadHatchData() {
  const IModule* module = module_.Get();
  const ModuleItemRecord record(module != nullptr ? module->GetItem() : ItemHandle());
  // The block is asked for at the full size of CargoHatchData and copied byte for byte, so the
  // struct must match the record's layout exactly.
  const uint8_t* block = record.Block(ModuleItemLayout::kFurtherModuleRecord, sizeof(CargoHatchData));
  // Tells later code whether data_ was filled; the limits, the maw test, the bone count and the
  // eject interval fall back when it was not.
  hasData_ = block != nullptr;
  if (block != nullptr) std::memcpy(&data_, block, sizeof(CargoHatchData));
}

bool CargoHatchComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  return AttachModuleRig(reporter, *this, shipRig_, ownRig_, module_.Get());
}

void CargoHatchComponent::OnActivated() {
  uint32_t count = hasData_ ? data_.ejectBoneCount : 0;
  // The count comes from item data, so it is cut to the supported maximum, and the log tells that
  // bones were left out.
  if (count > kMaxEjectBones) {
    ObjectLogFormat(1, "CargoHatch: %s names %u eject bones, %u used", GetOwnerHandle().GetDebugName().Text(), count,
                    kMaxEjectBones);
    count = kMaxEjectBones;
  }
  // Every place starts null and keeps its index, so a bone the rig lacks does not shift the ones
  // after it.
  ejectBones_.assign(count, nullptr);
  const IKinematicRig* rig = ownRig_.Get();
  for (uint32_t i = 0; i < count && rig != nullptr; ++i) {
    char name[24];
    // The digits follow the index from 0: "EjectBone0", "EjectBone1". The buffer holds the nine
    // letters, up to ten digits and the terminator.
    std::snprintf(name, sizeof(name), "EjectBone%u", i);
    ejectBones_[i] = rig->FindOutput(name);
  }
  // The ship's hold is known once the parents' services resolve, after
  // every component attached: it ejects through this hatch from now on.
  if (ICargoContainer* hold = cargoHold_.Get()) hold->SetEjectModule(GetOwnerHandle());
  SubscriberSlot::SubscribeLocal(scoopSlot_, kScoopPass);
  SubscriberSlot::SubscribeLocal(eventSlot_, kEventPass);
}

void CargoHatchComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(eventSlot_, kEventPass);
  SubscriberSlot::UnsubscribeLocal(scoopSlot_, kScoopPass);
}

// --- The hatch state ----------------------------------------------------------------------------

void CargoHatchComponent::StoreState(int32_t state) {
  hatchState_ = state;
  ApplyState();
}

void CargoHatchComponent::ApplyState() {
  // Before the machine is bound the state just stays in hatchState_; OnAttached calls this again
  // after binding.
  if (!machine_.IsBound()) return;
  if (const char* name = StateName(hatchState_)) machine_.Invoke(name);
}

void CargoHatchComponent::SetHatchState(int32_t state) {
  // With no remote method registered, or when Call answers true, the state is stored on this
  // machine as well.
  const bool here = setStateMethod_ == nullptr || setStateMethod_->Call(static_cast<uint32_t>(state));
  if (here) StoreState(state);
}

void CargoHatchComponent::RequestState(int32_t state) {
  SetHatchState(state);
  requestedState_ = state;
  // While this is set, ScoopPass does not deploy or retract the scoop and EjectionStep neither
  // opens nor closes the doors, so the requested state stands.
  hold_ = true;
}

// Needs both the machine and the stored state to be open: doors still swinging open do not count
// yet, and doors told to close stop counting at once, before the machine has moved.
bool CargoHatchComponent::AreDoorsOpen() const {
  return (InState(machine_, "DoorsSlidOpen") || InState(machine_, "DoorsSwungOpen")) &&
         (hatchState_ == kDoorsSwungOpen || hatchState_ == kDoorsSlidOpen);
}

// Looks at the machine alone, so it stays true until the doors have really left the open state. A
// malfunction counts too, which lets EjectionStep throw cargo out without opening the doors
// itself.
bool CargoHatchComponent::IsOpenOrMalfunctioning() const {
  return InState(machine_, "DoorsSlidOpen") || InState(machine_, "DoorsSwungOpen") || IsMalfunctioning();
}

bool CargoHatchComponent::IsMalfunctioning() const { return InState(machine_, "Malfunction"); }

// A hatch without a power interface is treated as switched off.
bool CargoHatchComponent::IsOperational() const { return power_.Get() != nullptr && power_.Get()->IsOn(); }

bool CargoHatchComponent::IsScoopDeployed() const { return IsOperational() && hatchState_ == kCargoScoopLowered; }

// --- Ejection requests --------------------------------------------------------------------------

void CargoHatchComponent::QueueEject(float cone, uint32_t launchA, uint32_t launchB, const CargoEntry& unit,
                                     uint8_t flag, uint32_t launchC) {
  // Nothing leaves yet: the request waits for EjectionStep to find the doors open. The angle is in
  // radians here, while the two speeds and the last parameter are float bits held in integers.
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
  // The item data holds the angle in degrees, so it is converted on the way into the queue.
  QueueEject(data_.ejectAngle * kDegreesToRadians, data_.ejectSpeedA, data_.ejectSpeedB, unit, flag,
             data_.ejectParameterD);
}

void CargoHatchComponent::EjectRandomCargo(int32_t value) {
  const uint32_t word = static_cast<uint32_t>(value);
  const bool here = ejectRandomMethod_ == nullptr || ejectRandomMethod_->Call(word);
  // When the call is handled elsewhere, nothing changes here; the remote handler does the same two
  // steps there.
  if (!here) return;
  randomEjectValue_ = static_cast<int32_t>(word & 0xFFu);
  // No unit is queued here. The chosen value is left in randomEjectValue_ and the forced
  // malfunction is what follows it up.
  if (IMalfunctions* malfunctions = malfunctions_.Get()) malfunctions->Force(kEjectMalfunction);
}

bool CargoHatchComponent::SentByTargetingDrone(const oNet2::MachineHandle& sender) const {
  const IModule* module = module_.Get();
  const GameObjectHandle ship = module != nullptr ? module->GetShip() : GameObjectHandle();
  const GameObject* self = GameObject::FromHandle(GetOwnerHandle());
  // Without a ship to compare against, or a system to search, no sender can be matched and the
  // answer is false.
  if (!ship.IsSet() || self == nullptr || self->System() == nullptr) return false;
  // Searches the top-level objects one by one and stops at the first drone that both targets the
  // ship and belongs to the sender's machine.
  for (const GameObject* object : self->System()->TopLevelObjects()) {
    const GameObjectHandle& handle = object->Handle();
    const IDrone* drone = handle.GetLiveInterface<IDrone>();
    if (drone != nullptr && drone->GetTarget() == ship && handle.GetAuthorityMachine() == sender) return true;
  }
  return false;
}

bool CargoHatchComponent::GetEjectBoneTransform(uint32_t index, oMatrix44* out) const {
  // An index past the end and a bone the rig lacks give the same result: an identity transform and
  // false.
  const KinematicOutput* bone = index < ejectBones_.size() ? ejectBones_[index] : nullptr;
  *out = bone != nullptr ? module_rig::NodeWorld(*bone) : oMatrix44::Identity();
  return bone != nullptr;
}

// --- The scoop ----------------------------------------------------------------------------------

void CargoHatchComponent::SetScoopPhase(int32_t phase) {
  // The time restarts on a change only, so PickUp may set phase 1 on every pass without resetting
  // it.
  if (phase != scoopPhase_) timeInPhase_ = 0.0f;
  scoopPhase_ = phase;
}

bool CargoHatchComponent::IsScoopBusy(float t) const {
  if (!IsScoopDeployed()) return false;
  GameObjectHandle target;
  const IShipTargeting* targeting = targeting_.Get();
  // A collectable target is enough to be busy, whatever its distance; the maw test is not
  // consulted.
  if (targeting != nullptr && targeting->GetTarget(&target) && target.GetInterface<ICollectable>() != nullptr) {
    return true;
  }
  if (const IRefineryRegistry* mining = mining_.Get()) {
    const IRefinery* receiver = mining->GetCurrentRefinery();
    if (receiver != nullptr && receiver->HasHopperContents()) return true;
  }
  return (scoopPhase_ == 2 || scoopPhase_ == 3) && timeInPhase_ > t;
}

bool CargoHatchComponent::IsBusy(float window) const {
  if (!IsScoopDeployed()) return false;
  GameObjectHandle target;
  const IShipTargeting* targeting = targeting_.Get();
  if (targeting != nullptr && targeting->GetTarget(&target) && target.GetInterface<ICollectable>() != nullptr) {
    return true;
  }
  // IsScoopBusy has no such test: here a pickup the server has yet to answer also counts as busy.
  if (requests_->IsPending(CargoHatchRequests::kCollect)) return true;
  if (const IRefineryRegistry* mining = mining_.Get()) {
    const IRefinery* receiver = mining->GetCurrentRefinery();
    if (receiver != nullptr && receiver->HasHopperContents()) return true;
  }
  return (scoopPhase_ == 2 || scoopPhase_ == 3) && timeInPhase_ < window;
}

CargoScoopLimits CargoHatchComponent::GetLimits() const {
  CargoScoopLimits limits;
  // Without item data the caller gets the default limits. The angles below stay in degrees;
  // TestMaw converts them for its own comparison.
  if (!hasData_) return limits;
  limits.range = data_.mawRange;
  limits.maxRelativeSpeed = data_.mawMaxRelativeSpeed;
  limits.horizontalHalfAngle = data_.mawHalfAngleH;
  limits.verticalHalfAngle = data_.mawHalfAngleV;
  return limits;
}

void CargoHatchComponent::GetRelativeGeometry(const GameObjectHandle& object, CargoScoopGeometry* out) const {
  if (out == nullptr) return;
  CargoMawTest test;
  // The answer is ignored because the result is filled in either way, with default values when
  // there is no maw, location or data.
  TestMaw(object, &test);
  out->distance = test.distance;
  out->horizontalAngle = test.horizontalAngle;
  out->verticalAngle = test.verticalAngle;
  out->outOfView = !test.inCone;
  out->relativeSpeed = test.relativeSpeed;
}

// Measures the target in the maw's own frame and accepts it when distance, both angles and
// relative speed are inside the limits. The result is written on failure too, so callers can show
// how far off the target is.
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
  // The measuring point lies mawOffset along the maw's forward axis. The zero in the last
  // component keeps the translation's own w unchanged.
  const oVector4 origin =
      mawWorld.translation + forward * oVector4(data_.mawOffset, data_.mawOffset, data_.mawOffset, 0.0f);
  oMatrix44 place;
  targetLocation->GetTransform(&place);
  const oVector4 difference = place.translation - origin;
  // The three dot products turn the world difference into sideways, upward and forward distances
  // from that point.
  const float x = Dot3(difference, mawWorld.rows[0]).x();
  const float y = Dot3(difference, mawWorld.rows[1]).x();
  const float z = Dot3(difference, forward).x();
  test.distance = std::sqrt(x * x + y * y + z * z);
  // Zero is straight ahead: x = 1 with z = 1 gives 45 degrees, and x = 0 with z = -5 gives 180.
  test.horizontalAngle = Wrapped(std::atan2(x, z));
  test.verticalAngle = Wrapped(std::atan2(y, z));
  // Kept apart from the cone test, since a half angle above 90 degrees would otherwise let in a
  // target behind the maw.
  const bool behind = z < 0.0f;
  oVector4 targetVelocity = oVector4::Zero();
  oVector4 ownVelocity = oVector4::Zero();
  targetLocation->GetVelocity(&targetVelocity);
  // Without a location of its own the hatch counts as standing still, and the relative speed is
  // the target's full speed.
  if (const ILocation* own = location_.Get()) own->GetVelocity(&ownVelocity);
  test.relativeSpeed = Length3f(targetVelocity - ownVelocity);
  test.inCone = std::fabs(test.horizontalAngle) < data_.mawHalfAngleH * kDegreesToRadians &&
                std::fabs(test.verticalAngle) < data_.mawHalfAngleV * kDegreesToRadians;
  // The range is counted from the maw node but the distance from the shifted point, so the offset
  // is taken off: range 50 and offset 5 accept distances below 45.
  test.inMaw = test.distance < data_.mawRange - data_.mawOffset && test.inCone &&
               test.relativeSpeed < data_.mawMaxRelativeSpeed && !behind;
  if (result != nullptr) *result = test;
  return test.inMaw;
}

bool CargoHatchComponent::OnTargetEvent(const CargoHatchEvent& event) {
  GameObjectHandle target;
  const IShipTargeting* targeting = targeting_.Get();
  // Reacts while a collectable target is being followed (phase 1) and the event concerns that same
  // target; other events change nothing.
  if (scoopPhase_ == 1 && targeting != nullptr && targeting->GetTarget(&target) && target == event.object) {
    SetScoopPhase(3);
    if (ICargoHoldEvents* events = holdEvents_.Get()) events->NotifyListeners();
  }
  return false;
}

// --- The scoop pass -----------------------------------------------------------------------------

GameObjectHandle CargoHatchComponent::ShipHandle() const { return GameObject::ParentHandleOf(GetOwnerHandle()); }

IPlayerCharacter* CargoHatchComponent::LocalCharacter() const { return localPilot_.GetInterface<IPlayerCharacter>(); }

bool CargoHatchComponent::AsksServer() const {
  // All conditions must hold: the local player flies the ship, and the character has its status
  // flag and a commander id. Otherwise the hold is changed directly, with no request sent.
  const IShipControl* control = control_.Get();
  const IPlayerCharacter* character = LocalCharacter();
  return control != nullptr && control->IsFlownByLocalPlayer() && character != nullptr && character->GetStatusFlag() &&
         character->HasCommanderId();
}

void CargoHatchComponent::Post(int32_t kind, const char* token) {
  if (IShipMessages* messages = messages_.Get()) messages->Broadcast(kind, oStringA(token));
}

void CargoHatchComponent::ReportFailure(const char* name, uint32_t status) {
  if (auto* flow = LookupInterface<IMainGameFlow>()) flow->ReportWebError(name, status);
}

bool CargoHatchComponent::ScoopPass(float dt) {
  // Machines without authority stop here, before any timer moves; they learn the hatch state
  // through the remote call.
  if (!GetOwnerHandle().HasLocalAuthority()) return false;
  timeInPhase_ += dt;
  // Replies are handled before the batch, so a batch agreed to in this pass can throw its first
  // canister in the same pass.
  PollRequests();
  ThrowOutBatch(dt);
  const ISupercruise* supercruise = supercruise_.Get();
  IShipControl* control = control_.Get();
  if (supercruise != nullptr && supercruise->IsSupercruising() && control != nullptr) {
    // Clears the demand before DeployOrRetract reads it, so a lowered scoop can be retracted in
    // this same pass.
    control->cargoScoopLowered = false;
  }
  // A waiting ejection has precedence over the scoop, as both use the same doors; a requested
  // state blocks the scoop as well.
  if (queue_.empty() && !hold_) DeployOrRetract();
  EjectionStep(dt);
  if (CanCollect()) PickUp();
  return false;
}

void CargoHatchComponent::PollRequests() {
  const CargoHatchRequests::Outcome collected = requests_->Poll(CargoHatchRequests::kCollect);
  if (collected.finished) {
    // Status 0 and 500 upwards count as a failed service and are reported, while a refusal is not:
    // 503 goes to ReportFailure, 404 to EjectUnit.
    const bool serverFailure = collected.status == 0 || collected.status >= 500;
    if (collected.succeeded) {
      bool taken = false;
      if (ICargoContainer* hold = cargoHold_.Get()) {
        CargoReservation reservation = CargoReservation::TryReserve(*hold);
        // The unit enters the hold now, not at pickup, and from the copy kept in pendingCollect_,
        // since the canister may be gone by the time the reply comes.
        taken = hold->InsertEntry(pendingCollect_, reservation);
        if (reservation.valid) reservation.Release();
        // The reply describes the inventory with the new unit in it, so it is applied after the
        // insertion has worked.
        if (taken) hold->SyncWithInventoryText(collected.reply, false, true);
      }
      if (!taken) EjectUnit(pendingCollect_, 1);
    } else if (serverFailure) {
      ReportFailure("Collect", collected.status);
    } else {
      EjectUnit(pendingCollect_, 1);
    }
  }
  const CargoHatchRequests::Outcome ejected = requests_->Poll(CargoHatchRequests::kEject);
  if (ejected.finished) {
    if (ejected.succeeded) {
      if (ICargoContainer* hold = cargoHold_.Get(); hold != nullptr && !batch_.empty()) {
        // The agreed units leave the hold here in one go, matched by commodity and owner id and as
        // many as the batch has records. ThrowOutBatch therefore passes false, or they would be
        // taken twice.
        hold->RemoveUnitsWhere(HatchCommodityPredicate(batch_.front().entry, true),
                               static_cast<uint32_t>(batch_.size()));
      }
      spawning_ = true;
    } else if (ejected.status == 0 || ejected.status >= 500) {
      ReportFailure("Eject", ejected.status);
    }
  }
}

void CargoHatchComponent::ThrowOutBatch(float dt) {
  if (!spawning_) return;
  ejectTimer_ -= dt;
  // At most one canister of the batch leaves per pass, the last record first, and none while the
  // interval after a full round of bones is running.
  if (ejectTimer_ <= 0.0f && !batch_.empty()) {
    const Ejection record = batch_.back();
    batch_.pop_back();
    ThrowOut(record, false);
  }
  // Checked after the throw, so the flag falls in the same pass as the last canister leaves.
  if (batch_.empty()) spawning_ = false;
}

void CargoHatchComponent::DeployOrRetract() {
  IShipControl* control = control_.Get();
  const bool demand = control != nullptr && control->cargoScoopLowered;
  if (demand && IsOperational()) {
    // The state and message are sent on the change alone, not on each pass the scoop stays down. A
    // full hold does not stop the scoop; it changes the message.
    if (hatchState_ != kCargoScoopLowered) {
      SetHatchState(kCargoScoopLowered);
      const ICargoContainer* hold = cargoHold_.Get();
      if (hold != nullptr && hold->IsFull()) {
        Post(2, "$CargoBayFullButScoopDeployed;");
      } else {
        Post(0, "$CargoScoopDeployed;");
      }
    }
    return;
  }
  // Closes a lowered scoop that is no longer wanted, and doors in any other state but closed once
  // the power is off. Powered doors opened for an ejection are left to EjectionStep.
  if (hatchState_ == kCargoScoopLowered || (!IsOperational() && hatchState_ != kDoorsClosed)) {
    SetHatchState(kDoorsClosed);
    Post(0, "$CargoScoopRetracted;");
  }
  // Also reached when the scoop is wanted but has no power: the demand is dropped, so the scoop
  // does not come down by itself when power returns.
  if (control != nullptr) control->cargoScoopLowered = false;
}

// --- Ejection -----------------------------------------------------------------------------------

void CargoHatchComponent::EjectionStep(float dt) {
  ejectTimer_ -= dt;
  const bool doorsOpen = IsOpenOrMalfunctioning();
  if (!queue_.empty() && !doorsOpen) {
    // The doors are told to open once; after that the stored state is already open and later
    // passes wait for the machine to catch up.
    if (hatchState_ != kDoorsSwungOpen && hatchState_ != kDoorsSlidOpen && !hold_) {
      Post(0, "$CargoEjecting;");
      SetHatchState(kDoorsSlidOpen);
    }
    return;
  }
  if (!queue_.empty()) {
    const ICargoContainer* hold = cargoHold_.Get();
    // Without the server, one pass throws units until a round of bones is complete and sets the
    // timer. With it, the first request fills batch_ and ends the loop until that batch is done.
    while (!queue_.empty() && !requests_->IsPending(CargoHatchRequests::kEject) && ejectTimer_ <= 0.0f &&
           batch_.empty()) {
      const Ejection request = queue_.front();
      queue_.erase(queue_.begin());
      // A unit that left the hold while its request waited is dropped here without a canister.
      if (hold != nullptr && hold->HasUnit(request.entry.line.unitId)) StartEjection(request);
    }
    return;
  }
  // A batch the server has yet to agree to, or one still being thrown
  // out, keeps the doors open and its place in the bones' cycle.
  const bool batchOut = !batch_.empty() || spawning_ || requests_->IsPending(CargoHatchRequests::kEject);
  if (doorsOpen && !batchOut) {
    ejectBoneIndex_ = 0;
    // The timer must have run out as well, so the doors stay open through the interval after a
    // full round.
    if (!hold_ && ejectTimer_ <= 0.0f) SetHatchState(kDoorsClosed);
  }
}

void CargoHatchComponent::StartEjection(const Ejection& request) {
  // With no server to ask, the unit leaves the hold and is thrown out at once, and batch_ stays
  // empty.
  if (!AsksServer()) {
    ThrowOut(request, true);
    return;
  }
  batch_.push_back(request);
  // Takes matching requests from the front and stops at the first that differs, so the order is
  // kept: for A, A, B, A the batch is the first two, and B and the last A wait.
  while (!queue_.empty() && SameBatch(queue_.front().entry, request.entry)) {
    batch_.push_back(queue_.front());
    queue_.erase(queue_.begin());
  }
  const ICargoContainer* hold = cargoHold_.Get();
  const uint32_t held = hold != nullptr ? CountOf(*hold, request.entry) : 0;
  const uint32_t records = static_cast<uint32_t>(batch_.size());
  // Sends the count that will remain and the number leaving: 10 held and 3 records give 7 and 3.
  // Holding fewer than the records gives 0 instead of an unsigned wrap.
  requests_->SendEject(request.entry, held > records ? held - records : 0, records);
}

void CargoHatchComponent::ThrowOut(const Ejection& record, bool takeFromHold) {
  // True on the direct route; a batch has had its units removed already when the server's reply
  // came.
  if (takeFromHold) {
    if (ICargoContainer* hold = cargoHold_.Get()) hold->RemoveUnitById(record.entry.line.unitId);
  }
  if (IShipAudio* audio = audio_.Get()) audio->OnCargoSpawned(ShipHandle());
  // On a landed ship the unit is gone from the hold and the sound is played, but there is no crime
  // report, no canister and no step to the next bone.
  if (const IShipDocking* docking = docking_.Get(); docking != nullptr && docking->IsLanded()) return;
  if (ICrimeAndLaw* crime = crime_.Get()) crime->OnCargoDumped(record.entry);
  const ISupercruise* supercruise = supercruise_.Get();
  // In supercruise no canister appears, yet the dumping is reported and the bones still take their
  // turn.
  if (supercruise == nullptr || !supercruise->IsSupercruising()) SpawnCanister(record);
  ejectBoneIndex_ += 1;
  const uint32_t bones = static_cast<uint32_t>(ejectBones_.size());
  // With four bones the fourth throw returns the index to 0 and starts the interval. With no bones
  // at all, each throw does so.
  if (ejectBoneIndex_ >= bones) {
    ejectBoneIndex_ = 0;
    ejectTimer_ = hasData_ ? data_.ejectInterval : 0.0f;
  }
}

void CargoHatchComponent::SpawnCanister(const Ejection& record) {
  const GameObjectHandle ship = ShipHandle();
  CargoEntry entry = record.entry;
  bool keepFlag = false;
  if (record.entry.droneFlag != 0) {
    const IShipControl* control = control_.Get();
    const IPlayerCharacter* character = LocalCharacter();
    // On a ship flown by the local player with a commander id, ownership is judged by that id; in
    // other cases by whether the owner object is this ship.
    if (control != nullptr && control->IsFlownByLocalPlayer() && character != nullptr && character->HasCommanderId()) {
      keepFlag = entry.line.ownerId == character->GetCommanderId();
    } else {
      keepFlag = entry.ownerObject == ship;
    }
  }
  // The flag survives when the unit belongs to the one ejecting it. Collect reads it later and
  // makes the collector the new owner.
  entry.droneFlag = keepFlag ? 1 : 0;

  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return;
  const IPlayerCharacter* character = LocalCharacter();
  // A character without a commander id, or none at all, gets a canister created as local only.
  const bool localOnly = character == nullptr || !character->HasCommanderId();
  const GameObjectHandle canister = spawner->CreateObject(kCanisterPrototype, localOnly, GameObjectHandle());
  if (!canister.IsSet()) return;
  if (auto* contents = canister.GetInterfacePlain<ICargoCanister>()) {
    // The contents, the ejecting ship and the motion are all set before GoLive below, so the
    // canister does not go live empty or unplaced.
    contents->SetCargoUnit(entry);
    contents->SetEjectingShip(ship, nullptr);
    contents->SetTimeValue(canisterTime_);
  }
  oMatrix44 place;
  GetEjectBoneTransform(ejectBoneIndex_, &place);
  const oVector4 x = place.rows[0], y = place.rows[1], z = place.rows[2];
  const float a1 = RandomFloatRange(-record.angle, record.angle);
  const float a2 = RandomFloatRange(-record.angle, record.angle);
  const auto scaled = [](const oVector4& v, float k) { return v * oVector4(k, k, k, 0.0f); };
  // Both angles at 0 give the bone's y axis. The first angle leans it towards z, the second away
  // from x, each by up to the eject angle.
  const oVector4 direction =
      scaled(scaled(y, std::cos(a1)) + scaled(z, std::sin(a1)), std::cos(a2)) - scaled(x, std::sin(a2));
  oVector4 velocity = oVector4::Zero();
  if (const IShipPhysics* physics = physics_.Get()) physics->GetLinearVelocity(&velocity);
  const float speed = RandomFloatRange(AsFloat(record.speedA), AsFloat(record.speedB));
  // The throw is added to the ship's own velocity, so the canister leaves the hatch at the drawn
  // speed however fast the ship flies.
  velocity = velocity + scaled(direction, speed);
  const float d = AsFloat(record.parameterD);
  // Each axis draws its own spin between -d and d, so the canisters of one batch tumble
  // differently.
  const oVector4 angular(RandomFloatRange(-d, d), RandomFloatRange(-d, d), RandomFloatRange(-d, d), 0.0f);
  if (auto* motion = canister.GetInterfacePlain<ILocationControl>()) {
    motion->SetPendingTransform(velocity, angular, place);
  }
  if (oNetObject* object = canister.GetObject()) object->GoLive();
  KeepCanister(canister);
}

void CargoHatchComponent::KeepCanister(const GameObjectHandle& canister) {
  // Runs from the back, so erasing an entry does not move those still to be looked at. Clearing
  // dead ones first keeps them from counting against the limit.
  for (size_t i = canisters_.size(); i-- > 0;) {
    const int32_t state = canisters_[i].GetState();
    if (state == NetObjectRecord::kDying || state == NetObjectRecord::kNoObject) {
      canisters_.erase(canisters_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // A limit of 0 keeps no history: there is no oldest to take.
  if (canisterLimit_ == 0) return;
  // One removal is enough, since each call adds one canister: with a limit of 10 and 10 kept, the
  // oldest goes and the new one makes 10 again.
  if (canisters_.size() >= canisterLimit_) {
    const GameObjectHandle oldest = canisters_.front();
    ICargoCanister* contents = oldest.IsLive() ? oldest.GetInterfacePlain<ICargoCanister>() : nullptr;
    // A live canister is asked to destroy itself; one that is not live, or lacks the interface, is
    // killed as a plain object.
    if (contents != nullptr) {
      contents->Destroy();
    } else {
      oldest.KillObject(0);
    }
    canisters_.erase(canisters_.begin());
  }
  canisters_.push_back(canister);
}

// --- Pickup -------------------------------------------------------------------------------------

void CargoHatchComponent::PickUp() {
  // Cleared on each call, so a target that is lost or cannot be collected leaves no old maw
  // reading behind.
  mawTarget_ = GameObjectHandle();
  const IShipTargeting* targeting = targeting_.Get();
  GameObjectHandle target;
  if (targeting == nullptr || !targeting->GetTarget(&target)) return;
  ICollectable* collectable = target.IsGoingLiveOrLater() ? target.GetInterface<ICollectable>() : nullptr;
  if (collectable == nullptr) return;
  // Set before the maw test, so phase 1 means a collectable target is selected, not that it is
  // within reach; OnTargetEvent depends on this phase.
  SetScoopPhase(1);
  const IMiningChunk* chunk = target.GetInterface<IMiningChunk>();
  const ICargoCanister* canister = target.GetInterface<ICargoCanister>();
  // 2 is a mining chunk, 1 a cargo canister and 0 another collectable, for which neither branch
  // below does anything.
  targetKind_ = chunk != nullptr ? 2 : canister != nullptr ? 1 : 0;
  CargoMawTest test;
  const bool inMaw = TestMaw(target, &test);
  GameObjectHandle still;
  // The target is read again after the test, and the reading is kept only if it still belongs to
  // the selected object.
  if (targeting->GetTarget(&still) && still == target) {
    mawTarget_ = target;
    mawTest_ = test;
  }
  if (!inMaw) return;
  if (canister != nullptr) {
    const ICargoContainer* hold = cargoHold_.Get();
    // With a full hold the canister stays outside and the phase stays 1, so a later pass tries
    // again once there is room.
    if (hold == nullptr || hold->IsFull()) return;
    // Comes before the object's own Collect, because the unit and the ejecting ship are read from
    // the canister.
    Collect(canister->GetCargoUnit(), target);
    collectable->Collect();
    if (ICargoHoldEvents* events = holdEvents_.Get()) events->NotifyListeners();
    SetScoopPhase(2);
    return;
  }
  if (chunk != nullptr) {
    const IRefineryRegistry* mining = mining_.Get();
    IRefinery* receiver = mining != nullptr ? mining->GetCurrentRefinery() : nullptr;
    const oArray<FragmentShare>* contents = chunk->GetContents();
    // The chunk is left alone unless the refinery can accept it now, so its fragments are not lost
    // with the collected object.
    if (receiver == nullptr || !receiver->CanAcceptFragment() || contents == nullptr) return;
    receiver->AddFragment(*contents);
    collectable->Collect();
    if (ICargoHoldEvents* events = holdEvents_.Get()) events->NotifyListeners();
    SetScoopPhase(2);
  }
}

void CargoHatchComponent::Collect(CargoEntry entry, const GameObjectHandle& canister) {
  // A flagged unit changes hands: it takes this ship's pilot and the local commander id as owner,
  // and the flag is cleared in this copy of the entry.
  if (entry.droneFlag != 0) {
    const IShipControl* control = control_.Get();
    const IPlayerCharacter* character = LocalCharacter();
    if (control != nullptr) entry.ownerObject = control->pilot;
    entry.line.ownerId = character != nullptr ? character->GetCommanderId() : WebRequestParams::kAbsentId;
    entry.droneFlag = 0;
  }
  ICargoContainer* hold = cargoHold_.Get();
  if (AsksServer()) {
    // Sends the count the hold will have after the pickup: 4 held units of the commodity give 5.
    requests_->SendCollect(entry, (hold != nullptr ? CountOf(*hold, entry) : 0) + 1);
    // There is room for one unit, which must stay untouched until PollRequests has read the reply.
    pendingCollect_ = entry;
  } else if (hold != nullptr) {
    CargoReservation reservation = CargoReservation::TryReserve(*hold);
    hold->InsertEntry(entry, reservation);
    // The reservation is given back after the insertion, whether or not the unit went in.
    if (reservation.valid) reservation.Release();
  }
  const ICargoCanister* contents = canister.GetInterface<ICargoCanister>();
  const GameObjectHandle source = contents != nullptr ? contents->GetEjectingShip() : GameObjectHandle();
  // The ship that ejected the canister is told who took it, if it still exists and handles events;
  // otherwise the pickup passes without notice.
  if (source.IsGoingLiveOrLater()) {
    if (IShipEvents* events = source.GetInterface<IShipEvents>()) {
      events->PostEvent("Pirate_OnPiratedCargoTheft", ShipHandle());
    }
  }
}
