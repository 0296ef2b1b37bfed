/*
 * Keeps a door in place on its vessel, follows the state machine that moves it, answers questions
 * about the opening and pushes ships towards its middle. The opening is measured between two
 * marker nodes of the door's own rig, and the span, the centre, the corridor and the push all rest
 * on them. OnAttached binds watch_ and hands its sequence to the impact effects; ReadinessPhase4
 * lets that entry go again. ReadinessPhase2 has to find the markers before OnActivated, where
 * ComputeBoxes sizes the push boxes from them. The authority polls the machine, while other
 * machines follow the replicated requestedState.
 */
#include "game/ship_modules/docking_bay_door_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/physics/closest_point_primitives.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship_modules/module_definition.h"
#include "game/ship_modules/module_rig_placement.h"

namespace {

const UpdatePass<DockingBayDoorModule, &DockingBayDoorModule::urgencySlot_, float, &DockingBayDoorModule::UpdateUrgency>
    kDoorUrgencyPass;
const UpdatePass<DockingBayDoorModule, &DockingBayDoorModule::memberSlot_, float, &DockingBayDoorModule::Member>
    kDoorMemberPass;
const UpdatePass<DockingBayDoorModule, &DockingBayDoorModule::placeSlot_, float, &DockingBayDoorModule::Place>
    kDoorPlacePass;

// Definition words.
constexpr uint32_t kEntryWord = 0;
constexpr uint32_t kClearStateWord = 1;
constexpr uint32_t kStartStateWord = 2;
constexpr uint32_t kMarkerAWord = 3;
constexpr uint32_t kMarkerBWord = 4;
constexpr uint32_t kApproachWord = 5;
constexpr uint32_t kStartFlagWord = 6;
constexpr uint32_t kPushWord = 7;

// The door's corridor: 50 m behind the door, 250 m half deep.
constexpr float kCorridorOffset = -50.0f;
// With the offset of -50 the corridor reaches from -300 to 200 along the door's z axis.
constexpr float kCorridorHalfDepth = 250.0f;
// Both push boxes share this depth. A corner between their ends is therefore level with the inner
// box, and the way back to it has no part along z.
constexpr float kGuardHalfDepth = 175.0f;
// For an opening 10 m wide the half width is 5 m: the outer box, which starts the push, reaches
// 6.75 m to each side, and the inner box, where it ends, 3 m.
constexpr float kOuterScale = 1.35f;
constexpr float kInnerScale = 0.6f;
// A corner this close to the inner box along the corridor is level with it.
constexpr float kLevelDepth = 0.01f;

// Gives the parts of a direction along the frame's rows, which undoes the frame's rotation as long
// as the rows are perpendicular unit vectors. It knows no translation, so for a point the caller
// subtracts the origin first.
oVector4 InFrame(const oMatrix33& frame, oVector4 v) {
  return oVector4(Dot3f(v, frame.rows[0]), Dot3f(v, frame.rows[1]), Dot3f(v, frame.rows[2]), 0.0f);
}

oBox BoxOf(oVector4 centre, const oMatrix33& axes, oVector4 halfExtents) {
  oBox box;
  box.centre = centre;
  for (int i = 0; i < 3; ++i) box.axes[i] = axes.rows[i];
  box.halfExtents = halfExtents;
  return box;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// --- DoorSequenceWatch --------------------------------------------------------------

bool DoorSequenceWatch::Bind(IStateMachineHost* host, const oStringA& watchName, const GameObjectHandle& object,
                             int32_t watchMode, const char* entryName, const char* clear, const char* start,
                             bool flag) {
  name = watchName;
  owner = object;
  mode = watchMode;
  entry = OrEmpty(entryName);
  clearState = OrEmpty(clear);
  startState = OrEmpty(start);
  startFlag = flag;
  // The old machine is dropped before the lookup, so a failed Bind leaves the watch unbound and
  // not tied to the machine it had before.
  machine = BoundInterface();
  if (host == nullptr || !host->GetMachine(machine, entry.Text())) return false;
  machine.Invoke(startFlag ? startState.Text() : clearState.Text());
  // Both states start at the mode, so that OnVariablesReceived sees no change until another state
  // is requested.
  settledState = mode;
  requestedState = static_cast<uint32_t>(mode);
  return true;
}

// True while the machine is on its way to another state. Once it has arrived, or has no target,
// the requested state counts as settled. An unbound or stopped machine gives false and leaves
// settledState as it was.
bool DoorSequenceWatch::Poll() {
  if (!machine.IsBound() || !machine.IsRunning()) return false;
  const char* target = machine.GetTargetState();
  if (target != nullptr && std::strcmp(machine.GetName(), target) != 0) return true;
  settledState = static_cast<int32_t>(requestedState);
  return false;
}

// --- DockingBayDoorModule -----------------------------------------------------------

DockingBayDoorModule::DockingBayDoorModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  for (UpdateSlot* slot : {&urgencySlot_, &memberSlot_, &placeSlot_}) {
    slot->BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  }
  if (owner != nullptr) {
    owner->ResolveInParents(effects_.ref);
    owner->ResolveInParents(vesselRig_.ref);
    owner->Resolve(ownRig_.ref);
    owner->Resolve(itemBinding_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(location_.ref);
    owner->Resolve(localTransform_.ref);
    owner->Resolve(machines_.ref);
  }
}

// The three slots are members, so none of the passes may stay subscribed once the door is gone.
DockingBayDoorModule::~DockingBayDoorModule() {
  SubscriberSlot::UnsubscribeLocal(urgencySlot_, kDoorUrgencyPass);
  SubscriberSlot::UnsubscribeLocal(memberSlot_, kDoorMemberPass);
  SubscriberSlot::UnsubscribeLocal(placeSlot_, kDoorPlacePass);
}

void DockingBayDoorModule::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDockingBayDoor>(registry, this, clearing);
}

void DockingBayDoorModule::RegisterVariables(MessageDispatcher& dispatcher) {
  // The variable is registered by its address inside watch_. Bind refills that watch in place, so
  // the address stays right when the machine is bound later.
  dispatcher.AddVariable(&watch_.requestedState);
  dispatcher_ = &dispatcher;
}

void DockingBayDoorModule::OnAttached() {
  const bool attached = GetOwner() != nullptr;
  hasAuthority_ = attached && GetOwnerHandle().HasLocalAuthority();
  const ModuleDefinition definition(Data(), DataBytes());
  const IModule* module = module_.Get();
  const oStringA mount = module != nullptr ? module->GetMountName() : oStringA();
  const bool start = StartFlag();
  // The start flag picks both the mode, 1 or 4, and the state that is invoked. The modes use the
  // same numbers that OnVariablesReceived sorts into 1 or 2 and 3 or 4.
  watch_.Bind(machines_.Get(), mount, attached ? GetOwnerHandle() : GameObjectHandle(), start ? 1 : 4,
              definition.Text(kEntryWord), definition.Text(kClearStateWord), definition.Text(kStartStateWord), start);
  if (watch_.IsBound()) {
    // The parent chain's references may still be waiting for the vessel.
    IImpactEffects* effects = effects_.Get() != nullptr ? effects_.Get() : LookupInterface<IImpactEffects>();
    if (effects != nullptr) {
      effects->AddDoorSequence(watch_.name, watch_.owner);
      // Remembers that an entry was added under this name, since ReadinessPhase4 may only release
      // what was handed over.
      handedOver_ = true;
    }
  }
  if (IRigItemBinding* binding = itemBinding_.Get()) {
    const ItemHandle item = module != nullptr ? module->GetItem() : ItemHandle();
    binding->SetItem(item, item.IsEmpty() ? oStringA() : item.GetName());
  }
}

// Waits for one thing at a time: the vessel's rig for the attach node, the door's own rig for the
// markers and the module for its mount name.
bool DockingBayDoorModule::ReadinessPhase2(ReadinessReporter& reporter) {
  if (vesselRig_.Get() == nullptr || !vesselRig_.Get()->IsReady()) {
    return AppendInterfaceWait(reporter, *this, vesselRig_);
  }
  if (ownRig_.Get() == nullptr || !ownRig_.Get()->IsReady()) return AppendInterfaceWait(reporter, *this, ownRig_);
  if (module_.Get() == nullptr || !module_.Get()->IsItemDataReady()) {
    return AppendInterfaceWait(reporter, *this, module_);
  }
  attachNode_ = vesselRig_.Get()->FindOutput(module_.Get()->GetMountName().Text());
  // Puts the door on its node at once, so that it does not wait for the first update pass to be in
  // place.
  Place(0.0f);
  const ModuleDefinition definition(Data(), DataBytes());
  const char* nameA = definition.Text(kMarkerAWord);
  const char* nameB = definition.Text(kMarkerBWord);
  // A marker without a name or a node stays null. The span is then zero, and without marker A no
  // point is behind the opening.
  markerA_ = nameA != nullptr ? ownRig_.Get()->FindOutput(nameA) : nullptr;
  markerB_ = nameB != nullptr ? ownRig_.Get()->FindOutput(nameB) : nullptr;
  return true;
}

bool DockingBayDoorModule::ReadinessPhase4(ReadinessReporter&) {
  IImpactEffects* effects = effects_.Get();
  if (!handedOver_ || effects == nullptr) return true;
  // The listeners go first, while the entry they belong to still exists. The answer of
  // ReleaseEntry decides whether the phase is done.
  effects->DetachListeners(watch_.name);
  return effects->ReleaseEntry(watch_.name);
}

void DockingBayDoorModule::OnActivated() {
  SubscriberSlot::SubscribeLocal(urgencySlot_, kDoorUrgencyPass);
  SubscriberSlot::SubscribeLocal(memberSlot_, kDoorMemberPass);
  SubscriberSlot::SubscribeLocal(placeSlot_, kDoorPlacePass);
  // PushAway centres its boxes here. With a half depth of 175 they cover -250 to 100 along the
  // door's z axis. The offset only enters in PushAway; ComputeBoxes works about the origin.
  boxOffset_ = oVector4(0.0f, 0.0f, -75.0f, 0.0f);
  ComputeBoxes();
}

void DockingBayDoorModule::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(urgencySlot_, kDoorUrgencyPass);
  SubscriberSlot::UnsubscribeLocal(memberSlot_, kDoorMemberPass);
  SubscriberSlot::UnsubscribeLocal(placeSlot_, kDoorPlacePass);
}

