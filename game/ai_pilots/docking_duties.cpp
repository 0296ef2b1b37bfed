/*
 * Flies a ship in to a station pad and out again, as two state machines that Update steps once per
 * pass. Start resumes from the stored state and joins the update pass; Stop leaves it. Most states
 * place a navigation target on the lane or route and slide it along by lowering pathDistance_
 * while the ship keeps close, so the ship chases a moving point. The entrance is shared through a
 * ticket: it is requested, cleared, entered and released, and the release needs station_ still
 * set. StationDuty holds what both directions share, such as target placing, speed factor and
 * avoidance exclusions.
 */
#include "game/ai_pilots/docking_duties.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/duty_links.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/parent_link.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"
#include "game/items/flight_characteristics.h"

namespace docking_duties {

using duty_links::Find;

using duty_links::Join;
using duty_links::Leave;

const UpdatePass<DockingDuty, &DockingDuty::updateSlot_, float, &DockingDuty::Update> kDockingUpdate;
const UpdatePass<LaunchDuty, &LaunchDuty::updateSlot_, float, &LaunchDuty::Update> kLaunchUpdate;

oVector4 Point(const oMatrix44& m) { return SetW(m.translation, 1.0f); }

// The fallback covers a zero vector and one whose length overflows or is NaN, so callers get a
// usable direction even when two points coincide.
oVector4 Unit(oVector4 v, oVector4 fallback) {
  const float length = Length3f(v);
  return length > 0.0f && std::isfinite(length) ? ClearW(v) * (1.0f / length) : fallback;
}

const oVector4 kUp(0.0f, 0.0f, 1.0f, 0.0f);

// The distance of p from the line through a along the unit direction t.
float LineDistance(oVector4 p, oVector4 a, oVector4 t) {
  // Taking away the part along t leaves the perpendicular offset. For p - a = (3, 4, 10) and t =
  // (0, 0, 1) that is (3, 4, 0), a distance of 5. The line has no ends, so a point beyond either
  // lane end can still measure 0.
  const oVector4 offset = ClearW(p - a);
  const oVector4 across = offset - t * Dot3f(offset, t);
  return Length3f(across);
}

bool Live(const GameObjectHandle& handle) { return handle.IsSet() && handle.IsFullyLive(); }

oMatrix44 WithPoint(oMatrix44 m, oVector4 p) {
  m.translation = SetW(p, 1.0f);
  return m;
}

}  // namespace docking_duties

namespace dd = docking_duties;

// A null object gives the default record. The duties test these pointers before using them, so a
// ship that lacks one of the interfaces can still be bound.
DockingShip DockingShipOf(GameObject* object) {
  DockingShip ship;
  if (object == nullptr) return ship;
  ship.docking = dd::Find<IShipDocking>(object);
  ship.clearance = dd::Find<ILaunchBayClient>(object);
  ship.computer = dd::Find<IDockingComputer>(object);
  ship.physics = dd::Find<IShipPhysics>(object);
  ship.tactics = dd::Find<ITacticSets>(object);
  return ship;
}

// Shared ---------------------------------------------------------------------

void StationDuty::BindShip(const DutyShip& ship, const DockingShip& docking) {
  ship_ = ship;
  dock_ = docking;
}

// The target may be the station itself or an object whose parent is the station, such as a pad.
// Only the handle itself and its direct parent are tried; deeper nesting gives false.
bool StationDuty::TakeTarget(const GameObjectHandle& handle) {
  if (!dd::Live(handle)) return false;
  target_ = handle;
  if (handle.GetInterface<ILaunchBay>() != nullptr) {
    station_ = handle;
    return true;
  }
  const IParentLink* link = handle.GetInterface<IParentLink>();
  const GameObjectHandle station = link != nullptr ? link->GetParent() : GameObjectHandle();
  if (!station.IsSet() || station.GetInterface<ILaunchBay>() == nullptr) return false;
  station_ = station;
  return true;
}

ILaunchBay* StationDuty::Station() const {
  return station_.IsGoingLiveOrLater() ? station_.GetInterface<ILaunchBay>() : nullptr;
}

// Walks the object and all its descendants, and asks obstacle avoidance to ignore each one, so
// that the ship can fly close to the structure it is heading for. The tokens are kept until
// ForgetStationObjects.
void StationDuty::CollectStationObjects(const GameObjectHandle& object) {
  if (!object.IsSet()) return;
  // An object already listed ends the walk here, which makes repeated calls from several states
  // cheap and keeps a token from being taken twice.
  if (std::find(stationObjects_.begin(), stationObjects_.end(), object) != stationObjects_.end()) return;
  stationObjects_.push_back(object);
  if (ship_.avoidance != nullptr) {
    if (std::shared_ptr<void> token = ship_.avoidance->ExcludeObject(object)) tokens_.push_back(std::move(token));
  }
  if (const GameObject* held = GameObject::FromHandle(object)) {
    const std::vector<GameObject*> children = held->Children();
    for (const GameObject* child : children) {
      if (child != nullptr) CollectStationObjects(child->Handle());
    }
  }
}

void StationDuty::ForgetStationObjects() {
  tokens_.clear();
  stationObjects_.clear();
}

// The bounding radius is the yardstick for nearly all arrival tests below. Without physics it is
// 0, and a test such as d < size can then not succeed.
float StationDuty::Size() const { return dock_.physics != nullptr ? dock_.physics->GetBoundingRadius().x() : 0.0f; }

oMatrix44 StationDuty::Own() const {
  oMatrix44 own = oMatrix44::Identity();
  if (ship_.location != nullptr) ship_.location->GetTransform(&own);
  return own;
}

oVector4 StationDuty::TargetPoint() const {
  if (ship_.navigation == nullptr) return oVector4::Zero();
  oMatrix44 world = oMatrix44::Identity();
  oMatrix44 local = oMatrix44::Identity();
  // When the target cannot be read the point is the world origin, so TargetDistance then measures
  // the ship's distance from the origin.
  if (!ship_.navigation->GetTargetTransforms(&world, &local)) return oVector4::Zero();
  return ClearW(world.translation);
}

float StationDuty::TargetDistance() const { return Length3f(ClearW(Own().translation) - TargetPoint()); }

void StationDuty::SetSpeedFactor(float speed) const {
  if (ship_.blackboard == nullptr) return;
  const FlightCharacteristics* flight = ship_.drive != nullptr ? ship_.drive->GetCharacteristics() : nullptr;
  const float top = flight != nullptr ? flight->scalars[FlightWords::kMaxSpeed] : 0.0f;
  // The blackboard takes a fraction of the ship's top speed, not m/s: 30 m/s for a ship with a top
  // speed of 120 is 0.25. An unknown top speed gives 0.
  const float factor = top > 0.0f ? speed / top : 0.0f;
  if (float* value = ship_.blackboard->GetOrInsertFloat("Docking:ApproachSpeedFactor")) {
    *value = std::isfinite(factor) ? factor : 0.0f;
  }
}

