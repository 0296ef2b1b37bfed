// The debug fly camera in layer 0 of a "MainView" stack over the base
// camera (identity at the origin): its speed steps and their limit, the
// three turns and the flight along the turned rows, the focus cycling over
// a location's objects in front of it, following in both modes and a
// followed object that dies, the location's origin shifting, and the
// stored place on a body taken into the location's frame once and again
// after a reset.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/cinematic_rig_component.h"
#include "game/cameras/debug_fly_camera.h"
#include "game/interfaces/location.h"
#include "game/interfaces/location_manager.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

using camera_test::Bits;
using camera_test::ExpectNear;

// The location service: slot 0 answers the root.
class FlyLocations final : public ILocationManager {
 public:
  void PrepareLocation(uint32_t, const char*, bool, ILocationPreparedListener* const*, uint32_t, uint32_t) override {}
  void ClearLocation(uint32_t) override {}
  void StartLocation(uint32_t) override {}
  bool IsLocationReady(uint32_t, const char*, oStringA*) override { return true; }
  void GotoLocation(uint32_t, bool, GameObjectHandle*) override {}
  void CancelTransition() override {}
  void AddDelay(LocationDelay*, uint32_t, const char*) override {}
  void GetLocation(GameObjectHandle* out, uint32_t slot) const override {
    *out = slot == 0 ? root : GameObjectHandle();
  }
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }
  GameObjectHandle root;
};

// An object's place, set by the test.
class FlyPlace final : public ComponentBase, public ILocation {
 public:
  static constexpr const char* kClassName = "DebugFlyTestPlace";
  FlyPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

// The galaxy body service over one hand-made system: a star (body 0) with
// a station (body 1).
class FlyBodies final : public KilnstarStub {
 public:
  FlyBodies() : system(nullptr, SystemRequestRef(), 0) {
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
    station = body_factory::MakeStation(nullptr, star, &system);
    system.SetGenerated(2);
    system.Link();
  }
  SystemBodyRef FindBody(BodyAddress address) override { return system.FindBody(address); }
  StarSystem system;
  SystemBody* station = nullptr;
};

// The camera object's services with the input, the location service and
// the generic parameters beside them.
class FlyOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return inner->GetGameObject(); }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IInputManager>()) return input;
    if (id == InterfaceIdFor<ILocationManager>()) return locations;
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    if (id == InterfaceIdFor<IKilnstar>()) return bodies;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return data; }
  std::unique_ptr<ComponentActivityOwner> inner;
  ActivityDataSpan data;
  IInputManager* input = nullptr;
  ILocationManager* locations = nullptr;
  GenericParamTable* params = nullptr;
  IKilnstar* bodies = nullptr;
};

