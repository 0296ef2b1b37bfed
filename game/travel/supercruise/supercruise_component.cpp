/*
 * Runs a ship's time in supercruise: it measures the drop conditions, carries out the exit and
 * applies the slowdown to the drive. Update gathers target, motion and module state, DecideDrop
 * picks an action, and the drop methods build a SupercruiseExit that HandleExit carries out once.
 * UpdateSlowdown is a separate pass: the machine with authority computes slowdownValue_, the
 * dispatcher carries it to the others, and they apply what they received. The flags exiting_ and
 * cloudSpawned_ are set here and not cleared here, so the checks made before setting them decide
 * whether a later attempt is still possible.
 */
#include "game/travel/supercruise/supercruise_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/planet_surface_ray.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_module.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/location_marker.h"
#include "game/interfaces/location_transition.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/system_locations.h"
#include "game/items/flight_characteristics.h"
#include "game/travel/supercruise/system_space.h"
#include "src/core/serialisation/random.h"

// The two passes have slots of their own and return their own results, so the slowdown does not
// depend on where Update leaves early.
const UpdatePass<SupercruiseComponent, &SupercruiseComponent::mainSlot_, float, &SupercruiseComponent::Update>
    SupercruiseComponent::kMainPass;
const UpdatePass<SupercruiseComponent, &SupercruiseComponent::slowdownSlot_, float,
                 &SupercruiseComponent::UpdateSlowdown>
    SupercruiseComponent::kSlowdownPass;

namespace {

namespace fm = frame_maths;
using supercruise::FindSystemPlace;
using supercruise::InSystemSpace;
using supercruise::SystemPlace;

constexpr float kPi = 3.14159265358979f;
constexpr const char* kCruiseOutroEvent = "PrepareForCruiseOutro";
constexpr const char* kCruiseOutroLocation = "CruiseOutroLocation";
constexpr const char* kExitCruiseEvent = "On ExitCruiseMode";
constexpr const char* kEmergencyDropReason = "EmergencyDrop";
constexpr const char* kExitCloudPrototype = "FSDCloud_SuperToNormal";
constexpr const char* kWakePrototype = "HyperspaceWake";
constexpr const char* kManualExitSound = "supercruise_manual_exit";
// This figure goes into the damage event alone; the actual hull and module losses are worked out
// from the speed in PunishEmergencyExit.
constexpr float kEmergencyDropDamage = 100.0f;
constexpr int32_t kEmergencyHeatSource = 2;
constexpr double kLightSpeed = 299792458.0;
// The kill reason of a computer-controlled ship that left supercruise.
constexpr int32_t kKillLeftSupercruise = 0;
constexpr int32_t kSupercruiseReason = 2;

oVector3d Sub(const oVector3d& a, const oVector3d& b) { return oVector3d{a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const oVector3d& a, const oVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

using supercruise::RecordLocation;

}  // namespace

// Fills the record from consecutive 32-bit words of the item definition, starting at byte
// kFirstByte, so the struct's fields must keep the order and size of those words. The words are
// gathered in a local array first: a failed read returns false with *out at its defaults, not half
// filled.
bool SupercruiseDriveRecord::Read(const ItemHandle& shipItem, SupercruiseDriveRecord* out) {
  *out = SupercruiseDriveRecord();
  uint32_t words[kValues];
  for (uint32_t i = 0; i < kValues; ++i) {
    if (!shipItem.ReadDefinitionWord(11, kFirstByte / 4 + i, &words[i])) return false;
  }
  std::memcpy(out, words, sizeof words);
  return true;
}

SupercruiseComponent::SupercruiseComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Whatever the mist setting became while the component lived, it ends switched off.
SupercruiseComponent::~SupercruiseComponent() {
  if (IGraphicsManager* graphics = LookupInterface<IGraphicsManager>()) graphics->SetSpaceMistEnabled(false);
}

void SupercruiseComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISupercruise>(registry, this, clearing);
}

// The variable is known to the dispatcher by its address, and GatherChangesAsAuthority marks it by
// that same address.
void SupercruiseComponent::RegisterVariables(MessageDispatcher& dispatcher) { dispatcher.AddVariable(&slowdownValue_); }

// UpdateSlowdown raises slowdownChanged_ when the value differs from the last one; this turns the
// flag into one mark, so a steady slowdown is not marked again at every gathering.
void SupercruiseComponent::GatherChangesAsAuthority() {
  if (!slowdownChanged_) return;
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&slowdownValue_);
  slowdownChanged_ = false;
}

// The flag is raised even though the value may not have changed, so that the new authority's copy
// is marked at the next gathering.
void SupercruiseComponent::OnAuthorityGained() {
  slowdownChanged_ = true;
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

void SupercruiseComponent::OnVariablesReceived() {
  // Accepts 0 up to but not including 1. The negated test also catches NaN, which fails both
  // comparisons. A value of 1 would bring the speed factor to 0, and one above 1 would make
  // GetTopSpeed negative.
  if (!(slowdownValue_ >= 0.0 && slowdownValue_ < 1.0)) slowdownValue_ = 0.0;
}

void SupercruiseComponent::OnAttached() {
  if (Data() != nullptr) {
    // The smaller of the two sizes is copied: a short block leaves the later values as they were,
    // and a long one cannot write past the array.
    std::memcpy(values_.values, Data(), std::min<size_t>(DataBytes(), sizeof values_.values));
  }
  if (const ISpaceShip* ship = LookupInterface<ISpaceShip>())
    SupercruiseDriveRecord::Read(ship->GetShipItem(), &drive_);
  if (IDriveProperties* drive = LookupInterface<IDriveProperties>()) {
    // When the definition could not be read, drive_ holds its defaults and the drive is given the
    // default parameter.
    drive->SetSupercruiseParameter(drive_.supercruiseParameter);
  }
  if (IGraphicsManager* graphics = LookupInterface<IGraphicsManager>()) graphics->SetSpaceMistEnabled(false);
}

void SupercruiseComponent::OnActivated() {
  SubscriberSlot::SubscribeFrameUpdate(mainSlot_, kMainPass);
  SubscriberSlot::SubscribeFrameUpdate(slowdownSlot_, kSlowdownPass);
  SetShipEffects(kEffectsState);
  // The service is kept in a member so that OnDeactivated removes this consumer from the same
  // object it was added to, without a second look-up.
  fuelService_ = LookupInterface<IFuelService>();
  if (fuelService_ != nullptr) fuelService_->AddConsumer(this);
  if (const IModuleProvider* modules = LookupInterface<IModuleProvider>()) {
    // Handles are kept rather than interface pointers; ModuleFailed and CheckFuel fetch the
    // interface at each use and accept null.
    engineModule_ = modules->GetModuleByName("MainEngines");
    driveModule_ = modules->GetModuleByName("FrameShiftDrive");
  }
}

void SupercruiseComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(mainSlot_, kMainPass);
  SubscriberSlot::UnsubscribeFrameUpdate(slowdownSlot_, kSlowdownPass);
  if (fuelService_ != nullptr) fuelService_->RemoveConsumer(this);
  fuelService_ = nullptr;
}

