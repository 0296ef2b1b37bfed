/*
 * Plans and flies an AI ship's supercruise, one step per update. CruiseShipOf gathers the
 * services, BindShip stores them and gives both slots their hubs, and Start joins the lists and
 * picks the mode. Update hands over to the planner for a point or for an object; both work out a
 * speed and an aim point and end in Fly, which applies the avoidance, the forward demand and the
 * steering. The last position, the cruise timer and the weave state carry over between frames.
 */
#include "game/ai_pilots/cruise_duty.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/ai_pilots/control_demands.h"
#include "game/ai_pilots/direction_source.h"
#include "game/ai_pilots/duty_links.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/frame_service.h"
#include "game/interfaces/parent_link.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/unit_controller.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/serialisation/random.h"

namespace cruise_duty {

// Used both as the smallest ramp fraction that is not yet an arrival and as the smallest squared
// length worth normalising.
constexpr float kEpsilon = 1.1920929e-7f;
// Mode 0 plans its speed over six seconds of top speed, mode 1 over two.
constexpr float kPointRampSeconds = 6.0f;
constexpr float kObjectRampSeconds = 2.0f;
// Mode 1 aims 2000 km behind the object until it lies within 60 degrees
// of the nose.
constexpr float kBehindObject = 2000000.0f;
constexpr float kCloseCone = 0.5f;
// The exit lies 20 km from the destination frame's origin.
constexpr double kExitDistance = 20000.0;
// Ships ahead: four seconds of travel, a cone of cos 0.9, kept 1/8 of the
// speed away.
constexpr float kShipLookAheadSeconds = 4.0f;
constexpr float kShipCone = 0.9f;
constexpr float kShipClearance = 0.125f;

using duty_links::Find;

oVector4 Row(const oMatrix44& m, int i) { return ClearW(m.Row(i)); }

// A zero, infinite or NaN length gives the fallback. Callers that pass zero then get a dot product
// of 0, so an undefined direction counts as not aligned.
oVector4 Normalised(oVector4 v, oVector4 fallback) {
  const float length = Length3f(v);
  return length > 0.0f && std::isfinite(length) ? ClearW(v) * (1.0f / length) : fallback;
}

float LengthSquared(oVector4 v) { return Dot3f(v, v); }

using duty_links::Join;
using duty_links::Leave;

const UpdatePass<CruiseDuty, &CruiseDuty::updateSlot_, float, &CruiseDuty::Update> kCruiseUpdate;
const UpdatePass<CruiseDuty, &CruiseDuty::shiftSlot_, const oMatrix44&, &CruiseDuty::FrameShift> kCruiseShift;

}  // namespace cruise_duty

CruiseShip CruiseShipOf(GameObject* object) {
  using cruise_duty::Find;
  CruiseShip ship;
  if (object == nullptr) return ship;
  ship.supercruise = Find<ISupercruise>(object);
  ship.interdiction = Find<IInterdiction>(object);
  ship.frames = Find<IFrameService>(object);
  ship.radar = Find<ISensorContacts>(object);
  // Without a physics system the frame length stays 0, and Fly passes that on to the steering.
  if (const IPhysicsSystem* physics = Find<IPhysicsSystem>(object)) {
    const oVector4 step = physics->GetStepLength();
    ship.physicsFrame = step.x() * step.y();
  }
  return ship;
}

CruiseDuty::CruiseDuty(IUnitController* unit) : Duty(unit) {
  steering_.SetGains(gains_);
  if (DebugLabelValueRow* row = Display()) row->SetText(Name());
}

// The slots are members, so they have to be out of both lists before the object goes, even if Stop
// was not called.
CruiseDuty::~CruiseDuty() {
  cruise_duty::Leave(updateSlot_, cruise_duty::kCruiseUpdate);
  cruise_duty::Leave(shiftSlot_, cruise_duty::kCruiseShift);
}

