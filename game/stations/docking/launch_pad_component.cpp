/*
 * Runs one landing pad: who owns it, whether it is occupied, where its hangar stands and what it
 * shows. Ownership and hangar changes enter through public calls, go through remote handlers where
 * these exist, and end in code that updates the fields, recomputes occupancy or hangar state and
 * marks the object dirty. Attaching reads the data and registers with the station, which supplies
 * the pad index; readiness then binds the rig nodes, and activation starts the frame updates. In
 * each update the authority first polices ownership, then the pad drives its display and hangar
 * state machines.
 */
#include "game/stations/docking/launch_pad_component.h"

#include <cmath>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/station.h"
#include "game/stations/docking/docking_requests.h"
#include "src/core/memory/resource_arena.h"

// Each pass is tied to one slot and one method, and the same object has to be given to subscribe
// and to unsubscribe.
const UpdatePass<LaunchPad, &LaunchPad::slot_, float, &LaunchPad::Update> LaunchPad::kPass;
const UpdatePass<LaunchPad, &LaunchPad::rigSlot_, float, &LaunchPad::UpdateRigEnable> LaunchPad::kRigPass;
const UpdatePass<LaunchPad, &LaunchPad::shiftSlot_, const oMatrix44&, &LaunchPad::OnReferenceFrameShift>
    LaunchPad::kShiftPass;

namespace {

// Route of a call run on the authority and delivered to the other holders.
constexpr uint32_t kRouteAuthorityAndHolders = 14;

// Never returns null, whether the slot is 0, the arena is missing or the text is not found,
// because callers build an oStringA straight from the result.
const char* TextOfSlot(uint32_t slot) {
  const ResourceArena* arena = ResourceArena::Get();
  const char* text = slot != 0 && arena != nullptr ? arena->TextAt(slot, 256) : nullptr;
  return text != nullptr ? text : "";
}

oMatrix44 NodeWorld(const KinematicOutput& node) { return KinematicOutputFrame(node); }

}  // namespace

LaunchPad::LaunchPad(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // This only names the service; OnActivated resolves it through the object hierarchy.
  shiftSlot_.hub = ServiceRef(InterfaceIdFor<ObjectFORShiftHub>());
}

// Covers a pad destroyed while still subscribed. The flags skip passes that OnDeactivated has
// already ended; the shift slot has no flag and goes by its hub alone.
LaunchPad::~LaunchPad() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  if (rigSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(rigSlot_, kRigPass);
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Unsubscribe(shiftSlot_.slot, *hub, kShiftPass);
}

bool LaunchPad::OnReferenceFrameShift(const oMatrix44& shift) {
  local_ = RowProduct(local_, shift);
  return false;
}

GameObjectHandle LaunchPad::Station() const { return GameObject::ParentHandleOf(GetOwnerHandle()); }

IKinematicRig* LaunchPad::StationRig() const { return Station().GetInterfacePlain<IKinematicRig>(); }

// The lookup can answer with the station's rig. Treating that as no rig keeps UpdateRigEnable from
// switching the whole station's rig off.
IKinematicRig* LaunchPad::OwnRig() const {
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  return rig != StationRig() ? rig : nullptr;
}

void LaunchPad::MarkDirty() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

// The change is applied here when there is no handler yet or when Call returns true; otherwise it
// is left to the remote side. ClearOwner and RequestHangarState follow the same pattern.
void LaunchPad::SetOwner(const GameObjectHandle& ship) {
  if (setOwner_ == nullptr || setOwner_->Call(ship)) ApplySetOwner(ship);
}

void LaunchPad::ClearOwner() {
  if (clearOwner_ == nullptr || clearOwner_->Call()) ApplyClearOwner();
}

void LaunchPad::RequestHangarState(uint8_t state) {
  if (requestHangar_ == nullptr || requestHangar_->Call(state)) ApplyRequestHangarState(state);
}

// Sends owner and hangar state in one call, so no machine handles one without the other. The
// lambda repeats the body of the handler in RegisterVariables, and the two must be changed
// together.
void LaunchPad::SetOwnerAndHangarState(const GameObjectHandle& ship, uint8_t state) {
  const auto apply = [this](const GameObjectHandle& s, uint8_t h) {
    owner_ = s;
    hangarState_ = h;
    RecomputeOccupancy();
    RecomputeEffectiveHangar();
    MarkDirty();
  };
  if (setOwnerAndHangar_ == nullptr || setOwnerAndHangar_->Call(ship, state)) apply(ship, state);
}

