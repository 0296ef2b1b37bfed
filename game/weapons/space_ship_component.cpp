/*
 * Holds the state that other components ask a ship for (module slots, drone attach points, killer,
 * view mode, item name) and runs its life from readiness to death. The readiness phases take the
 * item and attach nodes from the kinematic rig; activation then adds mass, signature and scene
 * item and joins the per-frame passes, and deactivation undoes this. Killer reports and
 * attach-point claims travel as remote methods, while view mode, death seed and claim mask are
 * replicated variables. Destroy settles the consequences on the authority and hands the kill to
 * FilterKill, whose dying_ flag keeps them from being settled twice.
 */
#include "game/weapons/space_ship_component.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow_api/voucher_requests.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/limpet_drone.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/operation_mode.h"
#include "game/interfaces/pilot_death_report.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_destroyed.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_scene_presence.h"
#include "game/interfaces/station_part.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/unit_controller.h"
#include "game/items/ship_item_record.h"
#include "game/physics/loose_octree_interface.h"
#include "src/core/app/main_loop.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/serialisation/random.h"

namespace {

// The names the drone attach points are looked for by, in order; the first
// name the model has gives them all.
const char* const kAttachNodeNames[] = {"Root!DroneAttach_SiphonCargo", "Root!CargoBayDoor", "Root!AttachCargoBayDoor"};
// Every machine that holds the ship.
constexpr uint32_t kRouteEveryMachine = 14;
// The operation mode of a dying ship.
constexpr int32_t kDyingMode = 5;

// One clock for all ships, not owned here. ReadinessPhase2 reads it to run down the start-up delay
// and copes with null.
std::atomic<const ApplicationClock*> g_clock{nullptr};

// Each pass object ties one subscriber slot to one method. JoinPasses and LeavePasses must name
// the same slot and pass pair, or a subscription would outlive its ship.
const UpdatePass<SpaceShip, &SpaceShip::hardpointSlot_, float, &SpaceShip::HardpointPass> kHardpointPass;
const UpdatePass<SpaceShip, &SpaceShip::sceneSlot_, float, &SpaceShip::ScenePass> kScenePass;
const UpdatePass<SpaceShip, &SpaceShip::selfDestructSlot_, float, &SpaceShip::SelfDestructPass> kSelfDestructPass;
const UpdatePass<SpaceShip, &SpaceShip::transformSlot_, const oMatrix44&, &SpaceShip::TransformPass> kTransformPass;

// True outside a received call, or when the call came from the machine.
bool SentBy(const oNet2::MachineHandle& machine) {
  const ReplicationReader* call = CurrentCallReader();
  return call == nullptr || call->SenderHandle() == machine;
}

}  // namespace

void SpaceShip::SetClock(const ApplicationClock* clock) { g_clock.store(clock, std::memory_order_relaxed); }

// The cockpit rows stay NaN until something writes them, and NaN compares unequal even to itself,
// so test them with isnan and not with ==. The shift hub is resolved here through the owner's
// hierarchy because JoinPasses subscribes the transform pass only when the slot already has a hub.
SpaceShip::SpaceShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  const float nan = std::nanf("");
  for (int r = 0; r < 4; ++r) cockpitTransform_.Row(r) = oVector4(nan, nan, nan, nan);
  aux_ = oVector4::Splat(FLT_MAX);
  transformSlot_.hub = ServiceRef(InterfaceIdFor<ObjectFORShiftHub>());
  if (owner != nullptr) owner->ResolveInHierarchy(transformSlot_.hub);
}

// Covers a ship destroyed while still active. After OnDeactivated both calls find nothing left to
// do, through passesJoined_ and the null scene item.
SpaceShip::~SpaceShip() {
  LeavePasses();
  RemoveSceneItem();
}

void SpaceShip::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipModuleList>(registry, this, clearing);
  RegisterInterface<IShipFlags>(registry, this, clearing);
  RegisterInterface<ISpaceShip>(registry, this, clearing);
  RegisterInterface<IShipHandle>(registry, this, clearing);
  RegisterInterface<IShipItem>(registry, this, clearing);
  RegisterInterface<IShipKillFilter>(registry, this, clearing);
  RegisterInterface<IShipMarker>(registry, this, clearing);
  RegisterInterface<IShipIdentity>(registry, this, clearing);
}

