/*
 * Turns the motion of the local player's ship into warning flags. The flags are looked up or
 * created on attachment, the frame pass is subscribed while the component is active, and a pass
 * that gets through its checks recomputes state_ and copies it into the flags. An early return
 * leaves both as they were.
 */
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
    // The index into kWarningFlagNames is also the index into flags_, and Update builds its values
    // array in the same order. Without a parameter table the pointers stay null and Update skips
    // them.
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
  const supercruise::SystemPlace ship = supercruise::FindSystemPlace(location, LookupInterface<IKilnstar>());
  if (!ship.placed) return false;
  oVector3d velocity;
  oVector4 v;
  location->GetVelocity(&v);
  // The velocity comes along the axes of the ship's own location frame, while the sweeps run in
  // system space, so it has to be turned first.
  if (!supercruise::DirectionInSystem(*ship.system.Get(), ship.location, oVector3d{v.x(), v.y(), v.z()}, &velocity)) {
    return false;
  }
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  const double topSpeed = cruise != nullptr ? cruise->GetTopSpeed() : 0.0;
  supercruise::UpdateProximityWarnings(*ship.system.Get(), ship.position, velocity, topSpeed, &state_);
  const bool values[4] = {state_.Obstruction(), state_.CloseObstruction(), state_.CloseProximity(),
                          state_.DangerProximity()};
  for (int i = 0; i < 4; ++i) {
    if (flags_[i] != nullptr) *flags_[i] = values[i];
  }
  return false;
}