// Start and end are already in system space and are passed on unchanged; the ship's place serves
// only to find the system. Either output pointer may be null, and both are left untouched without
// a hit.
bool SupercruiseComponent::RayTestBodies(const oVector3d& start, const oVector3d& end, double inflation,
                                         const SystemBody** hitBody, oVector3d* hitPoint, bool ignoreLeaving) const {
  const SystemPlace ship = FindSystemPlace(LookupInterface<ILocation>(), LookupInterface<IKilnstar>());
  BodyRayHit hit;
  if (!ship.system || !supercruise::RayTestBodies(*ship.system.Get(), start, end, inflation, ignoreLeaving, &hit)) {
    return false;
  }
  if (hitBody != nullptr) *hitBody = hit.body;
  if (hitPoint != nullptr) *hitPoint = hit.point;
  return true;
}

// Stops a move given in the ship's shown space at the first body hit. Returns false with the
// outputs untouched when the ship has no place in a system, a direction cannot be turned, or
// nothing is hit. Otherwise *stop lies on the segment, and *onBody is the same point in the hit
// body's frame, or unset when it could not be carried there.
bool SupercruiseComponent::SweepMove(const oVector4& from, const oVector4& to, float radius, const SystemBody** hitBody,
                                     oVector4* stop, BodyFrameLocation* onBody) const {
  // The move is carried into the system's space from the ship's place
  // there: both ends relative to where the location shows the ship, along
  // the system's axes.
  const ILocation* location = LookupInterface<ILocation>();
  const SystemPlace ship = FindSystemPlace(location, LookupInterface<IKilnstar>());
  if (!ship.system || !ship.placed) return false;
  const StarSystem& system = *ship.system.Get();
  oMatrix44 shown = oMatrix44::Identity();
  location->GetTransform(&shown);
  // Subtracting the shown position first leaves offsets from the ship, which are then added in
  // double precision to its system position. The shown coordinates themselves mean nothing in
  // system space.
  const oVector4 a = from - shown.translation;
  const oVector4 b = to - shown.translation;
  oVector3d startOffset, endOffset;
  if (!supercruise::DirectionInSystem(system, ship.location, oVector3d{a.x(), a.y(), a.z()}, &startOffset) ||
      !supercruise::DirectionInSystem(system, ship.location, oVector3d{b.x(), b.y(), b.z()}, &endOffset)) {
    return false;
  }
  const oVector3d start{ship.position.x + startOffset.x, ship.position.y + startOffset.y,
                        ship.position.z + startOffset.z};
  const oVector3d end{ship.position.x + endOffset.x, ship.position.y + endOffset.y, ship.position.z + endOffset.z};
  BodyRayHit hit;
  if (!supercruise::RayTestBodies(system, start, end, radius, true, &hit)) return false;
  // The stop point: as far along the move as the hit lies.
  const oVector3d along{end.x - start.x, end.y - start.y, end.z - start.z};
  const oVector3d gone{hit.point.x - start.x, hit.point.y - start.y, hit.point.z - start.z};
  const double length = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
  const double reached = std::sqrt(gone.x * gone.x + gone.y * gone.y + gone.z * gone.z);
  // A move of length 200 with the hit 50 from its start gives 0.25. The cap at 1 keeps rounding
  // from pushing the stop past the end, and a move of no length stops at its start.
  const float fraction = length > 0.0 ? static_cast<float>(std::fmin(reached / length, 1.0)) : 0.0f;
  const oVector4 point = from + (to - from) * fraction;
  if (hitBody != nullptr) *hitBody = hit.body;
  if (stop != nullptr) *stop = SetW(point, 1.0f);
  if (onBody != nullptr) {
    *onBody = BodyFrameLocation();
    if (hit.body != nullptr) {
      // The offset is added to the ship's own body-frame position, whose axes it shares; CarryInto
      // then re-expresses the point for the hit body, which need not be the one the ship's
      // location refers to.
      BodyFrameLocation at = ship.location;
      const oVector4 offset = point - shown.translation;
      at.position[0] += static_cast<double>(offset.x());
      at.position[1] += static_cast<double>(offset.y());
      at.position[2] += static_cast<double>(offset.z());
      BodyFrameLocation carried;
      if (supercruise::CarryInto(system, at, hit.body->Address().Value(), &carried)) *onBody = carried;
    }
  }
  return true;
}

// The drive's maximum less the slowdown: a maximum of 1000 with a slowdown of 0.25 gives 750.
// Without a drive the answer is 0.
float SupercruiseComponent::GetTopSpeed() const {
  const IDriveProperties* drive = LookupInterface<IDriveProperties>();
  const float top = drive != nullptr ? drive->GetMaxSpeed() : 0.0f;
  return static_cast<float>(1.0 - slowdownValue_) * top;
}