// The three returned remote methods are kept for ReportKiller, ClaimDroneAttachPoint and
// ReleaseDroneAttachPoint. While a pointer is null those methods apply the change directly on this
// machine. A variable added here also belongs in GatherChangesAsAuthority.
void SpaceShip::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&viewMode_));
  dispatcher.AddVariable(&deathSeed_);
  dispatcher.AddVariable(MakeReplicatedVariable(&claimMask_));
  reportKiller_ = dispatcher.AddRemoteHandler<GameObjectHandle, GameObjectHandle>(
      1, kRouteEveryMachine,
      std::function<void(const GameObjectHandle&, const GameObjectHandle&)>(
          [this](const GameObjectHandle& pilot, const GameObjectHandle& ship) {
            // Killers come from the ship's authority only.
            if (SentBy(GetOwnerHandle().GetAuthorityMachine())) StoreKiller(pilot, ship);
          }));
  claimPoint_ = dispatcher.AddRemoteHandler<uint32_t, GameObjectHandle>(
      1, kRouteAuthority,
      std::function<void(const uint32_t&, const GameObjectHandle&)>(
          [this](const uint32_t& index, const GameObjectHandle& drone) {
            // A claim comes from the drone's own authority.
            if (SentBy(drone.GetAuthorityMachine())) ClaimOnAuthority(index, drone);
          }));
  releasePoint_ = dispatcher.AddRemoteHandler<uint32_t>(
      1, kRouteAuthority, std::function<void(const uint32_t&)>([this](const uint32_t& index) { ReleaseClaim(index); }));
}

void SpaceShip::OnAttached() {
  authority_ = GetOwnerHandle().HasLocalAuthority();
  auto* params = LookupInterface<GenericParamTable>();
  // Keeps a pointer into the parameter table's own value, which CopyHeadlights then writes every
  // frame. It stays null without a table.
  if (params != nullptr) headlights_ = params->GetOrInsertBool("Option_HeadlightsEnabled", false);
  const auto* control = LookupInterface<IShipControl>();
  if (authority_ && control != nullptr && !control->IsOwned()) {
    if (auto* presence = LookupInterface<IShipScenePresence>()) presence->MarkNotOwned();
  }
  // The death seed is the authority's draw; the others take it replicated.
  if (authority_) deathSeed_ = GlobalRandom().Next();
  if (params != nullptr) {
    if (int32_t* seed = params->GetOrInsertInt("ShipDeathSeed")) *seed = static_cast<int32_t>(deathSeed_);
  }
}

// Waits for the rig, then takes the ship's item from it once. The cached name is cleared with it
// so that GetItemName reads the new item's name, and the impact effects come last because each
// attachment stores that name.
bool SpaceShip::ReadinessPhase1(ReadinessReporter& reporter) {
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  if (!rig->ReportState()) return reporter.AppendFormat("Waiting for the kinematic rig");
  if (item_.IsEmpty()) {
    item_ = rig->GetItem();
    itemName_ = oStringA();
  }
  if (!item_.IsEmpty()) AttachImpactEffects();
  return true;
}

// Runs down the start-up delay by one frame time per call, and the call that uses it up still
// waits. With 0.05 s left and 0.02 s frames the delay goes to 0.03, 0.01 and -0.01, all three
// calls report waiting, and the fourth goes on to the rig. The attach points are searched once,
// when the rig is ready.
bool SpaceShip::ReadinessPhase2(ReadinessReporter& reporter) {
  if (startupDelay_ > 0.0f) {
    const ApplicationClock* clock = g_clock.load(std::memory_order_relaxed);
    if (clock != nullptr) startupDelay_ -= clock->GetFrameTime();
    return reporter.AppendFormat("Waiting for the start-up delay (%.2f s)", static_cast<double>(startupDelay_));
  }
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->ReportState()) return reporter.AppendFormat("Waiting for the kinematic rig");
  if (!attachSearched_) FindDroneAttachPoints(*rig);
  return true;
}

bool SpaceShip::ReadinessPhase3(ReadinessReporter& reporter) {
  uint32_t count = 0;
  const ImpactEffectEntry* entries = ImpactEffectEntries(&count);
  // The service is looked up only when there are entries, so the one null test below covers both
  // an empty list and a missing service, and count - 1 is a valid index further down.
  const IImpactEffects* effects = count > 0 ? LookupInterface<IImpactEffects>() : nullptr;
  if (effects == nullptr) return true;
  // Every entry is asked in turn; the last one's answer decides.
  bool ready = true;
  for (uint32_t i = 0; i < count; ++i) ready = effects->IsEntryReady(entries[i].key);
  if (ready) return true;
  return reporter.AppendFormat("Waiting for the impact effect %08X", entries[count - 1].key);
}

