#include "game/travel/supercruise/supercruise_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/system_locations.h"
#include "game/travel/supercruise/system_space.h"

const UpdatePass<SupercruiseComponent, &SupercruiseComponent::mainSlot_, float, &SupercruiseComponent::Update>
    SupercruiseComponent::kMainPass;
const UpdatePass<SupercruiseComponent, &SupercruiseComponent::slowdownSlot_, float,
                 &SupercruiseComponent::UpdateSlowdown>
    SupercruiseComponent::kSlowdownPass;

namespace {

namespace fm = frame_maths;
using supercruise::InSystemSpace;

constexpr float kPi = 3.14159265358979f;
constexpr const char* kCruiseOutroEvent = "PrepareForCruiseOutro";
constexpr int32_t kSupercruiseReason = 2;

template <class I>
I* ObjectInterface(const GameObjectHandle& handle) {
  GameObject* object = GameObject::FromHandle(handle);
  return object != nullptr ? object->ProvideInterface<I>() : nullptr;
}

oVector3d Sub(const oVector3d& a, const oVector3d& b) { return oVector3d{a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const oVector3d& a, const oVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

BodyFrameLocation RecordLocation(const LocationRecord& record) {
  BodyFrameLocation location;
  location.bodyAddress = record.bodyKey;
  location.SetFrame(record.frame);
  return location;
}

}  // namespace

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

void SupercruiseComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISupercruise>(registry, this, clearing);
}

void SupercruiseComponent::RegisterVariables(MessageDispatcher& dispatcher) { dispatcher.AddVariable(&slowdownValue_); }

void SupercruiseComponent::OnAttached() {
  if (Data() != nullptr) {
    std::memcpy(values_.values, Data(), std::min<size_t>(DataBytes(), sizeof values_.values));
  }
  if (const ISpaceShip* ship = LookupInterface<ISpaceShip>())
    SupercruiseDriveRecord::Read(ship->GetShipItem(), &drive_);
  if (IDriveProperties* drive = LookupInterface<IDriveProperties>()) {
    drive->SetSupercruiseParameter(drive_.supercruiseParameter);
  }
}

void SupercruiseComponent::OnActivated() {
  SubscriberSlot::SubscribeFrameUpdate(mainSlot_, kMainPass);
  SubscriberSlot::SubscribeFrameUpdate(slowdownSlot_, kSlowdownPass);
  fuelService_ = LookupInterface<IFuelService>();
  if (fuelService_ != nullptr) fuelService_->AddConsumer(this);
  if (const IModuleProvider* modules = LookupInterface<IModuleProvider>()) {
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

bool SupercruiseComponent::RayTestBodies(const oVector3d& start, const oVector3d& end, double inflation,
                                         const SystemBody** hitBody, oVector3d* hitPoint, bool ignoreLeaving) const {
  const ILocation* location = LookupInterface<ILocation>();
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  const BodyFrameLocation ship = location != nullptr ? location->GetLocation() : BodyFrameLocation();
  const StarSystemRef system =
      kilnstar != nullptr && ship.IsSet() ? kilnstar->FindStarSystem(ship.System()) : StarSystemRef();
  BodyRayHit hit;
  if (!system || !supercruise::RayTestBodies(*system.Get(), start, end, inflation, ignoreLeaving, &hit)) return false;
  if (hitBody != nullptr) *hitBody = hit.body;
  if (hitPoint != nullptr) *hitPoint = hit.point;
  return true;
}

float SupercruiseComponent::GetTopSpeed() const {
  const IDriveProperties* drive = LookupInterface<IDriveProperties>();
  const float top = drive != nullptr ? drive->GetMaxSpeed() : 0.0f;
  return static_cast<float>(1.0 - slowdownValue_) * top;
}

void SupercruiseComponent::RequestExitAt(const BodyFrameLocation& location) {
  givenExit_ = location;
  drop_.exitLocationGiven = true;
}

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

float SupercruiseComponent::CheckFuel(float amount, float available) {
  if (!hasDriveDefinition_) {
    drop_.hasFuel = true;
    return 0.0f;
  }
  const float need = amount * fuelRate_;
  if (available >= need) {
    drop_.hasFuel = true;
    return need;
  }
  if (drop_.hasFuel) Post(2, "$CruiseModeNoFuel;");
  drop_.hasFuel = false;
  return 0.0f;
}

void SupercruiseComponent::Post(int32_t channel, const char* text) {
  if (IShipMessages* messages = LookupInterface<IShipMessages>()) messages->Broadcast(channel, oStringA(text));
}

bool SupercruiseComponent::ModuleFailed(const GameObjectHandle& module) const {
  if (!module.IsGoingLiveOrLater()) return false;
  const IModuleStatus* status = ObjectInterface<IModuleStatus>(module);
  return status != nullptr && !status->IsWorking();
}

const LocationRecord* SupercruiseComponent::DropLocation() const {
  const ISystemLocations* locations = LookupInterface<ISystemLocations>();
  const LocationRecord* selected = locations != nullptr ? locations->GetSelectedLocation() : nullptr;
  if (selected == nullptr || !locations->IsInCurrentSystem(selected->id)) return nullptr;
  // A cluster counts only when the pilot's body records allow it; this
  // ship's pilot keeps none, so it never does.
  return selected->kind >= 5 && selected->kind <= 8 ? selected : nullptr;
}

oVector3d SupercruiseComponent::GetTargetOrbitVelocity() const {
  const ISystemLocations* locations = LookupInterface<ISystemLocations>();
  const LocationRecord* record = locations != nullptr ? locations->GetSelectedLocation() : nullptr;
  if (record == nullptr || !locations->IsKnownLocation(record->id) || record->body == nullptr ||
      record->body->Kind() != kBodyPlanet) {
    return oVector3d{0.0, 0.0, 0.0};
  }
  const SystemBody& planet = *record->body;
  const double period = planet.orbit.period;
  const oVector3d p = fm::Origin(record->frame);
  // A planet that does not orbit carries nothing along.
  if (!(period > 0.0) || !std::isfinite(period)) return oVector3d{0.0, 0.0, 0.0};
  const double speed = fm::Length(p) * 2.0 * static_cast<double>(kPi) / period;
  const double* a = planet.spin.axis;
  oVector3d direction{a[1] * p.z - a[2] * p.y, a[2] * p.x - a[0] * p.z, a[0] * p.y - a[1] * p.x};
  const double length = fm::Length(direction);
  direction = length > 0.0 ? oVector3d{direction.x / length, direction.y / length, direction.z / length}
                           : oVector3d{0.0, 0.0, 1.0};
  return oVector3d{direction.x * speed, direction.y * speed, direction.z * speed};
}

bool SupercruiseComponent::Update(float dt) {
  if (!GetOwnerHandle().HasLocalAuthority()) return false;
  IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  if (exiting_) {
    if (supercruise::AdvanceExit(&exitTimer_, dt) && flow != nullptr && flow->IsInGameState()) {
      flow->PostFlowEvent(kCruiseOutroEvent);
      return true;
    }
    return false;
  }
  if (const ISpaceShip* ship = LookupInterface<ISpaceShip>())
    SupercruiseDriveRecord::Read(ship->GetShipItem(), &drive_);
  const LocationRecord* dropLocation = DropLocation();

  // The navigation target counts while it is a visible frame shift cloud.
  GameObjectHandle target;
  const ILocation* targetLocation = nullptr;
  if (const IShipTargeting* targeting = LookupInterface<IShipTargeting>();
      targeting != nullptr && targeting->GetNavigationTarget(&target) && target.IsGoingLiveOrLater()) {
    const IHyperspaceCloud* cloud = ObjectInterface<IHyperspaceCloud>(target);
    if (cloud != nullptr && !cloud->IsHidden()) targetLocation = ObjectInterface<ILocation>(target);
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
  measurement.relativeSpeed = static_cast<float>(fm::Length(velocity));
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  if (chosen.IsSet() && shipLocation != nullptr && kilnstar != nullptr) {
    const BodyFrameLocation ship = shipLocation->GetLocation();
    const StarSystemRef system = kilnstar->FindStarSystem(ship.System());
    oVector3d shipPosition, shipForward, targetPosition, targetForward;
    if (system && InSystemSpace(*system.Get(), ship, &shipPosition, &shipForward) &&
        InSystemSpace(*system.Get(), chosen, &targetPosition, &targetForward)) {
      const oVector3d toTarget = Sub(targetPosition, shipPosition);
      const double distance = fm::Length(toTarget);
      const double forwardLength = fm::Length(shipForward);
      measurement.hasTarget = true;
      measurement.relativeSpeed = static_cast<float>(fm::Length(Sub(GetTargetOrbitVelocity(), velocity)));
      measurement.distance = static_cast<float>(distance);
      // Straight ahead when the ship sits on the target's origin.
      const double cosine =
          distance > 0.0 && forwardLength > 0.0 ? Dot(toTarget, shipForward) / (distance * forwardLength) : 1.0;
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
      SupercruiseExit exit;
      exit.location = givenExit_;
      exit.emergency = drop_.emergency;
      HandleExit(exit);
      break;
    }
    case DropAction::kNone:
      break;
  }
  if (control != nullptr) control->exitRequest = false;
  return false;
}

void SupercruiseComponent::TargetDrop(const GameObjectHandle& target, const LocationRecord* selected) {
  if (target.IsGoingLiveOrLater()) {
    const IHyperspaceCloud* cloud = ObjectInterface<IHyperspaceCloud>(target);
    const IHyperspaceWake* wake = cloud != nullptr && !cloud->IsHidden() ? cloud->GetWake() : nullptr;
    if (wake != nullptr) {
      uint32_t value[2] = {0, 0};
      SupercruiseExit exit;
      exit.location = wake->GetLocation();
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
  exit.offset = selected->captureRadius;
  // At a planet the exit is placed against its surface, so no offset.
  exit.useOffset = selected->body == nullptr || selected->body->Kind() != kBodyPlanet;
  HandleExit(exit);
}

void SupercruiseComponent::DropFromSupercruise(bool emergency) {
  SupercruiseExit exit;
  if (const ILocation* location = LookupInterface<ILocation>()) exit.location = location->GetLocation();
  exit.emergency = emergency;
  HandleExit(exit);
}

bool SupercruiseComponent::HandleExit(const SupercruiseExit& exit) {
  if (exiting_) return false;
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->exitBlocked) return false;
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  if (flow == nullptr || !flow->IsInGameState() || !GetOwnerHandle().IsLive()) return false;
  exiting_ = true;
  exitTimer_ = 0.0f;
  exit_ = exit;
  return true;
}

bool SupercruiseComponent::UpdateSlowdown(float dt) {
  (void)dt;
  IDriveProperties* drive = LookupInterface<IDriveProperties>();
  if (GetOwnerHandle().HasLocalAuthority()) {
    const ILocation* shipLocation = LookupInterface<ILocation>();
    IKilnstar* kilnstar = LookupInterface<IKilnstar>();
    const BodyFrameLocation ship = shipLocation != nullptr ? shipLocation->GetLocation() : BodyFrameLocation();
    const StarSystemRef system =
        kilnstar != nullptr && ship.IsSet() ? kilnstar->FindStarSystem(ship.System()) : StarSystemRef();
    oVector3d position, forward;
    double value = 0.0;
    if (system && InSystemSpace(*system.Get(), ship, &position, &forward)) {
      SupercruiseSpeedLimits limits;
      limits.starLogOffset = drive_.starLogOffset;
      limits.starLogScale = drive_.starLogScale;
      limits.massiveMinimum = drive_.massiveMinimum;
      limits.starMinimum = drive_.starMinimum;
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
        const IHyperspaceCloud* cloud = ObjectInterface<IHyperspaceCloud>(target);
        const ILocation* location = ObjectInterface<ILocation>(target);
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
    if (value != slowdownValue_) {
      slowdownValue_ = value;
      if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&slowdownValue_);
    }
  }
  if (drive != nullptr) drive->SetSpeedFactor(1.0 - slowdownValue_, kSupercruiseReason);
  return false;
}
