/*
 * Connects the launch state machine in launcher_ to a ship's real objects. Attaching decodes the
 * module's item record and hands launcher_ a copy; activation subscribes the pass that steps
 * launcher_, which calls back into the world overrides here for the hold, the hatch, the web
 * report and the drones. Taking a unit fills takenUnit_, which both the report and a later return
 * read, so the take has to come first. The ship, hatch and hold are looked up again on each use
 * rather than kept, and a missing one gives a plain answer such as zero, false or an empty handle.
 */
#include "game/ship/flight/drone_launcher_component.h"

#include <strings.h>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/drone_launch.h"
#include "game/interfaces/drone_target.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/weapon_objects.h"
#include "game/weapons/drones/drone_tasks.h"

namespace {

// The malfunction state's name for no malfunction: both its current and
// its requested state are asked for it.
constexpr const char* kFineState = "Fine";

// Copies the bytes out instead of casting the pointer, so the block needs no particular alignment.
// The caller guarantees four readable bytes at the offset: the last field, at 56, ends exactly at
// the record's 60 bytes.
uint32_t WordAt(const uint8_t* block, uint32_t offset) {
  uint32_t word = 0;
  std::memcpy(&word, block + offset, sizeof(word));
  return word;
}

float FloatAt(const uint8_t* block, uint32_t offset) {
  float value = 0.0f;
  std::memcpy(&value, block + offset, sizeof(value));
  return value;
}

// Ignores case, so "Drones" and "drones" both count as a unit.
bool IsDroneUnit(const CargoEntry& entry) {
  return strcasecmp(entry.line.itemName.Text(), DroneLauncher::kDroneCommodity) == 0;
}

// The fourth factor is zero, so the result's w is zero for a finite input and adding it to a
// velocity leaves that velocity's w alone.
oVector4 Scaled(const oVector4& v, float k) { return v * oVector4(k, k, k, 0.0f); }

}  // namespace

// One pass object serves all instances; the per-instance state is slot_. Subscribing and
// unsubscribing must name this same pair.
const UpdatePass<DroneLauncherComponent, &DroneLauncherComponent::slot_, float, &DroneLauncherComponent::LauncherPass>
    DroneLauncherComponent::kPass;

// data_ is declared before launcher_, so it is already built when launcher_ copies it here. The
// copy holds only defaults until OnAttached calls SetData.
DroneLauncherComponent::DroneLauncherComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), launcher_(*this, data_) {
  // The hub is resolved among the owner's parents here, before OnActivated subscribes through the
  // slot.
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

// Covers destruction without a preceding OnDeactivated; subscribed_ keeps the slot from being
// unsubscribed twice.
DroneLauncherComponent::~DroneLauncherComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(slot_, kPass);
}

void DroneLauncherComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDroneController>(registry, this, clearing);
  RegisterInterface<IFireGroupTrigger>(registry, this, clearing);
}

void DroneLauncherComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // The dispatcher is given the address of the launcher's own list, the same one
  // GatherChangesAsAuthority marks, so the list object must stay in place while it is registered.
  dispatcher.AddVariable(MakeReplicatedVariable(launcher_.MutableDrones()));
  // The handler captures this, so it relies on the component outliving its registration. The
  // returned method is kept for DroneFinished to call.
  removeMethod_ = dispatcher.AddRemoteHandler<GameObjectHandle>(
      0, kRouteAuthority, std::function<void(const GameObjectHandle&)>([this](const GameObjectHandle& drone) {
        RemoveDroneRemote(drone);
      }));
}

void DroneLauncherComponent::GatherChangesAsAuthority() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(launcher_.MutableDrones());
}

void DroneLauncherComponent::OnAttached() {
  ReadLauncherData();
  // launcher_ works on its own copy, so reading the record into data_ alone would not reach it.
  launcher_.SetData(data_);
  // Created only when none is set, so requests given earlier through SetRequests stay in use.
  if (requests_ == nullptr) requests_ = std::make_unique<CargoHatchRequests>(this);
  auto* flow = LookupInterface<IMainGameFlow>();
  // Read once at attachment and then kept; without a game flow the launcher counts as online.
  offline_ = flow != nullptr && flow->EvaluateCondition(2, nullptr);
}