void LaunchPad::ApplySetOwner(const GameObjectHandle& ship) {
  if (ship != owner_) {
    owner_ = ship;
    MarkDirty();
  }
  // Runs even for an unchanged owner, since the ship's docking state may have moved on since the
  // last call.
  RecomputeOccupancy();
}

void LaunchPad::ApplyClearOwner() {
  // With no owner there is nothing to clear, and returning here also avoids releasing the
  // reservation a second time.
  if (!owner_.IsSet()) return;
  // Must be cleared before RecomputeOccupancy, which reads the owner through OwnerView.
  owner_ = GameObjectHandle();
  MarkDirty();
  RecomputeOccupancy();
  // The pad is free again for the location's reservations.
  if (!authority_ || padIndex_ == launch_pad::kNoPadIndex) return;
  // Only the authority gets this far, and only with a known index, because the reservation is
  // identified by station id, key and pad index.
  if (IPadReservationService* service = LocalPadReservationService(LookupInterface<IPlayerService>())) {
    service->Release(Station().GetId(), DockingRequestQueue::kReservationKey, padIndex_);
  }
}

// Runs on the authority and on the other holders. Each records the request, but only the authority
// writes hangarState_, which is replicated to the rest.
void LaunchPad::ApplyRequestHangarState(uint8_t state) {
  hangarRequest_ = state;
  if (authority_) {
    hangarState_ = state;
    MarkDirty();
  }
  RecomputeEffectiveHangar();
}

// Fills the view in stages and stops at the first one that fails: owner set, going live, docking
// interface found. Fields beyond that stage keep their defaults, so readers must look at the flags
// first.
launch_pad::OwnerDocking LaunchPad::OwnerView() const {
  launch_pad::OwnerDocking view;
  view.set = owner_.IsSet();
  view.goingLive = view.set && owner_.IsGoingLiveOrLater();
  if (!view.goingLive) return view;
  if (const IShipDocking* docking = owner_.GetInterface<IShipDocking>()) {
    view.hasDocking = true;
    view.landed = docking->IsLanded();
    view.skipping = docking->IsSkipping();
    view.assignedPad = docking->GetAssignedPadIndex();
  }
  return view;
}

void LaunchPad::RecomputeOccupancy() {
  // The current occupancy is an input as well, so the result can depend on the previous value and
  // not only on the owner.
  const uint8_t occupancy = launch_pad::OccupancyFor(OwnerView(), occupancy_);
  if (occupancy == occupancy_) return;
  occupancy_ = occupancy;
  MarkDirty();
}

// A pad without a hangar is never inside, and always counts as ready and outside in the two tests
// below.
bool LaunchPad::IsInsideHangar() const { return hasHangar_ && retraction_.MatchesName("Inside_Hangar"); }

bool LaunchPad::IsReadyForLanding() const {
  return !hasHangar_ || retraction_.MatchesName("Ready for landing") || retraction_.MatchesName("Outside_Hangar");
}

bool LaunchPad::IsOutsideHangar() const { return !hasHangar_ || retraction_.MatchesName("Outside_Hangar"); }

// Compares the machine's state with the target names of states 0 to 2. The answer 3 means none
// matched, so it must not be used as a state to request.
uint8_t LaunchPad::GetHangarStatus() const {
  for (uint8_t state = 0; state < 3; ++state) {
    if (retraction_.MatchesName(launch_pad::HangarTargetName(state))) return state;
  }
  return 3;
}

// A set landing node name selects the pad rig's node, an unset one the station's node. If the
// selected node is null the other is not tried: the object's location is used, or identity without
// one.
oMatrix44 LaunchPad::GetLandingPointWorld() const {
  if (!landingNodeName_.IsEmpty()) {
    if (padRigNode_ != nullptr) return NodeWorld(*padRigNode_);
  } else if (stationNode_ != nullptr) {
    return NodeWorld(*stationNode_);
  }
  oMatrix44 transform = oMatrix44::Identity();
  if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&transform);
  return transform;
}