// Only records the request. Update performs the exit when DecideDrop answers kExitAtGiven, and a
// second call before then replaces the location.
void SupercruiseComponent::RequestExitAt(const BodyFrameLocation& location) {
  givenExit_ = location;
  drop_.exitLocationGiven = true;
}

// Takes the largest of the minimum, the ship's actual speed and the drive's current speed, then
// scales it. With 300 actual, 500 from the drive and a lower minimum, a factor of 2 gives 1000.
// The minimum keeps the result above a floor when the ship stands still or an interface is absent.
float SupercruiseComponent::GetReferenceSpeed(float factor) const {
  float speed = kMinimumReferenceSpeed;
  if (const ILocation* location = LookupInterface<ILocation>()) {
    oVector4 v;
    location->GetVelocity(&v);
    speed = std::max(speed, std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z()));
  }
  if (const IDriveProperties* drive = LookupInterface<IDriveProperties>()) {
    speed = std::max(speed, drive->GetCurrentSpeed());
  }
  return speed * factor;
}

// Returns the fuel to take for this amount and records in drop_.hasFuel whether it sufficed, which
// DecideDrop receives with the rest of drop_. An amount of 0.5 at a rate of 0.2 needs 0.1: with
// 0.3 available it returns 0.1, with 0.05 it returns 0. Fuel is not taken in part.
float SupercruiseComponent::CheckFuel(float amount, float available) {
  // The frame shift drive's definition gives the rate; read at each call so
  // that a refitted drive counts at once. Without one the drive takes none.
  const IModule* module = driveModule_.GetInterfacePlain<IModule>();
  DriveModuleItemValues definition;
  if (module == nullptr || !module->GetDriveItemValues(&definition)) {
    drop_.hasFuel = true;
    return 0.0f;
  }
  const float need = amount * definition.fuelRate;
  if (available >= need) {
    drop_.hasFuel = true;
    return need;
  }
  // The old flag is tested before it is cleared, so the message goes out on the change from enough
  // to too little and not on each call while the tank stays short.
  if (drop_.hasFuel) Post(2, "$CruiseModeNoFuel;");
  drop_.hasFuel = false;
  return 0.0f;
}

void SupercruiseComponent::Post(int32_t channel, const char* text) {
  if (IShipMessages* messages = LookupInterface<IShipMessages>()) messages->Broadcast(channel, oStringA(text));
}

// Counts as failed only a live module that reports a status and says it is not working. A module
// that is absent, not yet live or without a status does not force a drop.
bool SupercruiseComponent::ModuleFailed(const GameObjectHandle& module) const {
  if (!module.IsGoingLiveOrLater()) return false;
  const IModuleStatus* status = module.GetInterfacePlain<IModuleStatus>();
  return status != nullptr && !status->IsWorking();
}

// The selected location when it lies in the current system and its kind is 5 to 8, else null.
// Update uses it as the second choice of frame to measure against, after a visible cloud.
const LocationRecord* SupercruiseComponent::DropLocation() const {
  const ISystemLocations* locations = LookupInterface<ISystemLocations>();
  const LocationRecord* selected = locations != nullptr ? locations->GetSelectedLocation() : nullptr;
  if (selected == nullptr || !locations->IsInCurrentSystem(selected->id)) return nullptr;
  // A cluster counts only when the pilot's body records allow it; this
  // ship's pilot keeps none, so it never does.
  return selected->kind >= 5 && selected->kind <= 8 ? selected : nullptr;
}

// The velocity of the selected planet on a circle about its parent: speed 2 pi r / period, along
// the cross product of the spin axis and the position. With r = 1000 and a period of 100 the speed
// is about 62.8. Anything but a known planet gives zero, so the relative speed in Update is then
// the ship's own.
oVector3d SupercruiseComponent::GetTargetOrbitVelocity() const {
  const ISystemLocations* locations = LookupInterface<ISystemLocations>();
  const LocationRecord* record = locations != nullptr ? locations->GetSelectedLocation() : nullptr;
  if (record == nullptr || !locations->IsKnownLocation(record->id) || record->body == nullptr ||
      record->body->Kind() != kBodyPlanet) {
    return oVector3d{0.0, 0.0, 0.0};
  }
  const SystemBody& planet = *record->body;
  const double period = planet.GetOrbit().period;
  const oVector3d p = fm::Origin(record->frame);
  // A planet that does not orbit carries nothing along.
  if (!(period > 0.0) || !std::isfinite(period)) return oVector3d{0.0, 0.0, 0.0};
  const double speed = fm::Length(p) * 2.0 * static_cast<double>(kPi) / period;
  const double* a = planet.spin.axis;
  oVector3d direction{a[1] * p.z - a[2] * p.y, a[2] * p.x - a[0] * p.z, a[0] * p.y - a[1] * p.x};
  // The cross product vanishes when the position is zero or parallel to the axis. The fixed +Z
  // direction then avoids a division by zero.
  const double length = fm::Length(direction);
  direction = length > 0.0 ? oVector3d{direction.x / length, direction.y / length, direction.z / length}
                           : oVector3d{0.0, 0.0, 1.0};
  return oVector3d{direction.x * speed, direction.y * speed, direction.z * speed};
}

// Drives the effects state machine of ships that the local player is not flying; on the player's
// own ship, or without that machine, nothing happens.
void SupercruiseComponent::SetShipEffects(const char* state) {
  IStateMachineHost* host = LookupInterface<IStateMachineHost>();
  if (host == nullptr || !host->HasMachine(kEffectsMachine)) return;
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->IsFlownByLocalPlayer()) return;
  BoundInterface machine;
  if (host->GetMachine(machine, kEffectsMachine)) machine.Invoke(state);
}