void StationDuty::SetLocal(const oMatrix44& local) const {
  PlaceLocalTarget(ship_.navigation, station_, local, local.translation);
}

void StationDuty::SetWorld(const oMatrix44& world) const {
  if (ship_.navigation != nullptr) ship_.navigation->SetWorldTarget(station_, world);
}

void StationDuty::SetTargetStation() const {
  if (ship_.navigation != nullptr) ship_.navigation->SetTargetObject(station_);
}

// -1 means no ticket. Callers compare with it before casting to unsigned, because the cast would
// turn it into a huge slot number.
int32_t StationDuty::Slot() const { return dock_.clearance != nullptr ? dock_.clearance->GetEntranceTicket() : -1; }

// Reads both station_ and the ship's ticket, so it has to run before either is cleared; afterwards
// it would do nothing and the station would keep the slot.
void StationDuty::ReleaseSlot(bool inbound) const {
  ILaunchBay* station = Station();
  const int32_t slot = Slot();
  if (station != nullptr && slot != -1) station->ReleaseTicket(ship_.owner, static_cast<uint32_t>(slot), inbound);
}

void StationDuty::LookAhead(bool on) const {
  if (ship_.avoidance != nullptr) ship_.avoidance->SetLookAheadMode(on);
}

oMatrix44 StationDuty::DockingReference() const {
  if (dock_.docking == nullptr) return oMatrix44::Identity();
  oMatrix44 world = oMatrix44::Identity();
  dock_.docking->GetReferenceTransform(&world);
  const oMatrix44 own = Own();
  // With row vectors world = local x own, so multiplying by the inverse of own gives the landing
  // reference in the ship's own frame.
  return RowProduct(world, own.Inverse());
}

float StationDuty::DistanceFromPadLine(uint8_t pad) const {
  const ILaunchBay* station = Station();
  // Without a station the ship counts as being on the line, so neither duty takes the loss of the
  // station for a deviation.
  if (station == nullptr) return 0.0f;
  const oVector4 a = ClearW(station->SampleLane(0.0f, pad).translation);
  const oVector4 b = ClearW(station->SampleLane(station->GetLaneLength(pad), pad).translation);
  return dd::LineDistance(ClearW(Own().translation), a, dd::Unit(b - a, dd::kUp));
}

// Docking --------------------------------------------------------------------

DockingDuty::DockingDuty(IUnitController* unit) : StationDuty(unit) {
  if (DebugLabelValueRow* row = Display()) row->SetText(Name());
}

DockingDuty::~DockingDuty() { LeaveList(); }

void DockingDuty::JoinList() {
  updateSlot_.BindHub(ship_.updateHub);
  dd::Join(updateSlot_, dd::kDockingUpdate);
}

void DockingDuty::LeaveList() { dd::Leave(updateSlot_, dd::kDockingUpdate); }

// The weight goes in x. It drops to 0 once the station or target is gone or the duty has finished,
// so the duty then offers nothing to be chosen for.
oVector4 DockingDuty::Evaluate(float) {
  const bool live = dd::Live(station_) && station_.GetInterface<ILaunchBay>() != nullptr && dd::Live(target_);
  return oVector4(live && state_ != kFinished ? weight_ : 0.0f, 0.0f, 0.0f, 0.0f);
}

// Acts only in the states from approach to descent. An idle or finished duty keeps its station and
// weight, which ApplyParameters relies on when a target has just been taken.
void DockingDuty::Reset() {
  if (state_ < kApproachStation || state_ > kDescend) return;
  ForgetStationObjects();
  station_ = GameObjectHandle();
  member_ = GameObjectHandle();
  state_ = kIdle;
  weight_ = 0.0f;
  LeaveList();
}

// Used when permission runs out or no pad is assigned: besides the reset, the docking parameters
// are cleared for the pilot's object, which needs both a pilot and a tactics interface.
void DockingDuty::Abort() {
  Reset();
  IAIPilot* pilot = Unit() != nullptr ? Unit()->GetPilot() : nullptr;
  if (pilot != nullptr && dock_.tactics != nullptr) {
    GameObjectHandle object;
    pilot->GetPilotObject(&object);
    dock_.tactics->ClearDockingParameters(object);
  }
}

void DockingDuty::SetMember(const GameObjectHandle& member, bool disabled) {
  member_ = member;
  ApplyParameters(disabled);
}

void DockingDuty::SetDockTarget(const GameObjectHandle& target, bool disabled) {
  if (!dd::Live(target)) return;
  if (!TakeTarget(target)) return;
  ApplyParameters(disabled);
}

void DockingDuty::ApplyParameters(bool disabled) {
  Reset();
  if (weight_ > 0.0f && station_.IsSet()) {
    if (state_ == kIdle || state_ == kFinished) {
      state_ = kApproachStation;
      // The unit's state is switched here only if a docking duty is already the active one and is
      // not unwinding. Otherwise Start sets it when the duty gets its turn, and another duty's
      // state is left alone.
      const Duty* running = Unit() != nullptr ? Unit()->GetActiveMotivation() : nullptr;
      if (running == this || (running != nullptr && !running->IsUnwinding() &&
                              running->Name().CompareNoCaseCString("Docking duty") == 0)) {
        SetUnitState("Dock_ApproachStation");
      }
    }
    SetTargetStation();
    if (!disabled) Register();
    // A ship already inside would otherwise treat the station around it as an obstacle before the
    // path states collect its objects.
    if (dock_.docking != nullptr && dock_.docking->IsInsideStation()) CollectStationObjects(target_);
  } else {
    Unregister();
  }
}

void DockingDuty::SetDockingState(int32_t value, bool disabled) {
  // kInsidePath reads a path distance and an entry value that are filled in when kEnter ends. A
  // state set from outside has neither, so it becomes kDirectToPad, which steers by the pad's
  // transform.
  state_ = value == kInsidePath ? kDirectToPad : value;
  if (weight_ > 0.0f && station_.IsSet()) {
    SetTargetStation();
    if (!disabled) Register();
  }
}