class DebugFly : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    serviceData_ = {0, 0, Text("MainView")};
    stackData_ = {0, 0, Modes({0}), 1, Text("MainView"), 60.0f, 0.5f, 20000.0f, 0};
    ObjectPrototype& p = NewPrototype("FlyCameras");
    ASSERT_TRUE(p.AddComponentByKey(CameraManager::kClassKey));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackComponent::kClassKey, &stackData_, sizeof stackData_));
    cameras_ = MakeLive(p);
    owner_.inner = std::make_unique<ComponentActivityOwner>(ComponentOf<CameraStackService>(cameras_));
    owner_.data = Data();
    owner_.input = &input_;
    owner_.locations = &locations_;
    owner_.params = &params_;
    owner_.bodies = &bodies_;
    global_.Register(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
  }
  void TearDown() override {
    if (fly_ != nullptr) fly_->Destroy();
    params_.Remove(DebugFlyCamera::kFocusName);
    params_.Remove(DebugFlyCamera::kAddressName);
    params_.Remove(CinematicRigComponent::kResetCameraParam);
    locations_.root.Reset();
    shiftHub_.ReleaseLists();
    CameraWorld::TearDown();
  }

  // Speeds 10, 20, 30 m/s; rates: pitch 10, roll 30, yaw 20 degrees/s.
  DebugFlyCamera* MakeFly(bool lookAt = false) {
    block_ = {DebugFlyCamera::kClassKey,
              Text("MainView").Offset(),
              0,
              Bits(10.0f),
              Bits(20.0f),
              Bits(30.0f),
              Bits(10.0f),
              Bits(30.0f),
              Bits(20.0f),
              lookAt ? 1u : 0u};
    fly_ = static_cast<DebugFlyCamera*>(FindActivityFactory(DebugFlyCamera::kClassKey)
                                            ->Create(&owner_, InData(block_), static_cast<uint32_t>(block_.size())));
    ReadinessReporter reporter(true);
    EXPECT_TRUE(fly_->IsReadyToStart(reporter));
    fly_->StartAll();
    Frame();
    return fly_;
  }
  // One frame with the controls set for it.
  void FrameWith(std::initializer_list<std::pair<const char*, float>> values,
                 std::initializer_list<const char*> presses = {}) {
    for (const auto& [name, value] : values) input_[name].value = value;
    for (const char* name : presses) input_[name].presses = 1;
    Frame();
    input_.ClearAll();
  }
  const oMatrix44& Transform() const { return fly_->GetCamera()->transform; }

  // A live object with a place under the parent.
  GameObjectHandle Place(oVector4 position, const GameObjectHandle& parent = GameObjectHandle()) {
    if (placePrototype_ == nullptr) {
      placePrototype_ = &NewPrototype("FlyPlace");
      EXPECT_TRUE(placePrototype_->AddComponent(oStringA(FlyPlace::kClassName)));
    }
    GameObjectHandle h = MakeLive(*placePrototype_, parent);
    ComponentOf<FlyPlace>(h)->transform.translation = oVector4(position.x(), position.y(), position.z(), 1.0f);
    return h;
  }
  GameObjectHandle Focus() {
    const GameObjectHandle* h = params_.GetOrInsertHandle(DebugFlyCamera::kFocusName);
    return h != nullptr ? *h : GameObjectHandle();
  }

  ComponentType<FlyPlace> placeType_{FlyPlace::kClassName, 8};
  CameraStackServiceData serviceData_{};
  CameraStackData stackData_{};
  GameObjectHandle cameras_;
  camera_test::ScriptedInput input_;
  FlyLocations locations_;
  FlyBodies bodies_;
  GenericParamTable params_;
  FlyOwner owner_;
  SubscriberHub shiftHub_;
  std::vector<uint32_t> block_;
  DebugFlyCamera* fly_ = nullptr;
  ObjectPrototype* placePrototype_ = nullptr;
};

TEST_F(DebugFly, SpeedStepsDoubleOrHalveTheFlightAndStopAtTwentyFourSteps) {
  struct Case {
    const char* control;
    int presses;
    int32_t level;
  } cases[] = {{"CamSpeedInc", 3, 3}, {"CamSpeedDec", 3, -3}, {"CamSpeedInc", 30, 24}, {"CamSpeedDec", 60, -24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presses);
    MakeFly();
    for (int i = 0; i < c.presses; ++i) FrameWith({}, {c.control});
    EXPECT_EQ(fly_->SpeedLevel(), c.level);
    // One forward step (not scaled by the frame time) at 10 m/s.
    FrameWith({{"ForwardReverseInc", 1.0f}});
    const float expected = 10.0f * std::ldexp(1.0f, c.level);
    EXPECT_TRUE(std::isfinite(Transform().translation.z()));
    EXPECT_NEAR(Transform().translation.z(), expected, expected * 1e-5f);
    fly_->Destroy();
    fly_ = nullptr;
  }
}