bool SpaceShip::HasDefinitionFlag() const {
  return Data() != nullptr && DataBytes() >= 4 && static_cast<const SpaceShipDefinition*>(Data())->flag != 0;
}

// The definition block is a fixed head followed directly by the entries. The result points into
// that block and is not a copy. On each refusal the count is 0, so callers can loop over it
// without testing the pointer.
const ImpactEffectEntry* SpaceShip::ImpactEffectEntries(uint32_t* count) const {
  *count = 0;
  if (Data() == nullptr || DataBytes() < sizeof(SpaceShipDefinition)) return nullptr;
  SpaceShipDefinition head;
  std::memcpy(&head, Data(), sizeof head);
  if (head.impactEffectCount == 0) return nullptr;
  // Computed in 64 bits because the count comes from data: a large 32-bit count times the entry
  // size could wrap to a small number and pass the length test.
  const uint64_t bytes = sizeof head + uint64_t{head.impactEffectCount} * sizeof(ImpactEffectEntry);
  if (bytes > DataBytes()) {
    // Static, so the warning is given once per process and not once per ship or call.
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
      ReportToChannel(kReportWarning, 0,
                      oStringA::FromFormat("SpaceShip: the definition's %u impact-effect entries run past its %u "
                                           "bytes; the list is refused",
                                           head.impactEffectCount, DataBytes()),
                      "SpaceShip");
    }
    return nullptr;
  }
  *count = head.impactEffectCount;
  return reinterpret_cast<const ImpactEffectEntry*>(static_cast<const uint8_t*>(Data()) + sizeof head);
}

// ReadinessPhase1 may run many times, so the flag lets the list be built only once. The
// attachments are kept in impactAttachments_ even when no effects service is there to take them.
void SpaceShip::AttachImpactEffects() {
  if (impactAttached_) return;
  impactAttached_ = true;
  uint32_t count = 0;
  const ImpactEffectEntry* entries = ImpactEffectEntries(&count);
  IImpactEffects* effects = count > 0 ? LookupInterface<IImpactEffects>() : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    auto attachment = std::make_shared<ImpactEffectAttachment>();
    std::memcpy(&attachment->entry, &entries[i], sizeof(ImpactEffectEntry));
    attachment->itemName = GetItemName();
    attachment->ship = GetOwnerHandle();
    impactAttachments_.push_back(attachment);
    if (effects != nullptr) effects->AddAttachment(impactAttachments_.back());
  }
}

// The names are tried in order and the first with a match supplies all the points; nodes of
// different names are never mixed. The search counts as done even when nothing is found, and
// attachCount_ then stays 0, which makes ClaimDroneAttachPoint answer -1.
void SpaceShip::FindDroneAttachPoints(const IKinematicRig& rig) {
  attachSearched_ = true;
  attachCount_ = 0;
  for (const char* name : kAttachNodeNames) {
    const uint32_t found = rig.FindNodesByName(name, attachNodes_, kMaxDroneAttachPoints);
    if (found == 0) continue;
    // The reported number is capped at the array's size, as attachCount_ bounds every later index
    // into attachNodes_.
    attachCount_ = found < kMaxDroneAttachPoints ? found : kMaxDroneAttachPoints;
    return;
  }
}

// The signature values are read before the ship is added as a provider, so they are in place when
// the sink first asks. The passes are joined last, once the scene item they move has been created.
void SpaceShip::OnActivated() {
  AddHullMass();
  ReadSignature();
  if (signatureSink_ == nullptr) {
    signatureSink_ = LookupInterface<ISignature>();
    if (signatureSink_ != nullptr) signatureSink_->AddProvider(this);
  }
  CreateSceneItem();
  CopyHeadlights();
  JoinPasses();
}

void SpaceShip::OnDeactivated() {
  RemoveSceneItem();
  LeavePasses();
  // Gives the mass entry back. AddHullMass skips a ship that still holds an entry, so this must
  // happen before the next activation.
  hullMass_.Reset();
  if (signatureSink_ != nullptr) signatureSink_->RemoveProvider(this);
  signatureSink_ = nullptr;
}

// Each value is looked up by itself, so a short record loses only the words it lacks. With 10
// words, signature_[0] takes word 9, signature_[1] stays 0 because word 10 is past the end, and
// signature_[2] takes word 8. The bits are copied as floats, not converted from integers.
void SpaceShip::ReadSignature() {
  // Words 9, 10 and 8 of the ship record, when the record reaches them.
  static constexpr uint32_t kWords[3] = {9, 10, 8};
  const uint32_t* record = item_.GetDefinitionRecord(ShipItemRecord::kDefinitionWord);
  const uint32_t words = item_.GetDefinitionRecordWords(ShipItemRecord::kDefinitionWord);
  for (uint32_t i = 0; i < 3; ++i) {
    signature_[i] = 0.0f;
    if (record != nullptr && kWords[i] < words) std::memcpy(&signature_[i], record + kWords[i], sizeof(float));
  }
}

