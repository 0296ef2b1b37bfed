// The stack components in an object world: a top-level stack ordered and
// blended by the camera manager's frame, the stack service's lookups up
// the object tree and its default transform, a nested stack in a child
// object, the manager's request queue, and data records too short to read.
#include <gtest/gtest.h>

#include "game/cameras/camera_entry.h"
#include "game/cameras/camera_manager.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

class PlainEntry final : public CameraEntry {
 public:
  explicit PlainEntry(float weight) : weight_(weight) {}
  void GetWeight(oVector4* out) const override { *out = oVector4(weight_, 1.0f, 1.0f, 1.0f); }
  const CameraSettings* GetCamera() const override { return &camera; }
  uint32_t GetDepth() override { return 1; }
  void SetOrder(uint32_t value) override { order = value; }
  CameraSettings camera;
  uint32_t order = 0xFFFFFFFFu;

 private:
  float weight_;
};

class CameraStacks : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    serviceData_ = {0, 0, Text("MainView")};
    stackData_ = {0, 0, Modes({0, 1, 2}), 3, Text("MainView"), 60.0f, 0.5f, 20000.0f, 1};
  }

  GameObjectHandle MakeCameras() {
    ObjectPrototype& p = NewPrototype("StandInCameras");
    EXPECT_TRUE(p.AddComponentByKey(CameraManager::kClassKey));
    EXPECT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
    EXPECT_TRUE(p.AddComponentByKey(CameraStackComponent::kClassKey, &stackData_, sizeof stackData_));
    return MakeLive(p);
  }

  CameraStackServiceData serviceData_{};
  CameraStackData stackData_{};
};

TEST_F(CameraStacks, TheManagersFrameOrdersTheStackAndBlendsItsLayersOverTheBaseCamera) {
  GameObjectHandle cameras = MakeCameras();
  auto* service = cameras.GetInterface<ICameraStackService>();
  auto* manager = ComponentOf<CameraManager>(cameras);
  ASSERT_NE(service, nullptr);
  ASSERT_NE(manager, nullptr);
  ICameraStack* stack = service->FindStack("MainView");
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack, &ComponentOf<CameraStackComponent>(cameras)->Stack());

  PlainEntry entry(0.5f);
  entry.camera.fieldOfView = 0.0f;
  entry.camera.nearDistance = 0.5f;
  entry.camera.farDistance = 10000.0f;
  entry.camera.transform.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(stack->AddEntry(1, &entry));
  Frame();
  EXPECT_TRUE(manager->IsRegistered(static_cast<CameraStack*>(stack)));
  EXPECT_EQ(manager->HubRuns(), 1u);
  // Layer 1 holds the entry (orders 1 and 2); the layers above follow.
  EXPECT_EQ(entry.order, 1u);
  EXPECT_EQ(static_cast<CameraStack*>(stack)->Layer(1).Slot().GetListId(), 2);
  EXPECT_EQ(static_cast<CameraStack*>(stack)->Layer(9).Slot().GetListId(), 10);

  // Half the entry, half the base camera (60 degrees, 0.5 to 20000, at
  // the origin).
  const CameraSettings* top = stack->TopCamera();
  EXPECT_FLOAT_EQ(top->fieldOfView, 30.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(top->nearDistance, 0.5f);
  EXPECT_FLOAT_EQ(top->farDistance, 15000.0f);
  EXPECT_EQ(top->firstFlag, 1);
  EXPECT_FLOAT_EQ(top->transform.translation.x(), 5.0f);
  // The service's default camera follows the default stack (order 1024).
  EXPECT_FLOAT_EQ(service->CameraTransform("")->translation.x(), 5.0f);
  EXPECT_FLOAT_EQ(service->CameraTransform("Unknown")->translation.x(), 5.0f);
  EXPECT_EQ(service->CameraTransform("MainView"), stack->TopCameraTransform());

  // The entry leaves: the stack is ordered again on the next frame.
  entry.Remove();
  Frame();
  EXPECT_FLOAT_EQ(stack->TopCamera()->transform.translation.x(), 0.0f);
  EXPECT_FLOAT_EQ(stack->TopCamera()->fieldOfView, 60.0f * 0.017453292f);
  EXPECT_EQ(static_cast<CameraStack*>(stack)->Layer(9).Slot().GetListId(), 9);
}