// The state is marked only when it differs from the one marked last, so a door at rest adds
// nothing to the replication.
void DockingBayDoorModule::GatherChangesAsAuthority() {
  if (watch_.requestedState == lastSentState_) return;
  if (dispatcher_ != nullptr) dispatcher_->MarkChanged(&watch_.requestedState);
  lastSentState_ = watch_.requestedState;
}

// The same value received twice ends at the comparison, because settledState takes over each
// request. Values other than 1 to 4 are taken over too, but start no listening.
void DockingBayDoorModule::OnVariablesReceived() {
  const auto requested = static_cast<int32_t>(watch_.requestedState);
  if (requested == watch_.settledState) return;
  if (IImpactEffects* effects = effects_.Get()) {
    if (requested == 1 || requested == 2) {
      entryHandle_ = effects->ListenSecond(watch_.name);
    } else if (requested == 3 || requested == 4) {
      entryHandle_ = effects->ListenFirst(watch_.name);
    }
  }
  watch_.settledState = requested;
}

void DockingBayDoorModule::OnAuthorityChecked() {
  hasAuthority_ = GetOwner() != nullptr && GetOwnerHandle().HasLocalAuthority();
}

// The boxes lie at the origin with plain axes, because PushAway brings the ship into the door's
// frame before it tests. They keep the span measured here until the next activation.
void DockingBayDoorModule::ComputeBoxes() {
  const oVector4 span = OpeningSpan();
  const float x = 0.5f * span.x(), y = 0.5f * span.Lane(1);
  const oMatrix33 identity = oMatrix33::Identity();
  outerBox_ = BoxOf(oVector4::Zero(), identity, oVector4(kOuterScale * x, kOuterScale * y, kGuardHalfDepth, 0.0f));
  innerBox_ = BoxOf(oVector4::Zero(), identity, oVector4(kInnerScale * x, kInnerScale * y, kGuardHalfDepth, 0.0f));
}

