// The editor view's camera in the top layer of the view's stack: it starts
// at the layer's input camera and keeps the rest of that camera, follows
// origin shifts, moves its focus with the distance, holds the fifteen
// editor controls and the window's mouse while it runs and watches the
// mouse wheel for the tool; the editor camera component reads the view's
// top camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/input/control_code.h"
#include "engine/input/input_device_manager.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/editor_camera_module.h"
#include "game/cameras/editor_default_camera.h"
#include "game/interfaces/editor_view.h"
#include "platform/input/sinput_platform.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

using camera_test::Bits;
using camera_test::ExpectNear;

// The view, its window and the input activation, recording what is asked.
class FakeView final : public ComponentBase, public IEditorView, public IInputWindowSource, public IInputActivation {
 public:
  static constexpr const char* kClassName = "EditorTestView";
  FakeView(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IEditorView>(registry, this, clearing);
    RegisterInterface<IInputWindowSource>(registry, this, clearing);
    RegisterInterface<IInputActivation>(registry, this, clearing);
  }
  const char* CameraStackName() const override { return stackName; }
  uintptr_t InputWindow() const override { return 42; }
  // Only window 42 has a height, so a conversion of mouse coordinates that asks about another
  // window computes with 0 and misses the expected values.
  int32_t WindowHeight(uintptr_t window) const override { return window == 42 ? 600 : 0; }
  void SetCursorPosition(uintptr_t window, int32_t x, int32_t y) override {
    log.push_back("cursor " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void Activate(uintptr_t window) override { log.push_back("activate " + std::to_string(window)); }
  void Release(uintptr_t window) override { log.push_back("release " + std::to_string(window)); }
  const char* stackName = "EditorView";
  std::vector<std::string> log;
};

// The scripted controls with a cursor in window pixels.
class PixelInput final : public IInputManager {
 public:
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char* g, uint32_t p) override {
    return controls.RequestGroupEnabled(g, p);
  }
  ControlGroupRequestRef RequestGroupDisabled(const char* g, uint32_t p) override {
    return controls.RequestGroupDisabled(g, p);
  }
  InputControlRef GetControl(const char* name) override { return controls.GetControl(name); }
  GroupIterator GroupsBegin() const override { return controls.GroupsBegin(); }
  GroupIterator GroupsEnd() const override { return controls.GroupsEnd(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  // Writes the coordinates even when it returns false. A caller that ignored the result would read
  // the old cursor instead of the zeros the action set test expects.
  bool GetCursorPosition(int32_t* x, int32_t* y, bool) override {
    *x = cursorX;
    *y = cursorY;
    return hasCursor;
  }
  camera_test::ScriptedInput controls;
  bool hasCursor = true;
  int32_t cursorX = 0, cursorY = 0;
};

class EditorOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return inner->GetGameObject(); }
  // Answers only for the input manager and passes every other id to the inner owner, which is
  // built over the view; the camera so gets the scripted input along with the view's own
  // interfaces.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IInputManager>()) return input;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  std::unique_ptr<ComponentActivityOwner> inner;
  IInputManager* input = nullptr;
};

class EditorCamera : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    EditorCameraModule::StartUp();
    serviceData_ = {0, 0, Text("EditorView")};
    // The stack is called EditorView, like the view's stackName. The 60 is a field of view in
    // degrees, followed by near 0.5 and far 20000, which the first test reads back from the top
    // camera.
    stackData_ = {0, 0, Modes({0}), 1, Text("EditorView"), 60.0f, 0.5f, 20000.0f, 0};
    global_.Register(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
    ObjectPrototype& p = NewPrototype("EditorCameras");
    ASSERT_TRUE(p.AddComponentByKey(CameraManager::kClassKey));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackComponent::kClassKey, &stackData_, sizeof stackData_));
    ASSERT_TRUE(p.AddComponent(oStringA(FakeView::kClassName)));
    ASSERT_TRUE(p.AddComponentByKey(EditorCameraComponent::kClassKey));
    cameras_ = MakeLive(p);
    view_ = ComponentOf<FakeView>(cameras_);
    stack_ = &ComponentOf<CameraStackComponent>(cameras_)->Stack();
    // The camera below the editor's: away from the origin, turned a quarter
    // turn about the vertical.
    oMatrix44& base = const_cast<CameraSettings&>(ComponentOf<CameraStackComponent>(cameras_)->BaseCamera()).transform;
    base.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    base.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    base.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
    owner_.inner = std::make_unique<ComponentActivityOwner>(view_);
    owner_.input = &input_;
    Frame();
  }
  void TearDown() override {
    // The camera goes first, while the view, the stack and the hub it joined still exist. The
    // module is shut down last, after the world's own teardown.
    if (camera_ != nullptr) camera_->Destroy();
    shiftHub_.ReleaseLists();
    CameraWorld::TearDown();
    EditorCameraModule::ShutDown();
  }
  EditorDefaultCameraActivity* Start(float distance = 5.0f) {
    // The data block is the class key followed by the starting distance as raw float bits, and
    // Create takes its length in words, 2 here. It is a member and not a local so that it outlives
    // the call.
    block_ = {EditorDefaultCameraActivity::kClassKey, Bits(distance)};
    camera_ = static_cast<EditorDefaultCameraActivity*>(
        FindActivityFactory(EditorDefaultCameraActivity::kClassKey)
            ->Create(&owner_, block_.data(), static_cast<uint32_t>(block_.size())));
    ReadinessReporter reporter(true);
    EXPECT_TRUE(camera_->IsReadyToStart(reporter));
    camera_->StartAll();
    return camera_;
  }
  const CameraSettings& Top() const { return *stack_->TopCamera(); }

  ComponentType<FakeView> viewType_{FakeView::kClassName, 2};
  CameraStackServiceData serviceData_{};
  CameraStackData stackData_{};
  SubscriberHub shiftHub_;
  GameObjectHandle cameras_;
  FakeView* view_ = nullptr;
  ICameraStack* stack_ = nullptr;
  PixelInput input_;
  EditorOwner owner_;
  std::vector<uint32_t> block_;
  // Null when there is nothing left to destroy. A test that destroys the camera itself must reset
  // this, or TearDown would destroy it a second time.
  EditorDefaultCameraActivity* camera_ = nullptr;
};

