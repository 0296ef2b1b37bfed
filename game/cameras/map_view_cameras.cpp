/*
 * Builds the cameras of two map views. Each CameraPass fetches a base transform from an interface
 * on the owner, falls back to identity, and hands it to PlaceCamera, which fills the camera
 * settings and adds the head pose when a headset is rendering. The galaxy variant also holds a
 * display correction request between Start and Stop, with acquired_ recording whether there is one
 * to give back.
 */
#include "game/cameras/map_view_cameras.h"

#include "engine/input/hmd/oculus_component.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/system_map.h"

void MapViewCamera::PlaceCamera(const oMatrix44& base) {
  CopyInput();
  CameraSettings& camera = Camera();
  camera.secondFlag = 0;
  camera.nearDistance = kNearDistance;
  camera.farDistance = kFarDistance;
  camera.transform = base;
  if (Owner() != nullptr) {
    auto* display = Owner()->LookupInterface<IOculus>();
    auto* view = Owner()->LookupInterface<IViewHeadTransform>();
    // All these conditions must hold: a headset that is present while the views render without it
    // leaves the camera at the plain base and the display base untouched.
    if (display != nullptr && display->HasHmd() && view != nullptr && view->IsHeadMountedRendering()) {
      oMatrix44 head = oMatrix44::Identity();
      display->GetHeadPose(&head);
      camera.transform = RowProduct(head, base);
      view->SetDisplayBaseTransform(StackName(), base);
    }
  }
  camera.objectWeights.ClearReleasingKeys();
}

GalaxyCameraActivity::GalaxyCameraActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : MapViewCamera(owner, block, words) {
  // The second pass of the class has no work of its own.
  UseSimulationPass(0);
}

GalaxyCameraActivity::~GalaxyCameraActivity() { Release(); }

// Stop and the destructor both come through here; acquired_ is cleared on the first call, so a
// later one returns early and does not remove the request twice.
void GalaxyCameraActivity::Release() {
  if (!acquired_) return;
  acquired_ = false;
  if (auto* display = Owner() != nullptr ? Owner()->LookupInterface<IOculus>() : nullptr) {
    display->RemoveCorrectionRequest(kDisplayMode);
  }
}

void GalaxyCameraActivity::Start() {
  if (!JoinAndSubscribe()) return;
  auto* display = Owner() != nullptr ? Owner()->LookupInterface<IOculus>() : nullptr;
  if (display != nullptr && display->HasHmd()) {
    display->AddCorrectionRequest(kDisplayMode);
    acquired_ = true;
  }
}

void GalaxyCameraActivity::Stop() {
  Release();
  CameraActivity::Stop();
}

void GalaxyCameraActivity::CameraPass() {
  // The map's orbit camera; the view takes its own camera from this
  // activity's stack, so it is not asked here.
  oMatrix44 map = oMatrix44::Identity();
  const auto* camera = Owner() != nullptr ? Owner()->LookupInterface<IGalaxyMapCamera>() : nullptr;
  if (camera == nullptr || !camera->GetTransform(&map)) map = oMatrix44::Identity();
  PlaceCamera(map);
}

void SystemMapCameraActivity::CameraPass() {
  const ISystemMapCamera* camera = Owner() != nullptr ? Owner()->LookupInterface<ISystemMapCamera>() : nullptr;
  PlaceCamera(camera != nullptr ? camera->Transform() : oMatrix44::Identity());
}