void DroneLauncherComponent::ReadLauncherData() {
  using namespace DroneLauncherLayout;
  const IModule* module = LookupInterface<IModule>();
  const ModuleItemRecord record(module != nullptr ? module->GetItem() : ItemHandle());
  // Asking for the full record size is what makes the fixed offsets below readable; a null block
  // means there is nothing to decode.
  const uint8_t* block = record.Block(ModuleItemLayout::kFurtherModuleRecord, kRecordBytes);
  // Cleared before the null check, so a module without a record ends with zero drones allowed and
  // no payload rather than values from an earlier read.
  data_ = DroneLauncherData();
  payloadItem_ = ItemHandle();
  payloadText_ = oStringA();
  if (block == nullptr) return;
  data_.droneType = WordAt(block, kDroneType);
  data_.maxDrones = WordAt(block, kMaxDrones);
  data_.launchSettingA = FloatAt(block, kLaunchSettingA);
  data_.launchSettingB = FloatAt(block, kLaunchSettingB);
  data_.cooldown = FloatAt(block, kCooldown);
  data_.programValue = FloatAt(block, kProgramValue);
  data_.programCount = WordAt(block, kProgramCount);
  data_.range = FloatAt(block, kRange);
  data_.programFlag = WordAt(block, kProgramFlag);
  // The bounds are signed: a stored word of 0xFFFFFFFF becomes -1 here.
  data_.randomMin = static_cast<int32_t>(WordAt(block, kRandomMin));
  data_.randomMax = static_cast<int32_t>(WordAt(block, kRandomMax));
  // Text fields go through the record by offset, since their four bytes in the block are not the
  // characters themselves. A missing text becomes an empty string.
  const auto text = [&](uint32_t field) {
    const char* t = record.BlockText(ModuleItemLayout::kFurtherModuleRecord, field, kRecordBytes);
    return t != nullptr ? oStringA(t) : oStringA();
  };
  payloadText_ = text(kPayloadText);
  linkA_ = text(kProgramLinkA);
  linkB_ = text(kProgramLinkB);
  // The links count only as a pair; with one of them empty, neither is announced to the launcher.
  data_.hasProgramLinks = !linkA_.IsEmpty() && !linkB_.IsEmpty();
  const uint32_t key = WordAt(block, kPayloadItem);
  // A key of 0xFFFFFFFF means no item, so payloadItem_ keeps the empty handle set above.
  if (const auto* items = LookupInterface<IItemDatabase>(); items != nullptr && key != 0xFFFFFFFFu) {
    payloadItem_ = items->FindItemByKey(key);
  }
}

void DroneLauncherComponent::OnActivated() {
  // subscribed_ records whether subscribing worked, so after a failure the next activation tries
  // again, and a repeated activation does not subscribe twice.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeLocal(slot_, kPass) != nullptr;
}

void DroneLauncherComponent::OnDeactivated() {
  // The pass is taken off first, then the live drones are told to stop, since no further update
  // will look after them.
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  subscribed_ = false;
  launcher_.ShutDownDrones();
}

bool DroneLauncherComponent::LauncherPass(float dt) {
  launcher_.Update(dt);
  return false;
}

void DroneLauncherComponent::DroneFinished(const GameObjectHandle& drone) {
  // A drone that is not listed, for example one reported twice after its removal, sends no remote
  // call.
  if (!launcher_.HasDrone(drone)) return;
  // Before the remote method is registered the drone is removed directly. Afterwards the result of
  // Call decides whether the removal also runs on this machine.
  if (removeMethod_ == nullptr || removeMethod_->Call(drone)) RemoveDroneRemote(drone);
}

void DroneLauncherComponent::SetupDrone(const GameObjectHandle& drone) {
  // The payload comes from the launcher's record, so this has to run after OnAttached. Local
  // spawns and drones set up remotely share this path.
  if (auto* payload = drone.GetInterfacePlain<IDrone>()) payload->SetDebris(payloadItem_, payloadText_);
}

// Prefers the ship the module itself names and falls back to the owner's parent object while the
// module names none.
GameObjectHandle DroneLauncherComponent::ShipHandle() const {
  if (const IModule* module = LookupInterface<IModule>()) {
    const GameObjectHandle ship = module->GetShip();
    if (ship.IsSet()) return ship;
  }
  return GameObject::ParentHandleOf(GetOwnerHandle());
}

