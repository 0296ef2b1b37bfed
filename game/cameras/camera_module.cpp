/*
 * Registers the camera component and activity types with a fixed set of type holders, and releases
 * them again. StartUp and ShutDown are counted by the holders, so nested calls must pair up: the
 * types are made on the first start, and the hub's lists are freed on the last stop. Components go
 * to holder 0, while activities spill from holder 1 into the next as each fills.
 */
#include "game/cameras/camera_module.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/cameras/camera_component.h"
#include "game/cameras/camera_event_trigger.h"
#include "game/cameras/camera_hub.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/camera_set_activities.h"
#include "game/cameras/camera_shake.h"
#include "game/cameras/camera_stack_component.h"
#include "game/cameras/camera_stack_service.h"
#include "game/cameras/camera_target_ship.h"
#include "game/cameras/debug_fly_camera.h"
#include "game/cameras/field_cameras.h"
#include "game/cameras/headlook_camera.h"
#include "game/cameras/map_view_cameras.h"
#include "game/cameras/planet_map_camera.h"
#include "src/core/app/subscriber_hub.h"

namespace CameraModule {

namespace {

constexpr uint32_t kInstancesPerBlock = 20;

// The module's classes outnumber what one holder keeps: components in the
// first, activities in the others, filled in turn.
constexpr uint32_t kHolderCount = 3;
// The array is a function-local static, so it is built on first use and does not depend on
// start-up order between source files. The index is not checked and must be below kHolderCount.
ModuleTypes& Holder(uint32_t i) {
  static ModuleTypes holders[kHolderCount];
  return holders[i];
}

struct Registration {
  uint32_t activityHolder = 1;
  uint32_t activitiesInHolder = 0;

  template <class T>
  void Activity() {
    // Moves on when the current holder is full. Activities have holders 1 and 2, room for twice
    // kMaxOwned; registering more than that needs a larger kHolderCount, or Holder would be
    // indexed past its end.
    if (activitiesInHolder == ModuleTypes::kMaxOwned) {
      ++activityHolder;
      activitiesInHolder = 0;
    }
    ++activitiesInHolder;
    Holder(activityHolder)
        .Own(new (std::nothrow)
                 ActivityType<T>(T::kClassName, kInstancesPerBlock, FixedPool::kUnlimitedBlocks, T::kClassKey));
  }
};

}  // namespace

void StartUp() {
  // Every holder counts each start-up, so that they release together.
  bool first = false;
  // Keeps the answer of the last holder. All are started and stopped together, so their counts
  // agree and any one of them can speak for the rest.
  for (uint32_t i = 0; i < kHolderCount; ++i) first = Holder(i).Start();
  // Later starts just raise the counts; making the types again would register them twice.
  if (!first) return;
  ModuleTypes& components = Holder(0);
  components.MakeComponentType<CameraManager>(CameraManager::kPoolElements, CameraManager::kClassKey);
  components.MakeComponentType<CameraStackService>(CameraStackService::kPoolElements, CameraStackService::kClassKey);
  components.MakeComponentType<CameraTargetShip>(CameraTargetShip::kPoolElements, CameraTargetShip::kClassKey);
  components.MakeComponentType<CameraStackComponent>(CameraStackComponent::kPoolElements,
                                                     CameraStackComponent::kClassKey);
  components.MakeComponentType<NestedCameraStackComponent>(NestedCameraStackComponent::kPoolElements,
                                                           NestedCameraStackComponent::kClassKey);
  components.MakeComponentType<CameraEventTrigger>(CameraEventTrigger::kPoolElements, CameraEventTrigger::kClassKey);
  Registration activities;
  activities.Activity<HeadlookCamera>();
  activities.Activity<HeadlookTargetBoneActivity>();
  activities.Activity<CameraShipDied>();
  activities.Activity<ConfiguredFOVCamera>();
  activities.Activity<FixedFOVCamera>();
  activities.Activity<PlacedCamera>();
  activities.Activity<SpacedCamera>();
  activities.Activity<InspectCamera>();
  activities.Activity<InspectCameraFixed>();
  activities.Activity<SetCameraTargetObject>();
  activities.Activity<OculusCamera>();
  activities.Activity<SimpleCameraShake>();
  activities.Activity<InertialCameraSimulation>();
  activities.Activity<CameraShakeSimulation>();
  activities.Activity<OverrideClipPlanes>();
  components.MakeComponentType<CameraComponent>(CameraComponent::kPoolElements, CameraComponent::kClassKey);
  activities.Activity<TriggerModuleCameraPositionerSwap>();
  activities.Activity<DebugFlyCamera>();
  activities.Activity<PlanetMapCamera>();
  activities.Activity<GalaxyCameraActivity>();
  activities.Activity<SystemMapCameraActivity>();
}

void ShutDown() {
  // Remembered before stopping, so that the hub's lists are released on the step from started to
  // stopped and not by a ShutDown that had no matching start.
  const bool last = Holder(0).IsStarted();
  // Stops in reverse order of starting, activities before components.
  for (uint32_t i = kHolderCount; i-- > 0;) Holder(i).Stop();
  // The camera hub outlives the heaps its lists come from.
  if (last && !Holder(0).IsStarted()) gCameraHub.ReleaseLists();
}

bool IsStarted() { return Holder(0).IsStarted(); }

}  // namespace CameraModule