TEST_F(DebugFly, TurnsApplyPitchThenYawThenRollAndTheFlightUsesTheTurnedRows) {
  // A quarter turn each: pitch 10, yaw 20, roll 30 degrees per unit step.
  struct Case {
    const char* control;
    float step;
    oVector4 x, y, z;
    const char* move;
    oVector4 moved;
  } cases[] = {
      {"CamPitchInc", 9.0f, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, "ForwardReverseInc", {0, -10, 0}},
      {"CamYawInc", 4.5f, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, "ForwardReverseInc", {10, 0, 0}},
      {"CamRollInc", 3.0f, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, nullptr, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    MakeFly();
    if (c.move != nullptr) {
      FrameWith({{c.control, c.step}, {c.move, 1.0f}});
    } else {
      FrameWith({{c.control, c.step}});
    }
    ExpectNear(Transform().rows[0], c.x);
    ExpectNear(Transform().rows[1], c.y);
    ExpectNear(Transform().rows[2], c.z);
    ExpectNear(Transform().translation, c.moved);
    fly_->Destroy();
    fly_ = nullptr;
  }
  // The lateral and vertical axes are scaled by the frame time: one second
  // at full lateral and vertical input after a roll of a quarter turn moves
  // along the new X (-Y) at 20 m/s and the new Y (+X) at 30 m/s.
  MakeFly();
  FrameWith({{"CamRollInc", 3.0f}});
  input_["Lateral"].value = 1.0f;
  input_["Vertical"].value = 1.0f;
  Frame(1.0f);
  input_.ClearAll();
  ExpectNear(Transform().translation, oVector4(30.0f, -20.0f, 0.0f));
}

TEST_F(DebugFly, FocusCyclesByDepthOverObjectsInFrontAndWraps) {
  MakeFly();
  // Nothing to focus without a location.
  FrameWith({}, {"CameraFocusNextObject"});
  EXPECT_FALSE(Focus().IsSet());

  const GameObjectHandle root = Place(oVector4(0.0f, 0.0f, -100.0f));  // behind
  locations_.root = root;
  const GameObjectHandle at5 = Place(oVector4(0.0f, 0.0f, 5.0f), root);
  const GameObjectHandle at50 = Place(oVector4(0.0f, 1.0f, 50.0f), root);
  const GameObjectHandle at10 = Place(oVector4(4.0f, 0.0f, 10.0f), at5);  // a child: ratio 0.4
  Place(oVector4(0.0f, 0.0f, 0.5f), root);                                // nearer than 1 m
  Place(oVector4(10.0f, 0.0f, 10.0f), root);                              // outside the cone
  Place(oVector4(0.0f, 10.0f, 20.0f), at10);                              // on the cone's edge

  struct Step {
    const char* control;
    GameObjectHandle focus;
  } steps[] = {{"CameraFocusNextObject", at5}, {"CameraFocusNextObject", at10}, {"CameraFocusNextObject", at50},
               {"CameraFocusNextObject", at5}, {"CameraFocusPrevObject", at50}, {"CameraFocusPrevObject", at10},
               {"CameraFocusPrevObject", at5}, {"CameraFocusPrevObject", at50}};
  for (const Step& s : steps) {
    FrameWith({}, {s.control});
    EXPECT_TRUE(Focus() == s.focus) << s.control;
  }
  // Following in ride-along mode keeps the camera where it was.
  EXPECT_TRUE(fly_->Followed() == at50);
  ExpectNear(Transform().translation, oVector4::Zero());

  FrameWith({}, {"CameraFocusClear"});
  EXPECT_FALSE(Focus().IsSet());
  EXPECT_FALSE(fly_->Followed().IsSet());
  // From no focus, "previous" takes the farthest.
  FrameWith({}, {"CameraFocusPrevObject"});
  EXPECT_TRUE(Focus() == at50);
}

TEST_F(DebugFly, FollowingRidesAlongOrKeepsLookingAtTheObjectUntilItDies) {
  struct Case {
    bool lookAt;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookAt);
    MakeFly(c.lookAt);
    const GameObjectHandle ship = Place(oVector4(0.0f, 0.0f, 10.0f));
    *params_.GetOrInsertHandle(DebugFlyCamera::kFocusName) = ship;
    Frame();
    ASSERT_TRUE(fly_->Followed() == ship);

    ComponentOf<FlyPlace>(ship)->transform.translation = oVector4(10.0f, 0.0f, 10.0f, 1.0f);
    Frame();
    const oVector4 object(10.0f, 0.0f, 10.0f);
    if (c.lookAt) {
      // Turned to face it from the same distance.
      const oVector4 toObject = object - Transform().translation;
      EXPECT_NEAR(Length3f(toObject), 10.0f, 1e-3f);
      EXPECT_NEAR(Dot3f(Normalise3(toObject), Transform().rows[2]), 1.0f, 1e-4f);
      ExpectNear(Transform().rows[1], oVector4(0.0f, 1.0f, 0.0f));
    } else {
      // Moved with it, unturned.
      ExpectNear(Transform().translation, oVector4(10.0f, 0.0f, 0.0f));
      ExpectNear(Transform().rows[2], oVector4(0.0f, 0.0f, 1.0f));
    }
    // Flying while following moves the camera relative to the object.
    FrameWith({{"ForwardReverseInc", 0.5f}});
    ComponentOf<FlyPlace>(ship)->transform.translation = oVector4(10.0f, 0.0f, 20.0f, 1.0f);
    Frame();
    EXPECT_NEAR(Length3f(oVector4(10.0f, 0.0f, 20.0f) - Transform().translation), 5.0f, 1e-3f);

    const oMatrix44 before = Transform();
    ship.KillObject(0);
    PassUntil([&] { return !ship.IsLive(); });
    Frame();
    EXPECT_FALSE(fly_->Followed().IsSet());
    ExpectNear(Transform().translation, before.translation);
    params_.Remove(DebugFlyCamera::kFocusName);
    fly_->Destroy();
    fly_ = nullptr;
  }
}

