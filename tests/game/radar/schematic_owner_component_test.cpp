// The owner of a location's schematics, on the location's object, as its
// displays find it in their parents: the location's item from the
// object's own rig, the pipeline's schematic display and impact view from
// the scene's services (none headless), the per-mode counters and the
// register of the displays.
#include "game/radar/schematic_owner_component.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/scene_services.h"
#include "game/radar/radar_module.h"
#include "game/radar/schematic_display.h"
#include "tests/engine/objects/object_fixture.h"

namespace schematic_owner_test {

// Rig::GetItem builds its handle from this entry's address, so the entry sits at namespace scope
// and outlives the objects of the tests. SetUp gives it its name before a test makes its first
// location.
ItemEntry gItemEntry;

// The location's rig, made from the test's item.
class Rig final : public ComponentBase, public IKinematicRig {
 public:
  Rig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The owner reaches the item through this interface, so a location built without the rig reports
  // an empty item.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  ItemHandle GetItem() const override { return ItemHandle::FromEntry(&gItemEntry); }
};

// A schematic as the owner's register sees it.
class Schematic final : public ILocationSchematic {
 public:
  // This getter returns a reference, so the matrix has to be a member. ComputeElementTransform
  // hands out a copy of the same one.
  const oMatrix44& GetElementTransform() const override { return transform_; }
  void SetDrawParameter(uint32_t) override {}
  uint32_t GetMode() const override { return 0; }
  oMatrix44 ComputeElementTransform() const override { return transform_; }
  float GetLayerScale(uint32_t) const override { return 1.0f; }
  void SetMarker(bool) override {}
  void SetShown(bool) override {}

 private:
  oMatrix44 transform_ = oMatrix44::Identity();
};

// GetSchematicDisplay reads the public pointer at the moment of the call. A test can therefore
// register the services while there is still no display and put one in later. The pointer is
// borrowed: whoever sets it has to clear it before the display goes.
class Scene final : public ISceneServices {
 public:
  oPhysics::World* GetPhysicsWorld() const override { return nullptr; }
  RadarDisplayRenderer* GetRadarDisplayRenderer() const override { return nullptr; }
  const ViewStateRecord* GetViewState() const override { return nullptr; }
  SchematicDisplay* GetSchematicDisplay() const override { return display; }
  SchematicDisplay* display = nullptr;
};

// Location builds a location with the owner component and a child below it, and OwnerSeenByChild
// asks that child for the owner's interface. Location may be called more than once in a test;
// child_ then belongs to the latest one.
class SchematicOwnerTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    RadarModule::StartUp();
    gItemEntry.name = "StandInStation";
  }
  void TearDown() override {
    for (GameObjectHandle& handle : objects_) handle.KillObject(0);
    // The condition is constantly false, so PassUntil runs to its limit of 20 and gives the kills
    // time to take effect before the handles and then the world go. The radar module is shut down
    // last, after the objects that use its component.
    PassUntil([] { return false; }, 20);
    objects_.clear();
    ObjectWorld::TearDown();
    RadarModule::ShutDown();
  }
  // A live location with the owner (and the rig when asked), and a live
  // child of it.
  GameObjectHandle Location(bool rig) {
    // The prototypes are held by pointer, so the reference passed to Live stays good when a later
    // push_back grows the vector.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Location"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(SchematicOwnerComponent::kClassKey, nullptr, 0));
    if (rig) {
      // The name has to match the one rigType_ is declared with below.
      EXPECT_TRUE(prototypes_.back()->AddComponent("OwnerTestRig", nullptr, 0));
    }
    const GameObjectHandle location = Live(*prototypes_.back(), GameObjectHandle());
    // The child's prototype gets no components, so an owner found through the child must come from
    // its parent.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Shown"));
    child_ = Live(*prototypes_.back(), location);
    return location;
  }
  GameObjectHandle Live(const ObjectPrototype& prototype, const GameObjectHandle& parent) {
    GameObjectHandle handle = Create(prototype, parent);
    // Recorded before it goes live, so TearDown kills the object even when it fails to become
    // live. GoLive does not finish at once, hence the wait on the handle.
    objects_.push_back(handle);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  // The owner as the child's displays find it.
  ISchematicOwnerService* OwnerSeenByChild() const {
    // Needs an earlier call of Location, since child_ is unset until then.
    return GameObject::FromHandle(child_)->ProvideInterface<ISchematicOwnerService>();
  }

  ComponentType<Rig> rigType_{"OwnerTestRig", 4};
  Scene scene_;
  std::vector<GameObjectHandle> objects_;
  GameObjectHandle child_;
};

