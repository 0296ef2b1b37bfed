/*
 * Flies a ship through flee, flyby, formation and patrol by placing its navigation target every
 * update; flee and flyby also write control demands and inputs themselves. BindShip gives a duty
 * the ship's services and the hubs its two slots join, so it comes before Evaluate and Start. From
 * then on Update reads the ship's transform and places the target, while FrameShift keeps stored
 * world directions and frames valid when the frame of reference moves. Points and orbits are
 * stored relative to a path or offset frame, so only that frame has to be re-based. A missing
 * service ends the step that needs it.
 */
#include "game/ai_pilots/simple_duties.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/control_demands.h"
#include "game/ai_pilots/direction_source.h"
#include "game/ai_pilots/duty_links.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/target_calculation.h"
#include "game/items/flight_characteristics.h"
#include "src/core/maths/scalar_functions.h"

namespace {

void ShowName(Duty& duty) {
  if (DebugLabelValueRow* row = duty.Display()) row->SetText(duty.Name());
}

// Successive patrol duties begin at different points.
std::atomic<uint32_t> gPatrolStartCounter{0};

}  // namespace

namespace flight_duties {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.14159265f;
constexpr float kEpsilon = 1.1920929e-7f;
// Channel 1 of the power distributor feeds the engines.
constexpr int32_t kEngineChannel = 1;

using duty_links::Find;

// The hubs are the scene's or the application's: the object's provider
// chain (its own registry, its parents', the global one).
void* FindHub(GameObject* object, InterfaceId id) { return object != nullptr ? object->ProvideInterface(id) : nullptr; }

// W is cleared so that a row takes part in sums as a direction and adds nothing to a point's w.
oVector4 Row(const oMatrix44& m, int i) { return ClearW(m.Row(i)); }

// The point p of a frame's coordinates in the frame's parent.
oVector4 InFrame(const oMatrix44& frame, oVector4 p) {
  // Vectors are rows here, so each coordinate scales one row of the frame. The point (0, 0, 10)
  // lies ten units along row 2 from the frame's translation.
  return SetW(frame.rows[0] * SplatX(p) + frame.rows[1] * SplatY(p) + frame.rows[2] * SplatZ(p) + frame.translation,
              1.0f);
}

// The fallback covers a zero vector, which has no direction, and a length that is infinite or not
// a number. Callers can therefore build a basis from the result without testing it.
oVector4 Normalised(oVector4 v, oVector4 fallback) {
  const float length = Length3f(v);
  return length > 0.0f && std::isfinite(length) ? ClearW(v) * (1.0f / length) : fallback;
}

// A shift re-bases a frame's rows as directions and its position as a
// point.
oMatrix44 Shifted(const oMatrix44& frame, const oMatrix44& shift) { return TransformFrame(frame, shift); }

using duty_links::Join;
using duty_links::Leave;

// Each pass ties one slot member to the method it calls. Join and Leave must be given the same
// slot and pass pair, or a duty would stay in a list it meant to leave.
const UpdatePass<FleeDuty, &FleeDuty::updateSlot_, float, &FleeDuty::Update> kFleeUpdate;
const UpdatePass<FleeDuty, &FleeDuty::shiftSlot_, const oMatrix44&, &FleeDuty::FrameShift> kFleeShift;
const UpdatePass<FlybyDuty, &FlybyDuty::updateSlot_, float, &FlybyDuty::Update> kFlybyUpdate;
const UpdatePass<FlybyDuty, &FlybyDuty::shiftSlot_, const oMatrix44&, &FlybyDuty::FrameShift> kFlybyShift;
const UpdatePass<FormationDuty, &FormationDuty::updateSlot_, float, &FormationDuty::Update> kFormationUpdate;
const UpdatePass<FormationDuty, &FormationDuty::shiftSlot_, const oMatrix44&, &FormationDuty::FrameShift>
    kFormationShift;
const UpdatePass<PatrolDuty, &PatrolDuty::updateSlot_, float, &PatrolDuty::Update> kPatrolUpdate;
const UpdatePass<PatrolDuty, &PatrolDuty::shiftSlot_, const oMatrix44&, &PatrolDuty::FrameShift> kPatrolShift;

void BindSlots(const DutyShip& ship, UpdateSlot& update, UpdateSlot& shift) {
  update.BindHub(ship.updateHub);
  shift.BindHub(ship.shiftHub);
}

}  // namespace flight_duties