// Brings a stored state back to one that can be resumed. Early states restart the approach, states
// that depended on a clearance go back to waiting, and states inside the station carry on. With no
// pad assigned, the duty restarts if a pad is free and otherwise gives up.
void DockingDuty::Start() {
  ILaunchBay* station = Station();
  const uint8_t assigned = dock_.docking != nullptr ? dock_.docking->GetAssignedPadIndex() : kNoPad;
  const auto backToHolding = [&] {
    SetUnitState("Dock_GetToHoldingSpot_Complete");
    // Released before the ticket is set to -1, because ReleaseSlot finds the slot through that
    // ticket.
    ReleaseSlot(true);
    state_ = kWaitPermission;
    if (dock_.clearance != nullptr) {
      dock_.clearance->SetCleared(false);
      dock_.clearance->SetEntranceTicket(-1);
    }
  };
  if (assigned == kNoPad) {
    if (station != nullptr && station->FirstAvailablePad() != kNoPad) {
      state_ = kApproachStation;
      SetUnitState("Dock_ApproachStation");
    } else {
      // The slot goes first: Reset clears station_, and without it the release would have no
      // station to call.
      if (Slot() != -1) ReleaseSlot(true);
      Reset();
      return;
    }
  } else if (state_ >= kIdle && state_ <= kToHoldingSpot) {
    state_ = kApproachStation;
    SetUnitState("Dock_ApproachStation");
  } else if (state_ >= kHold && state_ <= kOutsidePathTail) {
    backToHolding();
  } else if (state_ == kEnter) {
    // Halfway through the entrance only the ship's real position tells whether it got in. Inside,
    // it goes on with kEnter; outside, it has to ask for a new slot.
    if (dock_.docking != nullptr && dock_.docking->IsInsideStation()) {
      SetUnitState("Dock_FollowOutsidePathTail");
      CollectStationObjects(target_);
    } else {
      backToHolding();
    }
  } else if (state_ == kInsidePath || state_ == kDirectToPad) {
    CollectStationObjects(target_);
    SetUnitState("Dock_FollowInsidePath");
  } else if (state_ == kDescend) {
    CollectStationObjects(target_);
    state_ = kInsidePath;
    SetUnitState("Dock_FollowInsidePath");
  }
  JoinList();
  // Counterpart of the SchedulePurge in Stop: a duty that is resumed while it still has its ticket
  // keeps the slot.
  if (station != nullptr && Slot() != -1) station->CancelPurge(static_cast<uint32_t>(Slot()));
  onPath_ = false;
  stuckTimer_ = 0.0f;
  climb_[0] = kClimbStart;
}

void DockingDuty::Stop() {
  LeaveList();
  ForgetStationObjects();
  if (station_.IsSet() && station_.IsGoingLiveOrLater()) {
    ILaunchBay* station = station_.GetInterface<ILaunchBay>();
    // The slot is not released here, only marked for purging, so that a short interruption does
    // not cost the ship its place.
    if (station != nullptr && Slot() != -1) station->SchedulePurge(static_cast<uint32_t>(Slot()));
  }
  LookAhead(false);
}

// Places the holding spot half the station's bounds radius from the lane's far end, on the side
// the ship comes from. All of it is worked out in the station's frame, so the spot moves and turns
// with the station.
void DockingDuty::ComputeHoldingSpot(uint8_t pad) {
  const ILaunchBay* station = Station();
  if (station == nullptr) return;
  const oMatrix44 e = station->SampleLaneLocal(station->GetLaneLength(pad), pad);
  const oMatrix44 s = station->SampleLaneLocal(0.0f, pad);
  const GameObjectHandle object = dock_.docking != nullptr ? dock_.docking->GetStation() : GameObjectHandle();
  oMatrix44 frame = oMatrix44::Identity();
  if (const ILocation* location = object.GetInterface<ILocation>()) location->GetTransform(&frame);
  const oVector4 p = ClearW(RowProduct(Own(), frame.Inverse()).translation);
  const IKinematicRigBounds* bounds = object.GetInterface<IKinematicRigBounds>();
  const float r = bounds != nullptr ? 0.5f * bounds->GetBoundsRadius() : 0.0f;
  const oVector4 end = ClearW(e.translation);
  oVector4 g = dd::Unit(p - end, dd::kUp) * r;
  const oVector4 u = dd::Unit(end - ClearW(s.translation), dd::kUp);
  // If the spot would lie back towards the station, it is mirrored in the plane across the lane.
  // With u = (0, 0, 1), g = (30, 0, -40) becomes (30, 0, 40): the same distance, now on the outer
  // side.
  if (Dot3f(dd::Unit(g, dd::kUp), u) < 0.0f) g = g - u * (2.0f * Dot3f(u, g));
  holding_ = dd::WithPoint(e, end + g);
  holdingComputed_ = true;
}

// Watches for a ship that drifts off the lane. The check arms once the ship has been within 5 m of
// the line, so a ship still joining it is not sent back. After that, more than two sizes off (40 m
// for size 20) gives up the slot and returns the ship to the holding spot.
bool DockingDuty::GuardTail(uint8_t pad) {
  if (pad == kNoPad) return false;
  const float f = DistanceFromPadLine(pad);
  if (f < 5.0f) onPath_ = true;
  if (!onPath_ || !(f > 2.0f * Size())) return false;
  state_ = kToHoldingSpot;
  SetUnitState("Dock_GetToHoldingSpot_Complete");
  const GameObjectHandle object = dock_.docking != nullptr ? dock_.docking->GetStation() : GameObjectHandle();
  PlaceLocalTarget(ship_.navigation, object, holding_, holding_.translation);
  ReleaseSlot(true);
  onPath_ = false;
  return true;
}

oMatrix44 DockingDuty::Corrected(const oMatrix44& transform, float w) const {
  // The ship's landing reference, rather than its origin, follows the path.
  const oMatrix44 reference = DockingReference();
  const oMatrix44 own = Own();
  // The reference offset is turned by the ship's present attitude, so the correction changes as
  // the ship rolls or pitches. A w of 0 leaves the point alone and 1 takes off the whole offset;
  // the rows are kept either way.
  const oVector4 offset = own.TransformVector(ClearW(reference.translation));
  return dd::WithPoint(transform, ClearW(transform.translation) - offset * w);
}

// The local player passes at once. For other ships a docking state of 0 to 2 means still waiting
// and runs the timer down; below 0 the caller is told to abort. Any other state clears the request
// flag and lets the ship on.
bool DockingDuty::Permitted(float dt, bool* aborted) {
  *aborted = false;
  const bool player = ship_.control != nullptr && ship_.control->IsFlownByLocalPlayer();
  if (!player) {
    const int32_t status = dock_.docking != nullptr ? dock_.docking->GetDockingState() : 0;
    if (status >= 0 && status <= 2) {
      permissionTimer_ -= dt;
      if (permissionTimer_ < 0.0f) *aborted = true;
      return false;
    }
    if (ship_.control != nullptr) ship_.control->dockingRequest = false;
  }
  return true;
}