// Only the authority polls, so on other machines settledState changes through OnVariablesReceived
// instead. The urgency is scaled by dt, which makes it grow at the same rate at any frame rate.
bool DockingBayDoorModule::UpdateUrgency(float dt) {
  if (!hasAuthority_) return false;
  const bool moving = watch_.Poll();
  if (GameObject* owner = GetOwner())
    owner->AddReplicationUrgency(dt * (moving ? kMovingUrgency : kSettledUrgency), 1.0f);
  return false;
}

bool DockingBayDoorModule::Member(float) { return false; }

// The time step is not used, which is why ReadinessPhase2 can pass 0. The door object is moved
// before its transform is read for the rig, so that the rig follows the new place.
bool DockingBayDoorModule::Place(float) {
  IKinematicRig* vesselRig = vesselRig_.Get();
  if (attachNode_ != nullptr && vesselRig != nullptr && localTransform_.Get() != nullptr) {
    localTransform_.Get()->SetLocalTransform(
        module_rig::RelativeTo(module_rig::NodeWorld(*attachNode_), vesselRig->GetWorldTransform()));
  }
  if (ownRig_.Get() != nullptr && location_.Get() != nullptr) ownRig_.Get()->SetRootTransform(DoorTransform());
  return false;
}

oMatrix44 DockingBayDoorModule::DoorTransform() const {
  oMatrix44 place = oMatrix44::Identity();
  if (location_.Get() != nullptr) location_.Get()->GetTransform(&place);
  return place;
}