TEST_F(SchematicOwnerTest, TheLocationsItemIsItsOwnRigsAndEmptyWithoutOne) {
  Location(true);
  ISchematicOwnerService* owner = OwnerSeenByChild();
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->GetLocationItem().GetName(), oStringA("StandInStation"));

  // The first location and its rig are still alive here. An empty item therefore shows that the
  // owner looks at its own object and does not pick up a rig elsewhere in the world.
  Location(false);
  owner = OwnerSeenByChild();
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(owner->GetLocationItem().IsEmpty());
}

TEST_F(SchematicOwnerTest, TheDisplayComesFromTheScenesServicesOnceThereIsOne) {
  Location(true);
  ISchematicOwnerService* owner = OwnerSeenByChild();
  ASSERT_NE(owner, nullptr);
  // Headless: no scene services, no display, no impact view.
  EXPECT_EQ(owner->GetSchematicDisplay(), nullptr);
  EXPECT_EQ(owner->GetImpactView(), nullptr);
  // The owner is already live when the services are registered, so the display found below cannot
  // have been looked up when the object was made.
  global_.Register(InterfaceIdFor<ISceneServices>(), static_cast<ISceneServices*>(&scene_));
  EXPECT_EQ(owner->GetSchematicDisplay(), nullptr) << "no pipeline yet";
  SchematicDisplay display(4);
  scene_.display = &display;
  EXPECT_EQ(owner->GetSchematicDisplay(), &display);
  // The display is a local and dies at the end of the test, while the scene and the owner last
  // until the fixture goes. The pointer is cleared first.
  scene_.display = nullptr;
}

TEST_F(SchematicOwnerTest, CountersStartAtZeroAndADisplayJoinsTheRegisterOnce) {
  Location(true);
  ISchematicOwnerService* owner = OwnerSeenByChild();
  ASSERT_NE(owner, nullptr);
  uint32_t* counters = owner->GetElementStateCounters();
  ASSERT_NE(counters, nullptr);
  for (uint32_t mode = 0; mode < ILocationSchematic::kModeCount; ++mode) EXPECT_EQ(counters[mode], 0u) << mode;
  // Written through the pointer and read back through a second call: both have to reach the same
  // array, not a copy.
  ++counters[2];
  EXPECT_EQ(owner->GetElementStateCounters()[2], 1u) << "the displays count in the owner's counters";

  // Schematics is called on the component, not on the interface. The cast holds because the
  // component found here is the one Location put on the parent.
  auto* component = static_cast<SchematicOwnerComponent*>(owner);
  Schematic a, b;
  owner->RegisterSchematic(&a);
  owner->RegisterSchematic(&b);
  // A second registration adds no entry and leaves the order as it was, and a null pointer is
  // ignored: four calls leave a and b.
  owner->RegisterSchematic(&a);
  owner->RegisterSchematic(nullptr);
  EXPECT_EQ(component->Schematics(), (std::vector<ILocationSchematic*>{&a, &b}));
  owner->UnregisterSchematic(&a);
  // Removing a schematic that is no longer listed changes nothing, so b stays.
  owner->UnregisterSchematic(&a);
  EXPECT_EQ(component->Schematics(), (std::vector<ILocationSchematic*>{&b}));
}

}  // namespace schematic_owner_test