// The states are tested in order with plain ifs, so a state that ends without returning runs into
// the next one in the same pass. Each return of true follows a Reset; false means the duty is to
// be stepped again.
bool DockingDuty::Update(float dt) {
  if (!dd::Live(ship_.owner)) {
    Reset();
    return true;
  }
  if (!dd::Live(station_) || !dd::Live(target_)) return false;
  ILaunchBay* station = Station();
  if (station == nullptr) return false;
  IShipDocking* docking = dock_.docking;
  const bool player = ship_.control != nullptr && ship_.control->IsFlownByLocalPlayer();
  const float size = Size();

  // 2: approach the station until within three quarters of the request range.
  if (state_ == kApproachStation) {
    oVector4 range;
    if (docking != nullptr) {
      docking->GetMaxRequestDistance(&range);
    } else {
      range = oVector4::Zero();
    }
    // The margin puts the ship well inside the range before it asks: with a range of 7500 m the
    // request goes out at 5625 m.
    if (TargetDistance() > 0.75f * range.x()) return false;
    if (!player) {
      if (docking == nullptr || !docking->RequestDockingAt(target_)) return false;
      if (ship_.control != nullptr) ship_.control->dockingRequest = true;
      // Started only once the request has been accepted; a refused request is simply repeated on
      // the next pass.
      permissionTimer_ = kPermissionSeconds;
    }
    state_ = kWaitPermission;
  }
  // 3: wait for permission.
  if (state_ == kWaitPermission) {
    bool aborted = false;
    if (!Permitted(dt, &aborted)) {
      if (aborted) Abort();
      return false;
    }
    // Stations with an entrance send the ship through the holding spot and the queue. Those
    // without one have no lane to wait for, so the ship goes straight for the pad.
    if (station->HasEntrance()) {
      SetUnitState("Dock_GetToHoldingSpot_Complete");
      state_ = kToHoldingSpot;
    } else {
      SetUnitState("Dock_FollowInsidePath");
      state_ = kDirectToPad;
    }
    if (dock_.markDirty) dock_.markDirty();
    IAIPilot* pilot = Unit() != nullptr ? Unit()->GetPilot() : nullptr;
    if (pilot != nullptr) {
      GameObjectHandle object;
      pilot->GetPilotObject(&object);
      if (IGroupController* group = object.GetInterface<IGroupController>()) {
        const int32_t count = group->GetMemberCount();
        for (int32_t i = 0; i < count; ++i) {
          const GameObjectHandle member = group->GetMemberObject(i);
          // The other members of the pilot's group are given this status; the docking ship itself
          // is skipped.
          if (member != ship_.owner) group->SetMemberStatusByObject(member, MemberStatus::kJumpingRequested);
        }
      }
    }
    if (station->HasEntrance()) {
      // Computed once and then reused, so a ship sent back by GuardTail returns to the same spot.
      if (!holdingComputed_) ComputeHoldingSpot(docking != nullptr ? docking->GetAssignedPadIndex() : 0);
      const GameObjectHandle object = docking != nullptr ? docking->GetStation() : GameObjectHandle();
      PlaceLocalTarget(ship_.navigation, object, holding_, holding_.translation);
    }
  }
  // 4: the checks from state 3 on.
  const uint8_t pad = docking != nullptr ? docking->GetAssignedPadIndex() : kNoPad;
  // A null docking interface also gives kNoPad, so below this point docking can be used without a
  // test.
  if (pad == kNoPad) {
    Abort();
    return false;
  }
  // This is where a docking succeeds. kDescend does not end itself; the landed check on a later
  // pass resets the duty and returns true.
  if (docking->GetDockingState() != 3 && docking->IsLanded()) {
    docking->SetInteriorFlight(false);
    GameObjectHandle pilotObject;
    if (IAIPilot* pilot = Unit() != nullptr ? Unit()->GetPilot() : nullptr) pilot->GetPilotObject(&pilotObject);
    if (dd::Live(member_) || dd::Live(pilotObject)) {
      Reset();
      return true;
    }
    return false;
  }
  const ILaunchPad* padObject = station->GetPad(pad);
  // Someone else owns the pad, this ship has no request running and it is still outside the
  // station zone. The pilot is sent off to jump, and the slot is released before Reset drops the
  // station.
  if (!docking->HasRequest() && padObject != nullptr && padObject->GetOwner().IsSet() &&
      padObject->GetOwner() != ship_.owner && !docking->IsInsideStationZone()) {
    if (IAIPilot* pilot = Unit() != nullptr ? Unit()->GetPilot() : nullptr) {
      pilot->SetDefaultState("Jump", false);
      pilot->EnterDefaultState();
    }
    ReleaseSlot(true);
    Reset();
    return false;
  }
  // Measured to the target as it was last placed. The states below that move the target still
  // compare with this value, so their effect on the distance shows on the next pass.
  const float d = TargetDistance();
  // 5: to the holding spot beyond the approach's far end.
  if (state_ == kToHoldingSpot) {
    bool arrived = Unit() != nullptr && Unit()->IsInState("Dock_GetToHoldingSpot_Complete");
    if (!arrived) {
      const oVector4 e = ClearW(station->SampleLane(station->GetLaneLength(pad), pad).translation);
      const oVector4 s = ClearW(station->SampleLane(0.0f, pad).translation);
      const oVector4 p = ClearW(Own().translation);
      const IKinematicRigBounds* bounds = docking->GetStation().GetInterface<IKinematicRigBounds>();
      const float r = bounds != nullptr ? 0.5f * bounds->GetBoundsRadius() : 0.0f;
      // Position counts as arrival too: within r of the lane's far end and beyond it as seen from
      // the lane's start. A ship that passes the end without reaching the exact spot is then not
      // held up.
      arrived = Length3f(p - e) < r && Dot3f(p - e, s - e) < 0.0f;
    }
    if (!arrived) return false;
    if (Slot() == -1) station->RequestTicket(ship_.owner, true, player);
    state_ = kHold;
    SetUnitState("IdleFlight");
    renewalTimer_ = 1.0f;
    return false;
  }
  // 6: hold for clearance, renewing the ticket once a second.
  if (state_ == kHold) {
    // Without a ticket there is nothing to renew, and the ship stays in this state.
    if (Slot() == -1) return false;
    const bool computer = dock_.computer != nullptr && dock_.computer->IsEngaged();
    renewalTimer_ -= dt;
    if (!(renewalTimer_ < 0.0f)) {
      if (computer) dock_.computer->SetVariant(1);
      return false;
    }
    renewalTimer_ = 1.0f;
    // Clearance is read straight after the request, so a grant made during the call is acted on in
    // this pass. If there is none, the next try comes a second later.
    station->RequestClearance(ship_.owner, static_cast<uint32_t>(Slot()), true, player);
    if (dock_.clearance != nullptr && dock_.clearance->IsCleared()) {
      SetUnitState("Dock_GetToOutsidePath_Complete");
      CollectStationObjects(target_);
      state_ = kToOutsidePath;
      queued_ = true;
      // Switched on for the close flight along the path and switched off again in Stop.
      LookAhead(true);
      if (computer) dock_.computer->SetVariant(0);
    } else if (computer) {
      dock_.computer->SetVariant(1);
    }
    return false;
  }
  // 7: to the start of the outside path.
  if (state_ == kToOutsidePath) {
    pathDistance_ = station->GetLaneStartSpan(pad);
    // Placed again on every pass until the unit reports arrival, so the target stays on the lane's
    // extension.
    SetLocal(station->PointTowardLaneStartLocal(pathDistance_, pad));
    if (Unit() == nullptr || !Unit()->IsInState("Dock_GetToOutsidePath_Complete")) return false;
    SetUnitState("Dock_FollowOutsidePath");
    CollectStationObjects(target_);
    state_ = kOutsidePath;
  }
  // Default for this state and all later ones; the inside path and the last stretch to the pad
  // overwrite it further down.
  if (state_ >= kOutsidePath) SetSpeedFactor(30.0f);
  // 9: along the outside path.
  if (state_ == kOutsidePath) {
    // The target moves on at 30 m/s only while the ship is within three sizes of it. For size 20
    // and dt 0.1 it advances 3 m when the ship is under 60 m away; a ship that falls behind finds
    // it waiting.
    if (d < 3.0f * size) pathDistance_ = std::max(0.0f, pathDistance_ - 30.0f * dt);
    SetLocal(station->PointTowardLaneStartLocal(pathDistance_, pad));
    if (pathDistance_ > 0.0f) return false;
    SetUnitState("Dock_FollowOutsidePathTail");
    pathDistance_ = station->GetLaneLength(pad);
    state_ = kOutsidePathTail;
    return false;
  }
  // 10: down the approach segment, waiting 4 x size short of its start
  // until the pad's passage opens.
  if (state_ == kOutsidePathTail) {
    if (GuardTail(pad)) return false;
    // Once the ship is on the line it may trail the target by three sizes. Before that it has to
    // come within one size, so the target does not run ahead of a ship that is still lining up.
    const float near = onPath_ ? size * 3.0f : size;
    if (d >= near) return false;
    if (Slot() != -1) station->EnterEntrance(static_cast<uint32_t>(Slot()), true);
    pathDistance_ -= 30.0f * dt;
    SetLocal(station->SampleLaneLocal(pathDistance_, pad));
    if (pathDistance_ >= 4.0f * size) return false;
    if (station->GetLaneDoorState(pad) == 4) {
      state_ = kEnter;
    } else {
      // The passage is not open, so the target is put back to four sizes (80 m for size 20) and
      // the test is repeated on every pass.
      pathDistance_ = 4.0f * size;
      SetLocal(station->SampleLaneLocal(pathDistance_, pad));
    }
    return false;
  }
  // 11: enter.
  if (state_ == kEnter) {
    if (GuardTail(pad)) return false;
    // The target runs on until just past the lane's start, and only then does the ship have to
    // close up to within one size.
    if (!(pathDistance_ < 0.0f)) {
      pathDistance_ -= 30.0f * dt;
      SetLocal(station->SampleLaneLocal(pathDistance_, pad));
      return false;
    }
    if (d >= size) return false;
    SetUnitState("Dock_FollowInsidePath");
    if (station->HasOwnRoute(pad)) {
      state_ = kInsidePath;
      // Saved before pathDistance_ is reused for the route: the inside path takes its first
      // orientation from the lane at this distance.
      entryValue_ = pathDistance_;
      oMatrix44 world = oMatrix44::Identity();
      oMatrix44 local = oMatrix44::Identity();
      if (ship_.navigation != nullptr && ship_.navigation->GetTargetTransforms(&world, &local)) {
        entryRows_ = static_cast<const oMatrix33&>(local);
      } else {
        entryRows_ = oMatrix33::Identity();
      }
      pathDistance_ = station->GetRouteLength(pad);
    } else {
      state_ = kDirectToPad;
      oMatrix44 padTransform = oMatrix44::Identity();
      padTransform = station->GetPadWorldTransform(pad);
      // Starting value for judging how far the ship has come inside; kDirectToPad uses it to
      // decide when to free the entrance.
      startDistance_ = Length3f(ClearW(Own().translation) - ClearW(padTransform.translation));
    }
    docking->SetInteriorFlight(true);
    return false;
  }
  // 12: the inside path.
  if (state_ == kInsidePath) {
    const float length = station->GetRouteLength(pad);
    const float travelled = length - pathDistance_;
    const bool nearStart = travelled < 2.0f * size;
    const float dPad = Length3f(ClearW(Own().translation) - ClearW(station->SampleRoute(0.0f, pad).translation));
    // Slow just after the entrance and within 400 m of the pad, faster in between. The distance at
    // which the target waits for the ship changes with the speed: 100 m at 40 m/s and 200 m at 80
    // m/s.
    const bool slow = nearStart || dPad < 400.0f;
    const float speed = slow ? 40.0f : 80.0f;
    SetSpeedFactor(speed);
    if ((slow && d < 100.0f) || (!slow && d < 200.0f)) pathDistance_ = std::max(0.0f, pathDistance_ - speed * dt);
    if (docking->IsInsideStationZone() && dPad < 200.0f) {
      // Close to the pad the rest of the route is skipped and the target jumps to its end.
      pathDistance_ = 0.0f;
      if (ship_.control != nullptr) ship_.control->landingGearDown = true;
      SetSpeedFactor(40.0f);
    }
    // More than 250 m along the route the ship has cleared the entrance, so the slot is freed for
    // others.
    if (Slot() != -1 && travelled > 250.0f) {
      queued_ = false;
      ReleaseSlot(true);
    }
    // Brings in the landing reference correction gradually, so the target does not jump: with an
    // 800 m route and 200 m left, w is 0.75. A route without length takes the full correction.
    const float w = length > 0.0f ? 1.0f - pathDistance_ / length : 1.0f;
    oMatrix44 t = Corrected(station->SampleRouteLocal(pathDistance_, pad), w);
    // For the first two sizes the ship keeps the attitude it came in with; after that it turns to
    // the one at the pad end of the route.
    const oMatrix44 orientation =
        nearStart ? station->SampleLaneLocal(entryValue_, pad) : station->SampleRouteLocal(0.0f, pad);
    static_cast<oMatrix33&>(t) = static_cast<const oMatrix33&>(orientation);
    SetLocal(t);
    // The exact comparison with 0 works because the distance is clamped or set to exactly 0 above.
    // The ship has to be within 35 m, or within half its size if that is more: 50 m for size 100.
    if (pathDistance_ == 0.0f && d < std::max(35.0f, 0.5f * size)) {
      SetUnitState("Dock_DescendToPad");
      state_ = kDescend;
    }
    return false;
  }
  // 13: straight at the pad (an outpost climbs above it first).
  if (state_ == kDirectToPad) {
    oMatrix44 t = Corrected(station->GetPadWorldTransform(pad), 1.0f);
    const oVector4 own = ClearW(Own().translation);
    if (!station->HasEntrance()) {
      oVector4 velocity = oVector4::Zero();
      if (ship_.location != nullptr) ship_.location->GetVelocity(&velocity);
      if (Length3f(velocity) < 0.5f) {
        stuckTimer_ += dt;
        // Ten seconds in all at under 0.5 m/s count as stuck, and the ship then aims 100 m higher
        // above the pad to get over whatever blocks it.
        if (stuckTimer_ > 10.0f) {
          stuckTimer_ = 0.0f;
          climb_[0] += 100.0f;
        }
      }
      const oVector4 up = ClearW(t.rows[1]);
      const oVector4 raised = ClearW(t.translation) + up * climb_[0];
      if (Length3f(raised - own) < 100.0f) LookAhead(true);
      // Farther than 200 m out the nose points at the raised spot, with right and up rebuilt
      // around it. Nearer, the pad's own rows are kept so that the ship lines up for landing. The
      // fallback for the right axis covers a spot straight above or below.
      if (d > 200.0f) {
        const oVector4 third = dd::Unit(raised - own, dd::kUp);
        const oVector4 first = dd::Unit(Cross3(up, third), oVector4(1.0f, 0.0f, 0.0f, 0.0f));
        t.rows[2] = third;
        t.rows[0] = first;
        t.rows[1] = Cross3(third, first);
      }
      t.translation = SetW(raised, 1.0f);
    }
    SetWorld(t);
    // The slot is freed once the ship has come eight sizes closer than at the entrance, 160 m for
    // size 20.
    if (Slot() != -1 && (startDistance_ - d) > 8.0f * size) {
      queued_ = false;
      ReleaseSlot(true);
    }
    if (d < 4.0f * size) {
      if (ship_.control != nullptr) ship_.control->landingGearDown = true;
      SetSpeedFactor(40.0f);
    }
    if (d <= size) {
      SetUnitState("Dock_DescendToPad");
      state_ = kDescend;
    }
    return false;
  }
  // 14: descend onto the pad.
  if (state_ == kDescend) {
    // Last chance to give the slot back, in case neither inside state got as far as releasing it.
    if (Slot() != -1) ReleaseSlot(true);
    if (ship_.control != nullptr) ship_.control->landingGearDown = true;
    if (padObject != nullptr) {
      // The touchdown: the pad's landing point with the ship's reference
      // point on it.
      SetWorld(Corrected(padObject->GetLandingPointWorld(), 1.0f));
    }
    return false;
  }
  // A state that none of the blocks above handles ends the duty.
  Reset();
  return true;
}