WeightedDuty::WeightedDuty(IUnitController* unit, const char* name, uint32_t key, float factor, bool allLanes,
                           const char* state)
    : Duty(unit), name_(name), key_(key), factor_(factor), allLanes_(allLanes), state_(state) {
  ShowName(*this);
}

// The leader is stored even when the duty is not registered, and a duty already registered just
// gets the new one. An empty or dead handle never registers it, and nothing here takes the
// registration back.
void WingmanDuty::SetLeader(const GameObjectHandle& leader, bool disabled) {
  leader_ = leader;
  if (leader.IsGoingLiveOrLater() && !disabled && !IsRegistered()) Register();
}

FormationDuty::FormationDuty(IUnitController* unit) : Duty(unit) { ShowName(*this); }

// The speed factor goes to the blackboard before the unit state is selected, so the value is in
// place by the time the hold state is set.
void FormationDuty::Start() {
  flight_duties::Join(updateSlot_, flight_duties::kFormationUpdate);
  flight_duties::Join(shiftSlot_, flight_duties::kFormationShift);
  running_ = true;
  UpdateSpeedFactor();
  SelectHoldState();
}

// Unlike a wingman's leader, an empty handle is accepted here: the offset is then a place in the
// world and no object is needed. Only a handle that is set but no longer live holds the
// registration back.
void FormationDuty::SetReferenceObject(const GameObjectHandle& object, bool disabled) {
  reference = object;
  if ((!object.IsSet() || object.IsGoingLiveOrLater()) && !disabled && !IsRegistered()) Register();
}

PatrolDuty::PatrolDuty(IUnitController* unit) : Duty(unit) { ShowName(*this); }

// An empty reference counts as present, because the patrol is then fixed in the world. A reference
// that was set and has gone gives weight 0. The shift pass is joined here, ahead of Start, so that
// the offset stays valid while the duty waits to be chosen.
oVector4 PatrolDuty::Evaluate(float) {
  flight_duties::Join(shiftSlot_, flight_duties::kPatrolShift);
  const bool present = !reference.IsSet() || reference.IsGoingLiveOrLater();
  return oVector4(present ? weight_ : 0.0f, 0.0f, 0.0f, 0.0f);
}

void PatrolDuty::Start() {
  flight_duties::Join(updateSlot_, flight_duties::kPatrolUpdate);
  SetUnitState("Follow Patrol Position");
  dwellTimer_ = 0.0f;
  // An index of -1 means the patrol has not been started before. A later start keeps its index and
  // goes on to the point it was heading for; only the dwell begins again.
  if (pointIndex_ != -1) return;
  pointIndex_ = 0;
  const uint32_t count = points.Count() != 0 ? points.Count() : pointCount;
  if (count >= 2) {
    // The counter is shared by all patrols, and relaxed order is enough since only distinct values
    // matter. With 3 points, a counter of 4 starts at point 1.
    pointIndex_ = static_cast<int32_t>(gPatrolStartCounter.fetch_add(1, std::memory_order_relaxed) % count);
  }
}

FleeDuty::FleeDuty(IUnitController* unit, IShipControl* control) : Duty(unit), control_(control) { ShowName(*this); }

void FleeDuty::Start() {
  flight_duties::Join(updateSlot_, flight_duties::kFleeUpdate);
  SetUnitState("Follow Flyby Position");
  // The weave in Update is a function of this timer, so each flight begins with the right demand
  // at cos 0 = 1 and the up demand at 0.
  timer_ = 0.0f;
}

