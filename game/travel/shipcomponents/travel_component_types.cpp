/*
 * Holds one type object for each travel ship component and counts the users of the set: the first
 * registration builds the objects, the last release drops them, and calls in between change only
 * the count. The functions share gTypes and gUsers without a lock, so they belong on one thread.
 */
#include "game/travel/shipcomponents/travel_component_types.h"

#include <cstdint>
#include <memory>

#include "engine/objects/component_type.h"
#include "game/travel/shipcomponents/condition_parameter_component.h"
#include "game/travel/shipcomponents/drive_module_component.h"
#include "game/travel/shipcomponents/life_support_component.h"
#include "game/travel/shipcomponents/location_anchor_component.h"
#include "game/travel/shipcomponents/motion_streak_component.h"
#include "game/travel/shipcomponents/motion_trail_component.h"
#include "game/travel/shipcomponents/owner_link_component.h"
#include "game/travel/shipcomponents/ship_message_hub.h"

namespace {

struct TravelTypes {
  std::unique_ptr<ComponentType<ShipMessageHubComponent>> hub;
  std::unique_ptr<ComponentType<OwnerLinkComponent>> ownerLink;
  std::unique_ptr<ComponentType<LocationAnchorComponent>> anchor;
  std::unique_ptr<ComponentType<DriveModuleComponent>> drive;
  std::unique_ptr<ComponentType<LifeSupportComponent>> lifeSupport;
  std::unique_ptr<ComponentType<MotionTrailComponent>> motionTrail;
  std::unique_ptr<ComponentType<MotionStreakComponent>> motionStreak;
  std::unique_ptr<ComponentType<ConditionParameterComponent>> conditions;
};

TravelTypes gTypes;
int32_t gUsers = 0;

template <class T>
std::unique_ptr<ComponentType<T>> MakeType(uint32_t pool) {
  // Class name and key come from T itself, so a component must declare kClassName and kClassKey;
  // the caller picks just the pool figure, and the number of blocks is left unlimited.
  return std::make_unique<ComponentType<T>>(T::kClassName, pool, FixedPool::kUnlimitedBlocks, T::kClassKey);
}

}  // namespace

void RegisterTravelComponents() {
  if (gUsers++ > 0) return;
  gTypes.hub = MakeType<ShipMessageHubComponent>(32);
  gTypes.ownerLink = MakeType<OwnerLinkComponent>(32);
  gTypes.anchor = MakeType<LocationAnchorComponent>(32);
  gTypes.drive = MakeType<DriveModuleComponent>(DriveModuleComponent::kPoolElements);
  gTypes.lifeSupport = MakeType<LifeSupportComponent>(LifeSupportComponent::kPoolElements);
  gTypes.motionTrail = MakeType<MotionTrailComponent>(MotionTrailComponent::kPoolElements);
  gTypes.motionStreak = MakeType<MotionStreakComponent>(MotionStreakComponent::kPoolElements);
  gTypes.conditions = MakeType<ConditionParameterComponent>(ConditionParameterComponent::kPoolElements);
}

void UnregisterTravelComponents() {
  // The zero test comes first so that a surplus call cannot take the count to -1. The next
  // registration would then bring it only to 0, and its release would drop nothing.
  if (gUsers == 0 || --gUsers > 0) return;
  gTypes.hub.reset();
  gTypes.ownerLink.reset();
  gTypes.anchor.reset();
  gTypes.drive.reset();
  gTypes.lifeSupport.reset();
  gTypes.motionTrail.reset();
  gTypes.motionStreak.reset();
  gTypes.conditions.reset();
}

bool TravelComponentsRegistered() {
  // The null tests come first because the pointers are empty before the first registration and
  // after the last release.
  return gTypes.hub != nullptr && gTypes.hub->IsRegistered() && gTypes.ownerLink != nullptr &&
         gTypes.ownerLink->IsRegistered() && gTypes.anchor != nullptr && gTypes.anchor->IsRegistered() &&
         gTypes.drive != nullptr && gTypes.drive->IsRegistered();
}