oMatrix44 LaunchPad::GetLandingPointInStation() const {
  if (landingNodeName_.IsEmpty()) return local_;
  const oMatrix44 world = GetLandingPointWorld();
  const IKinematicRig* rig = StationRig();
  const oMatrix44 root = rig != nullptr ? rig->GetWorldTransform() : oMatrix44::Identity();
  // The transpose stands in for the inverse, which holds only while the station's root is a pure
  // rotation without scale.
  const oMatrix33 back = root.Transposed();
  oMatrix44 result;
  for (int i = 0; i < 3; ++i) result.rows[i] = back.TransformVector(world.rows[i]);
  // The root's position comes off before rotating back: with an unrotated root at (100, 0, 0), a
  // landing point at (130, 5, 0) becomes (30, 5, 0).
  const oVector4 p = back.TransformVector(world.translation - root.translation);
  result.translation = oVector4(p.Lane(0), p.Lane(1), p.Lane(2), 1.0f);
  return result;
}

// Makes the same choice as GetLandingPointWorld, but returns null where that one falls back to the
// location.
const KinematicOutput* LaunchPad::GetLandingNode() const {
  return landingNodeName_.IsEmpty() ? stationNode_ : padRigNode_;
}

// Unlike OwnRig, this may return the station's rig.
IKinematicRig* LaunchPad::GetPadRig() const { return LookupInterface<IKinematicRig>(); }

// Both outputs must be non-null. They stay 0 when there is no module or item data, and the three
// size tests below then work with a 0 by 0 pad.
void LaunchPad::GetPadSize(float* width, float* length) const {
  *width = 0.0f;
  *length = 0.0f;
  const IModule* module = LookupInterface<IModule>();
  const uint32_t* data = module != nullptr ? module->GetItemData() : nullptr;
  if (data == nullptr) return;
  // The first two 32-bit words of the item data hold the width and length as floats; memcpy takes
  // their bits without reading through a wrongly typed pointer.
  std::memcpy(width, data, 4);
  std::memcpy(length, data + 1, 4);
}

bool LaunchPad::IsFootprintOnPad(float width, float length, const oMatrix44& ship) const {
  launch_pad::PadSize size;
  GetPadSize(&size.width, &size.length);
  return launch_pad::IsFootprintOnPad(size, GetLandingPointWorld(), width, length, ship);
}

bool LaunchPad::Fits(const oVector4& shipSize) const {
  launch_pad::PadSize size;
  GetPadSize(&size.width, &size.length);
  return launch_pad::Fits(size, shipSize);
}

bool LaunchPad::OverlapsPadVolume(const oVector4& halfExtents, const oMatrix44& ship) const {
  launch_pad::PadSize size;
  GetPadSize(&size.width, &size.length);
  return launch_pad::OverlapsPadVolume(size, heightOffset_, GetLandingPointWorld(), halfExtents, ship);
}

oMatrix44 LaunchPad::GetRaisedPointWorld() const {
  return launch_pad::InFrame(GetHeightOffsetTransform(), GetLandingPointWorld());
}

oMatrix44 LaunchPad::GetMarkerPointWorld() const {
  return launch_pad::InFrame(GetMarkerOffsetTransform(), GetLandingPointWorld());
}

oStringA LaunchPad::DescribeLandingState() const {
  // May be null, which %s cannot take, hence the substitute below.
  const char* target = landingPad_.GetTargetState();
  return oStringA::FromFormat("%s -> %s", landingPad_.GetName(), target != nullptr ? target : "");
}

oStringA LaunchPad::DescribeHangarState() const {
  if (!hasHangar_) return oStringA("NoHangarPresent");
  const char* target = retraction_.GetTargetState();
  return oStringA::FromFormat("%s -> %s", retraction_.GetName(), target != nullptr ? target : "");
}

void LaunchPad::SetOutfittingLights(uint8_t value) {
  if (outfittingLights_ != nullptr) *outfittingLights_ = value != 0;
}