// The service pointers are borrowed: the duty frees none of them, so they must stay valid for as
// long as it updates.
void CruiseDuty::BindShip(const DutyShip& ship, const CruiseShip& cruise) {
  ship_ = ship;
  cruise_ = cruise;
  updateSlot_.BindHub(ship.updateHub);
  shiftSlot_.BindHub(ship.shiftHub);
}

void CruiseDuty::Start() {
  cruise_duty::Join(updateSlot_, cruise_duty::kCruiseUpdate);
  cruise_duty::Join(shiftSlot_, cruise_duty::kCruiseShift);
  SetUnitState("CruiseToTarget");
  if (cruise_.supercruise != nullptr) {
    cruise_.supercruise->SetLastTarget(destination);
    cruise_.supercruise->SetFreeFlag(false);
  }
  // A set object takes precedence over the point. Start overwrites the mode, so a SetMode call has
  // to come after it to last.
  mode_ = destinationObject.IsSet() ? 1 : 0;
  // Without a unit or a pilot the weave factor keeps its earlier value, 0.5 at first.
  if (Unit() != nullptr) {
    if (const IAIPilot* pilot = Unit()->GetPilot()) weaveFactor_ = pilot->GetSkill();
  }
  cruiseTimer_ = kCruiseTimer;
  // The first update compares the ship with the scene origin, so a ship anywhere else counts as
  // moving and keeps its full timer.
  lastPosition_ = oVector4::Zero();
}

void CruiseDuty::Stop() {
  cruise_duty::Leave(updateSlot_, cruise_duty::kCruiseUpdate);
  cruise_duty::Leave(shiftSlot_, cruise_duty::kCruiseShift);
}

bool CruiseDuty::FrameShift(const oMatrix44& shift) {
  // The last position must follow the scene's frame; otherwise a ship standing still would seem to
  // have moved and would earn back timer. The w of 1 lets the shift's translation apply.
  lastPosition_ = ClearW(shift.TransformPoint(SetW(lastPosition_, 1.0f)));
  return false;
}

// Reads the location without a null test, so callers have to check ship_.location first.
oMatrix44 CruiseDuty::Own() const {
  oMatrix44 own;
  ship_.location->GetTransform(&own);
  return own;
}

bool CruiseDuty::Update(float dt) {
  if (mode_ == 0) return UpdatePoint(dt);
  if (mode_ == 1) return UpdateObject(dt);
  return true;
}