// Null covers a missing module provider, a hatch that is not live and an object without the hatch
// interface; the callers treat these alike, as no hatch.
ICargoHatch* DroneLauncherComponent::Hatch() const {
  const auto* modules = LookupInterface<IModuleProvider>();
  if (modules == nullptr) return nullptr;
  const GameObjectHandle hatch = modules->GetModuleByName(kHatchModule);
  return hatch.IsLive() ? hatch.GetInterfacePlain<ICargoHatch>() : nullptr;
}

ICargoContainer* DroneLauncherComponent::Hold() const { return LookupInterface<ICargoContainer>(); }

bool DroneLauncherComponent::HatchPresent() const { return Hatch() != nullptr; }

bool DroneLauncherComponent::HatchBusy() const {
  const ICargoHatch* hatch = Hatch();
  return hatch != nullptr && hatch->IsEjecting();
}

bool DroneLauncherComponent::HatchOpen() const {
  const ICargoHatch* hatch = Hatch();
  return hatch != nullptr && hatch->AreDoorsOpen();
}

void DroneLauncherComponent::OpenHatch() {
  if (ICargoHatch* hatch = Hatch()) hatch->RequestState(ICargoHatch::kDoorsSlidOpen);
}

void DroneLauncherComponent::CloseHatch() {
  // Withdraws the request made by OpenHatch instead of asking for a closed state.
  if (ICargoHatch* hatch = Hatch()) hatch->ClearStateRequest();
}

uint32_t DroneLauncherComponent::DroneUnits() const {
  const ICargoContainer* hold = Hold();
  if (hold == nullptr) return 0;
  uint32_t count = 0;
  // Each matching entry counts as one unit; no quantity is read from it.
  for (const CargoEntry& entry : hold->GetContents()) count += IsDroneUnit(entry) ? 1 : 0;
  return count;
}

bool DroneLauncherComponent::TakeDroneUnit() {
  ICargoContainer* hold = Hold();
  if (hold == nullptr) return false;
  for (const CargoEntry& entry : hold->GetContents()) {
    if (!IsDroneUnit(entry)) continue;
    // The record is stored before the removal so that the report and ReturnDroneUnit still have it
    // once the hold has let the unit go.
    takenUnit_ = entry;
    // Returns straight after the removal, so the loop never continues over contents that have just
    // changed. One call takes at most one unit.
    return hold->RemoveUnitById(entry.line.unitId);
  }
  return false;
}

void DroneLauncherComponent::ReturnDroneUnit() {
  ICargoContainer* hold = Hold();
  if (hold == nullptr) return;
  CargoReservation none;
  // Puts back the record saved by TakeDroneUnit with an empty reservation. Without a hold nothing
  // happens, and the result of the insertion is not passed on.
  hold->InsertEntry(takenUnit_, none);
}

// True only when the local player flies this ship and the local character has both its status flag
// and a commander id. A missing service, ship or character gives false.
bool DroneLauncherComponent::SignedIn() const {
  const GameObjectHandle ship = ShipHandle();
  const auto* control = ship.IsSet() ? ship.GetInterfacePlain<IShipControl>() : nullptr;
  const auto* players = LookupInterface<IPlayerService>();
  const GameObjectHandle pilot = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
  const auto* character = pilot.IsSet() ? pilot.GetInterface<IPlayerCharacter>() : nullptr;
  return control != nullptr && control->IsFlownByLocalPlayer() && character != nullptr && character->GetStatusFlag() &&
         character->HasCommanderId();
}

void DroneLauncherComponent::SendEjectReport() {
  // Counts what the hold contains at the time of the call. With three units at first and one
  // taken, left is 2, so the take must come before the report.
  uint32_t left = 0;
  if (const ICargoContainer* hold = Hold()) {
    for (const CargoEntry& entry : hold->GetContents()) left += IsDroneUnit(entry) ? 1 : 0;
  }
  if (requests_ != nullptr) requests_->SendEject(takenUnit_, left, 1);
}

DroneLauncherWorld::Report DroneLauncherComponent::PollEjectReport() {
  // Without a request object the answer is failed rather than pending, so the launcher does not
  // wait for a reply that cannot come.
  if (requests_ == nullptr) return Report::kFailed;
  const CargoHatchRequests::Outcome outcome = requests_->Poll(CargoHatchRequests::kEject);
  if (!outcome.finished) return Report::kPending;
  return outcome.succeeded ? Report::kSucceeded : Report::kFailed;
}