// Acts on the change alone: interdicteeEffectShown_ remembers which state was asked for last, so
// the machine is not invoked again each frame. The ship doing the interdicting keeps the ordinary
// effects.
void SupercruiseComponent::SwitchInterdictionEffect() {
  const IInterdiction* interdiction = LookupInterface<IInterdiction>();
  const bool interdictee =
      interdiction != nullptr && interdiction->IsInterdictionActive() && !interdiction->IsInterdictor();
  if (interdictee && !interdicteeEffectShown_) {
    SetShipEffects(kInterdicteeEffectsState);
    interdicteeEffectShown_ = true;
  } else if (!interdictee && interdicteeEffectShown_) {
    SetShipEffects(kEffectsState);
    interdicteeEffectShown_ = false;
  }
}

bool SupercruiseComponent::Update(float dt) {
  // Comes before the authority check because the effect is also wanted on machines that merely
  // show this ship.
  SwitchInterdictionEffect();
  if (!GetOwnerHandle().HasLocalAuthority()) return false;
  IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  // Once an exit has begun no further drop is measured or decided; the frames only run down the
  // exit timer.
  if (exiting_) {
    // AdvanceExit stands first in the condition so that the timer moves on even while the game
    // flow is not in its game state. The outro event then waits until it is.
    if (supercruise::AdvanceExit(&exitTimer_, dt) && flow != nullptr && flow->IsInGameState()) {
      flow->PostFlowEvent(kCruiseOutroEvent);
      return true;
    }
    return false;
  }
  // Read again each frame so that a change of the ship's item counts at once. A failed read puts
  // the record back to its defaults, since Read resets it first.
  if (const ISpaceShip* ship = LookupInterface<ISpaceShip>())
    SupercruiseDriveRecord::Read(ship->GetShipItem(), &drive_);
  const LocationRecord* dropLocation = DropLocation();

  // The navigation target counts while it is a visible frame shift cloud.
  GameObjectHandle target;
  // Stays null for a hidden cloud, but target keeps its handle; TargetDrop therefore tests the
  // cloud's visibility again.
  const ILocation* targetLocation = nullptr;
  if (const IShipTargeting* targeting = LookupInterface<IShipTargeting>();
      targeting != nullptr && targeting->GetNavigationTarget(&target) && target.IsGoingLiveOrLater()) {
    const IHyperspaceCloud* cloud = target.GetInterfacePlain<IHyperspaceCloud>();
    if (cloud != nullptr && !cloud->IsHidden()) targetLocation = target.GetInterfacePlain<ILocation>();
  }

  // The chosen frame: the target's, else the drop location's, else the
  // last target.
  BodyFrameLocation chosen;
  if (targetLocation != nullptr) chosen = targetLocation->GetLocation();
  if (!chosen.IsSet() && dropLocation != nullptr) chosen = RecordLocation(*dropLocation);
  if (!chosen.IsSet()) chosen = lastTarget_;

  const ILocation* shipLocation = LookupInterface<ILocation>();
  oVector4 v = oVector4::Zero();
  if (shipLocation != nullptr) shipLocation->GetVelocity(&v);
  const oVector3d velocity{v.x(), v.y(), v.z()};
  DropMeasurement measurement;
  // Without a frame to measure against, this is the ship's plain speed and hasTarget keeps its
  // default; the branch below replaces it with the speed relative to the target.
  measurement.relativeSpeed = static_cast<float>(fm::Length(velocity));
  if (chosen.IsSet()) {
    const SystemPlace ship = FindSystemPlace(shipLocation, LookupInterface<IKilnstar>());
    oVector3d targetPosition, targetForward;
    if (ship.placed && InSystemSpace(*ship.system.Get(), chosen, &targetPosition, &targetForward)) {
      const oVector3d toTarget = Sub(targetPosition, ship.position);
      const double distance = fm::Length(toTarget);
      const double forwardLength = fm::Length(ship.forward);
      measurement.hasTarget = true;
      measurement.relativeSpeed = static_cast<float>(fm::Length(Sub(GetTargetOrbitVelocity(), velocity)));
      measurement.distance = static_cast<float>(distance);
      // Straight ahead when the ship sits on the target's origin.
      const double cosine =
          distance > 0.0 && forwardLength > 0.0 ? Dot(toTarget, ship.forward) / (distance * forwardLength) : 1.0;
      // Rounding can bring the cosine slightly beyond 1, say 1.0000000000000002, for which acos
      // gives NaN; the clamp turns that into an angle of 0.
      measurement.angle = static_cast<float>(std::acos(std::clamp(cosine, -1.0, 1.0)));
    }
  }
  DropDriveValues driveValues;
  driveValues.minDropDistance = drive_.minDropDistance;
  driveValues.maxDropDistance = drive_.maxDropDistance;
  driveValues.maxDropSpeed = drive_.maxDropSpeed;
  driveValues.maxDropAngleDegrees = drive_.maxDropAngleDegrees;
  conditions_ = supercruise::MeasureDrop(driveValues, measurement);

  IShipControl* control = LookupInterface<IShipControl>();
  const IInterdiction* interdiction = LookupInterface<IInterdiction>();
  DropFrame frame;
  frame.dt = dt;
  frame.pilotRequest = control != nullptr && control->exitRequest;
  frame.interdictionActive = interdiction != nullptr && interdiction->IsInterdictionActive();
  frame.engineFailed = ModuleFailed(engineModule_);
  frame.driveFailed = ModuleFailed(driveModule_);
  frame.confirmWindow = values_[2];
  // DecideDrop takes drop_ along with this frame's values, so its decision can rest on state
  // carried between frames, such as the fuel flag and a requested exit.
  switch (supercruise::DecideDrop(drop_, conditions_, frame, LookupInterface<IShipMessages>())) {
    case DropAction::kTargetDrop:
      TargetDrop(target, LookupInterface<ISystemLocations>() != nullptr
                             ? LookupInterface<ISystemLocations>()->GetSelectedLocation()
                             : nullptr);
      break;
    case DropAction::kDrop:
      DropFromSupercruise(false);
      break;
    case DropAction::kEmergencyDrop:
      DropFromSupercruise(true);
      break;
    case DropAction::kExitAtGiven: {
      // The emergency flag comes from drop_, so an exit at a given place can still be an emergency
      // one and bring the damage with it.
      SupercruiseExit exit;
      exit.location = givenExit_;
      exit.emergency = drop_.emergency;
      HandleExit(exit);
      break;
    }
    case DropAction::kNone:
      break;
  }
  // Cleared after DecideDrop has seen it, whatever the decision, so one request is offered for one
  // frame.
  if (control != nullptr) control->exitRequest = false;
  return false;
}

