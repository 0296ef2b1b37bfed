#include "game/cameras/field_cameras.h"

#include "game/cameras/camera_stack_component.h"

void SpacedCamera::CameraPass() {
  CopyInput();
  CameraSettings& camera = Camera();
  // Every frame at the origin, each with a proper position row.
  camera.transform = oMatrix44::Identity();
  camera.secondTransform = oMatrix44::Identity();
  camera.thirdTransform = oMatrix44::Identity();
  camera.secondFlag = 0;
}

void FixedFOVCamera::CameraPass() {
  CopyInput();
  Camera().fieldOfView = ParamFloat(2) * kCameraDegreesToRadians;
}

void OverrideClipPlanes::CameraPass() {
  CopyInput();
  if (Param(4) != 0) Camera().farDistance = ParamFloat(5);
  if (Param(2) != 0) Camera().nearDistance = ParamFloat(3);
}