void DroneLauncherComponent::CancelEjectReport() {
  if (requests_ != nullptr) requests_->Cancel(CargoHatchRequests::kEject);
}

bool DroneLauncherComponent::ModuleWorking() const {
  const auto* power = LookupInterface<IModulePowerState>();
  // A module with no power state counts as working; only one that is present and off stops the
  // launcher.
  return power == nullptr || power->IsOn();
}

bool DroneLauncherComponent::MalfunctionActive(const char* name) const {
  const auto* malfunctions = LookupInterface<IMalfunctions>();
  // The general malfunction check comes first, so a name that is still active does not count while
  // the module is not malfunctioning.
  return malfunctions != nullptr && malfunctions->IsMalfunctioning() && malfunctions->IsActive(name);
}

bool DroneLauncherComponent::FineReported(int32_t check) const {
  const auto* malfunctions = LookupInterface<IMalfunctions>();
  if (malfunctions == nullptr) return false;
  // Check 0 asks for the current state and any other value for the requested one.
  return check == 0 ? malfunctions->IsActive(kFineState) : malfunctions->IsRequested(kFineState);
}

GameObjectHandle DroneLauncherComponent::TargetWithin(float range) const {
  const GameObjectHandle ship = ShipHandle();
  const auto* targeting = ship.IsSet() ? ship.GetInterfacePlain<IShipTargeting>() : nullptr;
  GameObjectHandle target;
  // The target may have gone since it was chosen, so a live handle is required before any
  // interface is read from it.
  if (targeting == nullptr || !targeting->GetTarget(&target) || !target.IsLive()) return GameObjectHandle();
  const auto* targetShip = target.GetInterfacePlain<ISpaceShip>();
  if (targetShip == nullptr || targetShip->IsDestroyed()) return GameObjectHandle();
  const auto* from = ship.GetInterfacePlain<ILocation>();
  const auto* to = target.GetInterfacePlain<ILocation>();
  if (from == nullptr || to == nullptr) return GameObjectHandle();
  oMatrix44 a;
  oMatrix44 b;
  from->GetTransform(&a);
  to->GetTransform(&b);
  const oVector4 d = b.translation - a.translation;
  const float distanceSquared = d.x() * d.x() + d.y() * d.y() + d.z() * d.z();
  // Compared squared; a range that is not a number takes nothing.
  if (!(distanceSquared <= range * range)) return GameObjectHandle();
  return target;
}

bool DroneLauncherComponent::TargetedLaunch() const {
  const GameObjectHandle ship = ShipHandle();
  const auto* mode = ship.IsSet() ? ship.GetInterfacePlain<IDroneLaunchMode>() : nullptr;
  return mode != nullptr && mode->IsTargetedLaunch();
}

bool DroneLauncherComponent::LaunchBlocked() const {
  const auto* blocker = LookupInterface<IDroneLaunchBlocker>();
  return blocker != nullptr && blocker->IsBlocking();
}