// Exits at the target cloud's wake when there is one to follow, else at the selected location.
// With neither it returns without an exit, leaving the ship in supercruise.
void SupercruiseComponent::TargetDrop(const GameObjectHandle& target, const LocationRecord* selected) {
  if (target.IsGoingLiveOrLater()) {
    const IHyperspaceCloud* cloud = target.GetInterfacePlain<IHyperspaceCloud>();
    const IHyperspaceWake* wake = cloud != nullptr && !cloud->IsHidden() ? cloud->GetWake() : nullptr;
    if (wake != nullptr) {
      uint32_t value[2] = {0, 0};
      SupercruiseExit exit;
      exit.location = wake->GetLocation();
      // A wake can be followed by its id or, failing that, through the object linked to its cloud
      // when the second word of its ship value is set. With neither, wake is nulled so that
      // control falls through to the selected location.
      if (wake->GetId() != 0) {
        exit.id = wake->GetId();
      } else if (wake->GetShipValue(value) && value[1] != 0) {
        exit.droppedAt = cloud->GetLinkedHandle();
      } else {
        wake = nullptr;
      }
      if (wake != nullptr) {
        Post(0, "$CruiseTargetDropOut;");
        HandleExit(exit);
        return;
      }
    }
  }
  if (selected == nullptr) return;
  if (ISupercruiseEvents* events = LookupInterface<ISupercruiseEvents>()) events->OnDropAtLocation(selected->id);
  Post(0, "$CruiseTargetDropOut;");
  SupercruiseExit exit;
  exit.location = RecordLocation(*selected);
  // The capture radius is the distance to keep from the location; ExitFrame passes it to
  // ExitOrigin together with the direction the ship comes from.
  exit.offset = selected->captureRadius;
  exit.useOffset = true;
  const SystemBody* body = selected->body;
  if (body != nullptr && (body->Kind() == kBodyPlanet || body->Kind() == kBodyRing)) {
    // At a planet (or its ring) the exit lies where the way to the location
    // first meets the surface raised by the drive's clearance, so no offset.
    exit.useOffset = false;
    PlaceAgainstSurface(*body, &exit.location);
  }
  HandleExit(exit);
}

// Moves the location to where the line from the ship to it first meets the planet's raised
// surface. The location is left as it was when the ship has no place, the line misses, or an axis
// cannot be turned.
void SupercruiseComponent::PlaceAgainstSurface(const SystemBody& body, BodyFrameLocation* location) const {
  const SystemPlace ship = FindSystemPlace(LookupInterface<ILocation>(), LookupInterface<IKilnstar>());
  oVector3d target, forward, hit;
  if (!ship.placed || !InSystemSpace(*ship.system.Get(), *location, &target, &forward) ||
      !PlanetSurfaceRayTest(*ship.system.Get(), body, ship.position, target, drive_.surfaceClearance, &hit, nullptr)) {
    return;
  }
  // The hit in the location's body frame: the move from the location along
  // each of that frame's axes.
  const oVector3d move = Sub(hit, target);
  const oVector3d axes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  double shifted[3];
  for (int i = 0; i < 3; ++i) {
    oVector3d axis;
    if (!supercruise::DirectionInSystem(*ship.system.Get(), *location, axes[i], &axis)) return;
    // The dot product gives the share of the system-space move along one body-frame axis: position
    // 100 with a move of -30 along that axis becomes 70. This relies on the turned axes keeping
    // unit length.
    shifted[i] = location->position[i] + Dot(move, axis);
  }
  // Written back after all three axes have been turned, so a failure halfway cannot leave a
  // location moved along some axes only.
  for (int i = 0; i < 3; ++i) location->position[i] = shifted[i];
}

// Drops the ship where it is. When a known location covers that place, the exit is tied to it
// instead, with its capture radius as the offset; otherwise the ship's own location is used
// unchanged.
void SupercruiseComponent::DropFromSupercruise(bool emergency) {
  SupercruiseExit exit;
  if (const ILocation* location = LookupInterface<ILocation>()) exit.location = location->GetLocation();
  exit.emergency = emergency;
  const ISystemLocations* locations = LookupInterface<ISystemLocations>();
  const LocationRecord* record =
      locations != nullptr && exit.location.IsSet()
          ? locations->FindLocationAt(
                exit.location.bodyAddress,
                oVector3d{exit.location.position[0], exit.location.position[1], exit.location.position[2]})
          : nullptr;
  if (record != nullptr) {
    exit.location = RecordLocation(*record);
    exit.offset = record->captureRadius;
  }
  HandleExit(exit);
}