bool CruiseDuty::UpdatePoint(float dt) {
  using namespace cruise_duty;
  // An unset destination keeps the duty in its list, waiting, rather than ending it.
  if (!destination.IsSet()) return false;
  if (ship_.location == nullptr || cruise_.supercruise == nullptr || cruise_.frames == nullptr) return false;
  ISupercruise& supercruise = *cruise_.supercruise;
  const DropConditions* measured = supercruise.GetDropConditions();
  const float c = measured != nullptr ? measured->relativeSpeed : 0.0f;
  topSpeed_ = supercruise.GetTopSpeed();
  const float b = topSpeed_;
  const BodyFrameLocation here = ship_.location->GetLocation();
  bool arrived = cruiseDistance > cruise_.frames->DistanceBetween(here, destination);
  oVector4 place;
  // A destination that can't be placed in the scene skips the whole step: no demand is written and
  // the timer stands still.
  if (!cruise_.frames->PositionInScene(destination, &place)) return false;
  const oMatrix44 own = Own();
  const oVector4 position = ClearW(own.translation);

  // A ship that does not move at all is stuck: after a minute still the
  // supercruise is flagged; moving earns the time back twice as fast.
  if (position.x() == lastPosition_.x() && position.y() == lastPosition_.y() && position.z() == lastPosition_.z()) {
    // Ten seconds of standing still takes the timer from 60 to 50, and five seconds of movement
    // restores it.
    cruiseTimer_ -= dt;
    if (cruiseTimer_ < 0.0f) supercruise.SetFreeFlag(true);
  } else {
    cruiseTimer_ = std::min(kCruiseTimer, cruiseTimer_ + 2.0f * dt);
  }
  lastPosition_ = position;

  const oVector4 d = ClearW(place - position);
  // Alignment of the nose with the destination, from 1 straight ahead down to 0 for a point abeam
  // or behind.
  const float a = std::max(0.0f, Dot3f(Row(own, 2), Normalised(d, oVector4::Zero())));
  // Share of the braking ramp still to fly: at a top speed of 1000 m/s the ramp is 6000 m, so 3000
  // m gives 0.5. A top speed of 0 skips the division and gives 1.
  const float h = b > 0.0f ? std::clamp(Length3f(d) / (kPointRampSeconds * b), 0.0f, 1.0f) : 1.0f;
  if (h < kEpsilon) arrived = true;
  const float i = std::min(b, 4.0f * c * a);
  // The exact comparison works because both Start and the std::min above put back the constant
  // itself. A timer below full lifts the speed share from 0.7 to 1.
  const float k = cruiseTimer_ == kCruiseTimer ? 0.7f : 1.0f;
  // Blends from the low speed i near the destination to b x k far out. With b = 1000, c = 50, a =
  // 1, h = 0.5 and a full timer: i = 200, so s = 200 + (700 - 200) x 0.5 = 450.
  const float s = i + (b * k - i) * h * a;
  Fly(dt, ClearW(place), s);

  if (exitFlag && (supercruise.GetFreeFlag() || arrived)) {
    BodyFrameLocation exit = destination;
    const double px = here.position[0], py = here.position[1], pz = here.position[2];
    const double length = std::sqrt(px * px + py * py + pz * pz);
    double ux = 0.0, uy = 0.0, uz = 1.0;
    // A ship at (30000, 40000, 0) gives the direction (0.6, 0.8, 0) and an exit at (12000, 16000,
    // 0). At the origin itself there is no direction, and the z axis stands in.
    if (length > 0.0 && std::isfinite(length)) ux = px / length, uy = py / length, uz = pz / length;
    exit.position[0] = ux * kExitDistance;
    exit.position[1] = uy * kExitDistance;
    exit.position[2] = uz * kExitDistance;
    exit.position[3] = 0.0;
    supercruise.RequestExitAt(exit);
    supercruise.SetFreeFlag(false);
    supercruise.RequestDrop();
  }
  return false;
}

bool CruiseDuty::UpdateObject(float dt) {
  using namespace cruise_duty;
  // An object that isn't fully live yet is waited for; a live one without a location ends the
  // duty.
  if (!destinationObject.IsFullyLive()) return false;
  const ILocation* target = destinationObject.GetInterface<ILocation>();
  if (target == nullptr) return true;
  if (ship_.location == nullptr || cruise_.supercruise == nullptr) return false;
  topSpeed_ = cruise_.supercruise->GetTopSpeed();
  const float b = topSpeed_;
  oMatrix44 t;
  target->GetTransform(&t);
  oVector4 v;
  target->GetVelocity(&v);
  const oMatrix44 own = Own();
  const oVector4 position = ClearW(own.translation);
  const oVector4 forward = Row(own, 2);
  const oVector4 objectPosition = ClearW(t.translation);
  oVector4 aim = objectPosition - Row(t, 2) * kBehindObject;
  closeFlag_ = false;
  const oVector4 d = ClearW(aim - position);
  const float a = std::max(0.0f, Dot3f(forward, Normalised(d, oVector4::Zero())));
  const float h = b > 0.0f ? std::clamp(Length3f(d) / (kObjectRampSeconds * b), 0.0f, 1.0f) : 1.0f;
  // The object's own speed is added outside the ramp, so the wanted speed falls to the object's
  // and not to 0 as the distance closes. With b = 1000, h = 0.5, a = 1 and an object at 200 m/s, s
  // = 700.
  const float s = b * h * a + Length3f(v) * a;
  if (Dot3f(forward, Normalised(objectPosition - position, oVector4::Zero())) > kCloseCone) {
    // Changes just the steering. The speed above is still planned against the point behind the
    // object.
    aim = objectPosition;
    closeFlag_ = true;
  }
  Fly(dt, aim, s);
  return false;
}