GameObjectHandle DroneLauncherComponent::SpawnDrone() {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  ICargoHatch* hatch = Hatch();
  if (spawner == nullptr || hatch == nullptr) return GameObjectHandle();
  const GameObjectHandle ship = ShipHandle();
  // Created without a placement; position, velocity and payload follow below, before GoLive.
  const GameObjectHandle drone = spawner->CreateObject(kDronePrototype, false, GameObjectHandle());
  if (!drone.IsSet()) return drone;

  oMatrix44 place;
  if (!hatch->GetEjectBoneTransform(0, &place)) {
    // The provider needs no null check here, because the hatch found above came through it. The
    // hatch object's own transform stands in when the eject bone has none.
    const GameObjectHandle hatchObject = LookupInterface<IModuleProvider>()->GetModuleByName(kHatchModule);
    if (const auto* location = hatchObject.GetInterfacePlain<ILocation>()) location->GetTransform(&place);
  }
  oVector4 velocity = oVector4::Zero();
  if (const auto* physics = ship.IsSet() ? ship.GetInterfacePlain<IShipPhysics>() : nullptr) {
    physics->GetLinearVelocity(&velocity);
  }
  // Row 1 is the bone's Y axis. For a ship at rest and a unit axis this gives 50 m/s along it; a
  // moving ship's velocity is added so that the drone leaves relative to the ship.
  velocity = velocity + Scaled(place.rows[1], DroneLauncher::kLaunchSpeed);
  const float speedSquared = velocity.x() * velocity.x() + velocity.y() * velocity.y() + velocity.z() * velocity.z();
  // Keeps the division below away from zero. A ship moving at 50 m/s against the launch axis
  // cancels the velocity, and the drone then keeps the hatch's orientation. At 50 m/s the square
  // is 2500 and the direction is scaled by 1/50.
  if (speedSquared > DroneLauncher::kOrientSpeedSquared) {
    place = DroneFacing(Scaled(velocity, 1.0f / std::sqrt(speedSquared)), place.translation);
  }
  if (auto* motion = drone.GetInterfacePlain<ILocationControl>()) {
    motion->SetPendingTransform(velocity, oVector4::Zero(), place);
  }
  // The payload and the pending transform are set before GoLive, so the drone goes live with them
  // already in place.
  SetupDrone(drone);
  if (oNetObject* object = drone.GetObject()) object->GoLive();
  return drone;
}

void DroneLauncherComponent::ProgramDrone(const GameObjectHandle& drone, const DroneProgram& program,
                                          const GameObjectHandle& target) {
  auto* limpet = drone.GetInterfacePlain<IDrone>();
  if (limpet == nullptr) return;
  // Comes first for every kind of program, so even a drone that is stopped below has its owner and
  // limits. The owner is the launcher module's object, not the ship.
  limpet->Launch(GetOwnerHandle(), program.settingA, program.settingB);
  if (program.registerLinks) limpet->SetProgramLinks(linkA_, linkB_);
  switch (program.kind) {
    case DroneProgram::kSettingsOnly:
      return;
    case DroneProgram::kTargetedLaunch:
      limpet->AddTask(new DroneDriftTask());
      limpet->SetReleased(true);
      return;
    case DroneProgram::kStop:
      limpet->Abort(false);
      return;
    case DroneProgram::kFullProgram:
      break;
  }
  LimpetParams limpetParams;
  limpetParams.speed = program.stepValue;
  // The record's whole numbers are converted unscaled: a count of 30 becomes a turn rate of 30.0.
  limpetParams.turnRate = static_cast<float>(program.stepCount);
  limpetParams.holdTime = static_cast<float>(program.stepFlag);
  // Both bounds get the same number because the random choice was already made when the program
  // was built; a choice of 4 means exactly 4 units.
  limpetParams.minimumUnits = program.stepRandom;
  limpetParams.maximumUnits = program.stepRandom;
  // The target is set before the tasks that pursue and approach it are added. They are added in
  // the order pursue, approach, hold, siphon, detach, and the allocations are handed to the drone,
  // as nothing here deletes them.
  limpet->SetTarget(target);
  limpet->AddTask(new DronePursueTask(limpetParams));
  limpet->AddTask(new DroneApproachTask(limpetParams));
  limpet->AddTask(new DroneHoldTask(limpetParams));
  limpet->AddTask(new DroneSiphonTask(limpetParams));
  limpet->AddTask(new DroneDetachTask());
}

void DroneLauncherComponent::AimDrone(const GameObjectHandle& drone, const GameObjectHandle& target) {
  // The drone gets the target even when it is empty, which replaces an earlier one; only a live
  // target is told that a drone has been set on it.
  if (auto* limpet = drone.GetInterfacePlain<IDrone>()) limpet->SetTarget(target);
  if (auto* aimedAt = target.IsLive() ? target.GetInterfacePlain<IDroneTarget>() : nullptr) aimedAt->DroneSetOn(drone);
}

void DroneLauncherComponent::ShutDownDrone(const GameObjectHandle& drone) {
  // Aborting does not take the drone off the list; that happens through DroneFinished or the
  // remote removal.
  if (auto* limpet = drone.GetInterfacePlain<IDrone>()) limpet->Abort(false);
}

void DroneLauncherComponent::DronesChanged() {
  // Marks the dispatcher as having something to send; which variable changed is marked separately
  // in GatherChangesAsAuthority.
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}