// Carries out an exit once. The refusals come before any state is changed, so a false answer
// leaves the ship in supercruise and a later frame may try again. With a player's character the
// ship goes through a transition; without one it leaves a cloud and is removed.
bool SupercruiseComponent::HandleExit(const SupercruiseExit& exit) {
  if (exiting_) return false;
  IShipControl* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->exitBlocked) return false;
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  if (flow == nullptr || !flow->IsInGameState() || !GetOwnerHandle().IsLive()) return false;
  IPlayerCharacter* character = control != nullptr ? control->pilot.GetInterface<IPlayerCharacter>() : nullptr;
  // Set before the calls below, so that a second exit asked for while they run is refused by the
  // first check.
  exiting_ = true;
  exitTimer_ = 0.0f;
  exit_ = exit;

  ILocationManager* manager = LookupInterface<ILocationManager>();
  IShipTransition* transition = LookupInterface<IShipTransition>();
  if (character != nullptr) {
    // Pending transitions are cancelled before BeginTransition and StartExit set up the new one;
    // in the other order the cancel would fall on the transition just begun.
    if (manager != nullptr) manager->CancelTransition();
    if (transition != nullptr) transition->CancelPending();
    TellCharacter(character, exit);
  }

  BodyFrameLocation frame = ExitFrame(exit);
  if (character == nullptr) {
    // Must come before KillObject: SpawnExitCloud refuses an owner that is not live. The first
    // interdictor is handed over when set, else the second.
    SpawnExitCloud(frame, secondInterdictor_.IsSet(), interdictor_.IsSet(),
                   interdictor_.IsSet() ? interdictor_ : secondInterdictor_);
    GetOwnerHandle().KillObject(kKillLeftSupercruise);
    return true;
  }
  double distance = 0.0;
  ApplyExitOffset(&frame, &distance, exit.emergency);
  if (manager != nullptr) {
    // The destination takes the offset position but is given the exit's own body address
    // explicitly, so it names that body whatever ApplyExitOffset did to the frame.
    BodyFrameLocation destination = frame;
    destination.bodyAddress = exit.location.bodyAddress;
    BeginTransition(*manager, destination.ToReference(), kCruiseOutroLocation);
  }
  const float zeros[3] = {0.0f, 0.0f, 0.0f};
  character->EnterTransition(frame, exit.id, zeros, 1, Interdicted());
  character->SetEmergencyExit(exit.emergency);
  if (distance > 0.0) character->SetExitDistance(distance, 1);
  const GameObjectHandle transitionObject =
      transition != nullptr ? transition->GetTransitionObject() : GameObjectHandle();
  if (ILocationPlacement* placement = transitionObject.GetInterfacePlain<ILocationPlacement>()) {
    placement->SetPlacement(frame);
  }
  // The cloud call here passes the body's address with a zero position, while the exact exit frame
  // has already gone to the character and the transition object.
  BodyFrameLocation identity;
  identity.bodyAddress = frame.bodyAddress;
  identity.position[0] = identity.position[1] = identity.position[2] = identity.position[3] = 0.0;
  SpawnExitCloud(identity, false, false, GameObjectHandle());
  if (transition != nullptr) transition->StartExit();
  return true;
}

// Makes an emergency exit costly: a random push and spin, shake, hull and module damage, a damage
// event, heat and the stop sound. The strength follows from the speed as a share of light speed,
// so 149,896,229 m/s counts as 0.5, and a speed that is not finite counts as 0.
void SupercruiseComponent::PunishEmergencyExit(IPlayerCharacter* character) {
  double speed = 0.0;
  if (const IShipPhysics* physics = LookupInterface<IShipPhysics>()) {
    oVector4 v;
    physics->GetLinearVelocity(&v);
    speed = std::sqrt(static_cast<double>(v.x()) * v.x() + static_cast<double>(v.y()) * v.y() +
                      static_cast<double>(v.z()) * v.z());
  }
  const double s = std::isfinite(speed) ? speed / kLightSpeed : 0.0;
  const float shake = supercruise::EmergencyShake(s, values_);
  // A random direction: a point of the cube inside the unit ball, scaled
  // out to it.
  oVector3d direction{0.0, 0.0, 1.0};
  // Points outside the ball are rejected because the cube's corners would favour diagonal
  // directions, and very short ones because dividing by their length is ill-conditioned. About 52
  // in 100 tries succeed; after 16 failures the direction stays +Z.
  for (int tries = 0; tries < 16; ++tries) {
    const oVector3d p{RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(-1.0f, 1.0f), RandomFloatRange(-1.0f, 1.0f)};
    const double length = fm::Length(p);
    if (length > 1e-3 && length <= 1.0) {
      direction = oVector3d{p.x / length, p.y / length, p.z / length};
      break;
    }
  }
  const double push = static_cast<double>(values_[3]) * shake;
  const double spin = static_cast<double>(values_[4]) * shake;
  character->SetExitVelocity(oVector3d{direction.x * push, direction.y * push, direction.z * push});
  character->SetExitSpin(oVector3d{RandomUnit() * spin, RandomUnit() * spin, RandomUnit() * spin});
  character->SetExitShake(supercruise::ExitShake(s, values_));

  const float fraction = supercruise::DamageFraction(s, values_);
  IDefenceSystem* defence = LookupInterface<IDefenceSystem>();
  if (const IHullIntegrity* hull = LookupInterface<IHullIntegrity>(); hull != nullptr && defence != nullptr) {
    // The hull and the modules share one damage fraction but make their own random rolls, so they
    // do not all lose the same amount.
    defence->SetDamageFraction(
        supercruise::HullDamageAfter(hull->GetIntegrity(), supercruise::DamageRoll(fraction, RandomUnit())));
  }
  if (const IModuleProvider* modules = LookupInterface<IModuleProvider>()) {
    // The last index is included, and the test for i >= 0 makes a negative first index mean no
    // modules at all.
    for (int32_t i = modules->GetFirstModuleIndex(); i >= 0 && i <= modules->GetLastModuleIndex(); ++i) {
      const GameObjectHandle module = modules->GetModuleHandle(i);
      IModuleHealth* health = module.GetInterfacePlain<IModuleHealth>();
      if (health == nullptr || module.GetInterfacePlain<IModuleExemption>() != nullptr) continue;
      // The roll is a factor on the present health, not an amount taken off: 0.8 with a roll of
      // 0.9 becomes 0.72, so repeated emergencies weaken a module by shares.
      health->SetHealth(health->GetHealth() * supercruise::DamageRoll(fraction, RandomUnit()));
    }
  }
  if (IDamageEvents* events = LookupInterface<IDamageEvents>()) {
    events->Report(GetOwnerHandle(), kEmergencyDropDamage, kEmergencyDropReason);
  }
  if (defence != nullptr) defence->AddHeat(values_[13], kEmergencyHeatSource);
  if (IFlightTransitionAudio* audio = LookupInterface<IFlightTransitionAudio>()) audio->EmergencyStop();
}