void CruiseDuty::Fly(float dt, oVector4 aim, float speed) {
  using namespace cruise_duty;
  aim = AvoidObstructions(aim, speed);
  aim_ = aim;
  speed_ = speed;
  const oMatrix44 own = Own();
  const oVector4 forward = Row(own, 2);
  const oVector4 u = Normalised(aim - own.translation, forward);
  // Measured against the aim point after avoidance, so a detour also stiffens the turn.
  const float a = std::max(0.0f, Dot3f(forward, u));
  // Both planners set topSpeed_ before this call. A top speed of 0 makes the quotient non-finite,
  // which WriteDemand stores as 0.
  if (ship_.control != nullptr) WriteDemand(*ship_.control, IShipControl::kDemandForward, speed / topSpeed_);
  oMatrix33 wanted = BuildBasis(static_cast<uint8_t>(BasisKind::kZY), u, Row(own, 0));
  // The better aligned, the softer the turn.
  const float gain = std::max(0.1f, 1.0f - a);
  // An alignment of 0.95 gives the floor of 0.1, one of 0.4 gives 0.6, and a point abeam or behind
  // gives 1. The fourth gain keeps its initial value.
  gains_[AttitudeController::kRollGain] = gain;
  gains_[AttitudeController::kYawGain] = gain;
  gains_[AttitudeController::kPitchGain] = gain;
  // Replaces the wanted attitude alone; the forward demand and the gains worked out for the aim
  // point stay.
  if (cruise_.interdiction != nullptr && cruise_.interdiction->GetPartner().IsSet()) wanted = EvadeInterdiction(dt);
  SteeringShip steering;
  steering.control = ship_.control;
  steering.location = ship_.location;
  steering.drive = ship_.drive;
  steering.physicsFrame = cruise_.physicsFrame;
  steering_.Steer(steering, dt, wanted);
}