TEST_F(CameraStacks, ANestedStackInAChildObjectJoinsItsParentStackAndLeavesWithItsObject) {
  GameObjectHandle cameras = MakeCameras();
  CameraStackServiceData childService{0, 0, Ptr32<const char>()};
  NestedCameraStackData nested{0, 0, Modes({1}), 1, Text("Cockpit"), Text("MainView"), 4, 1.0f};
  ObjectPrototype& p = NewPrototype("CockpitCameras");
  ASSERT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &childService, sizeof childService));
  ASSERT_TRUE(p.AddComponentByKey(NestedCameraStackComponent::kClassKey, &nested, sizeof nested));
  GameObjectHandle child = MakeLive(p, cameras);
  auto* childServiceImpl = child.GetInterface<ICameraStackService>();
  ASSERT_NE(childServiceImpl, nullptr);
  ICameraStack* main = cameras.GetInterface<ICameraStackService>()->FindStack("MainView");
  ICameraStack* cockpit = childServiceImpl->FindStack("Cockpit");
  ASSERT_NE(cockpit, nullptr);
  // Names the child does not hold are asked of its parent's service.
  EXPECT_EQ(childServiceImpl->FindStack("MainView"), main);
  EXPECT_EQ(childServiceImpl->FindStack(""), nullptr);
  EXPECT_EQ(cameras.GetInterface<ICameraStackService>()->FindStack("Cockpit"), nullptr);
  EXPECT_EQ(cockpit->ParentStack(), main);
  EXPECT_EQ(main->Depth(), 20u);

  PlainEntry inside(1.0f);
  inside.camera.fieldOfView = 0.25f;
  ASSERT_TRUE(cockpit->AddEntry(0, &inside));
  Frame();
  EXPECT_EQ(main->Depth(), 21u);
  // The nested stack's layers run at 4 to 14 inside the parent layer 4,
  // which blends at 15.
  EXPECT_EQ(inside.order, 4u);
  EXPECT_EQ(static_cast<CameraStack*>(main)->Layer(4).Slot().GetListId(), 15);
  EXPECT_FLOAT_EQ(main->TopCamera()->fieldOfView, 0.25f);

  child.KillObject(0);
  PassUntil([&] { return !child.IsLive() && GameObject::FromHandle(child) == nullptr; });
  Frame();
  EXPECT_EQ(main->Depth(), 10u);
  EXPECT_FLOAT_EQ(main->TopCamera()->fieldOfView, 60.0f * 0.017453292f);
}

TEST_F(CameraStacks, ARegistrationAndItsRemovalInOneFrameLeaveTheSetAsItWas) {
  GameObjectHandle cameras = MakeCameras();
  auto* manager = ComponentOf<CameraManager>(cameras);
  Frame();
  const uint32_t before = manager->RegisteredCount();
  CameraStack other("Other", nullptr, 0);
  manager->Register(&other);
  manager->Unregister(&other);
  EXPECT_EQ(manager->QueuedCount(), 2u);
  Frame();
  EXPECT_EQ(manager->QueuedCount(), 0u);
  EXPECT_EQ(manager->RegisteredCount(), before);
  EXPECT_FALSE(manager->IsRegistered(&other));
}

TEST_F(CameraStacks, TheDefaultTransformFollowsTheFrameOfReferenceShift) {
  GameObjectHandle cameras = MakeCameras();
  auto* service = ComponentOf<CameraStackService>(cameras);
  Frame();
  oMatrix44 shift = oMatrix44::Identity();
  // A quarter turn about Y and a move of 100 along X.
  shift.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  shift.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  shift.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  service->OriginShift(shift);
  const oMatrix44& moved = service->DefaultTransform();
  EXPECT_FLOAT_EQ(moved.rows[0].z(), -1.0f);
  EXPECT_FLOAT_EQ(moved.rows[2].x(), 1.0f);
  EXPECT_FLOAT_EQ(moved.translation.x(), 100.0f);
  EXPECT_FLOAT_EQ(moved.translation.w(), 1.0f);

  // Without its stack the service falls back to identity and a zero
  // position.
  serviceData_.defaultStackName = Text("NoSuchStack");
  ObjectPrototype& p = NewPrototype("Lonely");
  ASSERT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
  GameObjectHandle lonely = MakeLive(p);
  auto* lonelyService = ComponentOf<CameraStackService>(lonely);
  lonelyService->OriginShift(shift);
  Frame();
  EXPECT_FLOAT_EQ(lonelyService->DefaultTransform().translation.x(), 0.0f);
  EXPECT_FLOAT_EQ(lonelyService->DefaultTransform().rows[0].x(), 1.0f);
}

TEST_F(CameraStacks, ShortRecordsMakeNamelessStacksInModeZero) {
  object_test::LogLines log;
  CameraStackComponent::gShortDataReported = false;
  ObjectPrototype& p = NewPrototype("Short");
  ASSERT_TRUE(p.AddComponentByKey(CameraManager::kClassKey));
  ASSERT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
  ASSERT_TRUE(p.AddComponentByKey(CameraStackComponent::kClassKey, &stackData_, 20));
  GameObjectHandle shortStack = MakeLive(p);
  CameraStack& stack = ComponentOf<CameraStackComponent>(shortStack)->Stack();
  EXPECT_TRUE(stack.GetName().IsEmpty());
  EXPECT_EQ(stack.Layer(1).Mode(), 0u);
  EXPECT_EQ(log.CountContaining("shorter than its 36"), 1u);
  Frame();
  EXPECT_FLOAT_EQ(stack.TopCamera()->fieldOfView, 1.0f);

  // Modes whose bytes run past the arena are not read.
  const uint64_t limit = resource_arena_detail::gLimit.load();
  EXPECT_EQ(CameraLayerModes(Ptr32<const uint8_t>::FromOffset(static_cast<uint32_t>(limit - 2)), 3), nullptr);
}

}  // namespace