// Hands the character what the state after supercruise needs: velocity, saved ship state, last
// selected location and drop target. HandleExit calls it before EnterTransition. A normal exit
// gets a plain speed along +Z from the flight characteristics, or 0 without them.
void SupercruiseComponent::TellCharacter(IPlayerCharacter* character, const SupercruiseExit& exit) {
  if (exit.emergency) {
    PunishEmergencyExit(character);
  } else {
    const IDriveProperties* drive = LookupInterface<IDriveProperties>();
    const FlightCharacteristics* flight = drive != nullptr ? drive->GetCharacteristics() : nullptr;
    const double speed = flight != nullptr && std::isfinite(flight->scalars[0]) ? flight->scalars[0] : 0.0;
    if (IGlobalSoundEvents* sounds = LookupInterface<IGlobalSoundEvents>()) sounds->PostGlobalEvent(kManualExitSound);
    character->SetExitVelocity(oVector3d{0.0, 0.0, speed});
  }
  if (IFlightTransitionAudio* audio = LookupInterface<IFlightTransitionAudio>()) audio->SetTransition(0);
  if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->OnSupercruiseExit(exit.emergency);
  character->OnEvent(kExitCruiseEvent);
  character->SaveShipState(1);
  const ISystemLocations* locations = LookupInterface<ISystemLocations>();
  character->SetLastLocationId(locations != nullptr ? locations->GetSelectedId() : -1);
  // The location the player is in gives up its marker.
  if (ILocationMarker* marker = character->GetLocationHandle().GetInterface<ILocationMarker>()) {
    if (marker->GetMarker()) marker->ClearMarker(true);
  }
  if (exit.droppedAt.IsSet()) character->SetDropTarget(exit.droppedAt);
}

// Builds the frame in which the ship appears: the exit's position, moved off by the offset rule,
// with the ship's present rotation. Without a ship location the exit's own orientation is kept.
BodyFrameLocation SupercruiseComponent::ExitFrame(const SupercruiseExit& exit) const {
  BodyFrameLocation frame = exit.location;
  const ILocation* location = LookupInterface<ILocation>();
  const BodyFrameLocation ship = location != nullptr ? location->GetLocation() : BodyFrameLocation();
  // The ship in the exit body's frame: the approach direction and the
  // ship's rotation carried over, so it keeps its orientation in space.
  oVector3d approach{0.0, 0.0, 0.0};
  BodyFrameLocation carried;
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  const StarSystemRef system =
      kilnstar != nullptr && ship.IsSet() ? kilnstar->FindStarSystem(ship.System()) : StarSystemRef();
  if (system && supercruise::CarryInto(*system.Get(), ship, exit.location.bodyAddress, &carried)) {
    // Points from the exit to the ship, in the exit body's frame: ship at 50 and exit at 20 on one
    // axis give 30. CarryInto has to come first, since positions relative to different bodies
    // cannot be subtracted.
    approach =
        oVector3d{carried.position[0] - exit.location.position[0], carried.position[1] - exit.location.position[1],
                  carried.position[2] - exit.location.position[2]};
    std::memcpy(frame.orientation, carried.orientation, sizeof frame.orientation);
  } else if (ship.IsSet()) {
    // When the ship cannot be carried over, its orientation is taken as it stands and the approach
    // stays zero, which leaves ExitOrigin without a direction.
    std::memcpy(frame.orientation, ship.orientation, sizeof frame.orientation);
  }
  const oVector3d origin = supercruise::ExitOrigin(
      oVector3d{exit.location.position[0], exit.location.position[1], exit.location.position[2]}, exit.offset, approach,
      exit.useOffset);
  frame.position[0] = origin.x;
  frame.position[1] = origin.y;
  frame.position[2] = origin.z;
  return frame;
}

// Looks up the kind of the exit body and lets the shared rule shift the frame. The work is done on
// a copy of the matrix, so a false answer leaves *frame unchanged; HandleExit goes on in either
// case and reads *distance.
bool SupercruiseComponent::ApplyExitOffset(BodyFrameLocation* frame, double* distance, bool emergency) {
  *distance = 0.0;
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  const StarSystemRef system =
      kilnstar != nullptr && frame->bodyAddress != 0 ? kilnstar->FindStarSystem(frame->System()) : StarSystemRef();
  const SystemBodyRef body = system ? system.Get()->FindBody(frame->Body()) : SystemBodyRef();
  if (!body) return false;
  oMatrix44d matrix = frame->Frame();
  if (!supercruise::ApplyExitOffset(&matrix, body.Get()->Kind(), emergency, Interdicted(), distance)) return false;
  frame->SetFrame(matrix);
  return true;
}