// Aligned means the two Z axes are less than 90 degrees apart. With a landing node name set, both
// sides come from the same node, so the test only decides something when the name is unset.
bool LaunchPad::IsPadRigNodeAligned() const {
  if (padRigNode_ == nullptr) return true;
  const oMatrix44 node = NodeWorld(*padRigNode_);
  return Dot3f(node.rows[2], GetLandingPointWorld().rows[2]) > 0.0f;
}

void LaunchPad::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILaunchPad>(registry, this, clearing);
  RegisterInterface<ILaunchPadOwner>(registry, this, clearing);
}

// Variables are registered by address, and GatherChangesAsAuthority names them by those same
// addresses, so a new replicated field needs an entry in both.
void LaunchPad::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&occupancy_));
  dispatcher.AddVariable(MakeReplicatedVariable(&hangarState_));
  dispatcher.AddVariable(MakeReplicatedVariable(&owner_));
  // This handler takes the wider route because every holder keeps the request; the other three go
  // to the authority, whose results come back through the replicated variables.
  requestHangar_ = dispatcher.AddRemoteHandler<uint8_t>(
      1, kRouteAuthorityAndHolders,
      std::function<void(const uint8_t&)>([this](const uint8_t& state) { ApplyRequestHangarState(state); }));
  setOwnerAndHangar_ = dispatcher.AddRemoteHandler<GameObjectHandle, uint8_t>(
      1, kRouteAuthority,
      std::function<void(const GameObjectHandle&, const uint8_t&)>(
          [this](const GameObjectHandle& ship, const uint8_t& state) {
            owner_ = ship;
            hangarState_ = state;
            RecomputeOccupancy();
            RecomputeEffectiveHangar();
            MarkDirty();
          }));
  setOwner_ = dispatcher.AddRemoteHandler<GameObjectHandle>(
      1, kRouteAuthority,
      std::function<void(const GameObjectHandle&)>([this](const GameObjectHandle& ship) { ApplySetOwner(ship); }));
  clearOwner_ = dispatcher.AddRemoteHandler<>(1, kRouteAuthority, std::function<void()>([this] { ApplyClearOwner(); }));
}

// Marks all three variables without checking whether they differ.
void LaunchPad::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&occupancy_);
  dispatcher->MarkChanged(&hangarState_);
  dispatcher->MarkChanged(&owner_);
}

// Update reads this cached flag, so a change of authority starts or stops the policing only once
// this has run.
void LaunchPad::OnAuthorityChecked() { authority_ = GetOwnerHandle().HasLocalAuthority(); }

void LaunchPad::OnAttached() {
  // A missing or short block is skipped whole, leaving the fields as they were. A height offset
  // that is not finite is replaced by 0, so it cannot spread into the transforms.
  if (Data() != nullptr && DataBytes() >= sizeof(LaunchPadData)) {
    LaunchPadData data;
    std::memcpy(&data, Data(), sizeof(data));
    hasHangar_ = data.hangar != 0;
    landingNodeName_ = oStringA(TextOfSlot(data.landingNodeName));
    padRigNodeName_ = oStringA(TextOfSlot(data.padRigNodeName));
    heightOffset_ = std::isfinite(data.heightOffset) ? data.heightOffset : 0.0f;
  }
  const GameObjectHandle self = GetOwnerHandle();
  authority_ = self.HasLocalAuthority();
  auto* params = LookupInterface<GenericParamTable>();
  // Keeps a pointer into the parameter table, which Present writes to; it stays null without a
  // table.
  if (params != nullptr) playerCanSeeInside_ = params->GetOrInsertBool("PlayerCanSeeInside", false);
  if (auto* host = LookupInterface<IStateMachineHost>()) {
    host->GetMachine(landingPad_, "LandingPad");
    if (hasHangar_) host->GetMachine(retraction_, "PadRetraction");
  }
  if (auto* registry = Station().GetInterfacePlain<ILaunchPadRegistry>()) {
    // Register hands the pad its index through SetPadIndex, so this has to come before anything
    // that uses padIndex_. The flag makes ReadinessPhase4 undo it just once.
    registry->Register(self);
    registered_ = true;
  }
  // A model without an item leaves the rig the item its prototype names.
  if (auto* module = LookupInterface<IModule>(); module != nullptr && !module->GetItem().IsEmpty()) {
    if (auto* setup = LookupInterface<IRigItemBinding>()) setup->SetItem(module->GetItem(), oStringA());
  }
  // Remembered so that Present can notice when authority moves to another machine.
  authorityMachine_ = self.GetAuthorityMachine();
  if (params != nullptr) outfittingLights_ = params->GetOrInsertBool("OutfittingLightsOn", false);
  // The default above applies only to a new entry; one that already existed could be true, so the
  // lights are switched off explicitly.
  if (outfittingLights_ != nullptr) *outfittingLights_ = false;
}