TEST_F(DebugFly, AnOriginShiftMovesTheCameraWithTheWorldUntilItStops) {
  MakeFly();
  ASSERT_TRUE(fly_->ShiftPassSubscribed());
  FrameWith({{"ForwardReverseInc", 1.0f}});
  // The origin turns a quarter about Y and moves 100 m along X.
  oMatrix44 shift = oMatrix44::Identity();
  shift.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  shift.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  shift.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  shiftHub_.Run(&shift);
  ExpectNear(Transform().rows[0], oVector4(0.0f, 0.0f, -1.0f));
  ExpectNear(Transform().rows[2], oVector4(1.0f, 0.0f, 0.0f));
  ExpectNear(Transform().translation, oVector4(110.0f, 0.0f, 0.0f));
  // The camera keeps its own transform from then on.
  Frame();
  ExpectNear(Transform().translation, oVector4(110.0f, 0.0f, 0.0f));

  fly_->StopAll();
  EXPECT_FALSE(fly_->ShiftPassSubscribed());
  shiftHub_.Run(&shift);
  ExpectNear(Transform().translation, oVector4(110.0f, 0.0f, 0.0f));
}

constexpr double kQuarterTurn = 1.5707963267948966;

// A frame turned by yaw about Y at a position.
oMatrix44d YawedFrame(double yaw, double x, double y, double z) {
  oMatrix44d m = oMatrix44d::Identity();
  m.rows[0][0] = std::cos(yaw);
  m.rows[0][2] = -std::sin(yaw);
  m.rows[2][0] = std::sin(yaw);
  m.rows[2][2] = std::cos(yaw);
  m.rows[3][0] = x;
  m.rows[3][1] = y;
  m.rows[3][2] = z;
  return m;
}

void StorePlace(GenericParamTable& table, uint64_t body, const oMatrix44d& frame) {
  BodyFrameLocation place;
  place.bodyAddress = body;
  place.SetFrame(frame);
  table.Set(DebugFlyCamera::kAddressName, ParamValueRef(new BodyFrameLocationValue(place)));
}

