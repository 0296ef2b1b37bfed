// The galaxy and system map cameras in layer 0 of a "MainView" stack: the
// map camera or the origin, the head pose put on top while a display is in
// use and the views draw for it (the base handed to the views), the planes,
// the weight of 2, and the galaxy map's display acquisition.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/map_view_cameras.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/system_map.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

using camera_test::ExpectNear;

// The views, the map view and the map's orbit camera. The view answers
// the camera it took from the stack last frame, which is not the map
// camera: a camera reading the view would only see its own output.
class MapViews final : public IViewHeadTransform, public GalaxyMapView, public IGalaxyMapCamera {
 public:
  void SetHeadTransform(const char*, const oMatrix44&) override {}
  // Each hand-over is kept, so a test can count the calls as well as read the matrix. A null stack
  // name is stored as empty text, because building a std::string from a null pointer is undefined.
  void SetDisplayBaseTransform(const char* stack, const oMatrix44& camera) override {
    bases.push_back(camera);
    stackName = stack != nullptr ? stack : "";
  }
  bool IsHeadMountedRendering() const override { return headMounted; }
  void GetMapCamera(oMatrix44* out) const override { *out = viewCopy; }
  void FlyTo(const oVector4&) override {}
  oVector4 CurrentFocus() const override { return oVector4::Zero(); }
  bool IsMoving() const override { return false; }
  bool IsFocusMoving() const override { return false; }
  bool IsTransitionRunning() const override { return false; }
  float SnapRadius() const override { return 0.0f; }
  // On false the output is left untouched, so a caller that ignores the result keeps whatever it
  // put there before.
  bool GetTransform(oMatrix44* out) const override {
    if (!hasTransform) return false;
    *out = map;
    return true;
  }
  bool headMounted = false;
  bool hasTransform = true;
  oMatrix44 viewCopy = oMatrix44::Identity();
  oMatrix44 map = oMatrix44::Identity();
  std::vector<oMatrix44> bases;
  std::string stackName;
};

// The system map's camera: only its transform is read.
struct SystemCamera final : ISystemMapCamera {
  void RegisterMap(ISystemMapHover*) override {}
  void EnterScene() override {}
  void LeaveScene() override {}
  bool IsCentred() const override { return false; }
  oVector4 CurrentFocus() const override { return oVector4::Zero(); }
  float CurrentDistance() const override { return 0.0f; }
  oMatrix44 Transform() const override { return transform; }
  void FocusOn(const oVector4&) override {}
  bool ViewerPosition(oVector4*) const override { return false; }
  oVector4 GetZoomFraction() const override { return oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

// An owner that answers the camera interfaces with the fakes and passes every other lookup to the
// real component owner. The pointers are not owned. Setting `galaxyCamera` to false or leaving
// `systemCamera` null sends that lookup to the inner owner instead.
class MapViewOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return inner->GetGameObject(); }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IOculus>()) return display;
    // The cast to the exact interface matters: MapViews has several bases at different addresses,
    // and the result travels as void*, which can only be turned back into the type it was made
    // from.
    if (id == InterfaceIdFor<IViewHeadTransform>()) return static_cast<IViewHeadTransform*>(views);
    if (id == InterfaceIdFor<GalaxyMapView>()) return static_cast<GalaxyMapView*>(views);
    if (id == InterfaceIdFor<IGalaxyMapCamera>() && galaxyCamera) return static_cast<IGalaxyMapCamera*>(views);
    if (id == InterfaceIdFor<ISystemMapCamera>() && systemCamera != nullptr) {
      return static_cast<ISystemMapCamera*>(systemCamera);
    }
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return data; }
  std::unique_ptr<ComponentActivityOwner> inner;
  ActivityDataSpan data;
  IOculus* display = nullptr;
  MapViews* views = nullptr;
  SystemCamera* systemCamera = nullptr;
  bool galaxyCamera = true;
};

