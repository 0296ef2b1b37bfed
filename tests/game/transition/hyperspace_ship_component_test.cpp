// The hyperspace ship itself: its answers as a ship from the real ship's
// item, the cockpit camera of its "ShipCockpit" module, the start-up wait
// for its location, the three frame passes (last transform, headlook, rig
// pose) and the set-up handler that links a spawned ship to its spawner.
#include "game/transition/hyperspace_ship_component.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/objects/setup_handler.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/transition/hyperspace_ship_parts.h"
#include "game/transition/transition_module.h"
#include "tests/engine/input/scripted_input_manager.h"
#include "tests/game/gameflow/location_world.h"
#include "tests/game/ship/cockpit/test_ship_item.h"

namespace hyperspace_ship_test {

using location_test::LocationWorld;

// A rig with a headlook block, and the ship's module list.
class ShipTestRig final : public ComponentBase, public IKinematicRig, public HeadlookState {
 public:
  // The prototypes in SetUp and the ComponentType member of the fixture both use this name, so the
  // two always agree.
  static constexpr const char* kClassName = "HyperspaceShipTestRig";
  ShipTestRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One function both registers and clears, chosen by the flag passed through. Both interfaces
  // lead to this one object, so headlook values written through HeadlookState can be read straight
  // from the rig pointer.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<HeadlookState>(registry, this, clearing);
  }
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Only "Camera" is known, and a capacity of 0 returns before anything is written to the array.
  // The index 4 is deliberately not 0, because 0 is the answer the camera test expects when there
  // is no node.
  uint32_t FindNodesByName(const char* name, uint32_t* nodes, uint32_t capacity) const override {
    if (std::string(name) != "Camera" || capacity == 0) return 0;
    nodes[0] = 4;
    return 1;
  }
  // Keeps the last transform and counts the calls, so a test can tell a rig that was placed from
  // one that still has its initial identity.
  void SetRootTransform(const oMatrix44& transform) override {
    root = transform;
    ++rootsSet;
  }
  bool ready = true;
  oMatrix44 root = oMatrix44::Identity();
  uint32_t rootsSet = 0;
};