// Falls back to the door's own position, so OpeningCentre gives a usable point without markers:
// with both missing it is the door's place.
oVector4 DockingBayDoorModule::MarkerPosition(const KinematicOutput* marker) const {
  return marker != nullptr ? module_rig::NodeWorld(*marker).translation : DoorTransform().translation;
}

// The absolute difference makes the order of the markers irrelevant: x and y of -4, 1 and 4, 6
// give a span of 8 by 5 either way. The depth between them is dropped.
oVector4 DockingBayDoorModule::OpeningSpan() const {
  if (markerA_ == nullptr || markerB_ == nullptr) return oVector4::Zero();
  const oVector4 d = Abs4(MarkerPosition(markerB_) - MarkerPosition(markerA_));
  return oVector4(d.x(), d.Lane(1), 0.0f, 0.0f);
}

oVector4 DockingBayDoorModule::OpeningCentre() const {
  return (MarkerPosition(markerA_) + MarkerPosition(markerB_)) * 0.5f;
}

oVector4 DockingBayDoorModule::CentreInVesselFrame() const {
  const oMatrix44 vessel = vesselRig_.Get() != nullptr ? vesselRig_.Get()->GetWorldTransform() : oMatrix44::Identity();
  return InFrame(vessel, OpeningCentre() - vessel.translation);
}

// Tries the ship upright and rolled by a quarter turn: one 4 wide and 9 high passes an opening of
// 10 by 5 on its side. Its length does not count, and a ship without bounds does not fit.
bool DockingBayDoorModule::Fits(const IKinematicRig* rig) const {
  oAabb bounds;
  if (rig == nullptr || !rig->GetRootBodyBounds(&bounds)) return false;
  const oVector4 size = bounds.max - bounds.min;
  const float w = size.x(), h = size.Lane(1);
  const oVector4 span = OpeningSpan();
  const float sx = span.x(), sy = span.Lane(1);
  return (w <= sx && h <= sy) || (h <= sx && w <= sy);
}

bool DockingBayDoorModule::StartFlag() const {
  // Only the low byte counts, so a word of 0x100 reads as false.
  return (ModuleDefinition(Data(), DataBytes()).Word(kStartFlagWord) & 0xFFu) != 0;
}

float DockingBayDoorModule::DefinitionValue() const {
  return ModuleDefinition(Data(), DataBytes()).Float(kApproachWord);
}

oVector4 DockingBayDoorModule::OffsetToCentre(oVector4 point) const { return OpeningCentre() - point; }

// Rises with the distance behind the opening: with an approach distance of 200, a point 50 away
// gives 0.25 and anything from 200 on gives 1. In front of the opening it is 0.
float DockingBayDoorModule::ApproachFactor(oVector4 point) const {
  if (!IsBehindOpening(point)) return 0.0f;
  const float factor = Length3f(OpeningCentre() - point) / DefinitionValue();
  // Also 0 for a zero distance over a zero approach distance.
  return !(factor > 0.0f) ? 0.0f : std::min(factor, 1.0f);
}

// The sphere holds its centre in the first three lanes and the radius in the fourth. Squared
// lengths are compared, which saves the root, and a point exactly on the surface is outside.
bool DockingBayDoorModule::IsInCaptureSphere(oVector4 point) const {
  oVector4 sphere;
  const IKinematicRig* rig = ownRig_.Get();
  if (rig == nullptr || !rig->GetModelBoundingSphere(&sphere)) return false;
  const oVector4 centre = DoorTransform().TransformPoint(sphere);
  const oVector4 d = point - centre;
  const float radius = sphere.Lane(3);
  return Dot3f(d, d) < radius * radius;
}

