#include "game/cameras/camera_module.h"

#include "engine/objects/module_types.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/camera_stack_component.h"
#include "game/cameras/camera_stack_service.h"

namespace CameraModule {

namespace {

ModuleTypes& ComponentTypes() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void StartUp() {
  ModuleTypes& components = ComponentTypes();
  if (!components.Start()) return;
  components.MakeComponentType<CameraManager>(CameraManager::kPoolElements, CameraManager::kClassKey);
  components.MakeComponentType<CameraStackService>(CameraStackService::kPoolElements, CameraStackService::kClassKey);
  components.MakeComponentType<CameraStackComponent>(CameraStackComponent::kPoolElements,
                                                     CameraStackComponent::kClassKey);
  components.MakeComponentType<NestedCameraStackComponent>(NestedCameraStackComponent::kPoolElements,
                                                           NestedCameraStackComponent::kClassKey);
}

void ShutDown() { ComponentTypes().Stop(); }

bool IsStarted() { return ComponentTypes().IsStarted(); }

}  // namespace CameraModule