void ExpectMatrixNear(const oMatrix44& actual, const oMatrix44& expected) {
  for (int i = 0; i < 4; ++i) ExpectNear(actual.Row(i), expected.Row(i));
}

class MapViewCameras : public camera_test::CameraWorld {
 protected:
  // The service, the stack and the activity block in Make all use the name "MainView". The
  // prototype has to be live before the inner owner is built, since that takes the service
  // component of the live object.
  void SetUp() override {
    CameraWorld::SetUp();
    serviceData_ = {0, 0, Text("MainView")};
    stackData_ = {0, 0, Modes({0}), 1, Text("MainView"), 60.0f, 0.5f, 20000.0f, 0};
    ObjectPrototype& p = NewPrototype("MapViewCameras");
    ASSERT_TRUE(p.AddComponentByKey(CameraManager::kClassKey));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackComponent::kClassKey, &stackData_, sizeof stackData_));
    cameras_ = MakeLive(p);
    owner_.inner = std::make_unique<ComponentActivityOwner>(ComponentOf<CameraStackService>(cameras_));
    owner_.data = Data();
    owner_.display = &display_;
    owner_.views = &views_;
    // The map: a quarter turn about Y at (1, 2, 3); the head: a quarter
    // turn about X, 0.1 m up.
    views_.map.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    // Rows are the axes in the parent frame: here local z points along world +x and local x along
    // world −z.
    views_.map.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    views_.map.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
    // The copy sits at x = −7, the map at x = 1 and the origin at 0, so the x of a resulting
    // camera tells which of the three it came from.
    views_.viewCopy.translation = oVector4(-7.0f, 0.0f, 0.0f, 1.0f);
    display_.pose.rows[1] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    display_.pose.rows[2] = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
    display_.pose.translation = oVector4(0.0f, 0.1f, 0.0f, 1.0f);
  }

  // Builds the three-word block (class key, stack name, 0), creates the activity and starts it.
  // The display and view flags must be set before the call, because starting already acts on them.
  // The caller has to call Destroy on the result.
  CameraActivity* Make(uint32_t key) {
    block_ = {key, Text("MainView").Offset(), 0};
    Activity* a = FindActivityFactory(key)->Create(&owner_, InData(block_), 3);
    a->StartAll();
    return static_cast<CameraActivity*>(a);
  }

  CameraStackServiceData serviceData_{};
  CameraStackData stackData_{};
  GameObjectHandle cameras_;
  camera_test::FakeOculus display_;
  MapViews views_;
  SystemCamera systemCamera_;
  // Declared after the fakes it points to, so it is destroyed before them.
  MapViewOwner owner_;
  std::vector<uint32_t> block_;
};