// Launch ---------------------------------------------------------------------

LaunchDuty::LaunchDuty(IUnitController* unit) : StationDuty(unit) {
  if (DebugLabelValueRow* row = Display()) row->SetText(Name());
}

LaunchDuty::~LaunchDuty() { LeaveList(); }

void LaunchDuty::JoinList() {
  updateSlot_.BindHub(ship_.updateHub);
  dd::Join(updateSlot_, dd::kLaunchUpdate);
}

void LaunchDuty::LeaveList() { dd::Leave(updateSlot_, dd::kLaunchUpdate); }

oVector4 LaunchDuty::Evaluate(float) {
  const bool live = dd::Live(station_) && station_.GetInterface<ILaunchBay>() != nullptr && dd::Live(target_);
  return oVector4(live && state_ != kFinished ? weight_ : 0.0f, 0.0f, 0.0f, 0.0f);
}

void LaunchDuty::SetMember(const GameObjectHandle& member, bool disabled) {
  member_ = member;
  ApplyParameters(disabled);
}

void LaunchDuty::SetLaunchTarget(const GameObjectHandle& target, bool disabled) {
  if (!dd::Live(target) || !TakeTarget(target)) return;
  ApplyParameters(disabled);
  if (dd::Live(target_)) {
    // The objects are gathered afresh, so that exclusions for an earlier target do not linger.
    ForgetStationObjects();
    CollectStationObjects(target_);
  }
}

