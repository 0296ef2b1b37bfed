// The quit shortcut's hold time and the location camera's object.
#include "game/gameflow/quit_shortcut.h"
#include "tests/game/gameflow/standin_world.h"

namespace standin_test {
namespace {

TEST(QuitShortcutTest, OnlyAnUnbrokenHoldOfThreeSecondsQuitsAndThenEveryFrame) {
  QuitShortcutComponent quit(nullptr, nullptr);
  // 2.9 s held, released, 1 s held: no quit.
  int quits = 0;
  for (int i = 0; i < 29; ++i) quits += quit.Step(true, 0.1f) ? 1 : 0;
  EXPECT_NEAR(quit.HeldTime(), 2.9f, 1e-4f);
  quits += quit.Step(false, 0.1f) ? 1 : 0;
  EXPECT_EQ(quit.HeldTime(), 0.0f);
  for (int i = 0; i < 10; ++i) quits += quit.Step(true, 0.1f) ? 1 : 0;
  EXPECT_EQ(quits, 0);
  // Held on past 3 s: the request is made on every further frame.
  for (int i = 0; i < 20; ++i) quit.Step(true, 0.1f);
  EXPECT_TRUE(quit.Step(true, 0.1f));
  EXPECT_TRUE(quit.Step(true, 0.1f));
}

class LocationCameraRun : public StandInWorld {
 protected:
  ComponentType<LocationCameraComponent> cameraType_{LocationCameraComponent::kClassName, 2};
};

TEST_F(LocationCameraRun, TheCameraIsMadeOnceUntilDestroyed) {
  ASSERT_EQ(Mount("<ObjectPack><Prototype name=\"Camera\"><Component class=\"GenericParamsComponent\"><U8>0</U8>"
                  "<U8>0</U8><U8>0</U8><U8>0</U8></Component></Prototype><Prototype name=\"View\"><Component "
                  "class=\"LocationCameraComponent\"><Text>Camera</Text></Component></Prototype></ObjectPack>",
                  "Cameras"),
            2)
      << Note();
  root_ = factory_->Spawn(oStringA("View"), true, GameObjectHandle());
  GameObject* view = GameObject::FromHandle(root_);
  ASSERT_NE(view, nullptr);
  view->GoLive();
  ASSERT_TRUE(FramesUntil([&] { return root_.IsLive(); }));
  auto* cameras = view->ProvideInterface<LocationCameraComponent>();
  ASSERT_NE(cameras, nullptr);
  const GameObjectHandle first = cameras->GetLocationCamera();
  ASSERT_TRUE(first.IsSet());
  EXPECT_EQ(cameras->GetLocationCamera(), first);
  ASSERT_TRUE(FramesUntil([&] { return first.IsLive(); }));
  EXPECT_EQ(GameObject::FromHandle(first)->Parent(), view);
  cameras->DestroyLocationCamera();
  ASSERT_TRUE(FramesUntil([&] { return first.GetState() == NetObjectRecord::kNoObject; }));
  const GameObjectHandle second = cameras->GetLocationCamera();
  ASSERT_TRUE(second.IsSet());
  EXPECT_NE(second, first);
  root_.KillObject(0);
  ASSERT_TRUE(FramesUntil([&] { return system_->ObjectCount() == 0; }));
}

}  // namespace
}  // namespace standin_test
