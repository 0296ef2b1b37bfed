// The quit shortcut's hold time, the location camera's object and the
// activity that switches its state.
#include <cstring>

#include "engine/activities/activity_type.h"
#include "game/gameflow/flow_activities.h"
#include "game/gameflow/quit_shortcut.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/location_manager.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/gameflow/standin_world.h"

namespace standin_test {
namespace {

TEST(QuitShortcutTest, OnlyAnUnbrokenHoldOfThreeSecondsQuitsAndThenEveryFrame) {
  // Step gets the button state and frame time as arguments, so the timing is tested with both
  // constructor pointers null.
  QuitShortcutComponent quit(nullptr, nullptr);
  // 2.9 s held, released, 1 s held: no quit.
  int quits = 0;
  for (int i = 0; i < 29; ++i) quits += quit.Step(true, 0.1f) ? 1 : 0;
  // Adding 0.1f 29 times gathers rounding error, hence the tolerance. The reset below is compared
  // exactly with 0.
  EXPECT_NEAR(quit.HeldTime(), 2.9f, 1e-4f);
  quits += quit.Step(false, 0.1f) ? 1 : 0;
  EXPECT_EQ(quit.HeldTime(), 0.0f);
  // If the release had not cleared the time, this second would bring it to 3.9 s and request a
  // quit.
  for (int i = 0; i < 10; ++i) quits += quit.Step(true, 0.1f) ? 1 : 0;
  EXPECT_EQ(quits, 0);
  // Held on past 3 s: the request is made on every further frame.
  for (int i = 0; i < 20; ++i) quit.Step(true, 0.1f);
  // The 10 steps above and these 20 add up to about 3.0 s, where rounding can fall either side of
  // the limit. Their results are therefore not checked; this step, at about 3.1 s, is clearly past
  // it.
  EXPECT_TRUE(quit.Step(true, 0.1f));
  EXPECT_TRUE(quit.Step(true, 0.1f));
}

class LocationCameraRun : public StandInWorld {
 protected:
  ComponentType<LocationCameraComponent> cameraType_{LocationCameraComponent::kClassName, 2};
};

TEST_F(LocationCameraRun, TheCameraIsMadeOnceUntilDestroyed) {
  // The Text of View's component names the prototype its camera is spawned from. The expected 2 is
  // not the number of prototypes: the pack of five in the later test also gives 2.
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
  // The second call comes before any wait for the camera to go live, so a camera still being made
  // must already count as the existing one.
  EXPECT_EQ(cameras->GetLocationCamera(), first);
  ASSERT_TRUE(FramesUntil([&] { return first.IsLive(); }));
  EXPECT_EQ(GameObject::FromHandle(first)->Parent(), view);
  cameras->DestroyLocationCamera();
  // Destruction takes frames to finish. Waiting until the old handle reports no object makes sure
  // that the next call starts with no camera left.
  ASSERT_TRUE(FramesUntil([&] { return first.GetState() == NetObjectRecord::kNoObject; }));
  const GameObjectHandle second = cameras->GetLocationCamera();
  ASSERT_TRUE(second.IsSet());
  EXPECT_NE(second, first);
  // Only the view is killed. The count can reach 0 only if the second camera, its child, goes with
  // it.
  root_.KillObject(0);
  ASSERT_TRUE(FramesUntil([&] { return system_->ObjectCount() == 0; }));
}

// A camera that records the events it is sent.
class CameraProbe final : public ComponentBase, public ICameraEventTrigger {
 public:
  CameraProbe(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Registering the interface lets the probe be found as an event receiver; DeafCamera has no such
  // component.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICameraEventTrigger>(registry, this, clearing);
  }
  // The text is copied into a string, so the record stays valid after the event is gone.
  bool SendEvent(const oStringA& event) override {
    sent.emplace_back(event.Text());
    return true;
  }
  bool IsInState(const char*) const override { return false; }
  std::vector<std::string> sent;
};

// Slot 0 holds the given object; nothing else.
class CurrentLocation final : public ILocationManager {
 public:
  void PrepareLocation(uint32_t, const char*, bool, ILocationPreparedListener* const*, uint32_t, uint32_t) override {}
  void ClearLocation(uint32_t) override {}
  void StartLocation(uint32_t) override {}
  bool IsLocationReady(uint32_t, const char*, oStringA*) override { return true; }
  void GotoLocation(uint32_t, bool, GameObjectHandle*) override {}
  void CancelTransition() override {}
  void AddDelay(LocationDelay*, uint32_t, const char*) override {}
  // For any other slot the output handle is left as the caller set it. With no view spawned, slot
  // 0 hands out an unset handle, which is the empty slot case.
  void GetLocation(GameObjectHandle* out, uint32_t slot) const override {
    if (slot == 0) *out = current;
  }
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }
  GameObjectHandle current;
};

// Offers the activity one service at most. While `locations` is null, a lookup of the location
// manager gives null as for any other interface, which the end of the test uses for the missing
// service.
class LocationsOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<ILocationManager>() ? locations : nullptr;
  }
  using IActivityOwner::LookupInterface;
  // The bytes the activity was loaded in, as a machine names them.
  ActivityDataSpan DataSpan() const override { return data; }
  ILocationManager* locations = nullptr;
  ActivityDataSpan data;
};

class CameraStateRun : public StandInWorld {
 protected:
  // Only the probe needs a type here, because the views name their camera component by key and not
  // by class.
  ComponentType<CameraProbe> probeType_{"CameraProbe", 4};
};