void LaunchPad::OnActivated() {
  // The flag is set only if subscribing worked, so a failed attempt is repeated on the next
  // activation and a working one is not doubled.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
  if (!rigSubscribed_) rigSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(rigSlot_, kRigPass) != nullptr;
  if (GameObject* owner = ComponentBase::GetOwner(); owner != nullptr && !shiftSlot_.hub.IsResolved()) {
    owner->ResolveInHierarchy(shiftSlot_.hub);
  }
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Subscribe(shiftSlot_.slot, *hub, kShiftPass);
  if (auto* textures = LookupInterface<ITextureParams>()) {
    // Depends on the index given at registration in OnAttached.
    const launch_pad::PadNumberTextures names = launch_pad::NumberTextures(padIndex_);
    textures->SetTexture("PadNumberTextureName", names.number.c_str());
    textures->SetTexture("PadNumberTensColumnTextureName", names.tens.c_str());
    textures->SetTexture("PadNumberUnitsColumnTextureName", names.units.c_str());
  }
}

// Clearing the flags lets a later OnActivated subscribe again.
void LaunchPad::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  if (rigSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(rigSlot_, kRigPass);
  rigSubscribed_ = false;
  if (SubscriberHub* hub = shiftSlot_.Hub()) SubscriberSlot::Unsubscribe(shiftSlot_.slot, *hub, kShiftPass);
}

