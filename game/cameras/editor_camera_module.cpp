/*
 * Registers the editor camera's activity type and component type with one shared ModuleTypes,
 * which owns both until it is stopped. All three functions work on that same object, so start-ups
 * and shut-downs must come in pairs.
 */
#include "game/cameras/editor_camera_module.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/cameras/editor_default_camera.h"

namespace EditorCameraModule {

namespace {

ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void StartUp() {
  ModuleTypes& types = Types();
  // Leaving when Start declines keeps a repeated start-up from adding the two types again.
  if (!types.Start()) return;
  types.Own(new (std::nothrow) ActivityType<EditorDefaultCameraActivity>(EditorDefaultCameraActivity::kClassName,
                                                                         EditorDefaultCameraActivity::kInstances, 1,
                                                                         EditorDefaultCameraActivity::kClassKey));
  types.Own(new (std::nothrow) ComponentType<EditorCameraComponent>(
      EditorCameraComponent::kClassName, EditorCameraComponent::kPoolElements, 1, EditorCameraComponent::kClassKey));
}

void ShutDown() { Types().Stop(); }

bool IsStarted() { return Types().IsStarted(); }

}  // namespace EditorCameraModule