TEST_F(CameraStateRun, TheCurrentLocationsCameraIsSentTheStateByName) {
  // The location camera under the game-flow module's key; one camera takes
  // events, the other does not.
  ASSERT_EQ(Mount("<ObjectPack><Prototype name=\"Camera\"><Component class=\"CameraProbe\"/></Prototype>"
                  "<Prototype name=\"DeafCamera\"><Component class=\"GenericParamsComponent\"><U8>0</U8><U8>0</U8>"
                  "<U8>0</U8><U8>0</U8></Component></Prototype>"
                  "<Prototype name=\"View\"><Component key=\"0x57E82117\"><Text>Camera</Text></Component></Prototype>"
                  "<Prototype name=\"DeafView\"><Component key=\"0x57E82117\"><Text>DeafCamera</Text></Component>"
                  "</Prototype><Prototype name=\"Bare\"><Component class=\"GenericParamsComponent\"><U8>0</U8>"
                  "<U8>0</U8><U8>0</U8><U8>0</U8></Component></Prototype></ObjectPack>",
                  "Views"),
            2)
      << Note();
  // The block and its text in one arena block, the data the owner names.
  auto* block = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(32, 16));
  ASSERT_NE(block, nullptr);
  // The text starts after the two 32-bit words, at byte 8. "Orbit" and its terminator take 6
  // bytes, so it ends well inside the 32 allocated.
  char* name = reinterpret_cast<char*>(block + 2);
  std::strcpy(name, "Orbit");
  block[0] = SetLocationCameraState::kFactoryKey;
  // The second word holds the text's address as a 32-bit offset, not a full pointer, so the text
  // is kept in arena memory with the block.
  block[1] = Ptr32<const char>(name).Offset();

  struct Row {
    const char* view;  // slot 0's prototype; null: the slot is empty
    bool live;         // the view has gone live before the start
    // A live View or DeafView makes 2, the view and its camera. A view that is not live stays
    // alone, as does Bare, which has no camera component, and the empty slot gives 0.
    uint32_t objects;  // after the start: a camera is made only for a view going live
    std::vector<std::string> sent;
  } rows[] = {{"View", true, 2, {"Orbit"}},
              {"View", false, 1, {}},
              {"DeafView", true, 2, {}},
              {"Bare", true, 1, {}},
              {nullptr, true, 0, {}}};
  // Every row waits at its end for an empty world, so the object counts of one row don't leak into
  // the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.view != nullptr ? row.view : "(empty slot)");
    CurrentLocation locations;
    if (row.view != nullptr) {
      locations.current = factory_->Spawn(oStringA(row.view), true, GameObjectHandle());
      GameObject* view = GameObject::FromHandle(locations.current);
      ASSERT_NE(view, nullptr);
      if (row.live) {
        view->GoLive();
        ASSERT_TRUE(FramesUntil([&] { return locations.current.IsLive(); }));
      }
    }
    LocationsOwner owner;
    owner.locations = &locations;
    // The span covers the whole allocation, so the text the block points to lies inside the data
    // the owner names.
    owner.data = ActivityDataSpan{reinterpret_cast<const uint8_t*>(block), 32};
    Activity* activity = FindActivityFactory(SetLocationCameraState::kFactoryKey)->Create(&owner, block, 2);
    ASSERT_NE(activity, nullptr);
    activity->StartAll();
    // The event is sent during the start itself, so the activity has nothing left to wait for.
    EXPECT_FALSE(activity->IsBlocking());
    activity->StopAll();
    activity->Destroy();
    // The count must be taken before GetLocationCamera is called below. That call makes a camera
    // when there is none, which would hide an activity that had failed to make one.
    EXPECT_EQ(system_->ObjectCount(), row.objects);

    std::vector<std::string> sent;
    GameObject* view = GameObject::FromHandle(locations.current);
    // Bare and the empty slot give null here, so `sent` stays empty as their rows expect.
    if (auto* cameras = view != nullptr ? view->ProvideInterface<LocationCameraComponent>() : nullptr) {
      // For a live view this returns the camera the activity already made, not a new one. A view
      // that never went live is not asked, since asking is what creates cameras.
      const GameObjectHandle camera = row.live ? cameras->GetLocationCamera() : GameObjectHandle();
      if (const GameObject* object = GameObject::FromHandle(camera)) {
        for (const ComponentBase* component : object->Components()) {
          // DeafCamera has no probe among its components, so nothing is copied and the row
          // compares two empty lists.
          if (const auto* probe = dynamic_cast<const CameraProbe*>(component)) sent = probe->sent;
        }
      }
    }
    EXPECT_EQ(sent, row.sent);
    // The empty slot row has no object to kill.
    if (locations.current.IsSet()) locations.current.KillObject(0);
    ASSERT_TRUE(FramesUntil([&] { return system_->ObjectCount() == 0; }));
  }

  // Without the location service the activity says so once and moves nothing.
  LocationsOwner none;
  // This owner keeps its null `locations`, so the activity is created normally and finds the
  // service missing only when started.
  Activity* activity = FindActivityFactory(SetLocationCameraState::kFactoryKey)->Create(&none, block, 2);
  activity->StartAll();
  // The second start fails in the same way but must not add another line to the log.
  activity->StartAll();
  EXPECT_EQ(CountLines("SetLocationCameraState: no ILocationManager"), 1u);
  activity->StopAll();
  activity->Destroy();
  // Freed last, because every activity in this test was created from this block.
  ResourceArena::Get()->Free(block);
}

}  // namespace
}  // namespace standin_test