// The head pose is applied only when a display is present and the views draw for it; either one
// alone leaves the plain camera. With both, the galaxy camera's head offset of 0.1 up adds to the
// map's position (1, 2, 3) and gives (1, 2.1, 3), while the base handed over stays the map camera
// without the head.
TEST_F(MapViewCameras, TheHeadPoseGoesOnTheMapCameraOnlyWhileTheViewsDrawForADisplay) {
  const oMatrix44 map = views_.map;
  const oMatrix44 head = display_.pose;
  // The system map camera: 2 along z behind the origin.
  oMatrix44 orbit = oMatrix44::Identity();
  orbit.translation = oVector4(0.0f, 0.0f, -2.0f, 1.0f);
  systemCamera_.transform = orbit;
  // The last field defaults to false, so the rows that omit it run without a system map camera and
  // expect the origin as the base. Where `baseHanded` is false the empty `base` is never compared.
  struct Case {
    uint32_t key;
    bool present, headMounted;
    oMatrix44 camera;
    bool baseHanded;
    oMatrix44 base;
    bool systemCamera = false;
  } cases[] = {
      {GalaxyCameraActivity::kClassKey, false, true, map, false, {}},
      {GalaxyCameraActivity::kClassKey, true, false, map, false, {}},
      {GalaxyCameraActivity::kClassKey, true, true, RowProduct(head, map), true, map},
      {SystemMapCameraActivity::kClassKey, true, false, oMatrix44::Identity(), false, {}},
      {SystemMapCameraActivity::kClassKey, true, true, head, true, oMatrix44::Identity()},
      {SystemMapCameraActivity::kClassKey, true, false, orbit, false, {}, true},
      {SystemMapCameraActivity::kClassKey, true, true, RowProduct(head, orbit), true, orbit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.present << c.headMounted);
    display_.hmd = c.present;
    views_.headMounted = c.headMounted;
    // Cleared before the activity is made, so the count below covers the start and the one frame
    // of this case and nothing from the case before.
    views_.bases.clear();
    owner_.systemCamera = c.systemCamera ? &systemCamera_ : nullptr;
    CameraActivity* a = Make(c.key);
    Frame();
    const CameraSettings* camera = a->GetCamera();
    ExpectMatrixNear(camera->transform, c.camera);
    EXPECT_FLOAT_EQ(camera->nearDistance, 0.1f);
    EXPECT_FLOAT_EQ(camera->farDistance, 500000.0f);
    EXPECT_EQ(camera->secondFlag, 0);
    oVector4 weight;
    a->GetWeight(&weight);
    ExpectNear(weight, oVector4::Splat(2.0f));
    EXPECT_FLOAT_EQ(weight.w(), 2.0f);
    // This has to stop the test on a mismatch, because the next lines index the first element.
    ASSERT_EQ(views_.bases.size(), c.baseHanded ? 1u : 0u);
    if (c.baseHanded) {
      ExpectMatrixNear(views_.bases[0], c.base);
      EXPECT_EQ(views_.stackName, "MainView");
    }
    a->Destroy();
  }
}

// The galaxy camera follows the map's orbit camera, not the view (which
// reads this activity's stack); without a camera transform it stays at the
// origin.
TEST_F(MapViewCameras, TheGalaxyCameraTakesTheOrbitCameraNotTheViewsCopy) {
  // `present` decides whether the lookup finds an orbit camera at all, and `hasTransform` whether
  // the one found has an answer. Both failures must end at the origin. `headMounted` stays false
  // in this test, so no head pose can blur the comparison.
  struct Case {
    const char* name;
    bool present, hasTransform;
    oMatrix44 camera;
  } cases[] = {
      {"orbit camera", true, true, views_.map},
      {"no transform yet", true, false, oMatrix44::Identity()},
      {"no orbit camera", false, true, oMatrix44::Identity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner_.galaxyCamera = c.present;
    views_.hasTransform = c.hasTransform;
    CameraActivity* a = Make(GalaxyCameraActivity::kClassKey);
    Frame();
    ExpectMatrixNear(a->GetCamera()->transform, c.camera);
    a->Destroy();
  }
}

// With a display present the request log must read 2 and then −2, one entry for the start and one
// for the stop. Without a display nothing may be requested, and the activity must not claim to
// hold it.
TEST_F(MapViewCameras, TheGalaxyMapHoldsTheDisplayInItsModeFromStartToStop) {
  struct Case {
    bool present;
    std::vector<int32_t> requests;
  } cases[] = {{false, {}}, {true, {2, -2}}};
  for (const Case& c : cases) {
    display_.hmd = c.present;
    display_.requests.clear();
    auto* galaxy = static_cast<GalaxyCameraActivity*>(Make(GalaxyCameraActivity::kClassKey));
    // Checked before any frame has run: the acquisition belongs to the start inside Make, not to
    // the first update.
    EXPECT_EQ(galaxy->DisplayAcquired(), c.present);
    Frame();
    galaxy->StopAll();
    EXPECT_FALSE(galaxy->DisplayAcquired());
    EXPECT_EQ(display_.requests, c.requests);
    galaxy->Destroy();
    // The log is compared again after Destroy, so an activity that has already been stopped must
    // not release the display a second time.
    EXPECT_EQ(display_.requests, c.requests);
  }
}

}  // namespace
