// The cameras of the map screens' views, each at blend weight 2 in its
// layer:
//   GalaxyCameraActivity     the galaxy map's camera (its object's
//                            IGalaxyMapCamera transform, identity at the
//                            origin without one); with a head-mounted display in
//                            use the head pose goes on top of it and the
//                            views get the map camera as the base
//   SystemMapCameraActivity  the system map camera's transform (its object's
//                            ISystemMapCamera; identity at the map origin
//                            without one), the head pose on it with a
//                            display in use
// Both set near 0.1 and far 500000 and clear the second flag and the object
// weights. Data: header word, `StackName`, `Layer`. Game thread.
#pragma once

#include "game/cameras/camera_activity.h"

// What both map cameras share: the constant weight, the planes and the
// display.
class MapViewCamera : public CameraActivity {
 public:
  static constexpr float kWeight = 2.0f;
  static constexpr float kNearDistance = 0.1f;
  static constexpr float kFarDistance = 500000.0f;

  using CameraActivity::CameraActivity;
  void GetWeight(oVector4* out) const override { *out = oVector4::Splat(kWeight); }

 protected:
  // The input copied, the planes set, the second flag cleared; then the
  // camera = base, or the head pose put on the base (the base handed to the
  // views) while a display is present and the views draw for it.
  void PlaceCamera(const oMatrix44& base);
};

class GalaxyCameraActivity final : public MapViewCamera {
 public:
  static constexpr const char* kClassName = "GalaxyCameraActivity";
  static constexpr uint32_t kClassKey = 0x89C645E1u;
  // The display mode the galaxy map acquires while it runs.
  static constexpr int32_t kDisplayMode = 2;

  GalaxyCameraActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~GalaxyCameraActivity() override;

  void Start() override;
  void Stop() override;
  void CameraPass() override;

  bool DisplayAcquired() const { return acquired_; }

 private:
  void Release();
  bool acquired_ = false;
};

class SystemMapCameraActivity final : public MapViewCamera {
 public:
  static constexpr const char* kClassName = "SystemMapCameraActivity";
  static constexpr uint32_t kClassKey = 0xBD0D1D9Eu;

  using MapViewCamera::MapViewCamera;
  void CameraPass() override;
};