// A module list with at most one entry. The answers are worked out from the cockpit handle at each
// call, so a test swaps the module by assigning the field, without making the ship again.
class ShipTestModules final : public ComponentBase, public IModuleProvider {
 public:
  static constexpr const char* kClassName = "HyperspaceShipTestModules";
  ShipTestModules(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  int32_t GetModuleIndex(const char* name) const override {
    // The condition covers both tests: index 0 needs the right name and a set handle, anything
    // else gives -1.
    return std::string(name) == "ShipCockpit" && cockpit.IsSet() ? 0 : -1;
  }
  int32_t GetLastModuleIndex() const override { return cockpit.IsSet() ? 0 : -1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override { return index == 0 ? cockpit : GameObjectHandle(); }
  GameObjectHandle cockpit;
};

oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

class HyperspaceShipTest : public LocationWorld {
 protected:
  // The transition module is registered before the prototypes that name its components, and the
  // ship is made last, when its prototype and the input manager are in place.
  void SetUp() override {
    LocationWorld::SetUp();
    RegisterTransitionModule();
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input_));
    Prototype("HsShip", {"#BF749EB2", "#335D26D9", ShipTestRig::kClassName, ShipTestModules::kClassName});
    // This one leaves out the "#BF749EB2" entry of the full ship and the module list, which gives
    // the waiting test a ship with a rig but no location.
    Prototype("HsShipWithoutPlace", {"#335D26D9", ShipTestRig::kClassName});
    Prototype("HsCockpit", {ShipTestRig::kClassName});
    Prototype("HsBare", {});
    ship_ = Live("HsShip");
    component_ = ComponentOf<HyperspaceShipComponent>(ship_);
    rig_ = ComponentOf<ShipTestRig>(ship_);
    modules_ = ComponentOf<ShipTestModules>(ship_);
  }
  // The world goes down first, while the component types of the transition module are still
  // registered.
  void TearDown() override {
    LocationWorld::TearDown();
    UnregisterTransitionModule();
  }
  // Makes an object and runs passes until it is live. The result of the wait is not passed on, so
  // a test that depends on a live object asserts IsLive itself.
  GameObjectHandle Live(const char* name, const GameObjectHandle& parent = GameObjectHandle()) {
    GameObjectHandle handle = Make(name, true, parent);
    GameObject::FromHandle(handle)->GoLive();
    PassesUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // Runs only the frame hub, with a pointer to the frame time as its event; no object pass is made
  // here.
  void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  // As fixture members the two types exist before SetUp names them in prototypes, and they last
  // until after TearDown.
  ComponentType<ShipTestRig> rigType_{ShipTestRig::kClassName, 8};
  ComponentType<ShipTestModules> modulesType_{ShipTestModules::kClassName, 4};
  input_test::ScriptedInput input_;
  GameObjectHandle ship_;
  // These pointers are looked up once in SetUp and belong to the ship's object, so they are good
  // only while ship_ exists.
  HyperspaceShipComponent* component_ = nullptr;
  ShipTestRig* rig_ = nullptr;
  ShipTestModules* modules_ = nullptr;
};

TEST_F(HyperspaceShipTest, ItAnswersAsAShipOfTheRealShipsItemThatDoesNothing) {
  ASSERT_TRUE(ship_.IsLive());
  ASSERT_NE(component_, nullptr);
  auto* ship = ship_.GetInterfacePlain<ISpaceShip>();
  // The interface must be the component itself and not another component that happens to answer as
  // a ship.
  ASSERT_EQ(ship, component_);
  EXPECT_EQ(ship_.GetInterfacePlain<IHyperspaceShipItem>(), component_);
  EXPECT_EQ(ship->GetShipType(), oStringA("HyperspaceShip"));
  EXPECT_EQ(ship->GetItemName(), oStringA("HyperspaceShip"));
  EXPECT_EQ(ship->GetHandle(), ship_);
  EXPECT_EQ(ship_.GetInterfacePlain<IDriveState>()->GetState(), 0);
  const auto* docking = ship_.GetInterfacePlain<IShipDocking>();
  ASSERT_NE(docking, nullptr);
  EXPECT_FALSE(docking->IsInsideStation());
  EXPECT_FALSE(docking->IsLanded());
  // A cockpit riding the ship sees no station services.
  auto* status = ship_.GetInterfacePlain<IShipStatus>();
  ASSERT_NE(status, nullptr);
  EXPECT_NE(status->GetStatusState(), IShipStatus::kServicesAvailable);
  EXPECT_FALSE(status->IsServicesSuppressed());
  auto* targeting = ship_.GetInterfacePlain<ITargeting>();
  ASSERT_NE(targeting, nullptr);
  EXPECT_FALSE(targeting->GetWeaponsTarget().IsSet());
  // The list starts with two handles, so an empty result shows that the call clears what the
  // caller passed in.
  std::vector<GameObjectHandle> modules(2, ship_);
  targeting->GetSubTargetModules(&modules);
  EXPECT_TRUE(modules.empty());

  // No item yet: no class and no category.
  EXPECT_EQ(ship->GetClassBit(), 0u);
  EXPECT_EQ(ship->GetCategory(), 0u);
  ship_item_test::TestItem item("Vireo", 40, 0);
  item.SetShipWord(HyperspaceShipComponent::kClassWord, 37);  // 37 & 31 = 5
  item.SetShipWord(HyperspaceShipComponent::kCategoryWord, 3);
  component_->SetShipItem(item.Handle());
  EXPECT_EQ(ship->GetShipItem(), item.Handle());
  // The bit is 1 shifted by the low five bits of the word: 37 & 31 = 5, and 1 << 5 = 32. The
  // category next to it is the word as it stands.
  EXPECT_EQ(ship->GetClassBit(), 32u);
  EXPECT_EQ(ship->GetCategory(), 3u);
  // A ship record too short for the two words is read as none.
  ship_item_test::TestItem shortItem("Egret", 20, 0);
  // Replaces an item that gave 32 and 3, so the zeros below also show that nothing of the previous
  // item is kept.
  component_->SetShipItem(shortItem.Handle());
  EXPECT_EQ(ship->GetClassBit(), 0u);
  EXPECT_EQ(ship->GetCategory(), 0u);
  // Both items are locals of this test while the ship lives on until TearDown, so the handle is
  // cleared before they go.
  component_->SetShipItem(ItemHandle());
}

TEST_F(HyperspaceShipTest, TheCockpitCameraIsTheCameraNodeOfAReadyCockpitRigOnly) {
  ASSERT_NE(modules_, nullptr);
  // Made but never told to go live. Its rig is ready from the start, so the node 0 expected for it
  // comes from the object's state alone.
  const GameObjectHandle waiting = Make("HsCockpit", true);
  const GameObjectHandle bare = Live("HsBare");
  const GameObjectHandle cockpit = Live("HsCockpit");
  // The last two cases share this cockpit and differ only in the ready flag of its rig.
  ShipTestRig* cockpitRig = ComponentOf<ShipTestRig>(cockpit);
  const struct {
    const char* name;
    GameObjectHandle module;
    bool rigReady;
    uint32_t node;
  } cases[] = {
      {"no cockpit module", GameObjectHandle(), true, 0},
      {"a cockpit not yet going live", waiting, true, 0},
      {"a cockpit without a rig", bare, true, 0},
      {"a rig not ready", cockpit, false, 0},
      {"a ready rig", cockpit, true, 4},
  };
  // Each case sets both the module and the flag before asking, so no case leans on the one before
  // it. The ship is not made again, so the camera node has to follow the module list as it is now.
  for (const auto& c : cases) {
    modules_->cockpit = c.module;
    cockpitRig->ready = c.rigReady;
    EXPECT_EQ(component_->GetCockpitCameraNode(), c.node) << c.name;
  }
  modules_->cockpit = GameObjectHandle();
}

TEST_F(HyperspaceShipTest, WithoutALocationTheShipWaitsForIt) {
  const GameObjectHandle lone = Make("HsShipWithoutPlace", true);
  // Live() is not used here, since its wait is for a state this ship must not reach. A fixed
  // number of passes gives it the chance to go live wrongly.
  GameObject::FromHandle(lone)->GoLive();
  Passes(20);
  EXPECT_FALSE(lone.IsLive());
  auto* component = ComponentOf<HyperspaceShipComponent>(lone);
  ASSERT_NE(component, nullptr);
  ReadinessReporter reporter(true);
  // The phase is asked directly with a reporter, so the test checks the stated reason, the missing
  // ILocation, and not only that the ship is still waiting.
  EXPECT_FALSE(component->ReadinessPhase2(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("ILocation"), std::string::npos) << reporter.Text().Text();
}

TEST_F(HyperspaceShipTest, EveryFramePlacesTheRigCatchesTheLastTransformUpAndFollowsTheHeadlookControls) {
  ASSERT_TRUE(ship_.IsLive());
  ASSERT_NE(rig_, nullptr);
  EXPECT_TRUE(component_->HasControls());
  // Ready: the rig was placed at the location.
  EXPECT_GE(rig_->rootsSet, 1u);

  auto* link = ship_.GetInterfacePlain<IHyperspaceShipLink>();
  const auto* location = ship_.GetInterfacePlain<ILocation>();
  link->SetTransform(At(5.0f, 6.0f, 7.0f));
  // The last transform starts away from the current one: y is 0 here and 6 above. Reading 6 after
  // the frame therefore shows that the frame pass copied it.
  link->SetPreviousTransform(At(0.0f, 0.0f, 0.0f));
  input_["HeadlookYaw"].value = 0.3f;
  input_["HeadlookPitch"].value = -0.2f;
  Frame(0.016f);
  EXPECT_EQ(rig_->root.translation.x(), 5.0f);
  EXPECT_EQ(rig_->root.translation.z(), 7.0f);
  oMatrix44 last;
  // On the mirrored location the render transform is the one set as previous, which makes it the
  // way to read the last transform back.
  location->GetRenderTransform(&last);
  EXPECT_EQ(last.translation.y(), 6.0f);
  EXPECT_EQ(rig_->enabled, 1);
  EXPECT_FLOAT_EQ(rig_->yaw, 0.3f);
  EXPECT_FLOAT_EQ(rig_->pitch, -0.2f);

  // Written every frame whether the controls move or not.
  rig_->enabled = 0;
  rig_->yaw = 9.0f;
  Frame(0.016f);
  EXPECT_EQ(rig_->enabled, 1);
  EXPECT_FLOAT_EQ(rig_->yaw, 0.3f);

  // Deactivated: the controls go and the passes stop.
  GameObject::FromHandle(ship_)->Deactivate();
  EXPECT_FALSE(component_->HasControls());
  rig_->enabled = 0;
  // The location still takes a new transform after deactivation, but the rig must stay at x = 5
  // and not move to 1, since no pass carries it over.
  link->SetTransform(At(1.0f, 1.0f, 1.0f));
  Frame(0.016f);
  EXPECT_EQ(rig_->enabled, 0);
  EXPECT_EQ(rig_->root.translation.x(), 5.0f);
}

TEST_F(HyperspaceShipTest, TheSetUpHandlerLinksASpawnedShipToTheObjectItWasSpawnedUnder) {
  ISetupHandler* handler = FindSetupHandler(HyperspaceShipComponent::kLinkKey);
  ASSERT_NE(handler, nullptr);
  const GameObjectHandle spawner = Live("HsBare");
  const GameObjectHandle child = Live("HsShip", spawner);
  // Null data of size 0 is accepted: the link comes from the child's parent, not from the content
  // of the record.
  EXPECT_TRUE(handler->Apply(nullptr, child, nullptr, 0));
  GameObjectHandle reference;
  EXPECT_TRUE(child.GetInterfacePlain<ILocation>()->GetReferenceObject(&reference));
  EXPECT_EQ(reference, spawner);
  // An object without the link refuses the record.
  EXPECT_FALSE(handler->Apply(nullptr, spawner, nullptr, 0));

  // As a prototype's set-up record: linked as it is made.
  const uint32_t none = 0;
  ASSERT_TRUE(Prototype("HsLinkedShip", {"#BF749EB2"}).AddSetupRecord(HyperspaceShipComponent::kLinkKey, &none, 4));
  // Only made, not brought live, so the link checked below must already exist when Make returns.
  const GameObjectHandle made = Make("HsLinkedShip", true, spawner);
  const auto* location = made.GetInterfacePlain<ILocation>();
  ASSERT_NE(location, nullptr);
  // Emptied first, so that the handle left from the earlier check cannot satisfy this one.
  reference = GameObjectHandle();
  EXPECT_TRUE(location->GetReferenceObject(&reference));
  EXPECT_EQ(reference, spawner);
}

}  // namespace hyperspace_ship_test