// Unlike the docking duty's Reset, this keeps station and weight, so new parameters on a running
// launch start it over from idle.
void LaunchDuty::ApplyParameters(bool disabled) {
  if (state_ >= 1 && state_ <= kOutsidePath) {
    pad_ = kNoPad;
    state_ = kIdle;
    LeaveList();
  }
  if (weight_ > 0.0f && station_.IsGoingLiveOrLater()) {
    if (!disabled) Register();
  } else {
    Unregister();
  }
}

void LaunchDuty::SetLaunchState(int32_t value, bool disabled) {
  // As for docking, the inside path needs a path distance and a cut-over point that only
  // EnterInnerPath works out, so the state becomes kClimbToExit.
  state_ = value == kInsidePath ? kClimbToExit : value;
  if (weight_ > 0.0f && station_.IsSet() && !disabled) Register();
}

void LaunchDuty::Start() {
  ILaunchBay* station = Station();
  IShipDocking* docking = dock_.docking;
  // A duty resumed in mid-launch may have lost its pad. A landed ship knows it from its docking
  // interface; a flying one takes the nearest.
  if (pad_ == kNoPad && state_ >= 1 && state_ <= kOutsidePath) {
    if (docking != nullptr && docking->IsLanded()) {
      pad_ = docking->GetAssignedPadIndex();
    } else if (station != nullptr) {
      pad_ = station->NearestPad(Own());
    }
  }
  // A launch that had not yet lifted off starts again from the beginning; later states keep their
  // place and only restore the matching unit state.
  if (state_ == kIdle || state_ == kStart || state_ == kLeavePad || state_ == kFinished) {
    state_ = kStart;
    SetUnitState("Launch Start");
  } else if (state_ == kLift) {
    SetUnitState("Launch Lift from Pad");
  } else if (state_ >= kInsidePath && state_ <= kSegmentEnd) {
    SetUnitState("Launch Follow Inner Path");
  } else if (state_ == kOuterPath || state_ == kOutsidePath) {
    const bool ejection = pad_ != kNoPad && station != nullptr && station->GetLaneFlag(pad_);
    SetUnitState(ejection ? "Launch Follow Outer Ejection" : "Launch Follow Outer");
  }
  JoinList();
  if (dock_.physics != nullptr) dock_.physics->SetSpeedCapHint(oVector4(5.0f, 0.0f, 0.0f, 0.0f));
  ForgetStationObjects();
  CollectStationObjects(target_);
  LookAhead(true);
}

void LaunchDuty::Stop() {
  LeaveList();
  ForgetStationObjects();
  if (dd::Live(station_)) {
    if (ILaunchBay* station = station_.GetInterface<ILaunchBay>()) {
      if (Slot() != -1) station->SchedulePurge(static_cast<uint32_t>(Slot()));
    }
  }
  LookAhead(false);
}

float LaunchDuty::PadDistance() const {
  const ILaunchBay* station = Station();
  const ILaunchPad* pad = station != nullptr ? station->GetPad(pad_) : nullptr;
  // The pad object's landing point is preferred. Without the object the station's transform for
  // the pad serves, and without a station the world origin.
  const oVector4 at =
      pad != nullptr ? ClearW(pad->GetLandingPointWorld().translation)
                     : ClearW(station != nullptr ? station->GetPadWorldTransform(pad_).translation : oVector4::Zero());
  return Length3f(ClearW(Own().translation) - at);
}