void FleeDuty::Stop() {
  flight_duties::Leave(updateSlot_, flight_duties::kFleeUpdate);
  // boostInput is a plain field that Update writes, so it would stay set once the updates end. The
  // three demands are zeroed for the same reason.
  if (control_ == nullptr) return;
  control_->boostInput = false;
  WriteDemand(*control_, IShipControl::kDemandUp, 0.0f);
  WriteDemand(*control_, IShipControl::kDemandRight, 0.0f);
  WriteDemand(*control_, IShipControl::kDemandForward, 0.0f);
}

FlybyDuty::FlybyDuty(IUnitController* unit) : Duty(unit) { ShowName(*this); }

// ---------------------------------------------------------------------------
// The updates of the duties that fly by placing the navigation target.

DutyShip DutyShipOf(GameObject* object) {
  using flight_duties::Find;
  // A null object gives a ship with nothing bound. The duties test these pointers before they use
  // them, so a partly equipped object can still be bound.
  DutyShip ship;
  if (object == nullptr) return ship;
  ship.location = Find<ILocation>(object);
  ship.control = Find<IShipControl>(object);
  ship.avoidance = Find<IObstacleAvoidance>(object);
  ship.drive = Find<IDriveProperties>(object);
  ship.power = Find<IPowerPlant>(object);
  ship.blackboard = Find<GenericParamTable>(object);
  if (ITargetCalculation* targeting = Find<ITargetCalculation>(object)) ship.navigation = targeting->GetTargetState(0);
  ship.owner = object->Handle();
  ship.updateHub = flight_duties::FindHub(object, InterfaceIdFor<ActivityUpdateHub>());
  ship.shiftHub = flight_duties::FindHub(object, InterfaceIdFor<ObjectFORShiftHub>());
  return ship;
}

// The point's values hold the bit patterns of floats: word 0 the radius, word 1 the dwell time.
// The bits are copied, not converted, so a radius of 200 is not stored as the integer 200.
// SetPointValues is the matching writer.
float PointRadius(const PatrolPoint& point) {
  float value;
  std::memcpy(&value, &point.values[0], sizeof value);
  return value;
}

float PointDwell(const PatrolPoint& point) {
  float value;
  std::memcpy(&value, &point.values[1], sizeof value);
  return value;
}

void SetPointValues(PatrolPoint* point, float radius, float dwell) {
  std::memcpy(&point->values[0], &radius, sizeof radius);
  std::memcpy(&point->values[1], &dwell, sizeof dwell);
}

// The empty handle leaves the target fixed in the world, following no object. The translation's w
// is set to 1 because it is a point.
void PlaceWorldTarget(ITargetState* target, const oMatrix33& rows, oVector4 point) {
  if (target == nullptr) return;
  oMatrix44 world;
  static_cast<oMatrix33&>(world) = rows;
  world.translation = SetW(point, 1.0f);
  target->SetWorldTarget(GameObjectHandle(), world);
}

// Rows and point are in the object's own coordinates. Multiplying by its transform takes them to
// the world: the point (0, 0, -50) ends 50 units back along the object's row 2. An object without
// a location has no such frame, so the values are then used as world ones.
void PlaceLocalTarget(ITargetState* target, const GameObjectHandle& object, const oMatrix33& rows, oVector4 point) {
  if (target == nullptr) return;
  const ILocation* location = object.GetInterface<ILocation>();
  if (location == nullptr) return PlaceWorldTarget(target, rows, point);
  oMatrix44 local;
  static_cast<oMatrix33&>(local) = rows;
  local.translation = SetW(point, 1.0f);
  oMatrix44 reference;
  location->GetTransform(&reference);
  // The state keeps a world transform relative to the object it follows.
  target->SetWorldTarget(object, RowProduct(local, reference));
}

// Flee ----------------------------------------------------------------------

FleeDuty::~FleeDuty() {
  // Stop leaves only the update pass. The shift pass joined in Evaluate is held until here, and
  // both must be left before the object's memory goes.
  flight_duties::Leave(updateSlot_, flight_duties::kFleeUpdate);
  flight_duties::Leave(shiftSlot_, flight_duties::kFleeShift);
}