TEST_F(DebugFly, TheStoredPlaceOnABodyIsTakenIntoTheLocationsFrameOnce) {
  // The location's origin stands 1000 m out along the station's x, turned
  // a quarter about y; the stored place is 50 m up and 200 m along the
  // station's z, turned a quarter the other way.
  const uint64_t station = bodies_.station->Address().Value();
  bodies_.system.SetReference(BodyReference(BodyAddress(station), YawedFrame(kQuarterTurn, 1000.0, 0.0, 0.0)));
  const oMatrix44d place = YawedFrame(-kQuarterTurn, 0.0, 50.0, 200.0);
  // Seen from the origin: the place's rows turn by a half, and its offset
  // from the origin (-1000, 50, 200) read along the origin's rows x =
  // (0, 0, -1), y, z = (1, 0, 0) is (-200, 50, -1000).
  const oVector4 x(-1.0f, 0.0f, 0.0f), z(0.0f, 0.0f, -1.0f), at(-200.0f, 50.0f, -1000.0f);

  const struct {
    const char* what;
    uint64_t body;  // 0: nothing stored
    bool wrongKind;
    bool placed;
  } cases[] = {
      {"a place on the station", station, false, true},
      {"a body not in the system", BodyAddress::Make(SystemAddress(), 9).Value(), false, false},
      {"nothing stored", 0, false, false},
      {"a value of another kind under the name", 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.body != 0) StorePlace(params_, c.body, place);
    if (c.wrongKind) *params_.GetOrInsertFloat(DebugFlyCamera::kAddressName) = 3.0f;
    MakeFly();
    EXPECT_TRUE(fly_->AddressApplied());
    const CameraSettings& camera = *fly_->GetCamera();
    if (c.placed) {
      ExpectNear(camera.transform.rows[0], x);
      ExpectNear(camera.transform.rows[1], oVector4(0.0f, 1.0f, 0.0f));
      ExpectNear(camera.transform.rows[2], z);
      ExpectNear(camera.transform.translation, at);
      EXPECT_EQ(camera.secondFlag, 1);
      EXPECT_EQ(camera.mapView, 1);
    } else {
      // Where the layer's camera was, the second flag cleared by the copy.
      ExpectNear(camera.transform.translation, oVector4::Zero());
      ExpectNear(camera.transform.rows[2], oVector4(0.0f, 0.0f, 1.0f));
      EXPECT_EQ(camera.secondFlag, 0);
      EXPECT_EQ(camera.mapView, 0);
    }
    // Flown away, it stays flown: the place is taken once.
    FrameWith({{"ForwardReverseInc", 1.0f}});
    Frame();
    EXPECT_GT(Length3f(camera.transform.translation - (c.placed ? at : oVector4::Zero())), 9.0f);
    fly_->Destroy();
    fly_ = nullptr;
    params_.Remove(DebugFlyCamera::kAddressName);
  }
}

TEST_F(DebugFly, AResetTakesTheStoredPlaceAgainFromTheCurrentOriginAndIsConsumed) {
  const uint64_t station = bodies_.station->Address().Value();
  bodies_.system.SetReference(BodyReference(BodyAddress(station), YawedFrame(0.0, 0.0, 0.0, 0.0)));
  StorePlace(params_, station, YawedFrame(0.0, 10.0, 0.0, 0.0));
  MakeFly();
  ExpectNear(fly_->GetCamera()->transform.translation, oVector4(10.0f, 0.0f, 0.0f));
  FrameWith({{"ForwardReverseInc", 1.0f}});
  ExpectNear(fly_->GetCamera()->transform.translation, oVector4(10.0f, 0.0f, 10.0f));

  const struct {
    const char* what;
    bool value;
    oVector4 expected;
  } steps[] = {
      // The reset set to false keeps the flown camera.
      {"reset false", false, oVector4(10.0f, 0.0f, 10.0f)},
      // The origin moved 4 m along x: the place is 6 m from it.
      {"reset true after the origin moved", true, oVector4(6.0f, 0.0f, 0.0f)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.value) {
      bodies_.system.SetReference(BodyReference(BodyAddress(station), YawedFrame(0.0, 4.0, 0.0, 0.0)));
    }
    *params_.GetOrInsertBool(CinematicRigComponent::kResetCameraParam) = step.value;
    Frame();
    EXPECT_FALSE(params_.Get(CinematicRigComponent::kResetCameraParam)) << "consumed";
    EXPECT_TRUE(fly_->AddressApplied());
    ExpectNear(fly_->GetCamera()->transform.translation, step.expected);
  }
  // The body gone from the service (its system no longer ready): a reset
  // leaves the camera where it is.
  FrameWith({{"ForwardReverseInc", 1.0f}});
  StorePlace(params_, BodyAddress::Make(SystemAddress(), 9).Value(), YawedFrame(0.0, 10.0, 0.0, 0.0));
  *params_.GetOrInsertBool(CinematicRigComponent::kResetCameraParam) = true;
  Frame();
  ExpectNear(fly_->GetCamera()->transform.translation, oVector4(6.0f, 0.0f, 10.0f));
}

}  // namespace