// Creates the cloud left at the exit and, for an owned ship, the wake that others can follow. It
// acts once per component, and only for a live ship under local authority, so that several
// machines do not each make a cloud. Here location is what the wake records; the cloud itself is
// placed at the ship.
bool SupercruiseComponent::SpawnExitCloud(const BodyFrameLocation& location, bool secondInterdicted, bool interdicted,
                                          const GameObjectHandle& interdictor) {
  const GameObjectHandle owner = GetOwnerHandle();
  if (!owner.IsLive() || !owner.HasLocalAuthority() || cloudSpawned_) return false;
  IPrototypeSpawner* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return false;
  // Set after the spawner has been found, so a missing spawner does not use up the single attempt.
  cloudSpawned_ = true;
  const ILocation* shipLocation = LookupInterface<ILocation>();
  const IShipTransition* transition = LookupInterface<IShipTransition>();
  exitCloud_ = spawner->CreateObject(kExitCloudPrototype, false, GameObjectHandle());
  if (ILocationPlacement* placement = exitCloud_.GetInterfacePlain<ILocationPlacement>();
      placement != nullptr && shipLocation != nullptr) {
    placement->SetPlacement(shipLocation->GetLocation());
  }
  if (IHyperspaceCloud* cloud = exitCloud_.GetInterfacePlain<IHyperspaceCloud>(); cloud != nullptr) {
    cloud->SetLinkedHandle(transition != nullptr ? transition->GetTransitionObject() : GameObjectHandle());
  }
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->IsOwned()) {
    const GameObjectHandle wakeObject = spawner->CreateObject(kWakePrototype, false, GameObjectHandle());
    if (IHyperspaceWake* wake = wakeObject.GetInterfacePlain<IHyperspaceWake>()) {
      const ISpaceShip* ship = LookupInterface<ISpaceShip>();
      const oStringA roleText = ship != nullptr ? ship->GetRoleText() : oStringA();
      const oStringA item = ship != nullptr ? ship->GetShipItem().GetName() : oStringA();
      wake->SetShipRecord(item, supercruise::WakeRole(roleText.Text(), interdicted, secondInterdicted));
      wake->SetShipValue(ship != nullptr ? ship->GetShipValue() : 0);
      wake->SetLocation(location);
      wake->SetSecondFlag(secondInterdicted);
      wake->SetFirstFlag(interdicted);
    }
    // The interdicting ship's pilot is offered the wake as a drop target. This needs local
    // authority over that ship too; otherwise its pilot is not told from here.
    if ((interdicted || secondInterdicted) && interdictor.IsLive() && interdictor.HasLocalAuthority()) {
      const IShipControl* other = interdictor.GetInterfacePlain<IShipControl>();
      IPlayerCharacter* pilot = other != nullptr ? other->pilot.GetInterface<IPlayerCharacter>() : nullptr;
      if (pilot != nullptr) pilot->OfferDropTarget(wakeObject);
    }
    // Both objects go live last, after their placement, links and records are set, so that they do
    // not start with those values still blank.
    if (GameObject* wake = GameObject::FromHandle(wakeObject)) wake->GoLive();
  }
  if (GameObject* cloud = GameObject::FromHandle(exitCloud_)) cloud->GoLive();
  return true;
}

// The authority computes the slowdown from the ship's place, the selected location and the
// selected cloud; other machines skip to the last step with the value they received. A ship
// without a place in a system gets a slowdown of 0, which is full speed.
bool SupercruiseComponent::UpdateSlowdown(float dt) {
  (void)dt;
  IDriveProperties* drive = LookupInterface<IDriveProperties>();
  if (GetOwnerHandle().HasLocalAuthority()) {
    const SystemPlace ship = FindSystemPlace(LookupInterface<ILocation>(), LookupInterface<IKilnstar>());
    const StarSystemRef& system = ship.system;
    const oVector3d& position = ship.position;
    double value = 0.0;
    if (ship.placed) {
      SupercruiseSpeedLimits limits;
      limits.starLogOffset = drive_.starLogOffset;
      limits.starLogScale = drive_.starLogScale;
      limits.massiveMinimum = drive_.massiveMinimum;
      limits.starMinimum = drive_.starMinimum;
      // The drive's own maximum, not GetTopSpeed, which already contains the slowdown and would
      // feed it back into its own calculation.
      limits.maxSpeed = drive != nullptr ? drive->GetMaxSpeed() : 0.0f;
      // The selected location and the selected cloud, by their distance.
      double locationDistance = -1.0;
      double targetDistance = -1.0;
      oVector3d other, otherForward;
      const ISystemLocations* locations = LookupInterface<ISystemLocations>();
      const LocationRecord* selected = locations != nullptr ? locations->GetSelectedLocation() : nullptr;
      if (selected != nullptr && locations->IsInCurrentSystem(selected->id) &&
          InSystemSpace(*system.Get(), RecordLocation(*selected), &other, &otherForward)) {
        locationDistance = fm::Length(Sub(other, position));
      }
      GameObjectHandle target;
      if (const IShipTargeting* targeting = LookupInterface<IShipTargeting>();
          targeting != nullptr && targeting->GetSelectedTarget(&target) && target.IsGoingLiveOrLater()) {
        const IHyperspaceCloud* cloud = target.GetInterfacePlain<IHyperspaceCloud>();
        const ILocation* location = target.GetInterfacePlain<ILocation>();
        if (cloud != nullptr && !cloud->IsHidden() && location != nullptr &&
            InSystemSpace(*system.Get(), location->GetLocation(), &other, &otherForward)) {
          targetDistance = fm::Length(Sub(other, position));
        }
      }
      const double at[3] = {position.x, position.y, position.z};
      supercruise::ComputeSlowdown(*system.Get(), at, locationDistance, targetDistance, limits, &slowdown_);
      value = slowdown_.slowdown;
    } else {
      slowdown_.slowdown = 0.0;
    }
    // Comparing with the last value keeps a steady slowdown from marking the object dirty in every
    // frame.
    if (value != slowdownValue_) {
      slowdownValue_ = value;
      slowdownChanged_ = true;
      if (GetOwner() != nullptr) GetOwner()->MarkDirty();
    }
  }
  // Stands outside the authority branch so that each machine running this pass gives its drive the
  // same factor: a slowdown of 0.25 sets 0.75.
  if (drive != nullptr) drive->SetSpeedFactor(1.0 - slowdownValue_, kSupercruiseReason);
  return false;
}