void FleeDuty::BindShip(const DutyShip& ship) {
  ship_ = ship;
  // A control passed to the constructor takes precedence over the ship's own. Update and Stop both
  // go through control_, so they act on the same one.
  if (control_ == nullptr) control_ = ship.control;
  flight_duties::BindSlots(ship, updateSlot_, shiftSlot_);
}

oVector4 FleeDuty::Evaluate(float) {
  flight_duties::Join(shiftSlot_, flight_duties::kFleeShift);
  return oVector4::Splat(3.0f);
}

// The direction is used as it stands, so it should have unit length: both the target's distance
// and the alignment scale with it.
bool FleeDuty::Update(float dt) {
  timer_ += dt;
  if (ship_.location == nullptr) return false;
  oMatrix44 own;
  ship_.location->GetTransform(&own);
  const oVector4 direction = ClearW(away);
  const oMatrix33 rows = BuildBasis(static_cast<uint8_t>(BasisKind::kZY), direction, flight_duties::Row(own, 0));
  // The target is set 1000 units ahead of the ship's present position at every update, so the ship
  // never reaches it.
  PlaceWorldTarget(ship_.navigation, rows, own.translation + direction * 1000.0f);
  const float e = Dot3f(flight_duties::Row(own, 2), direction);
  // Forward demand follows the alignment but never drops below one half. At 90 degrees off, e is
  // 0, forward is 0.5 and no boost is asked for; at e = 0.8 forward is 0.8 with boost. Right and
  // up swing with periods of about 12.6 and 25 seconds, which makes the path weave.
  const float forward = std::max(0.5f, e);
  oVector4 wanted(std::cos(0.5f * timer_), std::sin(0.25f * timer_), forward, 0.0f);
  bool boost = forward > 0.5f;
  // Avoidance has the last word: it can replace the demands and also change the boost wish before
  // either is written.
  if (ship_.avoidance != nullptr) wanted = ship_.avoidance->Blend(wanted, &boost);
  if (control_ == nullptr) return false;
  WriteDemand(*control_, IShipControl::kDemandForward, wanted.z());
  WriteDemand(*control_, IShipControl::kDemandRight, wanted.x());
  WriteDemand(*control_, IShipControl::kDemandUp, wanted.y());
  control_->boostInput = boost;
  return false;
}

bool FleeDuty::FrameShift(const oMatrix44& shift) {
  // This is a direction, so with w cleared the shift can turn it but its translation has no
  // effect.
  away = shift.TransformVector(ClearW(away));
  return false;
}

// Flyby ---------------------------------------------------------------------

FlybyDuty::~FlybyDuty() {
  flight_duties::Leave(updateSlot_, flight_duties::kFlybyUpdate);
  flight_duties::Leave(shiftSlot_, flight_duties::kFlybyShift);
}

void FlybyDuty::BindShip(const DutyShip& ship) {
  ship_ = ship;
  flight_duties::BindSlots(ship, updateSlot_, shiftSlot_);
}

oVector4 FlybyDuty::Evaluate(float) {
  flight_duties::Join(shiftSlot_, flight_duties::kFlybyShift);
  return oVector4::Splat(3.0f);
}

void FlybyDuty::Start() {
  flight_duties::Join(updateSlot_, flight_duties::kFlybyUpdate);
  SetUnitState("Follow Flyby Position");
}

void FlybyDuty::Stop() { flight_duties::Leave(updateSlot_, flight_duties::kFlybyUpdate); }