// Waits in turn for the station's rig, the pad's own rig and the item data. The node searches
// below need the rigs to be ready, so these gates must stay ahead of them.
bool LaunchPad::ReadinessPhase2(ReadinessReporter& reporter) {
  IKinematicRig* stationRig = StationRig();
  if (stationRig == nullptr || !stationRig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  IKinematicRig* padRig = LookupInterface<IKinematicRig>();
  // Finding the station's rig here means the pad's own is not available yet, so it counts as still
  // waiting.
  if (padRig == nullptr || padRig == stationRig || !padRig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  const IModule* module = LookupInterface<IModule>();
  if (module == nullptr || !module->IsItemDataReady()) {
    return AppendInterfaceWait<IModule>(reporter, *this, ServiceRef(InterfaceIdFor<IModule>()));
  }
  // The null check keeps the attachment from being made again if this phase runs more than once.
  // The node is looked up by the pad object's own name; without a match the phase still completes.
  if (stationNode_ == nullptr) {
    const GameObject* self = ComponentBase::GetOwner();
    stationNode_ = self != nullptr ? stationRig->FindOutput(self->Name().Text()) : nullptr;
    if (stationNode_ != nullptr) {
      // The node's world pose times the inverse of the station's root gives the pad's pose
      // relative to the station.
      local_ = RowProduct(NodeWorld(*stationNode_), stationRig->GetWorldTransform().Inverse());
      stationRig->AttachChildNode(stationNode_, GetOwnerHandle(), nullptr, 0);
      if (auto* attachment = LookupInterface<IKinematicAttachment>()) attachment->NotifyAttached();
    }
  }
  if (!padRigNodeName_.IsEmpty()) padRigNode_ = padRig->FindOutput(padRigNodeName_.Text());
  // Starts the rig enabled; UpdateRigEnable decides from then on if the station has a rotation
  // interface.
  padRig->SetRigEnabled(true);
  return true;
}

bool LaunchPad::ReadinessPhase4(ReadinessReporter& reporter) {
  (void)reporter;
  // The registry's own ReadinessPhase4 holds until its array is empty, so a pad that skipped this
  // step would block the station's teardown.
  if (registered_) {
    if (auto* registry = Station().GetInterfacePlain<ILaunchPadRegistry>()) registry->Unregister(GetOwnerHandle());
    registered_ = false;
  }
  return true;
}

// First drops an owner whose object is below the constructing state, then one the timer rule has
// run out on; the view is taken after the first step, so the rule sees that change. It calls
// ApplyClearOwner directly because this already runs on the authority.
void LaunchPad::PoliceOwnership(float dt) {
  if (owner_.IsSet() && owner_.GetState() < NetObjectRecord::kConstructing) ApplyClearOwner();
  if (launch_pad::StepOwnershipTimer(occupancy_, padIndex_, OwnerView(), dt, &ownershipTimer_)) ApplyClearOwner();
  // A ship can land or leave without calling the pad, so occupancy is refreshed every update.
  RecomputeOccupancy();
}

void LaunchPad::Present(float dt) {
  // Follows the local player to the character, the ship and its docking interface. A missing link
  // leaves the defaults, meaning this pad is not the player's.
  launch_pad::LocalPlayerPad local;
  const GameObjectHandle station = Station();
  if (const IPlayerService* players = LookupInterface<IPlayerService>()) {
    const GameObjectHandle character = players->GetLocalCharacter();
    const IPlayerCharacter* player =
        character.IsGoingLiveOrLater() ? character.GetInterface<IPlayerCharacter>() : nullptr;
    const GameObjectHandle ship = player != nullptr ? player->GetCurrentShip() : GameObjectHandle();
    const IShipDocking* docking = ship.IsGoingLiveOrLater() ? ship.GetInterface<IShipDocking>() : nullptr;
    if (docking != nullptr && docking->GetAssignedPadIndex() == padIndex_) {
      const IStationRotation* rotation = station.GetInterfacePlain<IStationRotation>();
      local.assigned = true;
      // A station without a rotation interface is not reported as locked.
      local.stationLocked = rotation != nullptr && !rotation->IsUnlocked();
      local.landed = docking->IsLanded();
    }
  }
  const launch_pad::PadPresentation::Display display =
      presentation_.UpdateDisplay(hasHangar_, retraction_.GetName(), occupancy_, local);
  if (playerCanSeeInside_ != nullptr) *playerCanSeeInside_ = display.canSeeInside;
  // A negative target means there is no state to invoke, so the cast only sees values from 0 up.
  if (display.target >= 0) landingPad_.Invoke(launch_pad::DisplayStateName(static_cast<uint8_t>(display.target)));

  const oNet2::MachineHandle machine = GetOwnerHandle().GetAuthorityMachine();
  // The station's anchor object: an empty one is not live either.
  GameObjectHandle anchor;
  if (const ILocation* location = station.GetInterfacePlain<ILocation>()) location->GetReferenceObject(&anchor);
  const bool anchorLive = anchor.IsLive();
  const std::string target = presentation_.UpdateHangar(dt, machine != authorityMachine_, hasHangar_, effectiveHangar_,
                                                        anchorLive, occupancy_);
  // An empty name leaves the hangar machine as it is.
  if (!target.empty()) retraction_.Invoke(target.c_str());
  // Stored after UpdateHangar, so a change of authority machine is reported to it in one update
  // only.
  authorityMachine_ = machine;
}

bool LaunchPad::UpdateRigEnable(float dt) {
  (void)dt;
  const IStationRotation* rotation = Station().GetInterfacePlain<IStationRotation>();
  // Looked up only when there is a rotation interface, so the null check below covers both
  // pointers. Without that interface the rig is left as it was.
  IKinematicRig* rig = rotation != nullptr ? OwnRig() : nullptr;
  if (rig == nullptr) return false;
  // The rig is off only when the station is unlocked and no ship is in the docking volume or the
  // inner region.
  rig->SetRigEnabled(!rotation->IsUnlocked() || rotation->IsShipInDockingVolume() || rotation->IsShipInInnerRegion());
  return false;
}

bool LaunchPad::Update(float dt) {
  // A NaN or infinite step would stay in the timers it is added to, so it counts as no time
  // passed.
  if (!std::isfinite(dt)) dt = 0.0f;
  // Comes before Present, so the display already shows the occupancy settled in this update.
  if (authority_) PoliceOwnership(dt);
  Present(dt);
  return false;
}
