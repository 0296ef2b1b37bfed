// CameraModule: the registration of the camera classes (components and
// camera activities) with their instance pools, and its mirror. Pools hold
// 20 instances a block (the camera manager 1) and grow a block at a time
// without a practical limit. Class keys:
//
//   CameraManager               0x8401D47A
//   CameraStackService          0x79790AE9
//   ICameraTargetShip           0x4DBE1389
//   CameraStackComponent        0xB42E6888
//   NestedCameraStackComponent  0x1F77FCC7
//   CameraEventTrigger          0xDDDE3208
//   CameraComponent             0x9DF7B873
// and the camera activities under the keys of their names (the DJB2 of the
// lower-cased name): HeadlookCamera, HeadlookTargetBoneActivity,
// CameraShipDied, ConfiguredFOVCamera, FixedFOVCamera, PlacedCamera,
// SpacedCamera, InertialCameraSimulation, CameraShakeSimulation,
// InspectCamera, InspectCameraFixed, SetCameraTargetObject, OculusCamera,
// SimpleCameraShake, OverrideClipPlanes, TriggerModuleCameraPositionerSwap.
//
// Call both on the start-up and shutdown thread while no object runs, the
// shutdown after every camera object is gone; the last shutdown frees the
// camera hub's lists.
#pragma once

namespace CameraModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace CameraModule