bool FlybyDuty::Update(float) {
  // The end marker is tested before the ship's location is needed, so a path can end for a ship
  // that has none. Without a marker the path repeats from its first point.
  if (points.Count() == 0) return false;
  if (pointIndex_ < 0 || static_cast<uint32_t>(pointIndex_) >= points.Count()) pointIndex_ = 0;
  const PatrolPoint& point = points[static_cast<uint32_t>(pointIndex_)];
  const oVector4 world = flight_duties::InFrame(path, point.position);
  const float radius = PointRadius(point);
  if (radius < 0.0f) {
    // The end of the path: the owner's object leaves the game.
    if (ship_.owner.IsSet()) ship_.owner.KillObject(0);
    return true;
  }
  if (ship_.location == nullptr) return false;
  oMatrix44 own;
  ship_.location->GetTransform(&own);
  const oVector4 d = ClearW(world - own.translation);
  // Squared lengths save a root. On arrival only the index moves on; the target and demands stay
  // as they were until the next update aims at the new point.
  if (Dot3f(d, d) < radius * radius) {
    pointIndex_ = static_cast<uint32_t>(pointIndex_) + 1 >= points.Count() ? 0 : pointIndex_ + 1;
    return false;
  }
  const oVector4 u = flight_duties::Normalised(d, oVector4(0.0f, 0.0f, 1.0f, 0.0f));
  const oMatrix33 rows = BuildBasis(static_cast<uint8_t>(BasisKind::kYX), flight_duties::Row(path, 1), u);
  PlaceWorldTarget(ship_.navigation, rows, world);
  if (ship_.control == nullptr) return false;
  const float aligned = Dot3f(flight_duties::Row(own, 2), u);
  // Thrust waits until the nose is nearly on the point. An alignment of 0.8 or less gives none,
  // 0.9 gives half the throttle and 1.0 all of it, so the ship turns first and does not swing
  // wide.
  WriteDemand(*ship_.control, IShipControl::kDemandForward, throttle * std::max(0.0f, aligned - 0.8f) / 0.19999999f);
  ship_.control->firePrimary = true;
  ship_.control->fireSecondary = true;
  return false;
}

bool FlybyDuty::FrameShift(const oMatrix44& shift) {
  // The points are stored in the path's coordinates, so shifting this one frame carries them all
  // along.
  path = flight_duties::Shifted(path, shift);
  return false;
}

// Formation -----------------------------------------------------------------

FormationDuty::~FormationDuty() {
  flight_duties::Leave(updateSlot_, flight_duties::kFormationUpdate);
  flight_duties::Leave(shiftSlot_, flight_duties::kFormationShift);
}

void FormationDuty::BindShip(const DutyShip& ship) {
  ship_ = ship;
  flight_duties::BindSlots(ship, updateSlot_, shiftSlot_);
}

// Start joins both passes, so both are left here. The other three duties keep their shift pass
// until they are destroyed.
void FormationDuty::Stop() {
  flight_duties::Leave(updateSlot_, flight_duties::kFormationUpdate);
  flight_duties::Leave(shiftSlot_, flight_duties::kFormationShift);
  running_ = false;
}

void FormationDuty::SelectHoldState() const { SetUnitState(holdDistance ? "HoldDistanceFromTarget" : "HoldAtTarget"); }

// Turns the wanted speed into a fraction for the hold state. With a top speed of 200, a speed of
// 50 gives 0.25. A speed of 250 is beyond that top, so it is measured against the nominal top
// instead, 250 / 400 = 0.625, and the engines are given more power. Without a speed or a drive the
// factor stays 0.5.
void FormationDuty::UpdateSpeedFactor() {
  float factor = 0.5f;
  if (speed > 0.0f && ship_.drive != nullptr) {
    const FlightCharacteristics* flight = ship_.drive->GetCharacteristics();
    const FlightCharacteristics* nominal = ship_.drive->GetNominalCharacteristics();
    const float top = flight != nullptr ? flight->scalars[FlightWords::kMaxSpeed] : 0.0f;
    const float nominalTop = nominal != nullptr ? nominal->scalars[FlightWords::kMaxSpeed] : 0.0f;
    IPowerDistributor* distribution = nullptr;
    if (ship_.power != nullptr) {
      const GameObjectHandle module = ship_.power->GetDistributorModule();
      if (module.IsGoingLiveOrLater()) distribution = module.GetInterface<IPowerDistributor>();
    }
    // Such a slow speed needs no extra engine power, so a distributor that favours the engines is
    // put back to its default split.
    if (speed < 10.0f && distribution != nullptr && distribution->HalfPips(flight_duties::kEngineChannel) > 4) {
      distribution->ResetPips();
    }
    // A missing characteristics record leaves top at 0, which fails this test for a positive
    // speed, so the division cannot be by zero.
    if (speed < top) {
      factor = speed / top;
    } else {
      factor = nominalTop > 0.0f ? std::clamp(speed / nominalTop, 0.0f, 1.0f) : 1.0f;
      if (distribution != nullptr) {
        // Raise the engines to 8 half-pips; a raise that changes nothing
        // means the distributor can give no more.
        uint32_t level = distribution->HalfPips(flight_duties::kEngineChannel);
        while (level < 8) {
          distribution->PipUp(flight_duties::kEngineChannel);
          const uint32_t raised = distribution->HalfPips(flight_duties::kEngineChannel);
          if (raised == level) break;
          level = raised;
        }
      }
    }
  }
  if (ship_.blackboard != nullptr) {
    if (float* value = ship_.blackboard->GetOrInsertFloat("HoldAtTarget:SpeedFactor")) *value = factor;
  }
}

