#include "game/travel/supercruise/proximity_warnings_component.h"

#include "engine/objects/generic_param_table.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "game/travel/supercruise/system_space.h"

const UpdatePass<SupercruiseProximityWarnings, &SupercruiseProximityWarnings::slot_, float,
                 &SupercruiseProximityWarnings::Update>
    SupercruiseProximityWarnings::kPass;

void SupercruiseProximityWarnings::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IProximityWarnings>(registry, this, clearing);
}

void SupercruiseProximityWarnings::OnAttached() {
  if (IFloatParams* params = LookupInterface<IFloatParams>()) {
    for (int i = 0; i < 4; ++i) flags_[i] = params->GetOrInsertBool(supercruise::kWarningFlagNames[i], false);
  }
}

void SupercruiseProximityWarnings::OnActivated() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPass); }

void SupercruiseProximityWarnings::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool SupercruiseProximityWarnings::Update(float dt) {
  (void)dt;
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control == nullptr || !control->IsPilotedByLocalPlayer()) return false;
  const ILocation* location = LookupInterface<ILocation>();
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  if (location == nullptr || kilnstar == nullptr) return false;
  const BodyFrameLocation ship = location->GetLocation();
  const StarSystemRef system = ship.IsSet() ? kilnstar->FindStarSystem(ship.System()) : StarSystemRef();
  oVector3d position, forward, velocity;
  oVector4 v;
  location->GetVelocity(&v);
  if (!system || !supercruise::InSystemSpace(*system.Get(), ship, &position, &forward) ||
      !supercruise::DirectionInSystem(*system.Get(), ship, oVector3d{v.x(), v.y(), v.z()}, &velocity)) {
    return false;
  }
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  const double topSpeed = cruise != nullptr ? cruise->GetTopSpeed() : 0.0;
  supercruise::UpdateProximityWarnings(*system.Get(), position, velocity, topSpeed, &state_);
  const bool values[4] = {state_.Obstruction(), state_.CloseObstruction(), state_.CloseProximity(),
                          state_.DangerProximity()};
  for (int i = 0; i < 4; ++i) {
    if (flags_[i] != nullptr) *flags_[i] = values[i];
  }
  return false;
}