oMatrix44 LaunchDuty::InsideTarget() const {
  const ILaunchBay* station = Station();
  if (station == nullptr) return oMatrix44::Identity();
  // The rows come from the lane and the position from the route, so the ship already holds the
  // attitude for the lane while it is still moving along the route.
  oMatrix44 t = station->SampleLaneReverseLocal(station->GetLaneLength(pad_), pad_);
  t.translation = station->SampleRouteReverseLocal(pathDistance_, pad_).translation;
  return t;
}

// Needs a station: there is no null test here, and both callers make one first. Two lane samples 1
// m apart give the direction at the lane's end, and the point lies 150 m farther along it.
oVector4 LaunchDuty::DeparturePoint(oMatrix33* rows) const {
  const ILaunchBay* station = Station();
  const float length = station->GetLaneLength(pad_);
  oMatrix44 frame = oMatrix44::Identity();
  if (const ILocation* location = station_.GetInterface<ILocation>()) location->GetTransform(&frame);
  const oMatrix44 end = RowProduct(station->SampleLaneReverseLocal(length, pad_), frame);
  const oMatrix44 before = RowProduct(station->SampleLaneReverseLocal(length - 1.0f, pad_), frame);
  const oVector4 along = dd::Unit(ClearW(end.translation - before.translation), dd::kUp);
  if (rows != nullptr) *rows = static_cast<const oMatrix33&>(end);
  return ClearW(end.translation) + along * 150.0f;
}

void LaunchDuty::EnterInnerPath() {
  SetUnitState("Launch Follow Inner Path");
  ILaunchBay* station = Station();
  if (station == nullptr) return;
  if (!station->HasEntrance()) {
    state_ = kClimbToExit;
    oMatrix44 t = station->GetPadWorldTransform(pad_);
    // Without an entrance the way out is up: a point 500 m above the pad along the pad's own up
    // axis.
    t.translation = SetW(ClearW(t.translation) + ClearW(t.rows[1]) * 500.0f, 1.0f);
    SetWorld(t);
    return;
  }
  if (dock_.docking != nullptr) dock_.docking->SetInteriorFlight(true);
  if (ship_.navigation != nullptr) ship_.navigation->SetTargetObject(GameObjectHandle());
  if (ship_.control != nullptr) ship_.control->landingGearDown = false;
  if (station->HasOwnRoute(pad_)) {
    // Starts 75 m into the route, since the ship has already lifted off. A 900 m route starts at
    // 825 and cuts over at 600; a 300 m one starts at 225 and cuts over at 125.
    pathDistance_ = station->GetRouteLength(pad_) - 75.0f;
    state_ = kInsidePath;
    // The path distance stops at 0: a path too short to cut over 100 m
    // before its start cuts over at its end, or the ship would hold there
    // for ever.
    cutOver_ = std::max(0.0f, std::min(600.0f, pathDistance_ - 100.0f));
    return;
  }
  state_ = kClimbToExit;
  oMatrix33 rows;
  const oVector4 p = DeparturePoint(&rows);
  const oVector4 own = ClearW(Own().translation);
  // Without a route of its own the ship first stops eight sizes short of the departure point, on
  // its own side of it, and waits there for the door and the clearance.
  const oVector4 target = p + dd::Unit(own - p, dd::kUp) * (8.0f * Size());
  oMatrix44 t;
  static_cast<oMatrix33&>(t) = rows;
  t.translation = SetW(target, 1.0f);
  SetWorld(t);
  firstClimbDistance_ = Length3f(own - target);
}

bool LaunchDuty::HasLeftPadLine(uint8_t pad) {
  const float f = DistanceFromPadLine(pad);
  if (f < 5.0f) onPadLine_ = true;
  // Armed within 5 m of the line, like the docking guard, but the limit is capped: 40 m for size
  // 20, and 80 m instead of 120 m for size 60. Reporting the departure disarms it.
  if (onPadLine_ && f > std::min(2.0f * Size(), 80.0f)) {
    onPadLine_ = false;
    return true;
  }
  return false;
}

// Takes the station without a null test; Update has already checked it in the same pass.
void LaunchDuty::EnterOuterPath() {
  ILaunchBay* station = Station();
  SetUnitState(station->GetLaneFlag(pad_) ? "Launch Follow Outer Ejection" : "Launch Follow Outer");
  pathDistance_ = station->GetLaneLength(pad_);
  state_ = kOuterPath;
  if (dock_.docking != nullptr) dock_.docking->SetInteriorFlight(false);
  if (Slot() != -1) station->EnterEntrance(static_cast<uint32_t>(Slot()), false);
  SetLocal(station->SampleLaneReverseLocal(pathDistance_, pad_));
}

bool LaunchDuty::Finish(bool release) {
  if (dock_.docking != nullptr) dock_.docking->ClearDockingState();
  // Comes before station_ is cleared, since the release goes through it.
  if (release) ReleaseSlot(false);
  station_ = GameObjectHandle();
  member_ = GameObjectHandle();
  state_ = kIdle;
  pad_ = kNoPad;
  Unregister();
  LeaveList();
  return true;
}

// Places the target again at the current path distance so that the ship waits there. It returns
// false so that Update can return its result directly.
bool LaunchDuty::Hold() {
  SetLocal(InsideTarget());
  return false;
}

// Asks for an outbound ticket only when there is none, so repeated calls do not queue the ship
// twice. The false result tells the caller to wait for a later pass.
bool LaunchDuty::AskQueue() {
  if (Slot() == -1) {
    if (ILaunchBay* station = Station()) station->RequestTicket(ship_.owner, false, false);
  }
  return false;
}