TEST_F(EditorCamera, TheTopLayerShowsTheFreeCameraOverTheCameraBelowUntilStop) {
  EditorDefaultCameraActivity* camera = Start(5.0f);
  ASSERT_NE(camera->Layer(), nullptr);
  EXPECT_EQ(camera->Layer(), &static_cast<CameraStack*>(stack_)->Layer(EditorDefaultCameraActivity::kLayer));
  // It starts where the camera below is.
  ExpectNear(camera->Free().transform.translation, oVector4(1.0f, 2.0f, 3.0f));
  ExpectNear(camera->Free().transform.rows[2], oVector4(1.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(camera->Free().distance, 5.0f);

  // Only the position of the free camera is changed. After the frame the top camera must show that
  // position together with the rotation, field of view and clip distances of the camera below.
  camera->Free().transform.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  Frame();
  ExpectNear(Top().transform.translation, oVector4(10.0f, 0.0f, 0.0f));
  ExpectNear(Top().transform.rows[0], oVector4(0.0f, 0.0f, -1.0f));
  // Stack data is in degrees and camera settings are in radians: 60 times 0.017453292 is about
  // 1.0472.
  EXPECT_NEAR(Top().fieldOfView, 60.0f * 0.017453292f, 1e-5f);
  EXPECT_FLOAT_EQ(Top().nearDistance, 0.5f);
  EXPECT_FLOAT_EQ(Top().farDistance, 20000.0f);
  EXPECT_TRUE(camera->InputActions()->IsActive());

  camera->StopAll();
  EXPECT_EQ(camera->Layer(), nullptr);
  EXPECT_EQ(camera->InputActions(), nullptr);
  Frame();
  ExpectNear(Top().transform.translation, oVector4(1.0f, 2.0f, 3.0f));
  // Comparing the whole log also proves that the window was activated once and released once, in
  // that order.
  EXPECT_EQ(view_->log, (std::vector<std::string>{"activate 42", "release 42"}));
}

TEST_F(EditorCamera, WithoutTheViewsStackTheCameraJoinsNothingAndChangesNothing) {
  view_->stackName = "NoSuchView";
  EditorDefaultCameraActivity* camera = Start();
  EXPECT_EQ(camera->Layer(), nullptr);
  Frame();
  ExpectNear(Top().transform.translation, oVector4(1.0f, 2.0f, 3.0f));
  // Without a layer there is no input camera to copy, so its own camera stays at the zero
  // position, although the input actions are still created.
  ExpectNear(camera->GetCamera()->transform.translation, oVector4(0.0f, 0.0f, 0.0f));
  EXPECT_NE(camera->InputActions(), nullptr);
}

TEST_F(EditorCamera, AnOriginShiftMovesTheCameraAndItsFreeCamera) {
  EditorDefaultCameraActivity* camera = Start();
  EXPECT_TRUE(camera->ShiftPassSubscribed());
  Frame();
  oMatrix44 shift = oMatrix44::Identity();
  // Points are row vectors: x times row 0, plus y times row 1, plus z times row 2, plus the
  // translation. For (1, 2, 3) that is (0, 1, 0) + (-2, 0, 0) + (0, 0, 3) + (0, 0, -100).
  shift.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  shift.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  shift.translation = oVector4(0.0f, 0.0f, -100.0f, 1.0f);
  shiftHub_.Run(&shift);
  // (1, 2, 3) turned a quarter about z, then moved back 100 m.
  ExpectNear(camera->Free().transform.translation, oVector4(-2.0f, 1.0f, -97.0f));
  ExpectNear(camera->Free().transform.rows[0], oVector4(0.0f, 0.0f, -1.0f));
  ExpectNear(camera->Free().transform.rows[1], oVector4(-1.0f, 0.0f, 0.0f));
  Frame();
  ExpectNear(Top().transform.translation, oVector4(-2.0f, 1.0f, -97.0f));
  camera->StopAll();
  EXPECT_FALSE(camera->ShiftPassSubscribed());
}

TEST(EditorFreeCamera, KeepingTheFocusMovesThePositionByTheChangeOfDistance) {
  struct Case {
    float from, to;
    bool keepFocus;
    // The camera starts at z 0 and looks along +z, so the focus is at z 5. Distance 2 then needs
    // position 5 - 2 = 3 and distance 8 needs 5 - 8 = -3; without keepFocus the position stays 0.
    float z;
  } const cases[] = {{5.0f, 2.0f, true, 3.0f}, {5.0f, 8.0f, true, -3.0f}, {5.0f, 2.0f, false, 0.0f}};
  for (const Case& c : cases) {
    FreeCamera free;
    free.distance = c.from;
    free.SetDistance(c.to, c.keepFocus);
    EXPECT_FLOAT_EQ(free.distance, c.to);
    EXPECT_FLOAT_EQ(free.transform.translation.z(), c.z) << c.from << " -> " << c.to;
    // Position plus distance is the focus: it stays at the old distance when kept and otherwise
    // slides to the new one.
    EXPECT_FLOAT_EQ(free.transform.translation.z() + free.distance, c.keepFocus ? c.from : c.to);
  }
}

TEST_F(EditorCamera, TheInputActionSetReadsTheEditorControlsAndTheMouseFromTheBottom) {
  EditorInputActionSet* actions = Start()->InputActions();
  ASSERT_NE(actions, nullptr);
  for (const char* name : EditorInputActionSet::kControlNames) {
    EXPECT_EQ(input_.controls.refs.count(name), 1u) << name;
  }
  // A held control and a press are separate inputs: On reads the held state, SelectCount the
  // presses. Select is pressed but not held here, so On is false for it while SelectCount is true.
  input_.controls["oEditor_CameraStrafeDown"].down = 1;
  input_.controls["oEditor_Select"].presses = 1;
  EXPECT_TRUE(actions->On(EditorInputActionSet::kCameraStrafeDown));
  EXPECT_FALSE(actions->On(EditorInputActionSet::kCameraOrbit));
  EXPECT_FALSE(actions->On(EditorInputActionSet::kSelect));
  EXPECT_TRUE(actions->SelectCount());

  // The cursor counts from the top of the window and the action set from the bottom: at height
  // 600, 150 becomes 600 - 150 = 450. Setting the position flips it back, so 500 is logged as 100.
  input_.cursorX = 100;
  input_.cursorY = 150;
  float x = -1.0f, y = -1.0f;
  actions->GetMousePosition(&x, &y);
  EXPECT_FLOAT_EQ(x, 100.0f);
  EXPECT_FLOAT_EQ(y, 450.0f);
  input_.hasCursor = false;
  actions->GetMousePosition(&x, &y);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  actions->SetMousePosition(10.0f, 500.0f);
  actions->Deactivate();
  actions->Activate();
  EXPECT_EQ(view_->log, (std::vector<std::string>{"activate 42", "cursor 42 10 100", "release 42", "activate 42"}));
}

TEST_F(EditorCamera, TheEditorCameraComponentReadsTheViewsTopCamera) {
  auto* component = ComponentOf<EditorCameraComponent>(cameras_);
  ASSERT_NE(component, nullptr);
  EXPECT_TRUE(component->IsSubscribed());
  Frame();
  EXPECT_EQ(component->SeenCamera(), stack_->TopCamera());
  view_->stackName = nullptr;
  Frame();
  EXPECT_EQ(component->SeenCamera(), nullptr);
}

TEST_F(EditorCamera, TheMouseWheelReachesTheViewsToolThroughTheWatcherWhileTheCameraLives) {
  // The wheel turns once the devices have been read a first time.
  struct DevicesGone {
    // A destructor and not a call at the end, so that the device manager is also destroyed when an
    // ASSERT leaves the test early.
    ~DevicesGone() { InputDeviceManager::Destroy(); }
  } gone;
  InputDeviceManager* devices =
      InputDeviceManager::Create(sinput::CreateScriptedPlatform("wait 5\nmouse move 3 0 120\n", ""));
  ASSERT_NE(devices, nullptr);
  devices->Frame(0.0f);
  EditorDefaultCameraActivity* camera = Start();
  EXPECT_EQ(camera->MouseWatcher().Codes().count, 1u);
  EXPECT_TRUE(camera->MouseWatcher().IsLinked());
  // The script waits before it moves the mouse, so frames run until a value appears. The limit of
  // ten makes the check below fail, instead of the loop hanging, if the movement never arrives.
  for (int i = 0; i < 10 && camera->MouseWatcher().Value() == 0.0f; ++i) devices->Frame(0.01f);
  // The wheel only: the sideways movement is another control.
  EXPECT_EQ(camera->MouseWatcher().Value(), 120.0f);
  // Destroyed here and not left to TearDown, because gone destroys the device manager at the end
  // of this body, and the camera with its linked watcher has to go before that.
  camera_->Destroy();
  camera_ = nullptr;
}

}  // namespace