// Works in two passes: first a detour round one body, then a check for the nearest ship ahead. A
// ship found in the second pass replaces the detour of the first.
oVector4 CruiseDuty::AvoidObstructions(oVector4 aim, float speed) const {
  using namespace cruise_duty;
  if (ship_.location == nullptr) return aim;
  const oMatrix44 own = Own();
  const oVector4 position = ClearW(own.translation);
  const oVector4 forward = Row(own, 2);
  aim = ClearW(aim);

  if (cruise_.frames != nullptr) {
    std::vector<FrameBody> bodies;
    cruise_.frames->GetSystemBodies(ship_.location->GetBodyAddress(), &bodies);
    const FrameBody* kept = nullptr;
    float keptSurface = 0.0f;
    for (const FrameBody& body : bodies) {
      if (body.kind != 1 && body.kind != 2) continue;
      const oVector4 centre = ClearW(body.centre);
      // A body that holds the aim point is where the ship is going.
      if (Length3f(centre - aim) <= body.radius) continue;
      const float surface = Length3f(centre - position) - body.radius;
      // Keeps the body with the nearest surface. A later body whose surface distance is zero or
      // negative, one the ship is inside, doesn't displace the one kept.
      if (kept == nullptr || (surface < keptSurface && surface > 0.0f)) {
        kept = &body;
        keptSurface = surface;
      }
    }
    if (kept != nullptr && keptSurface < 6.0f * kept->radius) {
      const oVector4 centre = ClearW(kept->centre);
      const float r = kept->radius;
      // Points from the body's centre to the middle of the line from ship to aim, which tells on
      // which side to pass.
      const oVector4 w = (position + aim) * 0.5f - centre;
      if (LengthSquared(w) > kEpsilon) {
        const oVector4 e = centre + Normalised(w, oVector4::Zero()) * (2.0f * r) - position;
        if (LengthSquared(e) > kEpsilon) {
          // Where the ship would be, relative to the centre, after flying its present distance to
          // the centre toward a point two radii out on that side. With r = 1, the body at the
          // origin, the ship at (-4, 0) and the aim at (4, 1), f is about (-0.42, 1.79), 1.84
          // long, so the aim moves to about (-0.46, 1.95).
          const oVector4 f = Normalised(e, oVector4::Zero()) * (keptSurface + r) + position - centre;
          // Round the body only when the ship and the aim point lie on
          // opposite sides of it.
          if (Length3f(f) < 2.0f * r && Dot3f(Normalised(position - centre, oVector4::Zero()),
                                              Normalised(aim - centre, oVector4::Zero())) < 0.0f) {
            aim = centre + Normalised(f, oVector4::Zero()) * (2.0f * r);
          }
        }
      }
    }
  }

  const RadarContactMap* contacts = cruise_.radar != nullptr ? cruise_.radar->GetContactMap() : nullptr;
  if (contacts == nullptr) return aim;
  // Starts at four seconds of travel, 2000 m at 500 m/s, and shrinks to each nearer ship found, so
  // the loop ends with the nearest.
  float reach = kShipLookAheadSeconds * speed;
  bool found = false;
  oVector4 nearest = oVector4::Zero();
  for (const RadarContactMap::Node* node = contacts->First(); node != nullptr; node = contacts->Next(node)) {
    const GameObjectHandle& contact = node->key;
    // The destination object is skipped, or the ship would steer away from what it is flying to.
    if (!contact.IsFullyLive() || contact == destinationObject) continue;
    const ILocation* location = contact.GetInterface<ILocation>();
    if (location == nullptr || contact.GetInterface<IShipPhysics>() == nullptr) continue;
    if (contact.GetInterface<IParentLink>() != nullptr) continue;  // part of a station
    oMatrix44 m;
    location->GetTransform(&m);
    const oVector4 offset = ClearW(m.translation) - position;
    const float g = Length3f(offset);
    if (g < reach && Dot3f(forward, Normalised(offset, oVector4::Zero())) > kShipCone) {
      reach = g;
      nearest = ClearW(m.translation);
      found = true;
    }
  }
  if (!found) return aim;
  // Aims straight ahead at the other ship's distance, then pushes that point clear. At 800 m/s the
  // clearance is 100 m, so a point 40 m from the ship moves out to 100 m along the same line.
  aim = position + forward * reach;
  const float clearance = kShipClearance * speed;
  if (Length3f(aim - nearest) < clearance) aim = nearest + Normalised(aim - nearest, forward) * clearance;
  return aim;
}

oMatrix33 CruiseDuty::EvadeInterdiction(float dt) {
  oMatrix33 rows = oMatrix33::Identity();
  if (ship_.location == nullptr) return rows;
  const oMatrix44 own = Own();
  // Starts from the present attitude, which asks for no turn and is returned as it is while the
  // weave is off.
  rows = static_cast<const oMatrix33&>(own);
  if (weaveTimer_ >= 0.0f) weaveTimer_ -= dt;
  if (weaveTimer_ < 0.0f) {
    // A factor of 0 gives a chance of 0.2, 0.5 gives 0.5 and 1 gives 0.8. The timer starts at -1,
    // so the first call draws at once.
    weaveFlag_ = RandomUnit() < weaveFactor_ * 0.6f + 0.2f;
    weaveTimer_ = weaveFlag_ ? 1.0f : 0.5f;
  }
  if (weaveFlag_ && cruise_.interdiction != nullptr) {
    rows = BuildBasis(static_cast<uint8_t>(BasisKind::kZY), ClearW(cruise_.interdiction->GetLine()),
                      cruise_duty::Row(own, 0));
  }
  return rows;
}