// Does nothing when an entry is already held, so the hull is not counted twice. Without an item, a
// mass registry or a readable mass no entry is made.
void SpaceShip::AddHullMass() {
  if (item_.IsEmpty() || hullMass_.Entry() != nullptr) return;
  float mass = 0.0f;
  IShipMass* registry = LookupInterface<IShipMass>();
  if (registry != nullptr && ShipItemRecord::ReadMass(item_, &mass)) {
    hullMass_ = registry->AddMassEntry(mass, kHullMassCategory);
  }
}

// Marks every variable registered in RegisterVariables as changed, so that the full state is sent
// and not just the latest edits. Keep the two lists in step.
void SpaceShip::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&viewMode_);
  dispatcher->MarkChanged(&deathSeed_);
  dispatcher->MarkChanged(&claimMask_);
}

// authority_ is a cached copy, first set in OnAttached and renewed here. The passes and the death
// code read the copy and not the handle.
void SpaceShip::OnAuthorityGained() { authority_ = GetOwnerHandle().HasLocalAuthority(); }

// A module's slot index is its place in the list, so it is told the current size before it is
// appended. Modules without IHardpoint also take a place, with a null hardpoint pointer.
void SpaceShip::Add(const GameObjectHandle& module) {
  Hardpoint entry;
  entry.object = module;
  entry.hardpoint = module.GetInterfacePlain<IHardpoint>();
  entry.ammo = module.GetInterfacePlain<IAmmoConsumer>();
  if (entry.hardpoint != nullptr) entry.hardpoint->SetSlotIndex(static_cast<int32_t>(hardpoints_.size()));
  hardpoints_.push_back(entry);
}

// Blanks the entry instead of erasing it, so the other modules keep their slot indices. After
// removing slot 1 of three, slots 0 and 2 are unchanged, Count() is still 3 and the next module
// added gets slot 3. Callers walking the slots must therefore expect empty ones.
void SpaceShip::Remove(const GameObjectHandle& module) {
  IHardpoint* hardpoint = module.GetInterfacePlain<IHardpoint>();
  if (hardpoint == nullptr) return;
  const int32_t index = hardpoint->GetSlotIndex();
  // The index is the module's own word for where it sits, so the entry is cleared only if it is in
  // range and really holds this module.
  if (index < 0 || index >= Count() || hardpoints_[static_cast<size_t>(index)].object != module) return;
  hardpoints_[static_cast<size_t>(index)] = Hardpoint();
}

IHardpoint* SpaceShip::GetHardpoint(int32_t index) const {
  return index >= 0 && index < Count() ? hardpoints_[static_cast<size_t>(index)].hardpoint : nullptr;
}

IAmmoConsumer* SpaceShip::GetAmmoConsumer(int32_t index) const {
  return index >= 0 && index < Count() ? hardpoints_[static_cast<size_t>(index)].ammo : nullptr;
}

// Any one of the three conditions is enough. The result is false only on the authority's machine,
// for a ship whose control is not owned and whose exempt_ flag is off.
bool SpaceShip::IsExempt() const {
  const auto* control = LookupInterface<IShipControl>();
  return (control != nullptr && control->IsOwned()) || !authority_ || exempt_;
}

GameObjectHandle SpaceShip::GetObject(int32_t index) const {
  return index >= 0 && index < Count() ? hardpoints_[static_cast<size_t>(index)].object : GameObjectHandle();
}

bool SpaceShip::GetLandingFootprint(float* width, float* length) const {
  return ShipItemRecord::ReadLandingFootprint(item_, width, length);
}

// The name is read from the item on first use and cached, also from const callers. While there is
// no item the result is empty and nothing is cached, so a later call tries again.
oStringA SpaceShip::GetItemName() const {
  if (itemName_.IsEmpty() && !item_.IsEmpty()) itemName_ = item_.GetName();
  return itemName_;
}

// While landed the answer is 1 whatever mode is stored. The stored mode is left alone and shows
// again once the ship is no longer landed.
int32_t SpaceShip::GetViewMode() const {
  const auto* docking = LookupInterface<IShipDocking>();
  return docking != nullptr && docking->IsLanded() ? 1 : viewMode_;
}