bool LaunchDuty::Update(float dt) {
  if (!dd::Live(ship_.owner)) {
    if (state_ >= 1 && state_ <= kOutsidePath) {
      pad_ = kNoPad;
      state_ = kIdle;
      LeaveList();
    }
    return true;
  }
  ILaunchBay* station = Station();
  if (!dd::Live(station_) || !dd::Live(member_) || !dd::Live(target_) || station == nullptr ||
      !station->IsFullyReady()) {
    return false;
  }
  IShipDocking* docking = dock_.docking;
  const float size = Size();
  // 3 and 4: off the pad.
  if (state_ == kStart) {
    if (docking != nullptr && docking->IsLanded()) {
      // Tried again on each pass until it succeeds; until then the ship stays on the pad in
      // kStart.
      if (!docking->PrepareLaunchFrom(target_)) return false;
      state_ = kLeavePad;
      pad_ = docking->GetAssignedPadIndex();
      if (ship_.control != nullptr) ship_.control->servicesRequest = 2;
      return false;
    }
    // A ship already in the air skips kLeavePad: it takes the nearest pad and goes on to the lift
    // below in this same pass.
    pad_ = station->NearestPad(Own());
    if (pad_ == kNoPad) return false;
    state_ = kLift;
    // The lift is measured against this starting distance, not against 0, so a ship whose origin
    // sits well above the landing point still has to rise a full 30 m.
    liftReference_ = PadDistance();
  }
  if (state_ == kLeavePad) {
    if (docking != nullptr && docking->IsLanded()) return false;
    state_ = kLift;
    liftReference_ = PadDistance();
  }
  if (pad_ == kNoPad) {
    pad_ = station->NearestPad(Own());
    return AskQueue();
  }
  if (state_ == kLift) {
    SetUnitState("Launch Lift from Pad");
    if (!(PadDistance() > liftReference_ + 30.0f)) return false;
    EnterInnerPath();
  }
  // Also the pace of the moving target on the inside path: 30 m/s in stations with an entrance and
  // 90 m/s elsewhere.
  const float s = station->HasEntrance() ? 30.0f : 90.0f;
  SetSpeedFactor(s);
  float d = TargetDistance();
  if (state_ == kInsidePath) {
    SetLocal(InsideTarget());
    // Measured again because the target has just been moved; the older value would judge the ship
    // against the previous point.
    d = TargetDistance();
    if (d < 3.0f * size) pathDistance_ = std::max(0.0f, pathDistance_ - s * dt);
    if (pathDistance_ > cutOver_) return false;
    // Set to the cut-over distance exactly, so that the ship waits at the same point however far
    // the last step overshot.
    pathDistance_ = cutOver_;
    state_ = kCutOver;
  }
  if (state_ == kCutOver) {
    if (station->GetLaneDoorState(pad_) != 4) return Hold();
    state_ = kClearance;
    // The ticket is requested only once the door is open, so a ship does not hold a place in the
    // queue while it could not leave anyway.
    return AskQueue();
  }
  if (state_ == kClearance) {
    if (Slot() == -1) return false;
    station->RequestClearance(ship_.owner, static_cast<uint32_t>(Slot()), false, false);
    // Clearance is requested on each pass, and the ship holds its place until it is granted. It
    // then runs on into the last part of the route without losing a pass.
    if (dock_.clearance == nullptr || !dock_.clearance->IsCleared()) return Hold();
    state_ = kInsidePathEnd;
  }
  if (state_ == kInsidePathEnd) {
    SetLocal(InsideTarget());
    d = TargetDistance();
    if (d < 3.0f * size) pathDistance_ = std::max(0.0f, pathDistance_ - s * dt);
    if (pathDistance_ > 0.0f) return false;
    EnterOuterPath();
    if (docking != nullptr && docking->HasPadAssignment()) {
      // Left until the ship has finished the inside route and is on its way out through the lane.
      if (ILaunchPad* padObject = station->GetPad(pad_)) padObject->RequestHangarState(0);
    }
    return false;
  }
  if (state_ == kClimbToExit) {
    if (d > size) return false;
    // A station without an entrance has no lane to follow, so the launch is over once the climb is
    // done.
    if (!station->HasEntrance()) return Finish(false);
    // The ship's own transform becomes its target, so it stays where it is while it waits for the
    // door and the clearance.
    SetWorld(Own());
    state_ = kCutOverNoInterior;
    return false;
  }
  if (state_ == kCutOverNoInterior) {
    if (station->GetLaneDoorState(pad_) != 4) return false;
    state_ = kClearanceNoPath;
    return AskQueue();
  }
  if (state_ == kClearanceNoPath) {
    if (Slot() == -1) return false;
    station->RequestClearance(ship_.owner, static_cast<uint32_t>(Slot()), false, false);
    if (dock_.clearance == nullptr || !dock_.clearance->IsCleared()) return false;
    state_ = kDeparture;
    oMatrix33 rows;
    const oVector4 p = DeparturePoint(&rows);
    oMatrix44 t;
    static_cast<oMatrix33&>(t) = rows;
    t.translation = SetW(p, 1.0f);
    SetWorld(t);
    return false;
  }
  if (state_ == kDeparture) {
    if (d > size) return false;
    state_ = kSegmentEnd;
  }
  if (state_ == kSegmentEnd) {
    oMatrix44 frame = oMatrix44::Identity();
    if (const ILocation* location = station_.GetInterface<ILocation>()) location->GetTransform(&frame);
    // The lane sample is in the station's frame; the product with that frame turns it into the
    // world transform SetWorld expects.
    SetWorld(RowProduct(station->SampleLaneReverseLocal(station->GetLaneLength(pad_), pad_), frame));
    d = TargetDistance();
    if (d > size) return false;
    EnterOuterPath();
    return false;
  }
  const bool inZone = docking != nullptr && docking->IsInsideStationZone();
  if (state_ == kOuterPath) {
    // Outside the station zone, a ship that has left the lane's line counts as launched, and its
    // slot is released at once.
    if (!inZone && HasLeftPadLine(pad_)) return Finish(true);
    SetSpeedFactor(100.0f);
    if (d >= 100.0f + size) {
      const oVector4 a = ClearW(station->SampleLaneReverseLocal(0.0f, pad_).translation);
      const oVector4 b = ClearW(station->SampleLaneReverseLocal(station->GetLaneLength(pad_), pad_).translation);
      oMatrix44 frame = oMatrix44::Identity();
      if (const ILocation* location = station_.GetInterface<ILocation>()) location->GetTransform(&frame);
      const oVector4 along = frame.TransformVector(b - a);
      if (!(Dot3f(TargetPoint() - ClearW(Own().translation), along) < 0.0f)) return false;
    }
    pathDistance_ -= 100.0f * dt;
    // The ship's AI record names no raise, so the target stays on the path.
    SetLocal(station->SampleLaneReverseLocal(pathDistance_, pad_));
    if (pathDistance_ > 0.0f) return false;
    state_ = kOutsidePath;
    // The distance now measures the stretch beyond the lane's start. The ship is through the
    // entrance, so the slot is released for the next one.
    pathDistance_ = station->GetLaneStartSpan(pad_);
    ReleaseSlot(false);
    return false;
  }
  if (state_ == kOutsidePath && !inZone) {
    if (HasLeftPadLine(pad_)) return Finish(true);
    SetSpeedFactor(100.0f);
    SetLocal(station->PointFromLaneStartLocal(pathDistance_, pad_));
    // As on the way in, the target moves on only while the ship is within reach, here 100 m plus
    // its size.
    if (d < 100.0f + size) pathDistance_ = std::max(0.0f, pathDistance_ - 100.0f * dt);
    if (pathDistance_ > 0.0f) return false;
    SetUnitState("Launch End");
    // Navigation is pointed back at the station before Finish clears the handle, so the path's
    // last point does not remain as the target.
    SetTargetStation();
  }
  return Finish(false);
}