bool FormationDuty::Update(float) {
  if (!reference.IsSet()) {
    // Without a reference the offset itself is the world place to hold. Holding a distance needs
    // an object, so that case places nothing.
    if (!holdDistance) PlaceWorldTarget(ship_.navigation, static_cast<const oMatrix33&>(offset), offset.translation);
    return false;
  }
  // A reference that is still going live is waited for and the duty stays registered. One that has
  // gone ends the duty, since its slot no longer has anything to follow.
  if (!reference.IsFullyLive()) {
    if (reference.IsGoingLiveOrLater()) return false;
    Unregister();
    return true;
  }
  if (ship_.navigation == nullptr) return false;
  if (holdDistance) {
    ship_.navigation->SetTargetObject(reference);
    return false;
  }
  // Without alignment the offset is taken in the reference's full frame, so the slot rolls with
  // it. The code below builds a frame without roll instead.
  if (!alignToTarget) {
    PlaceLocalTarget(ship_.navigation, reference, static_cast<const oMatrix33&>(offset), offset.translation);
    return false;
  }
  const ILocation* location = reference.GetInterface<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 r;
  location->GetTransform(&r);
  // The slot follows the reference's heading and pitch but not its roll.
  oVector4 euler = static_cast<const oMatrix33&>(r).ToEulerAngles();
  euler = oVector4(euler.x(), euler.y(), 0.0f, 0.0f);
  oRotationTranslation rotation;
  rotation.rotation = oQuaternion::FromEuler(euler);
  rotation.translation = oVector4::Zero();
  const oMatrix33 turn = static_cast<const oMatrix33&>(oMatrix44::FromQuaternionTranslation(rotation));
  oMatrix44 world;
  // The offset's rows and position are both turned by the roll-free frame, then moved to the
  // reference. For an offset of (30, 0, -50), a reference that rolls 90 degrees leaves the slot
  // where it was, not swung above or below.
  static_cast<oMatrix33&>(world) = RowProduct(static_cast<const oMatrix33&>(offset), turn);
  world.translation = SetW(r.translation + turn.TransformVector(ClearW(offset.translation)), 1.0f);
  ship_.navigation->SetWorldTarget(reference, world);
  return false;
}

bool FormationDuty::FrameShift(const oMatrix44& shift) {
  // With a reference the offset is relative to that object and does not change when the world's
  // origin moves; shifting it would displace the slot.
  if (!reference.IsSet()) offset = flight_duties::Shifted(offset, shift);
  return false;
}

// Patrol --------------------------------------------------------------------

PatrolDuty::~PatrolDuty() {
  flight_duties::Leave(updateSlot_, flight_duties::kPatrolUpdate);
  flight_duties::Leave(shiftSlot_, flight_duties::kPatrolShift);
}

void PatrolDuty::BindShip(const DutyShip& ship) {
  ship_ = ship;
  flight_duties::BindSlots(ship, updateSlot_, shiftSlot_);
}