void SpaceShip::SetViewMode(int32_t mode) {
  if (mode == viewMode_) return;
  viewMode_ = mode;
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

void SpaceShip::ReportKiller(const GameObjectHandle& pilot, const GameObjectHandle& ship) {
  // The same pattern serves claims and releases: with no remote method, or when Call returns true,
  // this machine applies the change itself.
  const bool here = reportKiller_ == nullptr || reportKiller_->Call(pilot, ship);
  if (here) StoreKiller(pilot, ship);
}

// The first killer ship stands. Later reports are ignored once killerShip_ is set, so the pilot
// and ship stay a matching pair.
void SpaceShip::StoreKiller(const GameObjectHandle& pilot, const GameObjectHandle& ship) {
  if (killerShip_.IsSet()) return;
  killerPilot_ = pilot;
  killerShip_ = ship;
}

// Starts at a random point and walks round once, taking the first whose bit is clear. With 3
// points and a start of 2 the order is 2, 0, 1. Returns -1 when there are no points or all are
// taken. Away from the authority the index returned is only a request: the mask seen here may be
// out of date, and ClaimOnAuthority has the last word.
int32_t SpaceShip::ClaimDroneAttachPoint(const GameObjectHandle& drone) {
  const int32_t n = static_cast<int32_t>(attachCount_);
  if (n == 0) return -1;
  const int32_t start = RandomInt(n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = (start + i) % n;
    if ((claimMask_ >> k & 1u) != 0) continue;
    const bool here = claimPoint_ == nullptr || claimPoint_->Call(static_cast<uint32_t>(k), drone);
    if (here) ClaimOnAuthority(static_cast<uint32_t>(k), drone);
    return k;
  }
  return -1;
}

// Two machines can pick the same point before the replicated mask reaches them. The claim that
// arrives first sets the bit and the later drone is told to give up. Indices past attachCount_ and
// drones that are no longer live are dropped without an answer.
void SpaceShip::ClaimOnAuthority(uint32_t index, const GameObjectHandle& drone) {
  if (index >= attachCount_ || !drone.IsLive()) return;
  const uint8_t bit = static_cast<uint8_t>(1u << index);
  if ((claimMask_ & bit) == 0) {
    claimMask_ = static_cast<uint8_t>(claimMask_ | bit);
    if (GetOwner() != nullptr) GetOwner()->MarkDirty();
    return;
  }
  // Taken already: the drone gives up.
  if (auto* limpet = drone.GetInterfacePlain<ILimpetDrone>()) limpet->OnEcm(true);
}

// Accepts the -1 of a failed claim and does nothing, so callers need not test for it.
void SpaceShip::ReleaseDroneAttachPoint(int32_t index) {
  if (index < 0) return;
  const bool here = releasePoint_ == nullptr || releasePoint_->Call(static_cast<uint32_t>(index));
  if (here) ReleaseClaim(static_cast<uint32_t>(index));
}

// Releasing a free point changes nothing and does not mark the ship dirty.
void SpaceShip::ReleaseClaim(uint32_t index) {
  if (index >= attachCount_) return;
  const uint8_t bit = static_cast<uint8_t>(1u << index);
  if ((claimMask_ & bit) == 0) return;
  claimMask_ = static_cast<uint8_t>(claimMask_ & ~bit);
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

uint32_t SpaceShip::GetDroneAttachNode(int32_t index) const {
  return index >= 0 && static_cast<uint32_t>(index) < attachCount_ ? attachNodes_[index] : 0;
}

// Visits the ship's own rig and then the rig of each module that is going live or later. The
// collision and body calls below all go through it, so they act on the modules fitted at the time
// of the call; one added afterwards needs its own call.
template <class Visit>
void SpaceShip::ForEachRig(const Visit& visit) const {
  if (IKinematicRig* rig = LookupInterface<IKinematicRig>()) visit(*rig);
  for (const Hardpoint& entry : hardpoints_) {
    if (!entry.object.IsGoingLiveOrLater()) continue;
    if (IKinematicRig* rig = entry.object.GetInterfacePlain<IKinematicRig>()) visit(*rig);
  }
}

void SpaceShip::ExcludeCollisionsWithRig(const IKinematicRig* rig) {
  ForEachRig([rig](IKinematicRig& own) { own.ExcludeCollisionsWithRig(rig); });
}

void SpaceShip::ExcludeCollisionsWithBody(oPhysics::RigidBody* body) {
  ForEachRig([body](IKinematicRig& own) { own.ExcludeCollisionsWithBody(body); });
}

void SpaceShip::RestoreCollisionsWithRig(const IKinematicRig* rig) {
  ForEachRig([rig](IKinematicRig& own) { own.RestoreCollisionsWithRig(rig); });
}

void SpaceShip::RestoreCollisionsWithBody(oPhysics::RigidBody* body) {
  ForEachRig([body](IKinematicRig& own) { own.RestoreCollisionsWithBody(body); });
}

void SpaceShip::CollectBodies(std::vector<oPhysics::Body*>* bodies) const {
  ForEachRig([bodies](IKinematicRig& own) { own.CollectBodies(bodies); });
}

// Returns 0 for no node: when the local player is not flying, when no cockpit module is fitted or
// going live, when its rig is not ready, or when it has no node of that name.
uint32_t SpaceShip::GetCockpitCameraNode() const {
  const auto* control = LookupInterface<IShipControl>();
  const auto* modules = LookupInterface<IModuleProvider>();
  if (control == nullptr || modules == nullptr || !control->IsFlownByLocalPlayer()) return 0;
  const GameObjectHandle cockpit = modules->ModuleInSlotByName("ShipCockpit");
  if (!cockpit.IsGoingLiveOrLater()) return 0;
  const auto* rig = cockpit.GetInterfacePlain<IKinematicRig>();
  if (rig == nullptr || !rig->ReportState()) return 0;
  uint32_t node = 0;
  return rig->FindNodesByName("Camera", &node, 1) != 0 ? node : 0;
}

// Answers 0 for a code other than the death code, 1 when the ship is no longer live, and 3 when
// the death sequence has begun. Only in the last case are the dying mode selected and dying_ set;
// Destroy kills the object directly on any answer but 3.
int32_t SpaceShip::FilterKill(int32_t code) {
  if (code != kDeathKillCode) return 0;
  if (!GetOwnerHandle().IsLive()) return 1;
  if (auto* mode = LookupInterface<IOperationMode>()) mode->SelectMode(kDyingMode);
  dying_ = true;
  return 3;
}

// Takes effect once. After Destroy has started the death sequence dying_ is set, so the hub and
// the pilot are not told from here. The dying mode is selected on every machine, not only on the
// authority.
void SpaceShip::SetDestroyed() {
  if (destroyed_) return;
  destroyed_ = true;
  // The authority settles a ship that is not already in its death sequence:
  // the destroyed hub, then the pilot.
  if (authority_ && !dying_) {
    RaiseShipDestroyed(GetOwnerHandle());
    const auto* control = LookupInterface<IShipControl>();
    if (control != nullptr && control->pilot.IsLive()) {
      if (auto* pilot = control->pilot.GetInterfacePlain<IPlayerCharacter>()) {
        pilot->SetShipDestroyed(1);
        pilot->SetKilledBy(killerPilot_);
      }
    }
  }
  if (auto* mode = LookupInterface<IOperationMode>()) mode->SelectMode(kDyingMode);
}

// On the authority the consequences are settled first, while the ship, its pilot and its docking
// state can still be asked. FilterKill must stay after that block, because it sets dying_, which
// the block tests. A second call thus skips the reports, vouchers and cargo.
void SpaceShip::Destroy() {
  const GameObjectHandle self = GetOwnerHandle();
  if (authority_ && !dying_) {
    const auto* control = LookupInterface<IShipControl>();
    // True only with a control present, so the branch below may use control without another test.
    const bool localPlayer = control != nullptr && control->IsFlownByLocalPlayer();
    if (localPlayer) {
      const GameObjectHandle pilot = control->pilot;
      const auto* docking = LookupInterface<IShipDocking>();
      if (docking != nullptr && docking->IsLanded()) {
        if (auto* part = docking->GetStation().GetInterfacePlain<IStationPart>()) part->OnHeldShipDestroyed();
      }
      const auto* killer = killerShip_.GetInterfacePlain<ISpaceShip>();
      const oStringA killerName = killer != nullptr ? killer->GetItemName() : oStringA();
      if (auto* report = pilot.GetInterfacePlain<IPilotDeathReport>()) {
        report->ShipDestroyedBy(killerPilot_.IsSet(), killerName);
      }
      if (auto* params = pilot.GetInterfacePlain<GenericParamTable>()) {
        if (GameObjectHandle* value = params->GetOrInsertHandle("ShipThatKilledMe")) *value = killerShip_;
      }
    } else if (killerPilot_.IsLive()) {
      const auto* character = killerPilot_.GetInterfacePlain<IPlayerCharacter>();
      // All bits set stands for a killer without a commander id, and no kill or voucher request is
      // sent for it.
      const uint64_t commander =
          character != nullptr && character->HasCommanderId() ? character->GetCommanderId() : ~0ull;
      if (commander != ~0ull) {
        const auto* unit = LookupInterface<IUnitController>();
        const WebRequestContext context(this);
        NpcKillRequest::Send(context, commander, self.GetId(), unit != nullptr ? unit->GetGroupRank() : 0);
        if (const auto* law = LookupInterface<ICrimeAndLaw>()) {
          std::vector<uint64_t> factions;
          law->ListBountyFactionsPayableTo(factions, killerShip_);
          // One voucher per faction, each for that faction's own bounty on this ship, so a ship
          // wanted by two factions gives the killer two vouchers.
          for (const uint64_t faction : factions) {
            VoucherCreateRequest::Send(context, GetGameObject(), commander, faction, law->GetBountyForFaction(faction),
                                       oStringA("bounty"));
          }
        }
      }
    }
    if (killerPilot_.IsLive()) {
      if (auto* report = killerPilot_.GetInterfacePlain<IPilotDeathReport>()) {
        report->DestroyedShip(localPlayer, GetItemName());
      }
    }
    if (auto* hold = LookupInterface<ICargoContainer>()) hold->OnShipDestroyed();
  }
  // The kill goes through the ship's own kill filter, which defers it while
  // the ship goes through its death sequence.
  if (FilterKill(kDeathKillCode) != 3) self.KillObject(kDeathKillCode);
  TriggerShipDeathEffects(self);
}

// --- The per-frame passes ---------------------------------------------------

void SpaceShip::JoinPasses() {
  if (passesJoined_) return;
  passesJoined_ = true;
  SubscriberSlot::SubscribeFrameUpdate(hardpointSlot_, kHardpointPass);
  SubscriberSlot::SubscribeFrameUpdate(sceneSlot_, kScenePass);
  SubscriberSlot::SubscribeFrameUpdate(selfDestructSlot_, kSelfDestructPass);
  if (transformSlot_.Hub() != nullptr) SubscriberSlot::SubscribeLocal(transformSlot_, kTransformPass);
}

void SpaceShip::LeavePasses() {
  if (!passesJoined_) return;
  passesJoined_ = false;
  SubscriberSlot::UnsubscribeFrameUpdate(hardpointSlot_, kHardpointPass);
  SubscriberSlot::UnsubscribeFrameUpdate(sceneSlot_, kScenePass);
  SubscriberSlot::UnsubscribeFrameUpdate(selfDestructSlot_, kSelfDestructPass);
  SubscriberSlot::UnsubscribeLocal(transformSlot_, kTransformPass);
}

// Without a location the result is false and the matrix is left unwritten, so callers must test
// the result before using it.
bool SpaceShip::WorldTransform(oMatrix44* out) const {
  const auto* location = LookupInterface<ILocation>();
  if (location == nullptr) return false;
  location->GetTransform(out);
  return true;
}

// Makes the octree item only if none exists, so calling it again cannot leak one. A ship without a
// location gets no item, and a frozen ship gets neither an item nor a scene transform here.
void SpaceShip::CreateSceneItem() {
  oMatrix44 world;
  const bool placed = WorldTransform(&world);
  if (!frozen_ && sceneItem_ == nullptr && placed) {
    if (auto* octree = LookupInterface<ILooseOctree>()) {
      // In supercruise the item is unbounded: every query of the location
      // reports it.
      const auto* cruise = LookupInterface<ISupercruise>();
      OctreeItemArgs args;
      args.handle = GetOwnerHandle();
      args.unboundedA = cruise != nullptr && cruise->IsSupercruising();
      sceneItem_ = octree->CreateItem(world.translation, oVector4::Splat(1.0f), args);
    }
  }
  if (!frozen_ && placed) {
    if (auto* presence = LookupInterface<IShipScenePresence>()) presence->SetTransform(world);
  }
}

// The ship owns the item: it is taken out of the octree before it is deleted, and the pointer is
// cleared so that a second call does nothing.
void SpaceShip::RemoveSceneItem() {
  if (sceneItem_ == nullptr) return;
  sceneItem_->Remove();
  delete sceneItem_;
  sceneItem_ = nullptr;
}

void SpaceShip::CopyHeadlights() {
  const auto* control = LookupInterface<IShipControl>();
  if (control != nullptr && headlights_ != nullptr) *headlights_ = control->headlightsOn;
}

// The mode, jump and supercruise rules clear the control's flags before the deployed state is
// compared with the last one announced. A deploy asked for during a jump is thus cancelled without
// a message, while a jump begun with hardpoints out announces one retraction.
bool SpaceShip::HardpointPass(float dt) {
  (void)dt;
  auto* control = LookupInterface<IShipControl>();
  if (control == nullptr) return false;
  const auto* mode = LookupInterface<IOperationMode>();
  if (mode != nullptr && mode->GetMode() == kHardpointsInMode) {
    control->hardpointsDeployed = false;
    control->cargoScoopLowered = false;
  }
  const auto* drive = LookupInterface<IFrameShiftDrive>();
  if (drive != nullptr && drive->IsJumping()) {
    control->hardpointsDeployed = false;
    control->cargoScoopLowered = false;
    control->landingGearDown = false;
  }
  const auto* cruise = LookupInterface<ISupercruise>();
  if (cruise != nullptr && cruise->IsSupercruising()) {
    control->cargoScoopLowered = false;
    control->landingGearDown = false;
  }
  const bool deployed = control->hardpointsDeployed;
  if (deployed == announcedDeployed_) return false;
  announcedDeployed_ = deployed;
  auto* messages = LookupInterface<IShipMessages>();
  if (!deployed) {
    if (messages != nullptr) messages->Broadcast(0, oStringA("$Hardpoints_Retract;"));
    return false;
  }
  if (messages != nullptr) messages->Broadcast(0, oStringA("$Hardpoints_Deploy;"));
  const auto* groups = LookupInterface<IFireGroups>();
  // Told at most once in the component's life, and only on a deployment that finds no weapons in
  // the current fire group.
  if (!noFireGroupsWarned_ && groups != nullptr && !groups->HasWeapons(groups->GetCurrentGroup())) {
    if (messages != nullptr) messages->Broadcast(1, oStringA("$NoFiregroupsDefined;"));
    noFireGroupsWarned_ = true;
  }
  return false;
}

bool SpaceShip::ScenePass(float dt) {
  oMatrix44 world;
  const bool placed = WorldTransform(&world);
  if (!frozen_ && sceneItem_ != nullptr && placed) sceneItem_->SetPosition(world.translation);
  CopyHeadlights();
  if (placed) {
    if (auto* presence = LookupInterface<IShipScenePresence>()) presence->SetTransform(world);
  }
  if (auto* control = LookupInterface<IShipControl>()) {
    if (authority_ && GetOwner() != nullptr) {
      const float a = std::clamp(control->activity, 0.0f, 1.0f);
      // Urgency grows with activity, from 1 per second at rest to 7 at full. With activity 0.5 and
      // a 0.02 s frame it adds (3 + 1) * 0.02 = 0.08. The clamp keeps activity outside 0 to 1 from
      // distorting this.
      GetOwner()->AddReplicationUrgency((6.0f * a + 1.0f) * dt, 1.0f);
    }
    // Activity fades on every machine, not just the authority, by a share of dt per frame: at 0.1
    // s a value of 1 becomes 0.9. Whoever raises it must keep doing so to hold it up.
    control->activity *= 1.0f - dt;
  }
  // A ship the local player's pilot killed says so every frame.
  if (killerPilot_.IsSet()) {
    const auto* players = LookupInterface<IPlayerService>();
    auto* audio = LookupInterface<IAudioConditions>();
    if (players != nullptr && audio != nullptr && players->GetLocalCharacter() == killerPilot_) {
      audio->ShipKilledByLocalPlayer(GetOwnerHandle());
    }
  }
  return false;
}

// Self-destruction goes through the ordinary damage path, with the same amount added to each kind
// of damage. The pass does not clear the request, so the dose is applied again each frame while
// the request stands.
bool SpaceShip::SelfDestructPass(float dt) {
  (void)dt;
  const auto* control = LookupInterface<IShipControl>();
  if (!authority_ || control == nullptr || !control->selfDestructRequest) return false;
  auto* target = LookupInterface<IDamageable>();
  if (target == nullptr) return false;
  DamageInfo dose;
  for (float& amount : dose.amounts) amount += kSelfDestructAmount;
  dose.isDirect = true;
  HitRecord hit;
  target->ApplyDoseAt(oVector4::Zero(), oVector4(0.0f, 1.0f, 0.0f, 0.0f), oVector4::Zero(), dose, 0, hit);
  return false;
}

// Runs when the shift hub sends a shift and not once per frame. It hands the scene presence the
// shifted transform at once; the ship's location and octree item are not touched here.
bool SpaceShip::TransformPass(const oMatrix44& shift) {
  oMatrix44 world;
  auto* presence = LookupInterface<IShipScenePresence>();
  if (presence != nullptr && WorldTransform(&world)) presence->SetTransform(TransformFrame(shift, world));
  return false;
}