// Behind is the negative side of marker A's third axis. A point in the marker's plane is not
// behind.
bool DockingBayDoorModule::IsBehindOpening(oVector4 point) const {
  if (markerA_ == nullptr) return false;
  const oMatrix44 marker = module_rig::NodeWorld(*markerA_);
  return Dot3f(point - marker.translation, marker.rows[2]) < 0.0f;
}

// The box has to be given in world space, since the corridor is built there from the door's
// transform.
bool DockingBayDoorModule::IsInCorridor(const oBox& box) const {
  const oMatrix44 door = DoorTransform();
  const oVector4 span = OpeningSpan();
  const oBox corridor = BoxOf(door.TransformPoint(oVector4(0.0f, 0.0f, kCorridorOffset, 0.0f)), door,
                              oVector4(0.5f * span.x(), 0.5f * span.Lane(1), kCorridorHalfDepth, 0.0f));
  return oPhysics::TestOrientedBoxes(box, corridor);
}

// Pushes the corners of the ship's box that stick out sideways from the inner box back towards it.
// Nothing happens until the ship touches the outer box, so the gap between the two keeps a ship
// near the middle free of pushes. The boxes must have been computed by OnActivated.
void DockingBayDoorModule::PushAway(const GameObjectHandle& ship, const oMatrix44& shipTransform) {
  const oMatrix44 door = DoorTransform();
  const oVector4 centre = door.TransformPoint(boxOffset_);
  const auto* rig = ship.GetInterfacePlain<IKinematicRig>();
  auto* physics = ship.GetInterfacePlain<IShipPhysics>();
  oAabb bounds;
  if (rig == nullptr || physics == nullptr || !rig->GetRootBodyBounds(&bounds)) return;
  const oVector4 half = (bounds.max - bounds.min) * 0.5f;
  const oVector4 middle = shipTransform.TransformPoint((bounds.min + bounds.max) * 0.5f);
  // The ship's box in the door's frame, about the corridor's centre.
  oMatrix33 axes;
  for (int i = 0; i < 3; ++i) axes.rows[i] = InFrame(door, shipTransform.rows[i]);
  // The ship is turned into the door's frame and not the boxes into the world, so one pair of
  // fixed boxes serves for any pose of the vessel.
  const oBox shipBox = BoxOf(InFrame(door, middle - centre), axes, half);
  if (!oPhysics::TestOrientedBoxes(shipBox, outerBox_)) return;
  // Scaled by the mass, so that the same push changes the speed of a light and a heavy ship
  // equally.
  const float strength = ModuleDefinition(Data(), DataBytes()).Float(kPushWord) * physics->GetMass();
  for (int corner = 0; corner < 8; ++corner) {
    oVector4 at = shipBox.centre;
    // Each bit of the corner number picks the side on one axis: corner 5, binary 101, lies on the
    // positive side of axes 0 and 2 and the negative side of axis 1.
    for (int i = 0; i < 3; ++i) {
      const float sign = ((corner >> i) & 1) != 0 ? 1.0f : -1.0f;
      at = at + shipBox.axes[i] * (sign * half.Lane(i));
    }
    const oVector4 nearest = oPhysics::ClosestPointInOrientedBox(innerBox_, at);
    const oVector4 back = nearest - at;
    const float d = std::sqrt(back.x() * back.x() + back.Lane(1) * back.Lane(1));
    // A corner inside the inner box is its own nearest point, so d is 0 and the division below has
    // to be avoided. Corners beyond the ends of the box along z get no push either.
    if (!(d > 0.0f) || !(std::fabs(back.Lane(2)) < kLevelDepth)) continue;
    // Back towards the inner box, across the corridor.
    const oVector4 across(back.x() / d, back.Lane(1) / d, 0.0f, 0.0f);
    // The push grows with the distance up to 1 m and then stays level: a corner 0.3 m out gets 0.3
    // of the strength, one 4 m out the whole. This keeps it from jerking at the edge of the box.
    const oVector4 impulse = door.TransformVector(across) * (std::min(d, 1.0f) * strength);
    // The corner is held relative to the centre in the door's frame, so it is turned back and
    // added to the centre. Pushing at the corner also turns the ship, and each corner that sticks
    // out adds its own impulse.
    physics->ApplyImpulseAtPoint(impulse, centre + door.TransformVector(at));
  }
}