void PatrolDuty::Stop() { flight_duties::Leave(updateSlot_, flight_duties::kPatrolUpdate); }

// Puts the ship in the same coordinates as the patrol's points, so that Update can subtract one
// from the other. The dot products with the rows undo the reference's rotation, which holds only
// for unit rows at right angles. A ship 100 units along the reference's row 2 comes out as (0, 0,
// 100).
oVector4 PatrolDuty::ShipPositionInFrame(const oMatrix44& own) const {
  const oVector4 s = ClearW(own.translation);
  if (!reference.IsSet()) return s;
  const ILocation* location = reference.GetInterface<ILocation>();
  if (location == nullptr) return s;
  oMatrix44 r;
  location->GetTransform(&r);
  const oVector4 d = ClearW(own.translation - r.translation);
  return oVector4(Dot3f(d, r.rows[0]), Dot3f(d, r.rows[1]), Dot3f(d, r.rows[2]), 0.0f);
}

void PatrolDuty::Place(const oMatrix33& rows, oVector4 point) const {
  if (reference.IsSet() && reference.IsGoingLiveOrLater()) {
    PlaceLocalTarget(ship_.navigation, reference, rows, point);
  } else {
    PlaceWorldTarget(ship_.navigation, rows, point);
  }
}

bool PatrolDuty::Update(float dt) {
  if (ship_.location == nullptr) return false;
  oMatrix44 own;
  ship_.location->GetTransform(&own);
  const oMatrix44& frame = offset;
  const oVector4 s = ShipPositionInFrame(own);
  if (points.Count() != 0) {
    // The list may have been changed since the last update, so an index outside it starts again at
    // the first point.
    if (pointIndex_ < 0 || static_cast<uint32_t>(pointIndex_) >= points.Count()) pointIndex_ = 0;
    const PatrolPoint* point = &points[static_cast<uint32_t>(pointIndex_)];
    const oVector4 world = ClearW(flight_duties::InFrame(frame, point->position));
    const oVector4 d = world - s;
    const float radius = PointRadius(*point);
    if (Dot3f(d, d) < radius * radius) {
      // Time adds up only inside the radius, and until it exceeds the dwell no new target is
      // placed. With a dwell of 0 the first update inside already moves on.
      dwellTimer_ += dt;
      if (!(dwellTimer_ > PointDwell(*point))) return false;
      // The next point is targeted from the next frame on; this frame
      // goes on with the point just reached.
      pointIndex_ = static_cast<uint32_t>(pointIndex_) + 1 >= points.Count() ? 0 : pointIndex_ + 1;
      dwellTimer_ = 0.0f;
    } else if (dwellTimer_ > 0.0f) {
      return false;
    }
    const oVector4 u = flight_duties::Normalised(d, flight_duties::Row(own, 2));
    // A second axis close to u would give a poor basis. Once the ship's row 0 is within about 26
    // degrees of u (cosine 0.9), row 1 takes its place.
    const oMatrix33 rows = Dot3f(flight_duties::Row(own, 0), u) > 0.9f
                               ? BuildBasis(static_cast<uint8_t>(BasisKind::kZX), u, flight_duties::Row(own, 1))
                               : BuildBasis(static_cast<uint8_t>(BasisKind::kZY), u, flight_duties::Row(own, 0));
    Place(rows, world);
    return false;
  }
  // The orbit.
  const FlightCharacteristics* flight = ship_.drive != nullptr ? ship_.drive->GetCharacteristics() : nullptr;
  const float top = flight != nullptr ? flight->scalars[FlightWords::kMaxSpeed] : 0.0f;
  const float r1 = radii[0];
  const float r2 = radii[1];
  // The orbit point moves at top x rate along a circle of radius r1. With a top speed of 200, a
  // rate of 0.5 and r1 = 1000 that is 0.1 radians per second, about 63 seconds a lap. Without a
  // drive top is 0 and the point stands still.
  const float omega1 = top * rate / r1;
  const float omega2 = phaseDivisor != 0.0f ? omega1 / phaseDivisor : omega1;
  // A zero radius (or a rate that is not a number) gives no orbit; the
  // phases keep their values for when the parameters are sound again.
  if (!std::isfinite(omega1) || !std::isfinite(omega2)) return false;
  // Keeping the phases within one turn preserves float precision on long patrols. A single
  // correction is enough as long as one step is shorter than a full turn.
  const auto wrap = [](float phase) {
    if (phase > flight_duties::kTwoPi) return phase - flight_duties::kTwoPi;
    if (phase < -flight_duties::kTwoPi) return phase + flight_duties::kTwoPi;
    return phase;
  };
  phase1_ = wrap(phase1_ + omega1 * dt);
  phase2_ = wrap(phase2_ + omega2 * dt);
  // The first phase runs the circle in the frame's x and z, the second moves the point up and down
  // by r2. Different rates keep the laps from repeating at the same heights.
  const oVector4 local =
      centre_ + oVector4(r1 * std::sin(phase1_), r2 * std::sin(phase2_), r1 * std::cos(phase1_), 0.0f);
  const oVector4 world = ClearW(flight_duties::InFrame(frame, local));
  const oVector4 centreWorld = ClearW(flight_duties::InFrame(frame, centre_));
  const oVector4 up = flight_duties::Row(frame, 1);
  const oVector4 radial = world - centreWorld;
  if (!std::isfinite(Dot3f(radial, radial)) || Dot3f(up, up) < flight_duties::kEpsilon ||
      Dot3f(radial, radial) < flight_duties::kEpsilon) {
    return false;
  }
  const oVector4 n = flight_duties::Normalised(radial, oVector4(0.0f, 0.0f, 1.0f, 0.0f));
  // Near the frame's up axis the two vectors are too close for a basis. With r1 = 100 and r2 =
  // 300, the top of the swing gives 300 / 316 = 0.95, so the earlier target stands. The phases
  // have already advanced, so the orbit carries on past this stretch.
  if (Dot3f(up, n) > 0.9f) return false;
  const oMatrix33 rows = BuildBasis(static_cast<uint8_t>(BasisKind::kXZ), up, n);
  const float px = patrolVector.x();
  const float py = patrolVector.y();
  const float pz = patrolVector.z();
  const oVector4 toShip = world - s;
  // The centre wanders only when both values are positive and the ship is within 10 units of the
  // orbit point (100 is the square), so a ship that lags behind is not given a new orbit.
  if (px > 0.0f && pz > 0.0f && Dot3f(toShip, toShip) < 100.0f) {
    // The orbit counts the same timer down that the points count up. Start sets it to 0, so the
    // first close approach picks a new centre at once.
    dwellTimer_ -= dt;
    if (dwellTimer_ < 0.0f) {
      dwellTimer_ += pz + RandomScalar(oVector4::Splat(0.25f * pz)).x();
      centreAngle_ +=
          RandomScalarRange(oVector4::Splat(flight_duties::kPi / 2.0f), oVector4::Splat(flight_duties::kPi)).x();
      // The limits keep the orbit within py of the frame's origin. With r1 = 1000, r2 = 200 and py
      // = 5000, rho lies between 1000 and 4000 and y within 4800 either way, so adding the radius
      // never exceeds 5000. The max calls keep the ranges valid when py is small.
      const float rho = RandomScalarRange(oVector4::Splat(r1), oVector4::Splat(std::max(r1, py - r1))).x();
      const float h = std::max(py, r2) - r2;
      const float y = RandomScalarRange(oVector4::Splat(-h), oVector4::Splat(h)).x();
      centre_ = oVector4(rho * std::sin(centreAngle_), y, rho * std::cos(centreAngle_), 0.0f);
    }
  }
  // The point placed still belongs to the old centre; a centre chosen above takes effect at the
  // next update.
  Place(rows, world);
  return false;
}

bool PatrolDuty::FrameShift(const oMatrix44& shift) {
  // The orbit's centre and the points are in the offset's coordinates and need no shift of their
  // own.
  if (!reference.IsSet()) offset = flight_duties::Shifted(offset, shift);
  return false;
}
